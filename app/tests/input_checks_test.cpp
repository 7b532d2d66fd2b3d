// Input no real hand can hold is answered "invalid_input" before any engine is called: a card
// outside the deck, a list longer than the deck and the rows can hold, a card twice in one
// request. What the bodies pass through (a code inside a joker deck, fewer opening cards) still
// reaches the engines.
#include <gtest/gtest.h>

#include "body_fixture.hpp"

namespace corvane_test {
namespace {

using nlohmann::json;

const json kEmpty = kEmptyRows;
// Some cases lean on the cards in the base request. The one that discards card 4 alone, for
// example, is a repeat only because 4 is already in the default tray.
json lines(const json& extra = json::object()) { return lines_request(extra); }

// One request and the answer it must get. A refused request names the exact message, so a case
// that breaks two rules at once also pins which check comes first.
struct CheckCase {
  // This becomes the last part of the test's name, so it must be unique within its group and hold
  // only letters, digits and underscores, as GoogleTest requires.
  const char* name;
  const char* command;
  json body;
  const char* message;  // nullptr: the request passes to the engines
};

// The groups of cases below all run through this one fixture and test body. Their prefixes keep
// equal case names apart, such as `format_first`, which is used for both grading and the
// Fantasyland value.
class InputChecks : public BodyTest, public ::testing::WithParamInterface<CheckCase> {};

// Each case is sent through the command as a whole request, then judged by two things: the reply
// text and whether any engine was called. A right message is not enough for a refusal, because the
// check must also have run before the engines.
TEST_P(InputChecks, AnsweredBeforeAnyEngineRuns) {
  const CheckCase& c = GetParam();
  corvane_lib::Reply reply = send(c.command, c.body);
  if (c.message == nullptr) {
    // The fakes' answer itself does not matter for a passing request. It just must not be a
    // plain-text reply or the deck refusal.
    EXPECT_NE(reply.kind, corvane_lib::Reply::Kind::PlainText) << reply.text;
    EXPECT_NE(reply.text, invalid(corvane_lib::kCardOutsideDeckMessage));
    // This is the stronger half of a pass: a request refused for any reason that the two lines
    // above do not know would still leave the call list empty.
    EXPECT_FALSE(engines.calls().empty()) << reply.text;
  } else {
    EXPECT_EQ(reply.text, invalid(c.message));
    // GoogleTest evaluates the streamed text only when the expectation fails. The list then has at
    // least one name, so taking its front is valid; on success, with an empty list, it is not
    // reached.
    EXPECT_TRUE(engines.calls().empty()) << engines.names().front();
  }
}

// Three opponents and the hero make four players, one more than a table seats. The boards are
// empty, so no card or row rule can be the cause of the refusal.
const json k3Opps = {kEmpty, kEmpty, kEmpty};
// The same answer covers a repeat inside one list and a card shared between two lists, such as the
// tray and the hero's rows.
const char* const kDuplicate = "Duplicate cards are not allowed.";

// The format is checked first, then the deck, then row lengths and repeats: tray {0, 0, 1, 2, 52}
// is reported for 52, not for the second 0. Room counts the thirteen places. With 11 cards placed,
// a tray of three passes, as two are placed and one is discarded; with 12 placed it is refused. A
// tray of five needs a place for every card, so 9 placed cards leave too few. Opponents' discards
// are added up: 40 and 13 make 53, one past the deck.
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
                         {"hero", rows({0, 1, 2}, {3, 4, 5, 6, 7}, {8, 9, 10})}}),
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
        CheckCase{"tray_repeats", "solve_trainer_lines", lines({{"tray", {0, 0, 1, 1, 2}}}),
                  kDuplicate},
        CheckCase{"tray_card_in_hero_rows", "solve_trainer_lines",
                  lines({{"street", 1}, {"tray", {20, 21, 22}},
                         {"hero", rows({0}, {1, 20}, {2})}}),
                  kDuplicate},
        CheckCase{"hero_card_in_opponent_rows", "solve_trainer_lines",
                  lines({{"street", 1}, {"tray", {20, 21, 22}}, {"hero", rows({0}, {1}, {2})},
                         {"opponents", {rows({3}, {4}, {2})}}}),
                  kDuplicate},
        CheckCase{"discard_of_a_tray_card", "solve_trainer_lines",
                  lines({{"discards", {4}}}), kDuplicate},
        CheckCase{"opponent_discard_twice", "solve_trainer_lines",
                  lines({{"opponents", {kEmpty, kEmpty}},
                         {"opponentDiscards", {{30}, {31, 30}}}}),
                  kDuplicate},
        CheckCase{"distinct_position_passes", "solve_trainer_lines",
                  lines({{"street", 2}, {"tray", {20, 21, 22}}, {"hero", rows({0}, {1, 5}, {2})},
                         {"discards", {6}}, {"opponents", {rows({3}, {4}, {7, 8})}},
                         {"opponentDiscards", {{9}}}, {"unknownDiscards", 1}}),
                  nullptr},
        CheckCase{"tray_of_six", "solve_trainer_lines", lines({{"tray", {0, 1, 2, 3, 4, 5}}}),
                  "The tray holds at most five cards."},
        CheckCase{"tray_empty", "solve_trainer_lines", lines({{"tray", json::array()}}),
                  "The tray holds no cards."},
        CheckCase{"tray_without_room", "solve_trainer_lines",
                  lines({{"street", 4}, {"tray", {20, 21, 22}},
                         {"hero", rows({0, 1, 2}, {3, 4, 5, 6, 7}, {8, 9, 10, 11})}}),
                  "The tray holds more cards than the hero's rows have room for."},
        CheckCase{"five_without_room", "solve_trainer_lines",
                  lines({{"street", 1}, {"tray", {20, 21, 22, 23, 24}},
                         {"hero", rows({0, 1, 2}, {3, 4, 5, 6, 7}, {8})}}),
                  "The tray holds more cards than the hero's rows have room for."},
        CheckCase{"discards_past_the_deck", "solve_trainer_lines",
                  lines({{"discards", std::vector<int>(53, 30)}}),
                  "The discards hold more cards than the deck."},
        CheckCase{"opponent_discards_past_the_deck", "solve_trainer_lines",
                  lines({{"opponentDiscards", {std::vector<int>(40, 30), std::vector<int>(13, 31)}}}),
                  "The opponents' discards hold more cards than the deck."},
        CheckCase{"opponent_discards_of_three", "solve_trainer_lines",
                  lines({{"opponentDiscards", {json::array(), json::array(), json::array()}}}),
                  "The opponents' discards name more opponents than a table seats."},
        CheckCase{"unknown_discards_past_the_deck", "solve_trainer_lines",
                  lines({{"unknownDiscards", 53}}),
                  "The unknown discards are more than the deck holds."},
        CheckCase{"three_fantasyland_counts", "solve_trainer_lines",
                  lines({{"opponentFlCounts", {0, 0, 0}}}),
                  "The opponents' Fantasyland counts name more opponents than a table seats."},
        CheckCase{"deck_before_repeats", "solve_trainer_lines",
                  lines({{"tray", {0, 0, 1, 2, 52}}}), "A card is outside the selected deck."}),
    [](const auto& info) { return std::string(info.param.name); });

