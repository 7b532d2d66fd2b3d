// Input no real hand can hold is answered "invalid_input" before any engine is called; what the
// bodies pass through (repeated cards, a code inside a joker deck) still reaches the engines.
#include <gtest/gtest.h>

#include "body_fixture.hpp"

namespace corvane_test {
namespace {

using nlohmann::json;

const json kEmpty = kEmptyRows;
json lines(const json& extra = json::object()) { return lines_request(extra); }

struct CheckCase {
  const char* name;
  const char* command;
  json body;
  const char* message;  // nullptr: the request passes to the engines
};

class InputChecks : public BodyTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(InputChecks, AnsweredBeforeAnyEngineRuns) {
  const CheckCase& c = GetParam();
  corvane_lib::Reply reply = send(c.command, c.body);
  if (c.message == nullptr) {
    EXPECT_NE(reply.kind, corvane_lib::Reply::Kind::PlainText) << reply.text;
    EXPECT_NE(reply.text, invalid(corvane_lib::kCardOutsideDeckMessage));
    EXPECT_FALSE(engines.calls().empty()) << reply.text;
  } else {
    EXPECT_EQ(reply.text, invalid(c.message));
    EXPECT_TRUE(engines.calls().empty()) << engines.names().front();
  }
}

const json k3Opps = {kEmpty, kEmpty, kEmpty};

INSTANTIATE_TEST_SUITE_P(
    Lines, InputChecks,
    ::testing::Values(
        CheckCase{"tray_card_outside", "solve_trainer_lines", lines({{"tray", {0, 1, 2, 3, 52}}}),
                  "A card is outside the selected deck."},
        CheckCase{"joker_in_joker_deck", "solve_trainer_lines",
                  lines({{"mode", "upj27"}, {"tray", {0, 1, 2, 52, 53}}}), nullptr},
        CheckCase{"code_54_in_joker_deck", "solve_trainer_lines",
                  lines({{"mode", "upj27"}, {"tray", {0, 1, 2, 3, 54}}}),
                  "A card is outside the selected deck."},
        CheckCase{"hero_card_outside", "solve_trainer_lines",
                  lines({{"hero", rows({255}, json::array(), json::array())}}),
                  "A card is outside the selected deck."},
        CheckCase{"opponent_card_outside", "solve_trainer_lines",
                  lines({{"opponents", {rows(json::array(), {60}, json::array())}}}),
                  "A card is outside the selected deck."},
        CheckCase{"discard_outside", "solve_trainer_lines", lines({{"discards", {52}}}),
                  "A card is outside the selected deck."},
        CheckCase{"opponent_discard_outside", "solve_trainer_lines",
                  lines({{"opponentDiscards", {json::array(), {99}}}}),
                  "A card is outside the selected deck."},
        CheckCase{"format_before_cards", "solve_trainer_lines",
                  lines({{"mode", "Pineapple"}, {"tray", {99}}}), "Unknown OFC format."},
        CheckCase{"hero_top_too_long", "solve_trainer_lines",
                  lines({{"hero", rows({5, 6, 7, 8}, json::array(), json::array())}}),
                  "A row holds too many cards."},
        CheckCase{"opponent_bot_too_long", "solve_trainer_lines",
                  lines({{"opponents", {rows(json::array(), json::array(), {5, 6, 7, 8, 9, 10})}}}),
                  "A row holds too many cards."},
        CheckCase{"full_rows_pass", "solve_trainer_lines",
                  lines({{"street", 4}, {"tray", {20, 21, 22}},
                         {"hero", rows({0, 1, 2}, {3, 4, 5, 6, 7}, {8, 9, 10, 11})}}),
                  nullptr},
        CheckCase{"cards_before_rows", "solve_trainer_lines",
                  lines({{"tray", {52}}, {"hero", rows({5, 6, 7, 8}, json::array(), json::array())}}),
                  "A card is outside the selected deck."},
        CheckCase{"three_opponents", "solve_trainer_lines", lines({{"opponents", k3Opps}}),
                  "A table seats at most three players."},
        CheckCase{"two_opponents_pass", "solve_trainer_lines",
                  lines({{"opponents", {kEmpty, kEmpty}}}), nullptr},
        CheckCase{"count_not_in_format", "solve_trainer_lines",
                  lines({{"opponents", {kEmpty}}, {"opponentFlCounts", {15}}}),
                  "A Fantasyland count is not available in this format."},
        CheckCase{"count_in_format", "solve_trainer_lines",
                  lines({{"mode", "progressive"}, {"opponents", {kEmpty}},
                         {"opponentFlCounts", {15}}}),
                  nullptr},
        CheckCase{"count_zero_or_negative_pass", "solve_trainer_lines",
                  lines({{"opponents", {kEmpty, kEmpty}}, {"opponentFlCounts", {0, -3}}}),
                  nullptr},
        CheckCase{"repeated_cards_pass", "solve_trainer_lines",
                  lines({{"tray", {0, 0, 1, 1, 2}}}), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane_test
