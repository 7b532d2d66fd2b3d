// The parts of the Fantasyland solver that play ordinary hands: the opponent
// calibration, configured opponents, the rollout entry point and the value
// estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fl_test_util.hpp"
#include "fantasyland_detail.hpp"

namespace {

using namespace fltest;
namespace fd = ofc_engine::fantasyland::detail;

// ---- calibration ----------------------------------------------------------------------

TEST(Calibration, DeckOfADeal) {
  Rules p = rules_of(Mode::Pineapple);
  Rules u = rules_of(Mode::Upj27);
  // Pins the exact order a seed gives. Calibrations and estimates are built on these decks, so a
  // change to the shuffle would silently move all their results.
  auto d = fd::shuffled_deck(p, 0x9E3779B9u);
  // Seventeen cards are what one seat uses in an ordinary hand.
  EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.begin() + 17),
            (std::vector<uint8_t>{28, 45, 37, 27, 7, 43, 25, 11, 48, 32, 47, 16, 10, 17, 40, 50, 0}));
  auto j = fd::shuffled_deck(u, 0x9E3779B9u);
  EXPECT_EQ(j.size(), 54u);
  // The 54-card deck starts differently from the same seed, so the expected cards of one deck say
  // nothing about the other.
  EXPECT_EQ(std::vector<uint8_t>(j.begin(), j.begin() + 17),
            (std::vector<uint8_t>{39, 50, 41, 30, 45, 11, 44, 2, 29, 18, 43, 34, 49, 47, 12, 28, 40}));
}

TEST(Estimate, DecksOfItsSeeds) {
  Rules p = rules_of(Mode::Pineapple);
  // Pins the seed formulas through the decks they lead to: a changed formula shows here even when
  // the shuffle itself is unchanged.
  auto hand = fd::shuffled_deck(p, fd::estimate_seed(14, 1, 0));
  EXPECT_EQ(std::vector<uint8_t>(hand.begin(), hand.begin() + 14),
            (std::vector<uint8_t>{34, 10, 4, 47, 38, 2, 45, 42, 41, 3, 18, 17, 36, 1}));
  auto opp = fd::shuffled_deck(p, fd::opponent_table_seed(0));
  EXPECT_EQ(std::vector<uint8_t>(opp.begin(), opp.begin() + 17),
            (std::vector<uint8_t>{5, 39, 48, 19, 16, 18, 0, 38, 45, 8, 13, 46, 35, 49, 11, 42, 51}));
}

TEST(Calibration, SeatsTablesAndKeys) {
  Rules r = rules_of(Mode::Pineapple);
  struct Case {
    uint32_t hands;
    unsigned players;
    size_t tables, seats;
  };
  // Each row gives deals and players, then the expected tables and seats. Fewer than three players
  // still give two seats, more than three give three, and of 34 deals only 32 tables are kept.
  const Case cases[] = {{0, 3, 0, 0}, {3, 0, 3, 2}, {3, 1, 3, 2}, {3, 2, 3, 2},
                        {3, 3, 3, 3}, {3, 7, 3, 3}, {34, 3, 32, 3}};
  for (const auto& c : cases) {
    Calibration cal = build_calibration(r, c.hands, 5, c.players);
    ASSERT_EQ(cal.tables.size(), c.tables);
    for (const auto& t : cal.tables) EXPECT_EQ(t.size(), c.seats);
    size_t seats = c.players > 2 ? 3 : 2;
    // Counts the boards of all deals, not of the kept tables: 34 deals with three seats make 102
    // boards, although 32 tables hold only 96.
    double boards = static_cast<double>(c.hands * seats);
    // The rate is a rounded quotient, so multiplying back can land just beside the whole number;
    // lround restores it.
    size_t fouls = static_cast<size_t>(std::lround(cal.foul_rate * boards));
    // A fouled board adds no key to any row. If 10 of 102 boards fouled, each list would hold 92
    // keys.
    EXPECT_EQ(cal.top_keys.size(), c.hands * seats - fouls);
    EXPECT_EQ(cal.mid_keys.size(), cal.top_keys.size());
    EXPECT_EQ(cal.bot_keys.size(), cal.top_keys.size());
    EXPECT_TRUE(std::is_sorted(cal.mid_keys.begin(), cal.mid_keys.end()));
    // With no boards the rate must be a plain 0 and not the NaN of zero divided by zero.
    if (c.hands == 0) {
      EXPECT_EQ(cal.foul_rate, 0.0);
    }
  }
}

