/*
 * Follows a board to its points. analyze_board reads three rows under a mode's rules and reports
 * the row values, the foul, the royalties and the Fantasyland hand; pair_parts sets two such
 * analyses against each other, and score_analyzed must equal the sum of its parts.
 * fl_count_multiplier is checked on its own for the sizes a table lacks. Boards are written as
 * text in the order top, middle, bottom, with J1 and J2 for the jokers.
 */
#include "ofc_engine/score.hpp"

#include "test_cards.hpp"

#include <gtest/gtest.h>

using namespace ofc_engine;
using namespace ofc_engine::score;
using test_cards::board;
using test_cards::cards;

namespace {


// An fl_count of 0 stands for no Fantasyland. There is no column for fl_qualifies because it has
// to agree with fl_count > 0 in each case.
struct AnalysisCase {
  const char* name;
  Mode::Value mode;
  const char* top;
  const char* mid;
  const char* bot;
  bool foul;
  int32_t royalties;
  int32_t fl_count;
  bool fl_double;
};

}  // namespace

TEST(AnalyzeBoard, FoulsRoyaltiesAndFantasyland) {
  // Royalties add up by row: queens on top are worth 7 and a bottom flush 4, giving 11. Equal rows
  // do not foul, while a foul clears both royalties and Fantasyland. In the 2-7 format the middle
  // must be ten-low or better, and the top is checked against the bottom directly. Kings over a
  // seven-low score 8 + 4 + 4 and earn 14 cards plus one bonus card, hence 15; queens are below
  // that format's minimum pair, so the seven-low alone brings 14.
  const AnalysisCase cases[] = {
      {"queens on top", Mode::Pineapple, "Qs Qh 4c", "9s 9h 5c 5d 2s", "2h 6h 8h Th Kh", false, 11, 14, false},
      {"progressive kings", Mode::Progressive, "Ks Kh 4c", "9s 9h 5c 5d 2s", "2h 6h 8h Th Ah", false, 12, 15, false},
      {"progressive aces", Mode::Progressive, "As Ah 4c", "9s 9h 5c 5d 2s", "2h 6h 8h Th Kh", false, 13, 16, false},
      {"progressive trips", Mode::Progressive, "4s 4h 4c", "9s 9h 9c 5d 2s", "2h 6h 8h Th Kh", false, 18, 17, false},
      {"ultimate trips", Mode::Ultimate, "4s 4h 4c", "9s 9h 9c 5d 2s", "2h 6h 8h Th Kh", false, 18, 17, false},
      {"upj27 queens", Mode::Upj27, "Qs Qh 4c", "9s 9h 5c 5d 2s", "2h 6h 8h Th Kh", false, 11, 14, false},
      {"pineapple trips", Mode::Pineapple, "4s 4h 4c", "9s 9h 9c 5d 2s", "2h 6h 8h Th Kh", false, 18, 14, false},
      {"pineapple jacks", Mode::Pineapple, "Js Jh 4c", "9s 9h 5c 5d 2s", "2h 6h 8h Th Kh", false, 10, 0, false},
      {"middle equal to bottom", Mode::Pineapple, "2s 3h 4c", "9s 9h 5c 5d 2c", "9c 9d 5s 5h 2d", false, 0, 0, false},
      {"bottom below middle", Mode::Pineapple, "2s 3h 4c", "9s 9h 5c 5d 2c", "Ac Ad 6s 7h 3d", true, 0, 0, false},
      {"top beats middle", Mode::Pineapple, "Ks Kh 4c", "Qs Qh 9c 8d 7s", "2h 6h 8h Th Ah", true, 0, 0, false},
      {"top ties middle", Mode::Pineapple, "Ks Kh Ac", "Kc Kd As 8d 7s", "2h 6h 8h Th Ah", false, 12, 14, false},
      {"royal bottom, steel middle", Mode::Pineapple, "2s 3h 4c", "5d 4d 3d 2d Ad", "As Ks Qs Js Ts", false, 55, 0, false},
      {"27: kings and seven-low", Mode::Pineapple27, "Ks Kh 4c", "7s 5h 4d 3d 2s", "3h 6h 8h Th Ah", false, 8 + 4 + 4, 15, true},
      {"27: queens and seven-low", Mode::Pineapple27, "Qs Qh 4c", "7s 5h 4d 3d 2s", "3h 6h 8h Th Ah", false, 7 + 4 + 4, 14, false},
      {"27: seven-low alone", Mode::Pineapple27, "2c 3c 4c", "7s 5h 4d 3d 2s", "3h 6h 8h Th Ah", false, 8, 14, false},
      {"27: jack-low fouls", Mode::Pineapple27, "2c 3c 4c", "Js 5h 4d 3d 2s", "3h 6h 8h Th Ah", true, 0, 0, false},
      {"27: straight fouls", Mode::Pineapple27, "2c 3c 4c", "8s 7h 6c 5d 4s", "3h 6h 8h Th Ah", true, 0, 0, false},
      {"27: ten-low", Mode::Pineapple27, "2c 3c 4c", "Ts 5h 4d 3d 2s", "3h 6h 8h Th Ah", false, 4, 0, false},
      {"27: top beats bottom", Mode::Pineapple27, "Ac Ah 4c", "7s 5h 4d 3d 2s", "Kh Kd 8h Tc 2h", true, 0, 0, false},
      {"27: eight-low", Mode::Pineapple27, "2c 3c 4c", "8s 5h 4d 3d 2s", "3h 6h 8h Th Ah", false, 6, 0, false},
      {"upj27: joker middle above every bottom", Mode::Upj27, "2s 3h 4c", "Ks Kh Kc 7d J1", "Ac Ad 6s 6h 3d", true, 0, 0, false},
      {"upj27: joker middle held below", Mode::Upj27, "2s 3h 4c", "Ks Kh 7c 7d J1", "Ac Ad Ah 6h 3d", false, 0, 0, false},
      {"upj27: joker top held below the middle", Mode::Upj27, "As J1 J2", "Ks Kh 7c 7d 2s", "Ac Ad Ah 6h 3d", false, 9, 16, false},
      {"upj27: joker bottom", Mode::Upj27, "2s 3h 4c", "Ks Kh 7c 7d 2s", "Ac Ad Ah 6h J1", false, 10, 0, false},
  };
  for (const auto& c : cases) {
    Analysis a = analyze_board(Rules::for_mode(c.mode), board(c.top, c.mid, c.bot));
    EXPECT_EQ(a.foul, c.foul) << c.name;
    EXPECT_EQ(a.royalties, c.royalties) << c.name;
    EXPECT_EQ(a.fl_count, c.fl_count) << c.name;
    EXPECT_EQ(a.fl_qualifies, c.fl_count > 0) << c.name;
    EXPECT_EQ(a.fl_double, c.fl_double) << c.name;
  }
}

