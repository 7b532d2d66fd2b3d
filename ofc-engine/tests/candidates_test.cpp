/*
 * Checks how dealt cards are spread over the three rows of a board, by both the number of results
 * and their exact order. Small boards are built from card codes, passed to opening_candidates or
 * enumerate_placements, and the results are turned into short strings for comparison. The expected
 * strings fix the enumeration order, so reordering the search breaks these tests even when the set
 * of placements stays the same.
 */
#include "ofc_engine/candidates.hpp"

#include <gtest/gtest.h>

#include <string>

using ofc_engine::Board;
using ofc_engine::Candidate;

namespace {

std::vector<uint8_t> row(std::initializer_list<int> cs) {
  std::vector<uint8_t> r;
  for (int c : cs) r.push_back(static_cast<uint8_t>(c));
  return r;
}

Board board(std::initializer_list<int> top, std::initializer_list<int> mid, std::initializer_list<int> bot) {
  Board b;
  for (int c : top) b.top.push_back(static_cast<uint8_t>(c));
  for (int c : mid) b.mid.push_back(static_cast<uint8_t>(c));
  for (int c : bot) b.bot.push_back(static_cast<uint8_t>(c));
  return b;
}

// Rows written as letters: card code 0 is 'a', 1 'b', ... so orders read like the examples.
std::string text(const Board& b) {
  // An empty row becomes "-" so its place stays visible between the bars. Codes up to 25 give the
  // letters a to z; compared boards should stay in that range to remain readable.
  auto r = [](const auto& cards) {
    std::string s;
    for (auto c : cards) s += static_cast<char>('a' + c);
    return s.empty() ? std::string("-") : s;
  };
  return r(b.top) + "|" + r(b.mid) + "|" + r(b.bot);
}

std::string text(const Candidate& c) {
  std::string s;
  // A negative discard means that no card was thrown away, and the prefix is then left out.
  if (c.discard >= 0) {
    s.push_back(static_cast<char>('a' + c.discard));
    s.push_back(':');
  }
  s.append(text(c.board));
  return s;
}

}  // namespace

TEST(Candidates, FiveCardOpeningOrder) {
  const auto cards = row({0, 1, 2, 3, 4});
  const auto list = ofc_engine::opening_candidates(Board{}, cards);
  // The 11 are 5 * 2 = 10 ways to put four cards on top and the fifth elsewhere, plus one with all
  // five there.
  ASSERT_EQ(list.size(), 232u);  // 243 row choices less 11 with four or five on top
  // The first card varies slowest and each card tries top, middle, then bottom. With abc on top
  // the row is full, so d and e run through the other two rows before c moves down.
  const std::vector<std::string> first{"abc|de|-", "abc|d|e", "abc|e|d", "abc|-|de", "abd|ce|-"};
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(text(list[i]), first[i]) << i;
  EXPECT_EQ(text(list[229]), "e|-|abcd");
  EXPECT_EQ(text(list[230]), "-|e|abcd");
  EXPECT_EQ(text(list[231]), "-|-|abcde");
  for (const auto& c : list) EXPECT_EQ(c.discard, -1);
}

TEST(Candidates, StreetOrders) {
  // Board x|yz|w as codes 23|24 25|22; street p q r as 15 16 17.
  const Board b = board({23}, {24, 25}, {22});
  const auto list = ofc_engine::opening_candidates(b, row({15, 16, 17}));
  // Three choices of discard times 3 * 3 rows for the two cards kept; the rows have room for 2, 3
  // and 4 more, so none of the nine is cut off.
  ASSERT_EQ(list.size(), 27u);
  EXPECT_EQ(text(list[0]), "p:xqr|yz|w");
  EXPECT_EQ(text(list[1]), "p:xq|yzr|w");
  EXPECT_EQ(text(list[2]), "p:xq|yz|wr");
  // Lines are grouped by discard, nine to a group, so i / 9 gives the index of the discarded
  // street card.
  for (size_t i = 0; i < 27; ++i) EXPECT_EQ(list[i].discard, 15 + static_cast<int>(i / 9)) << i;

  // Top full, four in the middle and four in the bottom: six lines.
  const Board late = board({0, 1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10});
  // One slot is left in the middle and one in the bottom, so each discard leaves two orders of the
  // kept pair.
  const auto six = ofc_engine::opening_candidates(late, row({15, 16, 17}));
  std::vector<std::string> got;
  for (const auto& c : six) got.push_back(text(c));
  EXPECT_EQ(got, (std::vector<std::string>{"p:abc|defgq|hijkr", "p:abc|defgr|hijkq", "q:abc|defgp|hijkr",
                                           "q:abc|defgr|hijkp", "r:abc|defgp|hijkq", "r:abc|defgq|hijkp"}));
}

TEST(Candidates, EdgeCounts) {
  struct Case {
    const char* name;
    Board board;
    std::vector<uint8_t> cards;
    size_t count;
  };
  // Counts depend on the cards left to place: a street of three keeps two, which one free slot
  // cannot hold, while five cards are all placed and need five slots.
  const std::vector<Case> cases{
      {"one free slot, street of three", board({0, 1, 2}, {3, 4, 5, 6, 7}, {8, 9, 10, 11}), row({20, 21, 22}), 0},
      {"no cards", Board{}, {}, 0},
      {"five cards, four free slots", board({0, 1, 2}, {3, 4, 5, 6}, {7, 8, 9}), row({20, 21, 22, 23, 24}), 0},
      // Rooms 2, 2, 5: the sum over top t <= 2 and middle m <= 2 of 5!/(t! m! (5-t-m)!).
      {"five cards on a partial board", board({0}, {1, 2, 3}, {}), row({20, 21, 22, 23, 24}), 141},
  };
  for (const auto& c : cases) EXPECT_EQ(ofc_engine::opening_candidates(c.board, c.cards).size(), c.count) << c.name;

  // A lone card is discarded and the board comes back unchanged.
  const auto one = ofc_engine::opening_candidates(board({5}, {}, {}), row({9}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(text(one[0]), "j:f|-|-");
}

TEST(Candidates, EnumeratePlacementsEdges) {
  const Board b = board({1}, {2}, {3});
  // Placing nothing yields the board itself as one result, unlike opening_candidates, which
  // returns an empty list for no cards.
  const auto none = ofc_engine::enumerate_placements(b, {});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(text(none[0]), "b|c|d");

  // An over-full row takes nothing and does not stop the others.
  const Board over = board({0, 1, 2, 3}, {}, {});
  // The top already exceeds three cards, so both cards choose between middle and bottom: 2 * 2 = 4
  // results.
  const auto list = ofc_engine::enumerate_placements(over, row({10, 11}));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(text(list[0]), "abcd|kl|-");
  EXPECT_EQ(text(list[3]), "abcd|-|kl");
  // Fourteen cards cannot fit the thirteen slots of an empty board.
  EXPECT_TRUE(ofc_engine::enumerate_placements(Board{}, row({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})).empty());
}