class CalibrationFormats : public ::testing::TestWithParam<Mode::Value> {};

TEST_P(CalibrationFormats, KeysAndFoulRateFollowTheTables) {
  Rules r = rules_of(GetParam());
  // Six deals stay below the 32 tables kept, so the 18 boards in the tables are all the boards
  // behind the keys and the rate, and both can be rebuilt from them.
  Calibration cal = build_calibration(r, 6, 0xABCDu, 3);
  std::vector<int64_t> top, mid, bot;
  size_t fouls = 0, boards = 0;
  for (const auto& t : cal.tables)
    for (const auto& a : t) {
      ++boards;
      if (a.foul) {
        ++fouls;
        continue;
      }
      top.push_back(a.top.key);
      mid.push_back(a.mid.key);
      bot.push_back(a.bot.key);
    }
  std::sort(top.begin(), top.end());
  std::sort(mid.begin(), mid.end());
  std::sort(bot.begin(), bot.end());
  EXPECT_EQ(top, cal.top_keys);
  EXPECT_EQ(mid, cal.mid_keys);
  EXPECT_EQ(bot, cal.bot_keys);
  // Exact equality is fair here, because both sides divide the same two whole numbers.
  EXPECT_EQ(cal.foul_rate, static_cast<double>(fouls) / static_cast<double>(boards));
  // Deal m is seeded with m XOR seed: a later deal of one seed is the first of another.
  Calibration again = build_calibration(r, 6, 0xABCDu, 3);
  EXPECT_EQ(again.tables, cal.tables);
  EXPECT_EQ(again.foul_rate, cal.foul_rate);
  // Deal 0 of this run gets 0 XOR 5 XOR 0xABCD, which is the seed of deal 5 in the run above, so
  // the two tables must match.
  Calibration shifted = build_calibration(r, 1, 5u ^ 0xABCDu, 3);
  EXPECT_EQ(shifted.tables[0], cal.tables[5]);
}

// The suite runs only for the formats listed here, so a new format has to be added to be covered.
INSTANTIATE_TEST_SUITE_P(Formats, CalibrationFormats,
                         ::testing::Values(Mode::Pineapple, Mode::Pineapple27, Mode::Progressive,
                                           Mode::Ultimate, Mode::Upj27));

TEST(PlayFullHand, SetsThirteenOfTheSeventeenCards) {
  Rules r = rules_of(Mode::Upj27);
  auto deck = fd::shuffled_deck(r, 42);
  // Three seats dealt one after another: the last one ends at 34 + 17 = 51, inside the 54-card
  // deck.
  for (size_t start : {size_t{0}, size_t{17}, size_t{34}}) {
    Board b = play_full_hand(r, deck, start, 0.0);
    EXPECT_EQ(b.top.size(), 3u);
    EXPECT_EQ(b.mid.size(), 5u);
    EXPECT_EQ(b.bot.size(), 5u);
    std::vector<uint8_t> all = b.top;
    all.insert(all.end(), b.mid.begin(), b.mid.end());
    all.insert(all.end(), b.bot.begin(), b.bot.end());
    // Each placed card must come from the seat's own 17, so a seat that reads into its neighbour's
    // cards fails.
    for (uint8_t c : all)
      EXPECT_NE(std::find(deck.begin() + start, deck.begin() + start + 17, c), deck.begin() + start + 17);
  }
  Board tail = play_full_hand(r, deck, 50, 0.0);  // four cards left: nothing to open with
  EXPECT_TRUE(tail.top.empty() && tail.mid.empty() && tail.bot.empty());
}

// ---- configured opponents ------------------------------------------------------------------

