// Table settlement, re-ranking, calibration, rollout arrangement and the
// Fantasyland value estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "fl_test_util.hpp"
#include "fantasyland_detail.hpp"
#include "reference/fantasyland_reference.hpp"

namespace {

using namespace fltest;
namespace fd = ofc_engine::fantasyland::detail;
namespace fl = ofc_engine::fantasyland;

// A settled seat: settlement reads the keys, royalties, Fantasyland size and
// the foul flag.
Analysis seat(int64_t top, int64_t mid, int64_t bot, int32_t roy, int32_t fl_count = 0) {
  // Fields not set here keep their value-initialised defaults, so the seat counts as a legal
  // board, and as a Fantasyland earner only when fl_count is positive. Keys matter only in
  // comparison with another seat's, which is why small numbers such as 1 or 3 can stand for hands.
  Analysis a{};
  a.top.key = top;
  a.mid.key = mid;
  a.bot.key = bot;
  a.royalties = roy;
  a.fl_count = fl_count;
  a.fl_qualifies = fl_count > 0;
  return a;
}

Analysis fouled() { return fd::fouled_entry(); }

// ---- settlement ---------------------------------------------------------------------

TEST(SettleTable, TwoSeatsCappedByTheLosersStack) {
  Rules r = rules_of(Mode::Pineapple);
  // The 6 is one point for each of the three rows plus 3 for winning them all.
  std::vector<Analysis> t = {seat(1, 1, 1, 4), fouled()};  // seat 0 wins 6 + 4
  struct Case {
    std::vector<double> stacks;
    double net0;
  };
  // A missing entry, a stack of 0 and a negative stack each leave the loser uncapped. {0, 4} cuts
  // the 10 to 4, {0, 10} covers it exactly, and in {100, 4, 7} the third entry belongs to no seat
  // and is ignored.
  const Case cases[] = {{{}, 10},     {{0}, 10},     {{0, 0}, 10}, {{0, -3}, 10},
                        {{0, 4}, 4},  {{0, 10}, 10}, {{0, 25}, 10}, {{100, 4, 7}, 4}};
  for (const auto& c : cases) {
    auto nets = fl::settle_table(r, t, c.stacks);
    ASSERT_EQ(nets.size(), 2u);
    EXPECT_EQ(nets[0], c.net0);
    // The part the loser cannot pay is not credited to the winner, so the nets still sum to zero.
    EXPECT_EQ(nets[1], -c.net0);
    // The reference form takes a Fantasyland value as well; 0.0 switches that term off so the two
    // forms are comparable.
    EXPECT_EQ(nets, literal::settle_table(r, t, c.stacks, 0.0));
  }
  EXPECT_TRUE(fl::settle_table(r, {}, {}).empty());
}

TEST(SettleTable, ThreeSeatsPayCreditorsProRata) {
  Rules r = rules_of(Mode::Pineapple);
  // Seat 0 and 1 tie (rows +1, royalties -1); seat 2 loses 6 to seat 0 and 3 to seat 1.
  std::vector<Analysis> t = {seat(0x300, 0x3000, 0x30000, 0), seat(0x300, 0x3000, 0x20000, 1),
                             seat(0x200, 0x2000, 0x20000, 0)};
  struct Case {
    std::vector<double> stacks;
    std::vector<double> nets;
  };
  // Seat 2 owes 9 in all. With 4.5 in its stack it can pay half, so the debts of 6 and 3 become 3
  // and 1.5. A stack of exactly 9 pays in full, as no stacks at all does.
  const Case cases[] = {{{0, 0, 4.5}, {3, 1.5, -4.5}}, {{}, {6, 3, -9}}, {{0, 0, 9}, {6, 3, -9}}};
  for (const auto& c : cases) EXPECT_EQ(fl::settle_table(r, t, c.stacks), c.nets);
  // Earning Fantasyland moves nothing here.
  t[0].fl_count = 14;
  // Both fields are set together, as seat() does, so the entry stays consistent. settle_table
  // takes no Fantasyland value, so the nets must not move.
  t[0].fl_qualifies = true;
  EXPECT_EQ(fl::settle_table(r, t, {}), (std::vector<double>{6, 3, -9}));
}

TEST(SettleEntries, RolloutFormWithFantasylandValueAndTotal) {
  Rules r = rules_of(Mode::Pineapple);
  // Seat 0 scoops both (royalties 0 - 4 against seat 1); seat 1 loses a row
  // to seat 2 but collects 4 royalties: seat 0 wins 2 from seat 1, seat 2
  // loses 6 to seat 0 and 3 to seat 1.
  std::vector<Analysis> t = {seat(3, 3, 3, 0), seat(2, 2, 1, 4), seat(2, 2, 2, 0)};
  std::vector<const Analysis*> p = {&t[0], &t[1], &t[2]};
  std::vector<double> nets(3);
  // Only seat 2 is capped: its debts of 6 and 3 shrink to 3 and 1.5, while seat 1 still pays its
  // 2. That gives 2 + 3 = 5, -2 + 1.5 = -0.5 and -4.5.
  double total = fl::settle_entries(r, p, std::vector<double>{0, 0, 4.5}, 0.0, nets);
  EXPECT_EQ(nets, (std::vector<double>{5, -0.5, -4.5}));
  // The total adds up the payments between pairs, not the winning nets: 2 + 3 + 1.5 = 6.5,
  // although the only positive net is 5. Uncapped it is 2 + 6 + 3 = 11.
  EXPECT_EQ(total, 6.5);
  total = fl::settle_entries(r, p, {}, 0.0, nets);
  EXPECT_EQ(nets, (std::vector<double>{8, 1, -9}));
  EXPECT_EQ(total, 11.0);
  // A Fantasyland earned against one who earns none gains fl × multiplier.
  std::vector<Analysis> two = {seat(1, 1, 1, 0, 14), seat(1, 1, 1, 0)};
  std::vector<const Analysis*> q = {&two[0], &two[1]};
  std::vector<double> n2(2);
  // Rows and royalties are level, so the whole payment is the Fantasyland term, 15 times a
  // multiplier of 1 for 14 cards. With a value of 0 the same table moves nothing.
  EXPECT_EQ(fl::settle_entries(r, q, {}, 15.0, n2), 15.0);
  EXPECT_EQ(n2, (std::vector<double>{15, -15}));
  EXPECT_EQ(fl::settle_entries(r, q, {}, 0.0, n2), 0.0);
  EXPECT_EQ(n2, (std::vector<double>{0, 0}));
}

TEST(SettleTable, AgreesWithTheLiteralFormOnRandomTables) {
  Rules r = rules_of(Mode::Progressive);
  // 72 boards in seats of three fill exactly the 24 tables that the synthetic model keeps.
  Calibration cal = synthetic_calibration(r, 3, 3 * 24);
  jscompat::Mulberry32 rng(5);
  for (const auto& t : cal.tables) {
    std::vector<double> stacks;
    // Stacks run from -5 to 24, so the sample mixes seats without a cap, seats with a tight cap
    // and seats that can pay in full.
    for (size_t j = 0; j < 3; ++j) stacks.push_back(std::floor(rng.next_f64() * 30) - 5);
    for (double fv : {0.0, 11.5}) {
      std::vector<const Analysis*> p = {&t[0], &t[1], &t[2]};
      std::vector<double> nets(3);
      fl::settle_entries(r, p, stacks, fv, nets);
      EXPECT_EQ(nets, literal::settle_table(r, t, stacks, fv));
    }
  }
}

// ---- settled table value ---------------------------------------------------------------

TEST(TableUtility, StayBonusCappedByWhatTheOthersHaveLeft) {
  Rules r = rules_of(Mode::Pineapple);
  FlSolution sol;
  sol.top = cards("2s 2h 2c");
  sol.mid = cards("3s 3h 3c 4d 5h");
  sol.bot = cards("As Ks Qs Js 9s");  // royalties 10 + 2 + 4 = 16
  sol.stay = true;
  sol.score = -1.25;
  // The solution takes the place of the asked seat's entry, so only two of the three fouled
  // entries pay. Each owes 6 + 16 = 22, which makes 44 before any stay bonus.
  std::vector<std::vector<Analysis>> tables = {{fouled(), fouled(), fouled()}};  // each pays 22
  struct Case {
    double stay_value;
    std::vector<double> stacks;
    bool stay;
    double utility;
  };
  const Case cases[] = {
      {12, {}, true, 56},              // no stacks: the full bonus
      {12, {0, 30, 40}, true, 56},     // 8 + 18 left: min(12, 26)
      {30, {0, 30, 40}, true, 70},     // capped at 26
      {12, {0, 11, 40}, true, 45},     // seat 1 pays 11 and has nothing left
      {0, {0, 30, 40}, true, 44},      // a stay value of 0 adds nothing
      {-5, {10, 30, 40}, true, 39},    // a negative stay value, bounded by what is left
      {12, {0, 30, 40}, false, 44},
  };
  for (const auto& c : cases) {
    sol.stay = c.stay;
    // Worked through for stacks {0, 11, 40}: the seats pay 11 and 22, leaving 0 and 18, so the
    // bonus is min(12, 18) and the utility is 33 + 12 = 45.
    EXPECT_EQ(table_utility(r, sol, tables, c.stay_value, c.stacks), c.utility) << c.stay_value;
    EXPECT_EQ(table_utility(r, sol, tables, c.stay_value, c.stacks),
              literal::table_utility_at(r, sol, tables, c.stay_value, c.stacks, 0));
  }
  // With no tables to average over, the utility falls back to the search score.
  EXPECT_EQ(table_utility(r, sol, {}, 12, {}), -1.25);
  std::vector<std::vector<Analysis>> short_tables = {{fouled()}};
  // The single table has one entry and seat 1 is asked for, so no table can be settled and the
  // search score stands again.
  EXPECT_EQ(table_utility_at(r, sol, short_tables, 12, {}, 1), -1.25);
}

TEST(TableUtility, AgreesWithTheLiteralFormForEverySeat) {
  Rules r = rules_of(Mode::Ultimate);
  // The search model and the settlement tables come from different seeds, so the solution is not
  // valued on the boards it was tuned to.
  Calibration cal = synthetic_calibration(r, 8, 3 * 20);
  Calibration model = synthetic_calibration(r, 9, 90);
  jscompat::Mulberry32 rng(2);
  for (uint32_t i = 0; i < 6; ++i) {
    auto hand = hand_of(r, 40 + i, 15);
    auto sol = solve_fantasyland(r, hand, 10, model, 6, 3);
    ASSERT_TRUE(sol);
    std::vector<double> limited = {std::floor(rng.next_f64() * 40), std::floor(rng.next_f64() * 40),
                                   std::floor(rng.next_f64() * 40) - 10};
    // Tables have three seats, so seat index 3 lies outside them and exercises the fallback.
    // Comparing bit patterns also tells 0.0 from -0.0, which a plain equality would not.
    for (const auto& stacks : {limited, std::vector<double>{}, std::vector<double>{0, -1, 0}})
      for (size_t s = 0; s < 4; ++s)
        for (double sv : {0.0, 8.0, 45.0, -3.0})
          EXPECT_EQ(bits(table_utility_at(r, *sol, cal.tables, sv, stacks, s)),
                    bits(literal::table_utility_at(r, *sol, cal.tables, sv, stacks, s)));
  }
}

// ---- re-ranking ----------------------------------------------------------------------

TEST(Rerank, EqualUtilitiesGoToTheFirstInTheKeptList) {
  Rules r = rules_of(Mode::Pineapple);
  // Fill the list, then let a later equal score take an early slot in place.
  std::vector<FlSolution> kept;
  std::optional<FlSolution> best;
  // The top row holds only the loop index, as a label to recognise the entry by. Entry 3 is the
  // single lowest score, which makes it the one that a full list of 48 gives up.
  for (int i = 0; i < 48; ++i) {
    FlSolution s;
    s.top = {static_cast<uint8_t>(i)};
    s.score = i == 3 ? 1.0 : (i == 10 ? 6.0 : 5.0);
    fl::note_solution(best, kept, s);
  }
  FlSolution late;
  late.top = {200};
  late.score = 6.0;  // replaces entry 3 in place, ahead of entry 10
  fl::note_solution(best, kept, late);
  ASSERT_EQ(kept[3].top, std::vector<uint8_t>{200});
  // With no sample tables the utility is the search score: a tie at 6.
  auto chosen = fd::rerank(r, kept, {}, 0.0, {}, 0);
  ASSERT_TRUE(chosen);
  // Entry 10 reached 6.0 earlier, but the late solution sits in slot 3. Position in the list
  // settles the tie, not the order of arrival.
  EXPECT_EQ(chosen->top, std::vector<uint8_t>{200});
  EXPECT_EQ(chosen->score, 6.0);
}

TEST(Rerank, SettledValueDecidesOverSearchScore) {
  Rules r = rules_of(Mode::Pineapple);
  FlSolution strong;  // scores less in the search but wins the table
  strong.top = cards("2s 2h 2c");
  strong.mid = cards("3s 3h 3c 4d 5h");
  strong.bot = cards("As Ks Qs Js 9s");
  strong.score = 1.0;
  FlSolution weak;
  weak.top = cards("2s 3h 4c");
  weak.mid = cards("5s 5h 7c 8d 9h");
  weak.bot = cards("Ts Th Jc Jd Kh");
  weak.score = 2.0;
  std::vector<FlSolution> kept = {weak, strong};
  // Seat 0 is the one being valued, so a single fouled opponent pays. Both layouts win 6 from it,
  // but weak has no royalties and strong has 16, which gives 6 against 22.
  std::vector<std::vector<Analysis>> tables = {{fouled(), fouled()}};
  auto chosen = fd::rerank(r, kept, tables, 0.0, {}, 0);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->bot, strong.bot);
  // The returned score is the settled value, replacing the search score of 1.0.
  EXPECT_EQ(chosen->score, 6.0 + 16.0);
  EXPECT_FALSE(chosen->stay);  // rows and stay are carried unchanged
  // Every utility NaN: nothing is chosen.
  FlSolution nan_sol = weak;
  // The stay value enters the utility only for a solution that stays, so the flag is needed for
  // the NaN to reach it. A NaN utility never counts as the best.
  nan_sol.stay = true;
  std::vector<FlSolution> nan_kept = {nan_sol};
  EXPECT_FALSE(fd::rerank(r, nan_kept, tables, std::numeric_limits<double>::quiet_NaN(), {}, 0));
}

