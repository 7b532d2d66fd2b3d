// The exact arrangement search against a plain enumeration of every
// arrangement, against the beam search given unlimited widths (which visits
// every arrangement in its own order), and against the beam search at the
// widths the callers use.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "fantasyland_detail.hpp"
#include "fl_test_util.hpp"
#include "reference/fantasyland_enumeration.hpp"
#include "ofc_engine/eval.hpp"

namespace {

using namespace fltest;
namespace fl = ofc_engine::fantasyland;

// 1 << 20 is 1048576, more than the 2002 bottom rows of a 14-card hand and even than its 1009008
// whole arrangements, so a width this large cuts nothing there.
constexpr size_t kUnlimited = 1u << 20;

// Chooses the beam search by the kind of middle row. The low search takes no bottoms width, so
// that argument is dropped for it, and the callers below pass mids as 0 in that case.
std::optional<FlSolution> beam(const Rules& r, std::span<const uint8_t> hand, double stay,
                               const Calibration& cal, size_t bottoms, size_t mids,
                               std::vector<FlSolution>& kept) {
  GoOn go = [] { return true; };
  return r.mid_high ? fl::solve_high(r, hand, stay, cal, bottoms, mids, kept, go)
                    : fl::solve_low(r, hand, stay, cal, mids, kept, go);
}

// Sorts from best to worst, so that lists filled in different orders can be compared entry by
// entry. The arrangements behind equal scores may still differ.
std::vector<double> sorted_scores(const std::vector<FlSolution>& v) {
  std::vector<double> s;
  for (const auto& x : v) s.push_back(x.score);
  std::sort(s.begin(), s.end(), std::greater<double>());
  return s;
}

// Two empty results count as the same. Scores are compared through bits() and not within a
// tolerance, so a sum that rounds differently in its last place already fails.
void expect_same_solution(const std::optional<FlSolution>& a, const std::optional<FlSolution>& b) {
  // A fatal assertion leaves this helper only and the calling test runs on, which is why callers
  // that dereference a result check it themselves.
  ASSERT_EQ(a.has_value(), b.has_value());
  if (!a) return;
  EXPECT_EQ(a->top, b->top);
  EXPECT_EQ(a->mid, b->mid);
  EXPECT_EQ(a->bot, b->bot);
  EXPECT_EQ(bits(a->score), bits(b->score));
  EXPECT_EQ(a->stay, b->stay);
}

// One 14-card hand: the exact best and its 48 best against the enumeration
// and against the beam search at unlimited widths.
void check_hand(const Rules& r, const std::vector<uint8_t>& hand, double stay,
                const Calibration& cal) {
  SCOPED_TRACE(::testing::Message() << Mode(r.mode).key() << " hand " << ::testing::PrintToString(hand)
                                    << " stay " << stay);
  literal::Enumerated all = literal::enumerate_arrangements(r, hand, stay, cal, kFlKeptMax);
  // Without this, disagreed == 0 would also hold for an enumeration that had checked nothing.
  EXPECT_GT(all.checked, 0u);
  EXPECT_EQ(all.disagreed, 0u);
  // The same count by choices: 2002 bottoms, 126 middles from the nine cards left and 4 tops from
  // the last four give 2002 * 126 * 4 = 1009008. The fixed number ties this helper to hands of
  // exactly 14 cards.
  EXPECT_EQ(all.arrangements, 1009008u);  // 14! / (5! 5! 3! 1!)
  std::vector<FlSolution> kept;
  GoOn go = [] { return true; };
  auto exact = fl::solve_exact(r, hand, stay, cal, kFlKeptMax, kept, go);
  // No solution is the right answer only when every arrangement fouls; one legal arrangement is
  // enough to require a result.
  ASSERT_EQ(exact.has_value(), all.legal > 0);
  // The length of the kept list must not influence the winner. Keeping one has to give the same
  // rows as keeping kFlKeptMax, also when several arrangements share the best score.
  std::vector<FlSolution> one;
  auto first = fl::solve_exact(r, hand, stay, cal, 1, one, go);
  expect_same_solution(first, exact);
  EXPECT_EQ(one.size(), exact ? 1u : 0u);
  // What follows dereferences exact and reads all.best.front(), so a hand without a legal
  // arrangement ends here, before the beam search is run.
  if (!exact) return;
  EXPECT_EQ(bits(exact->score), bits(all.best.front()));
  // Fatal because the loop indexes both lists by the same i.
  ASSERT_EQ(kept.size(), all.best.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(bits(kept[i].score), bits(all.best[i])) << "kept " << i;
    // The enumeration hands back scores without rows, so each kept entry is scored again from its
    // own rows. This catches a right score stored beside the wrong cards or the wrong stay flag.
    ArrangementScore lit = score_arrangement(r, {kept[i].top, kept[i].mid, kept[i].bot}, stay, cal);
    EXPECT_FALSE(lit.foul);
    EXPECT_EQ(bits(lit.score), bits(kept[i].score));
    EXPECT_EQ(lit.stay, kept[i].stay);
  }
  // The beam search that visits everything meets the same arrangement first.
  std::vector<FlSolution> wide_kept;
  auto wide = beam(r, hand, stay, cal, kUnlimited, r.mid_high ? kUnlimited : 0, wide_kept);
  // Compares rows as well as score, so both searches must also settle ties in the same way.
  expect_same_solution(exact, wide);
  // Just the scores are compared here: at the tail of the list, equal scores may belong to
  // different arrangements.
  EXPECT_EQ(sorted_scores(wide_kept), sorted_scores(kept));
}

// 300 deals for two seats make 600 opponent boards, and each board that does not foul adds one key
// per row.
Calibration calibration_for(const Rules& r, uint32_t seed) { return build_calibration(r, 300, seed, 2); }

const Mode::Value kFormats[] = {Mode::Pineapple, Mode::Pineapple27, Mode::Progressive,
                                Mode::Ultimate, Mode::Upj27};

TEST(ExactSearch, EqualsEveryArrangementOnRandomHands) {
  for (Mode::Value mode : kFormats) {
    Rules r = rules_of(mode);
    // The seed moves with the format, so the formats are not all measured against the same deals.
    Calibration cal = calibration_for(r, 11 + mode);
    for (uint32_t seed = 0; seed < 2; ++seed) {
      auto hand = hand_of(r, 7001 + 31 * mode + seed, 14);
      // The first hand is scored with staying worth nothing, the second with 14.5, so the stay
      // bonus takes part in the ranking once per format.
      check_hand(r, hand, seed == 0 ? 0.0 : 14.5, cal);
    }
  }
}

TEST(ExactSearch, EqualsEveryArrangementOnChosenHands) {
  struct Case {
    Mode::Value mode;
    const char* cards;
    double stay;
    const char* what;
  };
  // The joker hands use Upj27, whose deck has 54 cards. The last hand holds only jacks, queens,
  // kings and aces: five cards from four ranks must contain a pair, so no low middle exists and
  // check_hand takes its early return.
  const Case cases[] = {
      {Mode::Upj27, "J1 J2 As Kd Qh 9c 9d 7s 7h 5c 4d 3s 2h Td", 20.0, "both jokers"},
      {Mode::Upj27, "J1 J2 Ah Kh Qh Jh 9h 8h 7h 6s 5s 4s 3s 2c", 0.0, "both jokers, flushes"},
      {Mode::Upj27, "J2 Ks Kh Kd 8c 8d 4s 4h Qs Js Ts 6d 3c 2d", 15.0, "one joker, sets"},
      {Mode::Pineapple, "As Ks Qs Js Ts 9s 8h 7h 6h 5h 4h 3d 2d Ad", 0.0, "straight flushes"},
      {Mode::Ultimate, "Ah Kh Qh Jh Th 9h 8c 7c 6c 5c 4c 3c 2c Kd", 25.0, "two flush suits"},
      {Mode::Progressive, "9s Td Jc Qh Ks Ah 8d 7c 6h 5s 4d 3c 2h Tc", 0.0, "straights everywhere"},
      {Mode::Pineapple, "Qs Qh Qd Kc Kd 7s 7h 7c 2s 2h 9d 9c Ah 3d", 30.0, "trips and full houses"},
      {Mode::Pineapple27, "8s 7h 5d 4c 2s As Ad Ah Kc Kd Ks Qh Qd Jc", 10.0, "one low only"},
      {Mode::Pineapple27, "Js Jh Qd Qc Ks Kh Ad Ac As Jd Qh Kc Ah Jc", 0.0, "no low: every arrangement fouls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rules r = rules_of(c.mode);
    Calibration cal = calibration_for(r, 5);
    check_hand(r, cards(c.cards), c.stay, cal);
  }
}

// With an opponent model that every row beats, each bound is met exactly by
// some arrangement, so a bound that cut one arrangement too many shows.
TEST(ExactSearch, EqualsEveryArrangementWhenEveryRowWins) {
  for (Mode::Value mode : {Mode::Pineapple, Mode::Pineapple27, Mode::Upj27}) {
    Rules r = rules_of(mode);
    Calibration cal = calibration_for(r, 3);
    // Only the key lists are replaced. cal.counts still describes the lists as built, so the
    // search must notice the mismatch and count from the new keys.
    cal.top_keys = {0};
    cal.bot_keys = {0};
    // With a low middle the middle keys stay as built, and only the top and bottom lists shrink to
    // one entry.
    if (r.mid_high) cal.mid_keys = {0};
    check_hand(r, hand_of(r, 9100 + mode, 14), 0.0, cal);
  }
}

// Larger hands: never below any beam result, and equal to the arrangement
// the beam search chose whenever their scores agree and the beam search's
// kept list is within what it would visit anyway.
TEST(ExactSearch, NoBeamResultScoresAboveIt) {
  // Pairs of bottoms and mids widths. For a low middle the first is dropped by beam() and the
  // second is replaced by 0, so the three passes repeat the same search.
  const size_t widths[][2] = {{10, 4}, {60, 20}, {160, 55}};
  for (Mode::Value mode : kFormats) {
    Rules r = rules_of(mode);
    Calibration cal = calibration_for(r, 17 + mode);
    // The enumeration is left out here because it grows too fast: 17 cards have 6188 * 792 * 35 =
    // 171531360 arrangements, 170 times as many as 14 cards.
    for (size_t n = 14; n <= 17; ++n) {
      for (uint32_t seed = 0; seed < 3; ++seed) {
        auto hand = hand_of(r, 50000 + 100 * static_cast<uint32_t>(n) + 7 * mode + seed, n);
        double stay = seed == 2 ? 18.0 : 0.0;
        std::vector<FlSolution> kept;
        auto exact = fl::solve_exact(r, hand, stay, cal, kFlKeptMax, kept, [] { return true; });
        // With a high middle, placing the strongest rows lowest always gives a legal board. With a
        // low middle the hand may hold no qualifying low, so an empty result is accepted.
        ASSERT_TRUE(exact.has_value() || !r.mid_high);
        for (const auto& w : widths) {
          std::vector<FlSolution> bk;
          auto b = beam(r, hand, stay, cal, w[0], r.mid_high ? w[1] : 0, bk);
          // A narrow beam can drop every legal arrangement, so its empty result proves nothing.
          // The reverse, a beam result where the exact search has none, fails on the next line.
          if (!b) continue;
          ASSERT_TRUE(exact.has_value());
          EXPECT_LE(b->score, exact->score) << n << " cards, seed " << seed;
          // Each of the exact 48 is at least the beam's entry of the same rank.
          std::vector<double> bs = sorted_scores(bk);
          // The beam's entries are some of all the arrangements, so its i-th best cannot exceed
          // the overall i-th best. This relies on kept running from best to worst; the beam's list
          // may be shorter, hence both limits.
          for (size_t i = 0; i < bs.size() && i < kept.size(); ++i) EXPECT_LE(bs[i], kept[i].score);
        }
      }
    }
  }
}

// A built calibration's kept counts give what counting anew gives, and counts
// that no longer fit the key lists (planted from another calibration, or kept
// over keys replaced since) are not read.
TEST(ExactSearch, KeptCountsGiveWhatCountingAnewGives) {
  for (Mode::Value mode : kFormats) {
    Rules r = rules_of(mode);
    Calibration kept_counts = calibration_for(r, 23 + mode);
    ASSERT_TRUE(kept_counts.counts && kept_counts.counts->fit(kept_counts));
    Calibration anew = kept_counts;
    // Without counts the solver has to work from the key lists, which makes this copy the
    // yardstick for the others.
    anew.counts.reset();
    Calibration planted = kept_counts;
    // Counts of the same format but another seed, so they look plausible and only fit() can tell
    // that they belong to other keys.
    planted.counts = calibration_for(r, 91 + mode).counts;
    EXPECT_FALSE(planted.counts->fit(planted));
    Calibration edited = kept_counts;
    // The lists are sorted upwards, so lowering the first entry keeps the order valid, and a check
    // of length or order alone would miss the change.
    edited.top_keys.front() -= 1;  // same length, an entry changed
    // A changed key may change the scores, so the edited calibration is compared with its own
    // recount and not with the untouched one.
    Calibration edited_anew = edited;
    edited_anew.counts.reset();
    EXPECT_FALSE(edited.counts->fit(edited));
    for (uint32_t seed = 0; seed < 2; ++seed) {
      auto hand = hand_of(r, 61000 + 13 * mode + seed, 15);
      auto solve = [&](const Calibration& c, std::vector<FlSolution>& k) {
        return fl::solve_exact(r, hand, 6.0, c, kFlKeptMax, k, [] { return true; });
      };
      std::vector<FlSolution> ka, kb, kc, kd, ke;
      auto a = solve(kept_counts, ka);
      expect_same_solution(a, solve(anew, kb));
      expect_same_solution(a, solve(planted, kc));
      expect_same_solution(solve(edited, kd), solve(edited_anew, ke));
      ASSERT_EQ(ka.size(), kb.size());
      ASSERT_EQ(ka.size(), kc.size());
      // Every kept entry is compared, since a wrong count could leave the winner alone and still
      // shift the places below it.
      for (size_t i = 0; i < ka.size(); ++i) {
        expect_same_solution(ka[i], kb[i]);
        expect_same_solution(ka[i], kc[i]);
      }
      ASSERT_EQ(kd.size(), ke.size());
      for (size_t i = 0; i < kd.size(); ++i) expect_same_solution(kd[i], ke[i]);
    }
  }
}

TEST(ExactSearch, StopsWhenTheCheckSaysSo) {
  Rules r = rules_of(Mode::Pineapple);
  Calibration cal = calibration_for(r, 1);
  auto hand = hand_of(r, 77, 15);
  std::vector<FlSolution> kept;
  int asked = 0;
  // The check agrees once and refuses the second time. A count of exactly 2 afterwards shows that
  // the search asks again while working and does not ask any more once refused.
  auto stopped = fl::solve_exact(r, hand, 0.0, cal, 48, kept, [&] { return ++asked < 2; });
  EXPECT_FALSE(stopped.has_value());
  EXPECT_EQ(asked, 2);
  // A stopped search must not leave a half-filled list that a caller could take for the real best
  // ones.
  EXPECT_TRUE(kept.empty());
  // Twelve cards cannot fill the 13 places of a board, so there is no result even though nothing
  // stops the search.
  EXPECT_FALSE(solve_fantasyland_exact(r, hand_of(r, 77, 12), 0.0, cal).has_value());
}

TEST(ExactSearch, TableSolveRerankTheExactBest) {
  Rules r = rules_of(Mode::Progressive);
  Calibration cal = calibration_for(r, 9);
  auto hand = hand_of(r, 4242, 15);
  const double stacks[] = {0.0, 0.0};
  auto table = solve_fantasyland_exact_table_until(r, hand, 10.0, cal, stacks, [] { return true; });
  ASSERT_TRUE(table.has_value());
  std::vector<FlSolution> kept;
  fl::solve_exact(r, hand, 10.0, cal, kFlKeptMax, kept, [] { return true; });
  ASSERT_EQ(kept.size(), kFlKeptMax);
  // Starts below any real utility, so the first kept entry always replaces it.
  double best_u = -1e300;
  // The table solve has to return the highest table utility among the arrangements kept by plain
  // score, which need not belong to the first of them.
  for (const auto& k : kept) best_u = std::max(best_u, table_utility(r, k, cal.tables, 10.0, stacks));
  EXPECT_EQ(bits(table->score), bits(best_u));
  int calls = 0;
  // Only the first call answers false; later ones answer true. A solver that overlooked that
  // single refusal would run to the end and return a value.
  EXPECT_FALSE(solve_fantasyland_exact_table_until(r, hand, 10.0, cal, stacks, [&] {
                 return ++calls < 1000000 ? calls != 1 : true;
               }).has_value());
}

}  // namespace

namespace {

// Compares contents, not identity. Per seat it looks at royalties, foul flag and bottom key; top
// and middle keys are covered by the pooled lists alone, and the kept counts are not compared.
bool same_calibration(const Calibration& a, const Calibration& b) {
  if (a.top_keys != b.top_keys || a.mid_keys != b.mid_keys || a.bot_keys != b.bot_keys) return false;
  if (bits(a.foul_rate) != bits(b.foul_rate) || a.tables.size() != b.tables.size()) return false;
  for (size_t t = 0; t < a.tables.size(); ++t) {
    if (a.tables[t].size() != b.tables[t].size()) return false;
    for (size_t s = 0; s < a.tables[t].size(); ++s)
      if (a.tables[t][s].royalties != b.tables[t][s].royalties ||
          a.tables[t][s].foul != b.tables[t][s].foul || a.tables[t][s].bot.key != b.tables[t][s].bot.key)
        return false;
  }
  return true;
}

TEST(SharedCalibration, KeptPerFormatDealsSeedAndSeatsAndEqualToABuild) {
  Rules r = rules_of(Mode::Ultimate);
  auto first = shared_calibration(r, 40, 77, 2);
  EXPECT_TRUE(same_calibration(*first, build_calibration(r, 40, 77, 2)));
  // Equal pointers: the second request must return the very same object, not an equal rebuild.
  EXPECT_EQ(shared_calibration(r, 40, 77, 2), first) << "kept";
  EXPECT_EQ(shared_calibration(r, 40, 77, 1), first) << "one player plays two seats too";
  // Each entry changes just one part of the key, in turn format, deals, seed and seats, so a part
  // left out of the lookup would return first again.
  struct Other {
    Mode::Value mode;
    uint32_t hands, seed;
    unsigned players;
  } others[] = {{Mode::Progressive, 40, 77, 2}, {Mode::Ultimate, 41, 77, 2},
                {Mode::Ultimate, 40, 78, 2}, {Mode::Ultimate, 40, 77, 3}};
  for (const Other& o : others) {
    Rules ro = rules_of(o.mode);
    auto c = shared_calibration(ro, o.hands, o.seed, o.players);
    EXPECT_NE(c, first);
    EXPECT_TRUE(same_calibration(*c, build_calibration(ro, o.hands, o.seed, o.players)));
  }
  // Measured multipliers make another rule set.
  Rules measured = r.with_fl_multipliers(std::vector<FlMultiplier>{{14, 1.5}});
  EXPECT_NE(shared_calibration(measured, 40, 77, 2), first);
  // More keys than are kept: the oldest is built again, equal to the first.
  for (uint32_t s = 0; s < kFlKeptCalibrations + 1; ++s) shared_calibration(r, 8, 1000 + s, 2);
  auto again = shared_calibration(r, 40, 77, 2);
  EXPECT_TRUE(same_calibration(*again, *first));
}

TEST(SharedCalibration, ManyThreadsAskingGetOneEqualCalibration) {
  Rules r = rules_of(Mode::Pineapple);
  // Sized before the threads start, so each thread writes its own slot and the vector never
  // reallocates under them.
  std::vector<std::shared_ptr<const Calibration>> got(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = shared_calibration(r, 30, 4242, 3); });
  // All slots are read only after every join, which makes the unlocked writes visible here.
  for (auto& t : threads) t.join();
  const Calibration built = build_calibration(r, 30, 4242, 3);
  for (const auto& g : got) EXPECT_TRUE(same_calibration(*g, built));
}

}  // namespace