TEST(ConfiguredOpponents, OrdinaryAndFantasylandSeats) {
  Rules r = rules_of(Mode::Progressive);
  Calibration cal = synthetic_calibration(r, 4, 72);
  auto deck = fd::shuffled_deck(r, 8);
  // The seats take their cards in turn from position 3. A count of 0 means an ordinary hand of 17
  // cards, so the second seat starts at 3 + 17 = 20.
  auto plain = configured_opponents(r, deck, 3, std::vector<int32_t>{0, 0}, 10, cal, 6, 3, {});
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0], analyze_board(r, play_full_hand(r, deck, 3, 0.0)));
  EXPECT_EQ(plain[1], analyze_board(r, play_full_hand(r, deck, 20, 0.0)));

  // The Fantasyland seat takes 15 cards instead of 17, so the ordinary seat after it starts at 3 +
  // 15 = 18.
  auto mixed = configured_opponents(r, deck, 3, std::vector<int32_t>{15, 0}, 10, cal, 6, 3, {});
  // Repeats the solve with the same cards, stay value, calibration and widths. Any difference in
  // these could give another arrangement than the one the seat plays.
  auto sol = solve_fantasyland_at(r, std::span<const uint8_t>(deck).subspan(3, 15), 10, cal, 6, 3,
                                  {}, 1, [] { return true; });
  ASSERT_TRUE(sol);
  Board b;
  b.top = sol->top;
  b.mid = sol->mid;
  b.bot = sol->bot;
  EXPECT_EQ(mixed[0], analyze_board(r, b));
  EXPECT_EQ(mixed[1], analyze_board(r, play_full_hand(r, deck, 18, 0.0)));

  // Past the deck: a fouled seat, not a read beyond it.
  auto over = configured_opponents(r, deck, 40, std::vector<int32_t>{17, 0}, 10, cal, 6, 3, {});
  EXPECT_TRUE(over[0].foul);
  EXPECT_TRUE(over[1].foul);
}

TEST(ConfiguredOpponents, LowMiddleSearchesEveryMiddle) {
  Rules r = rules_of(Mode::Pineapple27);
  Calibration cal = synthetic_calibration(r, 4, 72);
  auto deck = fd::shuffled_deck(r, 9);
  std::vector<int32_t> counts = {14};
  // With a low middle the two widths must have no effect, so 60 and 40 give the same board as 0
  // and 0.
  EXPECT_EQ(configured_opponents(r, deck, 0, counts, 0, cal, 60, 40, {}),
            configured_opponents(r, deck, 0, counts, 0, cal, 0, 0, {}));
}

// ---- rollout entry point ---------------------------------------------------------------------

TEST(SolveRollout, BuildsItsOwnCalibrationFromTheSeed) {
  Rules r = rules_of(Mode::Ultimate);
  auto hand = hand_of(r, 61, 16);
  auto a = solve_rollout_fantasyland(r, hand, 12, 5, 2, {}, 77);
  auto b = solve_rollout_fantasyland(r, hand, 12, 5, 2, {}, 77);
  // The seeded entry point must match a calibration of 24 deals with three seats built from the
  // same seed. Changing either number there changes what this test compares with.
  Calibration cal = build_calibration(r, 24, 77, 3);
  // Passes 3 where the seeded calls pass 5, and the result must still be the same arrangement.
  auto c = arrange_rollout_fantasyland(r, hand, 12, 3, 2, {}, cal);
  for (const auto* x : {&b, &c}) {
    EXPECT_EQ(a.top, x->top);
    EXPECT_EQ(a.mid, x->mid);
    EXPECT_EQ(a.bot, x->bot);
    EXPECT_EQ(a.discards, x->discards);
    EXPECT_EQ(a.stay, x->stay);
    EXPECT_EQ(a.fallback, x->fallback);
  }
  // Sixteen cards less the 13 on the board leave three to discard.
  EXPECT_EQ(a.discards.size(), 3u);
}

// ---- value estimate ------------------------------------------------------------------------------

struct EstimateRun {
  // Stays empty when the run was stopped, while progress keeps whatever was reported before that.
  std::optional<std::vector<FlValueRow>> rows;
  std::vector<std::pair<uint32_t, uint32_t>> progress;
  // Counted only when a stop is asked for: with a negative stop_at the check returns before it
  // reaches the increment, and this stays 0.
  int checks = 0;
};

// With stop_at = n the check agrees n times and refuses the next call, so 0 stops at the very
// first question. The default never stops.
EstimateRun estimate(Mode::Value m, uint32_t max_refantasy, uint32_t hands, uint32_t iterations,
             std::vector<int32_t> counts = {}, unsigned players = 2, std::vector<double> stacks = {},
             int stop_at = -1) {
  EstimateRun run;
  Rules r = rules_of(m);
  run.rows = estimate_fantasyland_opponents_until(
      r, players, stacks, max_refantasy, 4, hands, iterations, 4, 2, counts, 10.0, 24,
      [&run, stop_at] { return stop_at < 0 || run.checks++ < stop_at; },
      [&run](uint32_t d, uint32_t t) { run.progress.emplace_back(d, t); });
  return run;
}

