/*
 * Pins how one played-out sample becomes line statistics, and how the sums become scores.
 * Hand-made analyses go to note_line, which adds into running sums at a line's index, and to
 * line_hit, which returns the same quantities as one record. Both are held against each other and
 * against pair_parts, which rates a single opponent. Many checks demand exact doubles, so the
 * order of the additions is part of what is tested. The last test turns finished sums into
 * per-candidate records and back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rollout_test_util.hpp"

namespace rollout_test {
namespace {

// An analysis with the row keys that note_line and pair_parts read.
Analysis fixture(int64_t top, int64_t mid, int64_t bot, bool foul = false, int32_t roy = 0,
                 int32_t fl_count = 0) {
  // Value-initialised, so whatever is not set below is zero or empty.
  Analysis a{};
  a.top.key = top;
  a.mid.key = mid;
  a.bot.key = bot;
  a.foul = foul;
  // A foul overrides the arguments: royalties and the Fantasyland count become 0, and fl_qualifies
  // follows from that count. fixture(1, 2, 3, true, 0, 16) therefore does not qualify.
  a.royalties = foul ? 0 : roy;
  a.fl_count = foul ? 0 : fl_count;
  a.fl_qualifies = a.fl_count > 0;
  return a;
}

// Expected values are shares of the opponents, not counts, for oppFoul: one fouled opponent of two
// gives 0.5.
struct NoteCase {
  const char* name;
  Mode mode;
  Analysis hero;
  std::vector<Analysis> opps;
  double foul, flq, roy, oppFoul, winT, winM, winB;
};

TEST(NoteLine, Table) {
  const Analysis fouled = fixture(0, 0, 0, true);
  const Analysis hero = fixture(100, 200, 300, false, 5, 14);
  const std::vector<NoteCase> cases = {
      {"fouled hero, one of two opponents fouled",
       Mode::Pineapple,
       fouled,
       {fouled, fixture(1, 2, 3)},
       1,
       0,
       0,
       0.5,
       0,
       0,
       0},
      {"fouled opponent and a full tie",
       Mode::Pineapple,
       hero,
       {fouled, fixture(100, 200, 300)},
       0,
       1,
       5,
       0.5,
       0.5,
       0.5,
       0.5},
      {"2-7: smaller middle key wins the middle",
       Mode::Pineapple27,
       hero,
       {fixture(200, 300, 400)},
       0,
       1,
       5,
       0,
       0,
       1,
       0},
      {"high middle: greater middle key wins it",
       Mode::Pineapple,
       hero,
       {fixture(200, 100, 400)},
       0,
       1,
       5,
       0,
       0,
       1,
       0},
      {"wins top and bottom", Mode::Pineapple, hero, {fixture(50, 250, 250)}, 0, 1, 5, 0, 1, 0, 1},
      {"no opponents", Mode::Pineapple, hero, {}, 0, 1, 5, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Rules rules = rules_of(c.mode);
    // Three lines with only index 1 noted, so a write to a neighbouring index shows up in the loop
    // at the end.
    LineStats acc(3);
    note_line(rules, c.hero, c.opps, 2.0, 1, acc);
    // got and want must list the fields in the same order, since a failure reports only the
    // position.
    const double got[] = {acc.foul[1], acc.flq[1],  acc.roy[1], acc.oppFoul[1],
                          acc.winT[1], acc.winM[1], acc.winB[1]};
    const double want[] = {c.foul, c.flq, c.roy, c.oppFoul, c.winT, c.winM, c.winB};
    for (int f = 0; f < 7; ++f) EXPECT_EQ(got[f], want[f]) << "field " << f;
    // Row points, royalty and Fantasyland nets: the sum of pair_parts per opponent.
    double r = 0, y = 0, fl = 0;
    // Summed from zero in the order of opps, which lets the totals be compared with exact
    // equality.
    for (const Analysis& o : c.opps) {
      const PairParts p = pair_parts(rules, c.hero, o, 2.0);
      r += p.row_points;
      y += p.royalty_net;
      fl += p.fl_net;
    }
    EXPECT_EQ(acc.rowPts[1], r);
    EXPECT_EQ(acc.royNet[1], y);
    EXPECT_EQ(acc.flNet[1], fl);
    for (size_t other : {size_t{0}, size_t{2}}) {
      EXPECT_EQ(acc.foul[other] + acc.flq[other] + acc.roy[other] + acc.rowPts[other], 0.0);
    }
  }
}

TEST(NoteLine, PartsAccumulatePerOpponent) {
  // Adding each opponent's part into the running sum differs from adding
  // their total once; the sum must be formed opponent by opponent.
  const Rules rules = rules_of(Mode::Progressive);
  const Analysis hero = fixture(9, 9, 9, false, 0, 15);  // multiplier 1.4
  const std::vector<Analysis> opps = {fixture(9, 9, 9), fixture(9, 9, 9)};
  LineStats acc(1);
  // A non-zero start is needed: from 0, (0 + part) + part equals part + part and the two orders
  // could not be told apart.
  acc.flNet[0] = 0.7;
  note_line(rules, hero, opps, 0.3, 0, acc);
  const double part = pair_parts(rules, hero, opps[0], 0.3).fl_net;
  // Guards the numbers chosen above: if both orders rounded to the same double, the next check
  // would pass whichever way the sum was formed.
  ASSERT_NE((0.7 + part) + part, 0.7 + (part + part));
  EXPECT_EQ(acc.flNet[0], (0.7 + part) + part);
}

// flWeight100 is the multiplier times 100, so 15 cards at 1.4 give 140. The size itself is
// reported unchanged even where the weight falls back to the last row: 19 cards weigh 223 like 17,
// yet flCount stays 19.
TEST(LineHit, FantasylandWeight) {
  const Rules rules = rules_of(Mode::Progressive);
  struct Case {
    int32_t size;
    bool foul;
    double weight, count;
  };
  const std::vector<Case> cases = {
      {14, false, 100, 14}, {15, false, 140, 15}, {16, false, 185, 16},
      {17, false, 223, 17}, {19, false, 223, 19},  // no row: the table's last
      {0, false, 0, 0},     {16, true, 0, 0},
  };
  for (const auto& c : cases) {
    Analysis a = fixture(1, 2, 3, c.foul, 0, c.size);
    // No opponents are passed, so weight and count must come from the hero alone, and the net
    // handed in must come back untouched.
    const LineHit h = line_hit(rules, a, {}, 1.0, -2.5);
    EXPECT_EQ(h.flWeight100, c.weight) << c.size;
    EXPECT_EQ(h.flCount, c.count) << c.size;
    EXPECT_EQ(h.net, -2.5);
    EXPECT_TRUE(h.present);
  }
}

// Two opponents can still be compared exactly here, because a single sample is added to zeroed
// sums. The rounding difference needs a sum that is already running.
TEST(LineHit, AgreesWithNoteLine) {
  const Rules rules = rules_of(Mode::Pineapple27);
  const Analysis hero = fixture(100, 200, 300, false, 4, 14);
  const std::vector<Analysis> opps = {fixture(100, 250, 200), fixture(0, 0, 0, true)};
  LineStats acc(1);
  note_line(rules, hero, opps, 5.0, 0, acc);
  const LineHit h = line_hit(rules, hero, opps, 5.0, 1.0);
  EXPECT_EQ(h.rowPts, acc.rowPts[0]);
  EXPECT_EQ(h.royNet, acc.royNet[0]);
  EXPECT_EQ(h.flNet, acc.flNet[0]);
  EXPECT_EQ(h.winM, acc.winM[0]);
  EXPECT_EQ(h.oppFoul, 0.5);
}

// The pruned solver adds one hit per sample; the full-sample drivers add each
// opponent's parts straight into the sums. Heads-up the two agree bit for
// bit; with more opponents only up to rounding.
TEST(LineHit, SummedHitsAgreeWithNoteLineHeadsUp) {
  for (Mode m : {Mode::Progressive, Mode::Pineapple27}) {
    const Rules rules = rules_of(m);
    // A fixed seed keeps the samples repeatable; the two-opponent pass continues the same sequence
    // instead of restarting it.
    jscompat::Mulberry32 rng(8);
    for (size_t opponents : {size_t{1}, size_t{2}}) {
      LineStats acc(1);
      double sums[7] = {};
      for (int sample = 0; sample < 200; ++sample) {
        auto random_analysis = [&] {
          // One draw feeds every field. Keys stay within 0 to 6 so that ties are common, and
          // Fantasyland sizes within 14 to 17. For r = 4096 the keys are 1, 1, 1, there is no foul
          // (8 % 5 is 3), royalties are 1 and the size is 14.
          const uint32_t r = rng.next_u32();
          return fixture(r % 7, (r >> 3) % 7, (r >> 6) % 7, (r >> 9) % 5 == 0, (r >> 12) % 9,
                         (r >> 16) % 3 == 0 ? 14 + static_cast<int32_t>((r >> 18) % 4) : 0);
        };
        const Analysis hero = random_analysis();
        std::vector<Analysis> opps;
        for (size_t j = 0; j < opponents; ++j) opps.push_back(random_analysis());
        note_line(rules, hero, opps, 0.3, 0, acc);
        const LineHit h = line_hit(rules, hero, opps, 0.3, 0.0);
        const double parts[7] = {h.rowPts, h.royNet, h.flNet, h.oppFoul, h.winT, h.winM, h.winB};
        for (int f = 0; f < 7; ++f) sums[f] += parts[f];
      }
      const double notes[7] = {acc.rowPts[0], acc.royNet[0], acc.flNet[0], acc.oppFoul[0],
                               acc.winT[0],   acc.winM[0],   acc.winB[0]};
      for (int f = 0; f < 7; ++f) {
        // With one opponent both sides make the same addition per sample. With two, the hit has
        // already combined them, giving s + (a + b) against (s + a) + b.
        if (opponents == 1)
          EXPECT_EQ(bits(sums[f]), bits(notes[f])) << rules.id << " field " << f;
        else
          EXPECT_NEAR(sums[f], notes[f], 1e-9) << rules.id << " field " << f;
      }
    }
  }
  // Padding the stacks with the default stack, as the pruned solver does,
  // gives the seats the same balances as leaving them to the default.
  EXPECT_EQ(seat_balances(std::vector<double>{5.0, 100.0, 100.0}, 100.0, 3),
            seat_balances(std::vector<double>{5.0}, 100.0, 3));
}

// Only ev is divided by the sample count: 6.0 / 4 is 1.5 and -3.0 / 4 is -0.75. sum2, foul and
// winB are carried over as raw sums.
TEST(FinishScores, RecordsInCandidateOrder) {
  std::vector<Candidate> cands = {{board("2s", "", ""), 7}, {board("", "3s", ""), -1}};
  LineStats st(2);
  st.foul = {1, 2};
  st.winB = {0.5, 0.25};
  const auto out = finish_scores(cands, {6.0, -3.0}, {20.0, 9.0}, 4, st);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].top, cards("2s"));
  EXPECT_EQ(out[0].discard, 7);
  EXPECT_EQ(out[0].ev, 1.5);
  EXPECT_EQ(out[1].ev, -0.75);
  EXPECT_EQ(out[1].sum2, 9.0);
  EXPECT_EQ(out[1].foul, 2.0);
  EXPECT_EQ(out[1].winB, 0.25);
  EXPECT_EQ(out[1].n, 4u);
  // Zero samples must give an ev of 0 rather than the result of a division by zero.
  const auto none = finish_scores(cands, {6.0, -3.0}, {20.0, 9.0}, 0, st);
  EXPECT_EQ(none[0].ev, 0.0);
  // A scored line goes back to its candidate.
  const Candidate back = board_of(out[0]);
  EXPECT_EQ(back.board, cands[0].board);
  EXPECT_EQ(back.discard, 7);
}

}  // namespace
}  // namespace rollout_test