// Built here, not in the table: every test process would build the table's million cards.
class LongLists : public BodyTest {};

// The size limit has to be applied before the cards are examined one by one, whatever the length
// of the list.
TEST_F(LongLists, AMillionCardTrayIsRefusedByName) {
  corvane_lib::Reply reply =
      send("solve_trainer_lines", lines({{"tray", std::vector<int>(1000000, 1)}}));
  // A million copies of card 1 also break the rule against repeats, so this message shows that the
  // length was judged first.
  EXPECT_EQ(reply.text, invalid("The tray holds at most five cards."));
  EXPECT_TRUE(engines.calls().empty());
}

// Fourteen cards is the smallest Fantasyland hand accepted, so the default requests sit right on
// the lower limit.
const json kHand14 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
// One card below the lower limit. With an unknown format added, it also shows that the format is
// judged before the hand size.
const json kHand13 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// One card above the upper limit of 17. Its codes all lie inside the deck and none repeats, so
// only the size can be refused.
const json kHand18 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
// These rows use thirteen cards of kHand14 and leave card 13 over. They share their cards with the
// hand, which is allowed: repeats are looked for within the rows and within the hand, not between
// them.
const json kRows = rows({0, 1, 2}, {3, 4, 5, 6, 7}, {8, 9, 10, 11, 12});

