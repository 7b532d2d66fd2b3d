// The error record of every command body, and every message the command layer and the bodies
// answer with.
#pragma once

#include <string>
#include <string_view>

namespace corvane_lib {

// Both members own their text, so a record can be moved to another thread or outlive the request
// that caused it.
struct ApiError {
  std::string code;
  std::string message;
};

// These values reach the page unchanged as the record's "code" member, so altering one changes
// what the page receives, not just a name in this program.
inline constexpr std::string_view kInvalidInput = "invalid_input";
inline constexpr std::string_view kCancelled = "cancelled";
inline constexpr std::string_view kInternal = "internal";
inline constexpr std::string_view kBusy = "busy";
inline constexpr std::string_view kStorage = "storage";

// cancelled() pairs this text with kCancelled, so a stopped solve gives the same record wherever
// that helper is used.
inline constexpr std::string_view kCancelledMessage = "The solve was cancelled.";
inline constexpr std::string_view kWindowPanicMessage = "The solver hit an unexpected error.";
inline constexpr std::string_view kThreadPanicMessage = "The solver thread stopped.";
inline constexpr std::string_view kUnknownPanelMessage = "Unknown solver panel.";
// trainer_act answers this when request_rules yields no rules, before it looks at the cards.
inline constexpr std::string_view kUnknownFormatMessage = "Unknown OFC format.";

// The command bodies' own answers to requests they cannot serve.
inline constexpr std::string_view kCardOutsideDeckMessage = "A card is outside the selected deck.";
inline constexpr std::string_view kRowTooLongMessage = "A row holds too many cards.";
// The rows take 3 + 5 + 5 = 13 cards, so 14 cards leave one discard and 17 leave four. The range
// is spelled out in the text and has to be kept in step with the check that uses it.
inline constexpr std::string_view kFantasylandHandMessage =
    "A Fantasyland hand holds 14 to 17 cards.";
inline constexpr std::string_view kPlayCardsMessage =
    "A play needs five opening cards or three street cards.";
inline constexpr std::string_view kDealPositionMessage =
    "The deal position is past the unseen cards.";
// In the pineapple deal a player receives 5 + 4 * 3 = 17 cards, so three players use 51 of a
// 52-card deck and a fourth would not fit.
inline constexpr std::string_view kTableSeatsMessage = "A table seats at most three players.";
// Depends on the format, unlike the fixed 14 to 17 range above.
inline constexpr std::string_view kFantasylandCountMessage =
    "A Fantasyland count is not available in this format.";
inline constexpr std::string_view kTrainerFiveCardsMessage =
    "The trainer opening expects five cards.";
inline constexpr std::string_view kNoArrangementMessage = "No legal Fantasyland arrangement.";
inline constexpr std::string_view kAnalyzeRowsMessage = "Board analysis needs the three rows.";
inline constexpr std::string_view kStreetRowsMessage = "A street play needs the current rows.";
inline constexpr std::string_view kShowdownRowsMessage = "Showdown needs the hero rows.";
inline constexpr std::string_view kDuplicateCardsMessage = "Duplicate cards are not allowed.";
// Lists longer than the deck and the rows can hold, each named.
inline constexpr std::string_view kPairLinesMessage =
    "A pair names two of the position's lines.";
// A pair without common random numbers: each line would play its own world of a deal.
inline constexpr std::string_view kPairCommonDealsMessage =
    "A pair needs common random numbers: without them the two lines play different deals.";
inline constexpr std::string_view kTrayEmptyMessage = "The tray holds no cards.";
inline constexpr std::string_view kTrayTooLongMessage = "The tray holds at most five cards.";
// Separate from the five-card limit: with 10 cards placed the rows have 3 spaces left, so a tray
// of four meets that limit and still has no room.
inline constexpr std::string_view kTrayRoomMessage =
    "The tray holds more cards than the hero's rows have room for.";
inline constexpr std::string_view kDiscardsTooLongMessage =
    "The discards hold more cards than the deck.";
// The hero takes one of the three seats, which leaves two opponents at most.
inline constexpr std::string_view kOpponentDiscardsSeatsMessage =
    "The opponents' discards name more opponents than a table seats.";
inline constexpr std::string_view kOpponentDiscardsTooLongMessage =
    "The opponents' discards hold more cards than the deck.";
inline constexpr std::string_view kUnknownDiscardsMessage =
    "The unknown discards are more than the deck holds.";
// Concerns the sum of two needs, each of which may fit alone: with 12 cards left, 6 unseen
// discards and 9 cards to come need 15.
inline constexpr std::string_view kDeckTooShortMessage =
    "The deck is too short for this table: the unseen discards and the cards still to come need "
    "more cards than are left.";
inline constexpr std::string_view kFlCountsSeatsMessage =
    "The opponents' Fantasyland counts name more opponents than a table seats.";
// An upper bound only, whereas the trainer's opening message asks for exactly five.
inline constexpr std::string_view kOpeningTooLongMessage = "The opening holds at most five cards.";
inline constexpr std::string_view kUnseenTooLongMessage =
    "The unseen cards hold more cards than the deck.";

// The message is taken by value so that a text built for the occasion can be moved into the
// record.
ApiError api_error(std::string_view code, std::string message);
// {"cancelled", "The solve was cancelled."}
ApiError cancelled();
// {"invalid_input", message}
ApiError invalid_input(std::string_view message);
// The record as the page receives it: {"code":...,"message":...}.
std::string to_json_text(const ApiError& error);

}  // namespace corvane_lib
