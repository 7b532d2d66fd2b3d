// Each command's check of input no real hand can hold, run after the request is read and its
// format is known and before any engine is called. The engines stay safe on any input; these
// checks say what is wrong instead of answering something the page did not ask: a card outside
// the deck, a list longer than the deck and the rows can hold (named in the message), a card that
// comes twice in one request. All of them take time linear in the request.
#pragma once

#include <optional>
#include <string>

#include "api_error.hpp"
#include "command_settings.hpp"
#include "requests.hpp"
#include "ofc_engine/rules.hpp"

namespace corvane_lib {

// The rule set of the request's format with its measured multipliers; none for an unknown key.
std::optional<ofc_engine::Rules> request_rules(const std::string& mode,
                                               const std::optional<MultiplierMap>& multipliers);

// Fantasyland hands hold 14 to 17 cards in every format.
inline constexpr size_t kFlHandMin = 14;
inline constexpr size_t kFlHandMax = 17;
// The hero and at most two opponents.
inline constexpr size_t kMaxOpponents = 2;

using Check = std::optional<ApiError>;

// Every card of the tray, the rows, the discards inside the deck; rows within 3/5/5; at most two
// opponents; every positive Fantasyland count one of the format's sizes, at most two of them;
// a tray of one to five cards that the hero's rows have room for; discards and unknown discards
// no more than the deck; no card twice among the tray, every board and every discard.
Check check_lines(const ofc_engine::Rules& rules, const LinesBody& body);
// At most five cards inside the deck, none twice (fewer are the policy's business).
Check check_opening(const ofc_engine::Rules& rules, const OpeningBody& body);
// Exactly five cards, inside the deck, none twice.
Check check_trainer_opening(const ofc_engine::Rules& rules, const TrainerBody& body);
// A hand of 14 to 17 cards inside the deck, none twice.
Check check_fantasyland(const ofc_engine::Rules& rules, const FantasylandBody& body);
// The hand and the rows inside the deck, rows within 3/5/5, a hand of 14 to 17 cards; no card
// twice in the hand, nor in the rows.
Check check_grade(const ofc_engine::Rules& rules, const GradeBody& body);
// At most two opponents' Fantasyland sizes, every positive one a size of the format.
Check check_fl_value(const ofc_engine::Rules& rules, const FlValueBody& body);
// What the action reads: its rows present, its cards inside the deck, rows within 3/5/5, a
// Fantasyland hand of 14 to 17 cards, five opening or three street cards, a deal position within
// the unseen cards, at most two opponents; no card twice in what the action reads (the unseen
// cards no more than the deck, none twice; the cards still to come after the deal position none
// of the play's).
Check check_act(const ofc_engine::Rules& rules, ActKind kind, const ActBody& body);

}  // namespace corvane_lib