TEST(SolveAt, GoOnIsAskedOnceMoreAfterTheSearchButNotAfterAStop) {
  Rules r = rules_of(Mode::Progressive);
  Calibration cal = synthetic_calibration(r, 10, 60);
  auto hand = hand_of(r, 77, 16);
  int calls = 0;
  auto counting = [&calls](int stop_from) {
    // Answers true for the first stop_from calls and false from then on. The counter is shared by
    // reference, so it must be set back to 0 before each search.
    return GoOn([&calls, stop_from] { return stop_from < 0 || calls++ < stop_from; });
  };
  calls = 0;
  GoOn all = [&calls] { ++calls; return true; };
  EXPECT_TRUE(solve_fantasyland_at(r, hand, 0, cal, 5, 2, {}, 0, all));
  // One question for each of the 5 bottoms, then one more after the search.
  EXPECT_EQ(calls, 5 + 1);
  calls = 0;
  // Calls 1 to 5 are answered true and the sixth false, so a finished search is still dropped as a
  // whole.
  EXPECT_FALSE(solve_fantasyland_at(r, hand, 0, cal, 5, 2, {}, 0, counting(5)));  // only the last
  EXPECT_EQ(calls, 6);
  calls = 0;
  EXPECT_FALSE(solve_fantasyland_table_until(r, hand, 0, cal, 5, 2, {}, counting(0)));
  EXPECT_EQ(calls, 1);  // stopped at the first bottom, not asked again
}