// The foul comes from two pair in the middle over a single pair at the bottom. Categories count up
// from 0 for a high card, and clearing the royalties must not clear these row values.
TEST(AnalyzeBoard, FouledBoardsStillReportTheirRows) {
  Analysis a = analyze_board(Rules::for_mode(Mode::Pineapple),
                             board("2s 3h 4c", "9s 9h 5c 5d 2c", "Ac Ad 6s 7h 3d"));
  EXPECT_TRUE(a.foul);
  EXPECT_EQ(a.mid.cat, 2);
  EXPECT_EQ(a.bot.cat, 1);
  EXPECT_EQ(a.top.cat, 0);
}

// A joker takes the best card that keeps the rows in order. Kings and sevens with a joker could be
// a full house, but that would beat the three aces below, so the row is held at two pair. If no
// substitution fits, the board fouls.
TEST(AnalyzeBoard, CappedJokerMiddle) {
  Rules upj = Rules::for_mode(Mode::Upj27);
  Analysis held = analyze_board(upj, board("2s 3h 4c", "Ks Kh 7c 7d J1", "Ac Ad Ah 6h 3d"));
  // The first hex digit is the category, 2 for two pair. The next ones are ranks plus one: C for
  // the king, 6 for the seven and D for the ace.
  EXPECT_EQ(held.mid.key, 0x2C6D00);  // two pair kings and sevens, ace kicker
  // A failed cap keeps the uncapped middle in the report.
  Analysis fouled = analyze_board(upj, board("2s 3h 4c", "Ks Kh Kc 7d J1", "Ac Ad 6s 6h 3d"));
  // Category 7 is four of a kind: the joker counted as the fourth king, even though the bottom
  // holds just two pair.
  EXPECT_EQ(fouled.mid.cat, 7);
  // The joker top is held below the middle (the middle is below the bottom).
  Analysis top = analyze_board(upj, board("As J1 J2", "Ks Kh 7c 7d 2s", "Ac Ad Ah 6h 3d"));
  EXPECT_EQ(top.top.cat, 1);
  // A pair of aces (12) with a king kicker (11). Three aces would beat the two pair in the middle,
  // so one joker has to settle for a kicker.
  EXPECT_EQ(top.top.tiebreak.to_vector(), (std::vector<int32_t>{12, 11}));
  // In a format without jokers, a code above 51 is read as a plain card.
  Analysis plain = analyze_board(Rules::for_mode(Mode::Ultimate),
                                 board("2s 3h 4c", "Ks Kh 7c 7d J1", "Ac Ad Ah 6h 3d"));
  // The expected key comes from the plain evaluator fed the same codes, so any joker substitution
  // in this format would show up as a difference.
  EXPECT_EQ(plain.mid.key, eval::eval_high5(cards("Ks Kh 7c 7d J1")).key);
}