// Mirrors the limit on the stay rate. At most 0.999999 keeps 1 - q at 0.000001 or more, so a
// sample in which every hand stays still gives a finite value.
double bounded(double q) { return std::min(std::max(q, 0.0), 0.999999); }

// The estimate with the hero's hands solved by the exact search: the same rows and chain, and
// no more fouls than the narrowest beam on the same deals.
TEST(Estimate, TheExactSearchMeasuresTheSameRows) {
  Rules r = rules_of(Mode::Pineapple);
  const auto go = [] { return true; };
  // Both widths are 1 here, the narrowest beam, and the later run differs only in its last
  // argument, which selects the exact search.
  auto beam =
      estimate_fantasyland_opponents_until(r, 2, {}, 0, 4, 6, 1, 1, 1, {}, 10.0, 24, go, nullptr);
  auto exact = estimate_fantasyland_opponents_until(r, 2, {}, 0, 4, 6, 1, 1, 1, {}, 10.0, 24, go,
                                                    nullptr, true);
  ASSERT_TRUE(beam && exact);
  ASSERT_EQ(exact->size(), beam->size());
  const FlValueRow& e = exact->front();
  EXPECT_EQ(e.count, 14);
  EXPECT_EQ(e.value, e.delta / (1.0 - bounded(e.stay)));
  // Wherever the beam finds a legal arrangement the exact search finds one too, so on equal deals
  // it cannot foul more often.
  EXPECT_LE(e.foul, beam->front().foul);
}

TEST(Estimate, RowsFollowTheChainRules) {
  auto pine = estimate(Mode::Pineapple, 0, 3, 1);
  ASSERT_TRUE(pine.rows);
  ASSERT_EQ(pine.rows->size(), 1u);
  const FlValueRow& p0 = (*pine.rows)[0];
  EXPECT_EQ(p0.count, 14);
  // Staying leads to the same 14-card hand again, so v = delta + stay * v, which gives delta / (1
  // - stay). A delta of 10 with a stay of 0.5 is worth 20.
  EXPECT_EQ(p0.value, p0.delta / (1.0 - bounded(p0.stay)));

  auto prog = estimate(Mode::Progressive, 0, 2, 2);
  ASSERT_TRUE(prog.rows);
  ASSERT_EQ(prog.rows->size(), 4u);
  const auto& rows = *prog.rows;
  EXPECT_EQ(rows[0].value, rows[0].delta / (1.0 - bounded(rows[0].stay)));
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(rows[i].count, 14 + static_cast<int32_t>(i));
    // A larger hand that stays continues with 14 cards, so it adds the first row's value once.
    // With delta 12, stay 0.5 and a first row worth 20, that makes 22.
    EXPECT_EQ(rows[i].value, rows[i].delta + rows[i].stay * rows[0].value);
  }

  auto ult = estimate(Mode::Ultimate, 3, 2, 1);
  ASSERT_TRUE(ult.rows);
  for (const auto& row : *ult.rows) {
    double q = bounded(row.stay);
    // At most three repeats follow the first hand, so the sum is 1 + q + q^2 + q^3. For q = 0.5
    // and a delta of 10 that is 18.75, where the unlimited chain would give 20.
    EXPECT_EQ(row.value, row.delta * (1.0 - std::pow(q, 4.0)) / (1.0 - q));
  }

  auto capped = estimate(Mode::Pineapple, 0, 3, 1, {}, 2, {100, 0.5});
  ASSERT_TRUE(capped.rows);
  // The smaller of the two stacks, 0.5, limits what can be won.
  EXPECT_LE((*capped.rows)[0].value, 0.5);
}

TEST(Estimate, ProgressCountsEveryHand) {
  auto run = estimate(Mode::Progressive, 0, 3, 2);
  ASSERT_TRUE(run.rows);
  // Four hand sizes, three hands and two iterations make 24 steps, reported one by one from 1 with
  // the total unchanged.
  ASSERT_EQ(run.progress.size(), 24u);
  for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(run.progress[i], std::make_pair(i + 1, 24u));
  // Zero hands and zero iterations each count as one, which leaves a single step for each of the
  // four hand sizes.
  auto ones = estimate(Mode::Progressive, 0, 0, 0);
  ASSERT_EQ(ones.progress.size(), 4u);
  EXPECT_EQ(ones.progress.back(), std::make_pair(4u, 4u));
}