class SolveAtAgainstLiteral : public ::testing::TestWithParam<Mode::Value> {};

TEST_P(SolveAtAgainstLiteral, SameChoice) {
  Rules r = rules_of(GetParam());
  Calibration cal = synthetic_calibration(r, 12, 3 * 24);
  for (uint32_t i = 0; i < 4; ++i) {
    // Hands grow from 14 to 17 cards where the middle plays high; the other formats alternate
    // between 14 and 15.
    size_t n = r.mid_high ? 14 + i : 14 + i % 2;
    auto hand = hand_of(r, 300 + i, n);
    std::vector<double> stacks = i % 2 ? std::vector<double>{0, 20, 35} : std::vector<double>{};
    size_t seat_ix = i % 3;
    size_t b = r.mid_high ? 8 : 0, m = r.mid_high ? 3 : 4;
    // The stay value climbs 0, 9, 18, 27 while the seat and the presence of stacks change with i,
    // so each format meets several combinations in four hands.
    auto f = solve_fantasyland_at(r, hand, 9.0 * i, cal, b, m, stacks, seat_ix, [] { return true; });
    auto g = literal::solve_fantasyland_at(r, hand, 9.0 * i, cal, b, m, stacks, seat_ix);
    // Both searches must agree on finding nothing before the rows can be compared; only then is an
    // empty result skipped.
    ASSERT_EQ(f.has_value(), g.has_value());
    if (!f) continue;
    EXPECT_EQ(f->top, g->top);
    EXPECT_EQ(f->mid, g->mid);
    EXPECT_EQ(f->bot, g->bot);
    EXPECT_EQ(bits(f->score), bits(g->score));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SolveAtAgainstLiteral,
                         ::testing::Values(Mode::Pineapple, Mode::Pineapple27, Mode::Progressive,
                                           Mode::Ultimate, Mode::Upj27));

// ---- rollout arrangement ------------------------------------------------------------------

TEST(RolloutStayValue, CappedByTheOtherSeatsStacks) {
  struct Case {
    unsigned players;
    size_t seat;
    double fl;
    std::vector<double> stacks;
    size_t own;
    double stay;
  };
  // The bonus is fl for each opponent, limited by the sum of their stacks: at 80 against two
  // seats, 160 is cut to 100 + 40 = 140. A zero or missing opponent stack lifts the limit, a
  // negative fl gives 0, and seat 2 at a two-player table is read as seat 1.
  const Case cases[] = {
      {2, 0, 30, {}, 0, 30},         {3, 0, 30, {}, 0, 60},
      {2, 0, -5, {}, 0, 0},          {3, 2, 30, {100, 40, 50}, 2, 60},
      {3, 2, 80, {100, 40, 50}, 2, 140}, {3, 2, 80, {100, 0, 50}, 2, 160},
      {2, 2, 30, {100, 40}, 1, 30},  {3, 0, 80, {100}, 0, 160},
      {2, 0, 30, {10, 12}, 0, 12},
  };
  for (const auto& c : cases) {
    // 99 is no valid seat, so the check below fails if the function leaves own unwritten.
    size_t own = 99;
    EXPECT_EQ(fd::rollout_stay_value(c.fl, c.players, c.seat, c.stacks, &own), c.stay);
    EXPECT_EQ(own, c.own);
  }
}

TEST(ArrangeRollout, FallbackLayoutWhenNothingIsFound) {
  Rules r = rules_of(Mode::Pineapple27);
  Calibration cal;
  // A 2-7 middle needs five different ranks of ten or lower, and this hand has only 2, 3, 4 and 5.
  // The fallback therefore cuts the hand in its given order: 3, 5 and 5 cards, then the discards.
  auto hand = cards("As Ah Ac Ad Ks Kh Kc Kd Qs Qh Qc 2s 3s 4s 5d");
  auto out = arrange_rollout_fantasyland(r, hand, 20, 2, 0, {}, cal);
  EXPECT_TRUE(out.fallback);
  EXPECT_FALSE(out.stay);
  EXPECT_EQ(out.top, cards("As Ah Ac"));
  EXPECT_EQ(out.mid, cards("Ad Ks Kh Kc Kd"));
  EXPECT_EQ(out.bot, cards("Qs Qh Qc 2s 3s"));
  EXPECT_EQ(out.discards, cards("4s 5d"));
  // Twelve cards fill the top and middle and leave 4 for the bottom, with nothing to discard.
  auto short_hand = hand_of(rules_of(Mode::Pineapple), 4, 12);
  auto s = arrange_rollout_fantasyland(rules_of(Mode::Pineapple), short_hand, 0, 2, 0, {}, cal);
  EXPECT_TRUE(s.fallback);
  EXPECT_EQ(s.bot.size(), 4u);
  EXPECT_TRUE(s.discards.empty());
}

TEST(ArrangeRollout, DiscardsInHandOrderAndRowsPartitionTheHand) {
  for (auto mode : {Mode::Pineapple, Mode::Pineapple27, Mode::Progressive, Mode::Ultimate, Mode::Upj27}) {
    Rules r = rules_of(mode);
    Calibration cal = synthetic_calibration(r, 13, 72);
    for (size_t n : {size_t{14}, size_t{17}}) {
      if (!r.mid_high && n > 15) continue;
      auto hand = hand_of(r, 900 + static_cast<uint32_t>(n), n);
      auto out = arrange_rollout_fantasyland(r, hand, 15, 3, 1, std::vector<double>{0, 0, 0}, cal);
      // The fallback layout has its own test above.
      if (out.fallback) continue;
      EXPECT_EQ(out.discards.size(), n - 13);
      std::vector<uint8_t> all = out.top;
      all.insert(all.end(), out.mid.begin(), out.mid.end());
      all.insert(all.end(), out.bot.begin(), out.bot.end());
      all.insert(all.end(), out.discards.begin(), out.discards.end());
      std::vector<uint8_t> a = all, h = hand;
      std::sort(a.begin(), a.end());
      std::sort(h.begin(), h.end());
      EXPECT_EQ(a, h);
      size_t last = 0;
      for (uint8_t c : out.discards) {
        size_t at = std::find(hand.begin(), hand.end(), c) - hand.begin();
        // Cards in a hand are distinct, so positions can only rise. The comparison allows equality
        // because last starts at 0 and the first discard may be the first card.
        EXPECT_GE(at, last);
        last = at;
      }
    }
  }
}

TEST(ArrangeRollout, OneCalibrationServesSeveralThreads) {
  Rules r = rules_of(Mode::Upj27);
  Calibration cal = synthetic_calibration(r, 14, 72);
  std::vector<std::vector<uint8_t>> hands;
  for (uint32_t i = 0; i < 8; ++i) hands.push_back(hand_of(r, 70 + i, 14 + i % 4));
  // The result vector has its full size before the threads start, so each thread writes its own
  // elements and nothing reallocates under the others.
  std::vector<RolloutFantasyland> alone, shared(hands.size());
  for (const auto& h : hands) alone.push_back(arrange_rollout_fantasyland(r, h, 10, 3, 1, {}, cal));
  std::vector<std::thread> threads;
  // Thread t takes hands t and t + 4. The index is captured by value because the loop variable
  // changes while the threads run.
  for (size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = t; i < hands.size(); i += 4)
        shared[i] = arrange_rollout_fantasyland(r, hands[i], 10, 3, 1, {}, cal);
    });
  for (auto& th : threads) th.join();
  for (size_t i = 0; i < hands.size(); ++i) {
    EXPECT_EQ(shared[i].top, alone[i].top);
    EXPECT_EQ(shared[i].mid, alone[i].mid);
    EXPECT_EQ(shared[i].bot, alone[i].bot);
  }
}

