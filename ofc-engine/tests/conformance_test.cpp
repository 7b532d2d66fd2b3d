// What must hold in every format: a seeded deck deals boards that the engine analyses
// exactly as the literal rules do, fouled boards score nothing, and settlement is
// antisymmetric.
#include "ofc_engine/score.hpp"
#include "reference/literal.hpp"

#include "jscompat/jscompat.hpp"

#include <gtest/gtest.h>

#include <numeric>

using namespace ofc_engine;

namespace ofc_engine::rules {
// Test names and failure messages show the format key.
void PrintTo(Mode::Value v, std::ostream* os) { *os << Mode(v).key(); }
}  // namespace ofc_engine::rules

namespace {

class EveryFormat : public testing::TestWithParam<Mode::Value> {};

#if defined(__SANITIZE_ADDRESS__)
constexpr int kBoards = 8000;
#else
constexpr int kBoards = 40000;
#endif

// Complete boards (13 cards) and, every fourth one, a board cut short mid-hand.
std::vector<Board> deal(const Rules& rules, uint32_t seed, int count) {
  std::vector<Board> boards;
  jscompat::Mulberry32 rng(seed);
  std::vector<uint8_t> deck(rules.deck_size);
  for (int i = 0; i < count; ++i) {
    std::iota(deck.begin(), deck.end(), uint8_t{0});
    jscompat::shuffle_in_place(deck, rng);
    const size_t cut = i % 4 == 3 ? 13 - static_cast<size_t>(rng.next_f64() * 8) : 13;
    Board b;
    for (size_t c = 0; c < cut; ++c) {
      if (c < 3) b.top.push_back(deck[c]);
      else if (c < 8) b.mid.push_back(deck[c]);
      else b.bot.push_back(deck[c]);
    }
    boards.push_back(std::move(b));
  }
  return boards;
}

}  // namespace

TEST_P(EveryFormat, BoardsAnalyseAsTheLiteralRules) {
  const Rules rules = Rules::for_mode(GetParam());
  const auto boards = deal(rules, 1000u + GetParam(), kBoards);
  int fouls = 0, fantasylands = 0;
  for (const Board& b : boards) {
    const Analysis a = score::analyze_board(rules, b);
    ASSERT_EQ(a, literal::analyze_board(rules, b)) << rules.id;
    if (a.foul) {
      ++fouls;
      EXPECT_EQ(a.royalties, 0);
      EXPECT_EQ(a.fl_count, 0);
      EXPECT_FALSE(a.fl_qualifies || a.fl_double);
    }
    fantasylands += a.fl_qualifies;
    EXPECT_EQ(a.fl_qualifies, a.fl_count > 0);
    if (a.fl_count > 0) {
      EXPECT_GE(a.fl_count, rules.fl_min_cards);
      EXPECT_LE(a.fl_count, rules.fl_max_cards);
    }
  }
  // Random boards foul often and reach Fantasyland now and then.
  EXPECT_GT(fouls, kBoards / 4) << rules.id;
  EXPECT_GT(fantasylands, 0) << rules.id;
}

TEST_P(EveryFormat, SettlementIsAntisymmetric) {
  const Rules rules = Rules::for_mode(GetParam()).with_fl_multipliers(std::vector<FlMultiplier>{{15, 1.7}});
  const auto boards = deal(rules, 2000u + GetParam(), kBoards / 4);
  for (size_t i = 0; i + 1 < boards.size(); i += 2) {
    const Analysis h = score::analyze_board(rules, boards[i]);
    const Analysis o = score::analyze_board(rules, boards[i + 1]);
    const PairParts p = score::pair_parts(rules, h, o, 12.5);
    const PairParts q = score::pair_parts(rules, o, h, 12.5);
    ASSERT_EQ(p, literal::pair_parts(rules, h, o, 12.5));
    EXPECT_EQ(p.row_points, -q.row_points);
    EXPECT_EQ(p.royalty_net, -q.royalty_net);
    EXPECT_EQ(p.fl_net, -q.fl_net);
    EXPECT_EQ(score::score_analyzed(rules, h, o, 12.5), (p.row_points + p.royalty_net) + p.fl_net);
    EXPECT_EQ(score::fl_count_multiplier(rules, h.fl_count), literal::fl_count_multiplier(rules, h.fl_count));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, testing::ValuesIn(Mode::all()),
                         [](const testing::TestParamInfo<Mode::Value>& info) {
                           return std::string(Mode(info.param).key());
                         });