TEST(Estimate, GoOnStopsTheRun) {
  auto first = estimate(Mode::Pineapple, 0, 3, 1, {}, 2, {}, 0);
  EXPECT_FALSE(first.rows);
  EXPECT_TRUE(first.progress.empty());
  // One refusal is final: the check is not asked again.
  EXPECT_EQ(first.checks, 1);

  // One whole hand asks the check some number of times; stopping at the last
  // of them (the one after the player's solve) stops before any progress.
  auto whole = estimate(Mode::Pineapple, 0, 1, 1);
  ASSERT_TRUE(whole.rows);
  // Repeats the same run with a counting check, because estimate() without a stop leaves its own
  // counter at 0.
  EstimateRun counted;
  {
    Rules r = rules_of(Mode::Pineapple);
    counted.rows = estimate_fantasyland_opponents_until(
        r, 2, {}, 0, 4, 1, 1, 4, 2, {}, 10.0, 24, [&counted] { ++counted.checks; return true; },
        nullptr);
  }
  // If the whole hand asks n times, the first n - 1 calls agree and the n-th refuses, so all the
  // work is done and yet nothing may be reported.
  auto last = estimate(Mode::Pineapple, 0, 1, 1, {}, 2, {}, counted.checks - 1);
  EXPECT_FALSE(last.rows);
  EXPECT_TRUE(last.progress.empty());

  // A total past 32 bits is reported saturated.
  Rules r = rules_of(Mode::Progressive);
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  bool stop = false;
  // Four sizes times 2^31 hands times 2^31 iterations is 2^64, which would wrap to 0 even in 64
  // bits, so the limit has to be applied before the product overflows.
  auto big = estimate_fantasyland_opponents_until(
      r, 2, {}, 0, 2, 0x80000000u, 0x80000000u, 2, 1, {}, 0.0, 24, [&stop] { return !stop; },
      [&](uint32_t d, uint32_t t) {
        seen.emplace_back(d, t);
        // The first report makes the next check refuse, so this huge run ends after one hand and
        // exactly one report is seen.
        stop = true;
      });
  EXPECT_FALSE(big);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(1u, 0xFFFFFFFFu));
}

TEST(Estimate, OpponentCountsOutsideTheFormatPlayOrdinaryHands) {
  auto none = estimate(Mode::Progressive, 0, 2, 1);
  // 13 and 18 lie just outside the range of 14 to 17, and -1 is no count at all. In the last list
  // the only opponent has 0, and the 15 belongs to a seat that a two-player game does not have.
  for (std::vector<int32_t> counts : {std::vector<int32_t>{13}, std::vector<int32_t>{18},
                                      std::vector<int32_t>{-1}, std::vector<int32_t>{0, 15}}) {
    auto other = estimate(Mode::Progressive, 0, 2, 1, counts);
    ASSERT_TRUE(other.rows);
    ASSERT_EQ(other.rows->size(), none.rows->size());
    for (size_t i = 0; i < none.rows->size(); ++i) {
      EXPECT_EQ((*other.rows)[i].delta, (*none.rows)[i].delta);
      EXPECT_EQ((*other.rows)[i].value, (*none.rows)[i].value);
    }
  }
  auto fl_opp = estimate(Mode::Progressive, 0, 2, 1, {15});
  ASSERT_TRUE(fl_opp.rows);
  bool differs = false;
  // One changed row is enough. A Fantasyland opponent need not move every average in so small a
  // sample.
  for (size_t i = 0; i < 4; ++i) differs |= (*fl_opp.rows)[i].delta != (*none.rows)[i].delta;
  EXPECT_TRUE(differs);
  // Equal inputs, equal rows.
  auto again = estimate(Mode::Progressive, 0, 2, 1, {15});
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(bits((*again.rows)[i].value), bits((*fl_opp.rows)[i].value));
    EXPECT_EQ(bits((*again.rows)[i].roy), bits((*fl_opp.rows)[i].roy));
  }
}

}  // namespace