// ---- value estimate: pure pieces ------------------------------------------------------------

TEST(ChainValue, Branches) {
  struct Case {
    bool repeats;
    double delta, stay;
    uint32_t m;
    double cap, vb, db, pb;
    double value;
  };
  // A repeating chain is a geometric sum: 10 / (1 - 0.5) = 20, or 10 × 1.875 = 18.75 with m = 3.
  // Otherwise the follow-on is worth vb, or a chain of m terms: 10 × (1 + 0.5) = 15, so 5 + 0.25 ×
  // 15 = 8.75. A positive cap limits both the follow-on and the result: cap 12 gives 5 + 0.25 × 12
  // = 8, and cap 6 turns 6.5 into 6.
  const Case cases[] = {
      {true, 10, 0.5, 0, 0, 0, 0, 0, 20},
      {true, 10, 0.5, 3, 0, 0, 0, 0, 18.75},
      {true, 10, 0.5, 0, 15, 0, 0, 0, 15},
      {false, 5, 0.25, 0, 0, 20, 0, 0, 10},
      {false, 5, 0.25, 2, 0, 0, 10, 0.5, 8.75},
      {false, 5, 0.25, 2, 12, 0, 10, 0.5, 8},
      {false, 5, 0.25, 2, 8, 0, 10, 0.5, 7},
      {false, 5, 0.25, 0, 6, 20, 0, 0, 6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fd::chain_value(c.repeats, c.delta, c.stay, c.m, c.cap, c.vb, c.db, c.pb), c.value);
  // A stay probability of 1 would divide by zero, so it is held to 0.999999.
  double full = fd::chain_value(true, 1, 1.0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(std::isfinite(full));
  EXPECT_EQ(full, 1.0 / (1.0 - 0.999999));
  // The NaN must survive the cap of 10 instead of being swallowed by a minimum.
  EXPECT_TRUE(std::isnan(fd::chain_value(true, std::nan(""), 0.5, 0, 10, 0, 0, 0)));
  // With the largest m, m + 1 would wrap to 0 in 32-bit arithmetic.
  EXPECT_TRUE(std::isfinite(fd::chain_value(true, 1, 0.5, 0xFFFFFFFFu, 0, 0, 0, 0)));
}

TEST(EstimateCap, WhatTheOpponentsCanPay) {
  struct Case {
    std::vector<double> stacks;
    double cap;
  };
  // The first stack is the player's own and does not count. One opponent with a zero or negative
  // stack makes the whole cap 0, which chain_value reads as no cap.
  const Case cases[] = {{{}, 0},           {{100}, 0},          {{100, 50}, 50},
                        {{100, 50, 0}, 0}, {{100, 50, 60}, 110}, {{100, -1, 60}, 0}};
  for (const auto& c : cases) EXPECT_EQ(fd::estimate_cap(c.stacks), c.cap);
}

TEST(EstimateSeeds, WrapAt32Bits) {
  // One more in the first argument adds 7919 and one more in the second adds 104729. The third
  // adds 2654435761 each time, and two of those pass 2^32, which gives 1014132166.
  EXPECT_EQ(fd::estimate_seed(14, 1, 0), 227940u);
  EXPECT_EQ(fd::estimate_seed(14, 2, 0), 332669u);
  EXPECT_EQ(fd::estimate_seed(15, 1, 0), 235859u);
  EXPECT_EQ(fd::estimate_seed(17, 2, 0), 356426u);
  EXPECT_EQ(fd::estimate_seed(14, 1, 1), 2654663701u);
  EXPECT_EQ(fd::estimate_seed(14, 1, 2), 1014132166u);
  // These values fit the same step of 2654435761 times the index, but combined by exclusive or
  // with the value for 0 instead of added.
  EXPECT_EQ(fd::opponent_table_seed(0), 0x51F15E5Du);
  EXPECT_EQ(fd::opponent_table_seed(1), 0xCFC627ECu);
  EXPECT_EQ(fd::opponent_table_seed(2), 0x6D9FAD3Fu);
}

}  // namespace