// An opening may hold fewer than five cards but not more, so three distinct cards reach the
// engines while six are refused.
json opening(const json& extra) {
  return with({{"mode", "pineapple"}, {"cards", {0, 1, 2, 3, 4}}, {"fl", 0}, {"policy", ""},
               {"seed", 1}},
              extra);
}
// Unlike the plain opening, this command wants exactly five cards, and it counts them before
// looking at their codes. {0, 1, 2, 99} is therefore refused for holding four cards, not for the
// 99.
json trainer(const json& extra) {
  return with({{"mode", "pineapple"}, {"cards", {0, 1, 2, 3, 4}}, {"fl", 0}, {"seed", 1}},
              extra);
}
// Sent without changes, this request is valid and serves as the passing case at the lower size
// limit.
json fantasyland(const json& extra) {
  return with({{"mode", "pineapple"}, {"cards", kHand14}, {"fl", 0}, {"seed", 1}}, extra);
}
// The hand and the rows are both valid here, so a case that replaces one of them is refused for
// that part alone.
json grade(const json& extra) {
  return with({{"mode", "pineapple"}, {"cards", kHand14}, {"rows", kRows}, {"fl", 0},
               {"seed", 1}},
              extra);
}
// The counts are the only list in this request. A case that needs another format lays the mode
// over the result, since this helper takes no extra fields.
json fl_value(const json& counts) {
  return with({{"mode", "pineapple"}, {"opponentCounts", counts}}, json::object());
}
// One body carries the fields of all kinds, but its defaults fit "street": three cards, rows with
// a card each, and unseen cards that repeat none of them. "initial" is refused with these defaults
// because it needs five cards. "analyze" and "score" do not check the cards in hand or the deal
// position, so bad values there still pass.
json act(const char* kind, const json& extra) {
  return with({{"kind", kind},
               {"mode", "pineapple"},
               {"policy", "v1"},
               {"cards", {20, 21, 22}},
               {"rows", rows({0}, {1}, {2})},
               {"unseen", {30, 31, 32}},
               {"unseenStart", 0},
               {"streetsLeft", 2},
               {"fl", 0},
               {"seed", 1}},
              extra);
}

// The text is written out here instead of being taken from the library's constant, so a change to
// the wording a user sees fails these cases.
const char* const kOutside = "A card is outside the selected deck.";
// The limits are three cards on top and five in each of the other rows. Full rows are accepted,
// and one card more is refused: four on top, or six in the middle or bottom.
const char* const kTooLong = "A row holds too many cards.";
// Both ends are covered: 13 and 18 cards are refused, 14 pass, and 17 pass in upj27 with the codes
// 52 and 53 among them.
const char* const kHandSize = "A Fantasyland hand holds 14 to 17 cards.";
// The kind decides which of the two sizes is right: three cards are refused for "initial", and
// five are refused for "street".
const char* const kPlay = "A play needs five opening cards or three street cards.";
// A position equal to the number of unseen cards is still valid and means none are left to deal.
// With three unseen cards, 3 passes and 4 is refused.
const char* const kDeal = "The deal position is past the unseen cards.";
// The hero takes one of the seats, so two opponents are the most a request can name.
const char* const kSeats = "A table seats at most three players.";

