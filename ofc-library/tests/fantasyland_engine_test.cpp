// The solve endpoint over the real engine, at the smallest precision: legal rows of the request's
// cards, the rest discarded, royalties as the board analysis counts them.
#include <algorithm>

#include <gtest/gtest.h>

#include "ofc_engine/score.hpp"
#include "ofc_library/fantasyland.hpp"
#include "temp_folder.hpp"

namespace ofc_library::api {
namespace {

using nlohmann::json;

std::vector<Card> cards_of(const json& array) {
  std::vector<Card> out;
  for (const json& c : array) out.push_back(c.get<Card>());
  return out;
}

struct Smoke {
  const char* mode;
  const char* cards;
};

class FlEngineSmoke : public ::testing::TestWithParam<Smoke> {};

TEST_P(FlEngineSmoke, LegalRowsWhoseRoyaltiesTheAnalysisCounts) {
  ofc_library_test::TempFolder tmp;
  const Smoke& s = GetParam();
  json body = {{"mode", s.mode}, {"cards", s.cards}, {"precision", "standard"}, {"seed", 7}};
  auto a = solve_fl(tmp.path(), "Library", body);
  ASSERT_TRUE(a) << a.error();
  const json& answer = *a;
  ASSERT_EQ(answer["forcedFoul"], false);
  EXPECT_EQ(answer["calibrationHands"], 4000);

  auto hand = read_fl_hand(body);
  ASSERT_TRUE(hand);
  const ofc_engine::Board board{cards_of(answer["rows"]["top"]), cards_of(answer["rows"]["mid"]),
                                cards_of(answer["rows"]["bot"])};
  ASSERT_EQ(board.top.size(), 3u);
  ASSERT_EQ(board.mid.size(), 5u);
  ASSERT_EQ(board.bot.size(), 5u);
  // Every row card is one of the request's, each at most once; the discards are the others, in
  // request order.
  std::vector<Card> placed = board.top;
  placed.insert(placed.end(), board.mid.begin(), board.mid.end());
  placed.insert(placed.end(), board.bot.begin(), board.bot.end());
  std::vector<Card> rest;
  for (Card c : hand->cards) {
    auto n = std::count(placed.begin(), placed.end(), c);
    ASSERT_LE(n, 1) << int(c);
    if (n == 0) rest.push_back(c);
  }
  EXPECT_EQ(std::count_if(placed.begin(), placed.end(),
                          [&](Card c) {
                            return std::find(hand->cards.begin(), hand->cards.end(), c) ==
                                   hand->cards.end();
                          }),
            0);
  EXPECT_EQ(cards_of(answer["discard"]), rest);

  ofc_engine::Analysis analysis = ofc_engine::score::analyze_board(hand->rules, board);
  EXPECT_FALSE(analysis.foul);
  EXPECT_EQ(answer["royalties"], analysis.royalties);
  EXPECT_EQ(answer["stay"], analysis.top.cat == 2 || analysis.bot.cat >= 7);

  // Asked again, the library answers with the same arrangement.
  auto again = solve_fl(tmp.path(), "Library", body);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["cached"], true);
  EXPECT_EQ((*again)["rows"], answer["rows"]);
  EXPECT_EQ((*again)["score"], answer["score"]);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FlEngineSmoke,
    ::testing::Values(Smoke{"upj27", "J1 Ah Kd Kc Qs Js 9h 8h 7h 5c 5d 3s 2h Td"},
                      Smoke{"pineapple27", "As Kd Kc Qs Js 9h 8h 7h 5c 5d 4s 3h 2d 2c"}),
    [](const auto& info) { return std::string(info.param.mode); });

}  // namespace
}  // namespace ofc_library::api