TEST(AnalyzeBoard, PartialBoardsAsTheyStand) {
  Rules pine = Rules::for_mode(Mode::Pineapple);
  Analysis empty = analyze_board(pine, Board{});
  // An empty row reads as a flush: the empty middle equals the empty bottom.
  EXPECT_FALSE(empty.foul);
  // Category 5 is a flush, and each of the five rank digits is 1, the lowest rank.
  EXPECT_EQ(empty.bot.key, 0x511111);
  // The middle flush pays 8 and the bottom flush 4; the empty top pays nothing.
  EXPECT_EQ(empty.royalties, 8 + 4);
  // In a 2-7 format the empty middle is a flush, so the board fouls.
  EXPECT_TRUE(analyze_board(Rules::for_mode(Mode::Pineapple27), Board{}).foul);
}

TEST(AnalyzeBoard, JokerMiddlesOfOtherLengths) {
  Rules upj = Rules::for_mode(Mode::Upj27);
  // While a hand is played: a short joker middle under the bottom is not a foul.
  Analysis part = analyze_board(upj, board("", "9s 9h J1", "As Ah Ac Ad"));
  EXPECT_FALSE(part.foul);
  // The joker stands as the third nine, because three nines still rank below the four aces at the
  // bottom.
  EXPECT_EQ(part.mid.key, eval::eval_high5(cards("9s 9h 9c")).key);
  // A short joker middle that every substitution lifts above the bottom still fouls.
  EXPECT_TRUE(analyze_board(upj, board("", "9s 9h J1", "2s 2h")).foul);
  // An oversize middle is read on its first five cards, wherever the extra card sits.
  Analysis first = analyze_board(upj, board("Qs Qh 3s", "9s 9h 9c 8s J1 2s", "As Ah Ac Ad Ks"));
  Analysis last = analyze_board(upj, board("Qs Qh 3s", "9s 9h 9c 8s J1", "As Ah Ac Ad Ks"));
  EXPECT_FALSE(first.foul);
  // The two middles share their first five cards, joker included, and differ in the trailing 2s
  // alone, so equal keys show that the sixth card has no say.
  EXPECT_EQ(first.mid.key, last.mid.key);
}