// Fourteen copies of card 7 have a valid size and a valid code, so they get as far as the check
// for repeats. The highest code depends on the format: 52 is refused in pineapple, while upj27
// takes both 52 and 53.
INSTANTIATE_TEST_SUITE_P(
    ShortCommands, InputChecks,
    ::testing::Values(
        CheckCase{"opening_card_52", "solve_opening", opening({{"cards", {0, 1, 2, 3, 52}}}),
                  kOutside},
        CheckCase{"opening_jokers_in_upj27", "solve_opening",
                  opening({{"mode", "upj27"}, {"cards", {52, 53, 0, 1, 2}}}), nullptr},
        CheckCase{"opening_repeats", "solve_opening", opening({{"cards", {5, 5, 5}}}),
                  kDuplicate},
        CheckCase{"opening_fewer_pass", "solve_opening", opening({{"cards", {5, 6, 7}}}),
                  nullptr},
        CheckCase{"opening_of_six", "solve_opening", opening({{"cards", {0, 1, 2, 3, 4, 5}}}),
                  "The opening holds at most five cards."},
        CheckCase{"trainer_repeats", "solve_trainer_opening", trainer({{"cards", {0, 1, 2, 3, 3}}}),
                  kDuplicate},
        CheckCase{"fantasyland_repeats", "solve_fantasyland",
                  fantasyland({{"cards", std::vector<int>(14, 7)}}), kDuplicate},
        CheckCase{"trainer_four_cards", "solve_trainer_opening",
                  trainer({{"cards", {0, 1, 2, 3}}}), "The trainer opening expects five cards."},
        CheckCase{"trainer_count_before_deck", "solve_trainer_opening",
                  trainer({{"cards", {0, 1, 2, 99}}}), "The trainer opening expects five cards."},
        CheckCase{"trainer_card_outside", "solve_trainer_opening",
                  trainer({{"cards", {0, 1, 2, 3, 200}}}), kOutside},
        CheckCase{"fantasyland_card_outside", "solve_fantasyland",
                  fantasyland({{"cards", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 54}}}),
                  kOutside},
        CheckCase{"fantasyland_13_cards", "solve_fantasyland", fantasyland({{"cards", kHand13}}),
                  kHandSize},
        CheckCase{"fantasyland_18_cards", "solve_fantasyland", fantasyland({{"cards", kHand18}}),
                  kHandSize},
        CheckCase{"fantasyland_14_cards", "solve_fantasyland", fantasyland(json::object()),
                  nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows do not have to come from the hand: 40, 41 and 42 pass although the hand holds 0 to 13.
// They may also be incomplete, as those three cards are. A card may not appear twice across the
// rows, so 0 on top and again at the bottom is refused.
INSTANTIATE_TEST_SUITE_P(
    Grade, InputChecks,
    ::testing::Values(
        CheckCase{"hand_card_outside", "grade_fantasyland",
                  grade({{"cards", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 60}}}), kOutside},
        CheckCase{"row_card_outside", "grade_fantasyland",
                  grade({{"rows", rows({52}, json::array(), json::array())}}), kOutside},
        CheckCase{"mid_too_long", "grade_fantasyland",
                  grade({{"rows", rows({0}, {1, 2, 3, 4, 5, 6}, json::array())}}), kTooLong},
        CheckCase{"hand_too_short", "grade_fantasyland", grade({{"cards", kHand13}}), kHandSize},
        CheckCase{"rows_not_from_the_hand_pass", "grade_fantasyland",
                  grade({{"rows", rows({40}, {41}, {42})}}), nullptr},
        CheckCase{"hand_of_one_card", "grade_fantasyland",
                  grade({{"cards", std::vector<int>(14, 9)}, {"rows", rows({9}, {9}, {9})}}),
                  kDuplicate},
        CheckCase{"row_card_twice", "grade_fantasyland",
                  grade({{"rows", rows({0, 1, 2}, {3, 4, 5, 6, 7}, {8, 9, 10, 11, 0})}}),
                  kDuplicate},
        CheckCase{"format_first", "grade_fantasyland",
                  grade({{"mode", "PINEAPPLE"}, {"cards", kHand13}}), "Unknown OFC format."}),
    [](const auto& info) { return std::string(info.param.name); });

// A count of zero still names an opponent, so three zeros are too many for the table. Zero and
// negative counts are not looked up in the format, but 15 is: pineapple refuses it and progressive
// accepts it.
INSTANTIATE_TEST_SUITE_P(
    FantasylandValue, InputChecks,
    ::testing::Values(
        CheckCase{"three_counts", "estimate_fl_value", fl_value({0, 0, 0}), kSeats},
        CheckCase{"count_not_in_format", "estimate_fl_value", fl_value({0, 15}),
                  "A Fantasyland count is not available in this format."},
        CheckCase{"count_in_format", "estimate_fl_value",
                  with(fl_value({15, 0}), {{"mode", "progressive"}}), nullptr},
        CheckCase{"zero_and_negative_pass", "estimate_fl_value", fl_value({0, -1}), nullptr},
        CheckCase{"format_first", "estimate_fl_value",
                  with(fl_value({0, 0, 0}), {{"mode", "Pineapple"}}), "Unknown OFC format."}),
    [](const auto& info) { return std::string(info.param.name); });

// For a street, unseen cards before `unseenStart` are already dealt and may repeat the rows and
// the hand. With start 6 the first six of the eight cards are exactly those, and only 30 and 31
// are still to come, so it passes. With start 1, card 21 is both in hand and still to come, so it
// is refused. Missing rows are reported before a bad card, and a bad card before a wrong number of
// cards: {20, 52} is refused for the 52, not for holding two cards.
INSTANTIATE_TEST_SUITE_P(
    TrainerAction, InputChecks,
    ::testing::Values(
        CheckCase{"fantasyland_card_outside", "trainer_act",
                  act("fantasyland", {{"cards", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 52}}}),
                  kOutside},
        CheckCase{"fantasyland_13_cards", "trainer_act", act("fantasyland", {{"cards", kHand13}}),
                  kHandSize},
        CheckCase{"fantasyland_17_in_upj27", "trainer_act",
                  act("fantasyland", {{"mode", "upj27"},
                                      {"cards", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                 52, 53}}}),
                  nullptr},
        CheckCase{"fantasyland_repeats", "trainer_act",
                  act("fantasyland", {{"cards", std::vector<int>(14, 3)}}), kDuplicate},
        CheckCase{"analyze_row_card_twice", "trainer_act",
                  act("analyze", {{"rows", rows({0}, {0}, json::array())}}), kDuplicate},
        CheckCase{"initial_repeats", "trainer_act",
                  act("initial", {{"cards", {20, 21, 22, 23, 20}}}), kDuplicate},
        CheckCase{"street_card_in_rows", "trainer_act",
                  act("street", {{"cards", {20, 21, 2}}}), kDuplicate},
        CheckCase{"street_unseen_twice", "trainer_act",
                  act("street", {{"unseen", {30, 31, 30}}}), kDuplicate},
        CheckCase{"street_card_still_to_come", "trainer_act",
                  act("street", {{"unseen", {30, 31, 21}}, {"unseenStart", 1}}), kDuplicate},
        CheckCase{"street_whole_deck_passes", "trainer_act",
                  act("street", {{"unseen", {0, 1, 2, 20, 21, 22, 30, 31}}, {"unseenStart", 6}}),
                  nullptr},
        CheckCase{"street_unseen_past_the_deck", "trainer_act",
                  act("street", {{"unseen", std::vector<int>(53, 30)}}),
                  "The unseen cards hold more cards than the deck."},
        CheckCase{"showdown_card_on_two_boards", "trainer_act",
                  act("score", {{"opponents", {rows({3}, {1}, json::array())}}}), kDuplicate},
        CheckCase{"analyze_row_card_outside", "trainer_act",
                  act("analyze", {{"rows", rows({52}, json::array(), json::array())}}), kOutside},
        CheckCase{"analyze_ignores_unused_cards", "trainer_act",
                  act("analyze", {{"cards", {99}}, {"unseen", {99}}, {"unseenStart", 50}}),
                  nullptr},
        CheckCase{"analyze_top_too_long", "trainer_act",
                  act("analyze", {{"rows", rows({0, 1, 2, 3}, json::array(), json::array())}}),
                  kTooLong},
        CheckCase{"initial_three_cards", "trainer_act", act("initial", json::object()), kPlay},
        CheckCase{"initial_five_cards", "trainer_act",
                  act("initial", {{"cards", {20, 21, 22, 23, 24}}}), nullptr},
        CheckCase{"initial_unseen_outside", "trainer_act",
                  act("initial", {{"cards", {20, 21, 22, 23, 24}}, {"unseen", {30, 52}}}),
                  kOutside},
        CheckCase{"street_five_cards", "trainer_act",
                  act("street", {{"cards", {20, 21, 22, 23, 24}}}), kPlay},
        CheckCase{"street_card_outside_before_count", "trainer_act",
                  act("street", {{"cards", {20, 52}}}), kOutside},
        CheckCase{"street_row_too_long", "trainer_act",
                  act("street", {{"rows", rows(json::array(), json::array(), {0, 1, 2, 3, 4, 5})}}),
                  kTooLong},
        CheckCase{"street_deal_past_unseen", "trainer_act", act("street", {{"unseenStart", 4}}),
                  kDeal},
        CheckCase{"street_deal_at_end_passes", "trainer_act",
                  act("street", {{"unseenStart", 3}}), nullptr},
        CheckCase{"street_rows_absent_first", "trainer_act",
                  with(act("street", {{"cards", {52}}}), {{"rows", nullptr}}),
                  "A street play needs the current rows."},
        CheckCase{"showdown_three_opponents", "trainer_act",
                  act("score", {{"opponents", {kEmptyRows, kEmptyRows, kEmptyRows}}}), kSeats},
        CheckCase{"showdown_opponent_card_outside", "trainer_act",
                  act("score", {{"opponents", {rows({52}, json::array(), json::array())}}}),
                  kOutside},
        CheckCase{"showdown_opponent_row_too_long", "trainer_act",
                  act("score", {{"opponents", {rows({0, 1, 2, 3}, json::array(), json::array())}}}),
                  kTooLong},
        CheckCase{"showdown_ignores_unused_cards", "trainer_act",
                  act("score", {{"cards", {200}}, {"unseenStart", 99}}), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane_test
