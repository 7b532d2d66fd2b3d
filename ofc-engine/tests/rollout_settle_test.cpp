/*
 * Checks how points move between seats once the boards are analyzed: pair results are capped by
 * the loser's stack, summed into nets, and optionally raised by the value of an earned
 * Fantasyland. Hand-worked tables fix the rule itself, first on bare pair results and then on real
 * boards. Seeded random tables then compare independent routes to the same nets: the plain
 * settlement against the Fantasyland solver's, and the per-world cache against the plain
 * settlement. The hero sits on seat 0 throughout, with the opponents after it in order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rollout_detail.hpp"
#include "ofc_engine/fantasyland.hpp"
#include "fantasyland_detail.hpp"
#include "rollout_test_util.hpp"

namespace rollout_test {
namespace {

// A dealt board of 13 cards from a shuffled deck, fouled or not.
Board random_board(jscompat::Mulberry32& rng, const Rules& rules) {
  // Every board gets a fresh deck, so two seats of a random table may hold the same card.
  // Settlement works on finished analyses and does not need the boards to be disjoint.
  std::vector<uint8_t> deck(rules.deck_size);
  for (size_t i = 0; i < deck.size(); ++i) deck[i] = static_cast<uint8_t>(i);
  jscompat::shuffle_in_place(deck, rng);
  Board b;
  b.top.assign(deck.begin(), deck.begin() + 3);
  b.mid.assign(deck.begin() + 3, deck.begin() + 8);
  b.bot.assign(deck.begin() + 8, deck.begin() + 13);
  return b;
}

std::vector<Analysis> random_table(jscompat::Mulberry32& rng, const Rules& rules, size_t seats) {
  std::vector<Analysis> out;
  for (size_t s = 0; s < seats; ++s) out.push_back(analyze_board(rules, random_board(rng, rules)));
  return out;
}

// The settlement rule on pair results: d[i * n + k] is seat i's result
// against seat k; nets and the total paid.
struct SettleCase {
  const char* name;
  size_t seats;
  std::vector<double> d;  // per pair (0,1), (0,2), ..., (1,2), ...
  std::vector<double> stacks;
  std::vector<double> nets;
  double total;
};

TEST(SettleCore, Table) {
  // A stack of 0 or a missing entry means no cap, and only the losing side's stack counts. A
  // capped loser pays each winner the same fraction of what it owes. The total counts each payment
  // once, since the nets themselves sum to 0.
  const std::vector<SettleCase> cases = {
      {"capped loser", 2, {10}, {0, 4}, {4, -4}, 4},
      {"no stacks", 2, {10}, {}, {10, -10}, 10},
      {"short stack list", 2, {10}, {7}, {10, -10}, 10},
      {"loser on the first seat", 2, {-6}, {3, 0}, {-3, 3}, 3},
      {"stack above the loss", 2, {10}, {0, 11}, {10, -10}, 10},
      // seat 0 wins 2 from seat 1; seat 2 loses 6 and 3: owed 9, factor 0.5.
      {"pro rata", 3, {2, 6, 3}, {0, 0, 4.5}, {5, -0.5, -4.5}, 6.5},
      {"zero pair moves nothing", 3, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 0},
      {"empty table", 0, {}, {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the half above the diagonal is filled, as seat i against a later seat k; a negative
    // entry means that k won. The mirrored half stays 0, so settle_pairs must not depend on it.
    std::vector<double> d(c.seats * c.seats, 0.0);
    size_t next = 0;
    for (size_t i = 0; i < c.seats; ++i)
      for (size_t k = i + 1; k < c.seats; ++k) d[i * c.seats + k] = c.d.at(next++);
    // The 99.0 filler shows that settle_pairs overwrites the nets instead of adding to what the
    // caller left there.
    std::vector<double> nets(c.seats, 99.0);
    const double total =
        fantasyland::detail::settle_pairs(c.seats, d.data(), c.stacks, nets.data());
    EXPECT_EQ(nets, c.nets);
    EXPECT_EQ(total, c.total);
  }
}

TEST(SeatBalances, Table) {
  struct Case {
    std::vector<double> stacks;
    double fallback;
    size_t seats;
    std::vector<double> want;
  };
  // The fallback fills seats beyond the end of the list, so {50, 60} at three seats gains 100, and
  // entries beyond the seat count are dropped.
  const std::vector<Case> cases = {
      {{50, 60}, 100, 3, {50, 60, 100}},
      {{50, 60, 70, 80}, 100, 2, {50, 60}},
      {{}, 0, 2, {0, 0}},
      {{100, 0, 50}, 0, 3, {100, 0, 50}},
      {{1}, 5, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(seat_balances(c.stacks, c.fallback, c.seats), c.want);
}

TEST(Showdown, FouledHeroPaysFoulPointsAndRoyaltiesWithinItsStack) {
  const Rules rules = rules_of(Mode::Pineapple);
  const Board hero = board("8h 8d 8c", "2h 3h 4d 6c 9d", "Th Jh Qd Kc 5d");  // trips over high card
  // KK on top (8), two pair, flush (4): 12 royalties.
  const Board opp = board("Ks Kh 2c", "Ad Ac 3d 3c 4h", "2s 5s 7s 9s Js");
  struct Case {
    double fl;
    std::vector<double> stacks;
    double net;
  };
  // Uncapped, the hero pays 6 for the foul plus the opponent's 12 royalties, which makes 18; a
  // stack of 5 stops that at 5.
  const std::vector<Case> cases = {
      {0.0, {}, -18.0},
      {0.0, {5.0}, -5.0},
      {0.0, {0.0, 5.0}, -18.0},  // only the loser's stack caps
      {10.0, {}, -28.0},         // the opponent's 14-card Fantasyland at 1.0
  };
  for (const auto& c : cases) {
    const Showdown s = showdown(rules, hero, std::vector<Board>{opp}, c.fl, c.stacks);
    EXPECT_TRUE(s.hero_foul);
    // Trips on top count for nothing here: the foul cancels both the hero's royalties and its
    // Fantasyland.
    EXPECT_EQ(s.hero_royalties, 0);
    EXPECT_FALSE(s.hero_fl);
    EXPECT_EQ(s.opp_foul, std::vector<bool>{false});
    EXPECT_EQ(s.opp_royalties, std::vector<int32_t>{12});
    EXPECT_EQ(s.opp_fl, std::vector<bool>{true});
    EXPECT_EQ(s.net, c.net) << "fl " << c.fl;
  }
}

TEST(Showdown, NoOpponents) {
  const Rules rules = rules_of(Mode::Pineapple);
  // The middle and bottom rows are empty, so an unfinished board must be accepted when there is
  // nobody to settle against.
  const Showdown s = showdown(rules, board("2s 3s 4s", "", ""), {}, 10.0, {});
  EXPECT_EQ(s.net, 0.0);
  EXPECT_TRUE(s.opp_foul.empty());
}

TEST(SettleTable, FantasylandMovesPointsByMultiplierTimesValue) {
  const Rules rules = rules_of(Mode::Progressive);
  // Kings on top earn 15 cards (multiplier 1.4); the opponent earns none.
  const Analysis hero = analyze_board(rules, board("Ks Kh 2c", "Ad Ac 3d 3c 4h", "2s 5s 7s 9s Js"));
  const Analysis opp = analyze_board(rules, board("2h 3c 4c", "5h 5c 8d 9d Td", "6s 6h 6c Qh Qd"));
  ASSERT_EQ(hero.fl_count, 15);
  ASSERT_EQ(opp.fl_count, 0);
  const std::vector<Analysis> table{hero, opp};
  // Both calls leave the stacks out, as a cap could swallow part of the 14 points that the
  // difference has to show.
  const double base = table_net(rules, table, 0.0, {});
  const double with_fl = table_net(rules, table, 10.0, {});
  EXPECT_DOUBLE_EQ(with_fl - base, 10.0 * 1.4);
  const Settlement s = settle_table(rules, table, 10.0, {});
  EXPECT_EQ(s.nets[0], -s.nets[1]);
  EXPECT_EQ(s.total, s.nets[0]);
}

TEST(SettleTable, EmptyTable) {
  const Rules rules = rules_of(Mode::Pineapple);
  const Settlement s = settle_table(rules, {}, 3.0, {});
  EXPECT_TRUE(s.nets.empty());
  EXPECT_EQ(s.total, 0.0);
  EXPECT_EQ(table_net(rules, {}, 3.0, {}), 0.0);
}

TEST(SettleTable, WithoutFantasylandValueMatchesTheFantasylandSolversSettlement) {
  jscompat::Mulberry32 rng(11);
  for (Mode m : Mode::all()) {
    const Rules rules = rules_of(m);
    for (int round = 0; round < 100; ++round) {
      const size_t seats = 2 + round % 2;
      const std::vector<Analysis> table = random_table(rng, rules, seats);
      // Seat 1 is capped at 3 in every third round and seat 2 at 4.5 whenever it exists. With two
      // seats the last entry is surplus and must be ignored.
      const std::vector<double> stacks = {0.0, round % 3 == 0 ? 3.0 : 0.0, 4.5};
      EXPECT_EQ(settle_table(rules, table, 0.0, stacks).nets,
                fantasyland::settle_table(rules, table, stacks));
    }
  }
}

// The per-world cache settles lines from the opponents' pair points computed
// once; every net must equal the plain settlement bit for bit, also with
// non-dyadic Fantasyland values and stacks that cap.
TEST(SettleTable, WorldCacheMatchesPlainSettlement) {
  jscompat::Mulberry32 rng(5);
  const std::vector<std::vector<double>> stack_lists = {
      {}, {0.0, 3.0}, {2.5, 0.0, 1.0}, {1.0, 1.0, 1.0, 1.0, 1.0}, {-1.0, 7.3}};
  for (Mode m : {Mode::Progressive, Mode::Pineapple27, Mode::Upj27}) {
    const Rules rules = rules_of(m);
    for (int round = 0; round < 120; ++round) {
      // The opponent count, stack list, value and fallback stack cycle with periods 4, 5, 2 and 3,
      // so the combination repeats after 60 rounds and 120 rounds see each one twice. The value
      // follows the parity of the round: 0.1 always comes with 2 or 4 opponents, 7.0 with 1 or 3.
      const size_t opponents = 1 + round % 4;
      Prepared world;
      world.opponents = random_table(rng, rules, opponents);
      const std::vector<double>& stacks = stack_lists[round % stack_lists.size()];
      const double fl = round % 2 ? 0.1 : 7.0;
      const double stack = round % 3 ? 0.0 : 2.0;
      ofc_engine::rollout::detail::WorldTable table;
      table.bind(rules, world, fl, stacks, stack);
      // bind gets the raw list and the fallback, while the plain settlement needs one balance per
      // seat. Equal nets therefore also show that the cache fills in missing seats the same way.
      const std::vector<double> balances = seat_balances(stacks, stack, opponents + 1);
      // Several heroes are settled after a single bind, so a settle call that disturbed the cached
      // opponent results would spoil the next line.
      for (int line = 0; line < 3; ++line) {
        const Analysis hero = analyze_board(rules, random_board(rng, rules));
        std::vector<Analysis> entries{hero};
        entries.insert(entries.end(), world.opponents.begin(), world.opponents.end());
        std::vector<PairParts> points(opponents);
        // settle also writes the hero's result against each opponent into points, which needs room
        // for one entry per opponent.
        const double fast = table.settle(rules, hero, fl, points.data());
        // Comparing bits catches a different order of additions, which can change the last digit
        // when values such as 0.1 have no exact binary form.
        EXPECT_EQ(bits(fast), bits(table_net(rules, entries, fl, balances)));
        for (size_t j = 0; j < opponents; ++j) {
          const PairParts p = pair_parts(rules, hero, world.opponents[j], fl);
          EXPECT_EQ(points[j], p);
        }
      }
    }
  }
}

}  // namespace
}  // namespace rollout_test