TEST(PairParts, SettlesRowsRoyaltiesAndFantasyland) {
  Rules pine = Rules::for_mode(Mode::Pineapple);
  Analysis qq = analyze_board(pine, board("Qs Qh 4c", "9s 9h 5c 5d 2s", "2h 6h 8h Th Kh"));
  Analysis fouled = analyze_board(pine, board("2s 3h 4c", "9c 9d 5s 5h 2c", "Ac Ad 6s 7h 3d"));
  Analysis weak = analyze_board(pine, board("2c 3s 5c", "8s 8h 4c 4d 2d", "Ts Tc 6c 6d 3c"));
  Analysis tie_bot = analyze_board(pine, board("2c 3s 5c", "8s 8h 4c 4d 2d", "2h 6h 8h Th Kh"));
  // The foul cases below mean nothing unless this board really fouls, so the test stops here if it
  // does not.
  ASSERT_TRUE(fouled.foul);
  struct Case {
    const char* name;
    const Analysis& hero;
    const Analysis& opp;
    PairParts want;
  };
  // Winning all three rows pays 3 plus a bonus of 3, the same 6 as a foul. With the bottom tied,
  // the two rows won pay 2 and there is no bonus, while royalties net 11 - 4 = 7. A fouled hero
  // still pays the opponent's 11 in royalties and the 10.0 for its Fantasyland, which 14 cards
  // count at a multiplier of 1.0. Two fouls cancel to zero.
  const Case cases[] = {
      {"both fouled", fouled, fouled, {0.0, 0.0, 0.0}},
      {"opponent fouled", qq, fouled, {6.0, 11.0, 10.0}},
      {"hero fouled", fouled, qq, {-6.0, -11.0, -10.0}},
      {"scoop", qq, weak, {6.0, 11.0, 10.0}},
      {"scooped", weak, qq, {-6.0, -11.0, -10.0}},
      {"bottom tied: no scoop", qq, tie_bot, {2.0, 11.0 - 4.0, 10.0}},
      {"equal boards", qq, qq, {0.0, 0.0, 0.0}},
  };
  for (const auto& c : cases) {
    PairParts p = pair_parts(pine, c.hero, c.opp, 10.0);
    EXPECT_EQ(p, c.want) << c.name;
    // The doubles are compared exactly, so the expected sum keeps this grouping; adding
    // floating-point values in another order can round differently.
    EXPECT_EQ(score_analyzed(pine, c.hero, c.opp, 10.0),
              (c.want.row_points + c.want.royalty_net) + c.want.fl_net)
        << c.name;
  }
}

TEST(PairParts, LowMiddleWinsWithTheSmallerKey) {
  Rules p27 = Rules::for_mode(Mode::Pineapple27);
  Analysis seven = analyze_board(p27, board("2c 3c 4c", "7s 5h 4d 3d 2s", "3h 6h 8h Th Ah"));
  Analysis nine = analyze_board(p27, board("2d 3s 5d", "9s 5c 4h 3d 2c", "3c 6c 8c Tc Kc"));
  // A fouled board would be settled by foul points without comparing rows, so both have to be
  // valid first.
  ASSERT_FALSE(seven.foul);
  ASSERT_FALSE(nine.foul);
  // Seven-low beats nine-low, the ace-high flush beats the king-high flush, the tops are
  // 5-3-2 against 4-3-2.
  PairParts p = pair_parts(p27, seven, nine, 5.0);
  // Two rows won and one lost net 1 with no sweep bonus. The middle is the one row where the
  // smaller key wins; if it were compared like the others, the result would be -1.
  EXPECT_EQ(p.row_points, 1.0 - 1.0 + 1.0);
}

TEST(FlCountMultiplier, TableInForce) {
  Rules upj = Rules::for_mode(Mode::Upj27);
  Rules pine = Rules::for_mode(Mode::Pineapple);
  Rules empty = pine;
  // Without default entries and without an override there is no table to look in, and the
  // multiplier is 0.0.
  empty.default_fl_multipliers.clear();
  Rules measured = upj.with_fl_multipliers(std::vector<FlMultiplier>{{18, 4.0}});
  struct Case {
    const Rules& rules;
    int32_t cards;
    double want;
  };
  // A size missing from the table takes the last entry, whether it lies above or below the listed
  // sizes: for upj both 18 and 13 give 3.4, the value for 17. An override replaces the defaults in
  // the lookup, so 18 gives 4.0 and 19 falls back to that same last entry. Zero cards give 0.0
  // instead of the last entry, so a hand without Fantasyland earns no value.
  const Case cases[] = {
      {upj, 0, 0.0},       {upj, 16, 2.2},      {upj, 18, 3.4},  {upj, 13, 3.4},
      {pine, 14, 1.0},     {pine, 15, 1.0},     {pine, 17, 1.0}, {empty, 14, 0.0},
      {measured, 18, 4.0}, {measured, 19, 4.0}, {measured, 0, 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(fl_count_multiplier(c.rules, c.cards), c.want) << c.cards;
}
