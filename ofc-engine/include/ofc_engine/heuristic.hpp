// Static judgement of boards under construction: the row scorers, the board
// heuristic, the dead-foul test, the candidate profile and the owner's value
// of a finished board. Everything here is a pure function of its arguments.
//
// The scorers read a row up to its capacity (top three cards, middle and
// bottom five), like the evaluators; the dead-foul test reads whole rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ofc_engine/candidates.hpp"
#include "ofc_engine/eval.hpp"
#include "ofc_engine/rules.hpp"
#include "ofc_engine/score.hpp"

namespace ofc_engine {

// The score or prior a dead board ranks by: below every live one.
inline constexpr double kDeadScore = -999.0;

using CardSpan = std::span<const uint8_t>;

// Tuning numbers of the row scorers, one set per format.
struct HeuristicWeights {
  double low_per_card;
  double low_made_bonus;
  double low_top_step;
  double low_card_step;
  double low_draw_penalty;
  double draw_scale;
  double top_over_mid;
  double mid_category;
  double mid_partial_scale;
  double mid_partial_card;
  double mid_over_bot;
  double bot_joker;
  double bot_joker_partial;
  double bot_joker_strength;
};

// The weights of a format; an id that is no format key gets "pineapple"'s.
HeuristicWeights weights_for(Mode mode);
HeuristicWeights weights_for(const Rules& rules);

// A scored row: strength is on the common scale category x 10 + leading rank.
struct RowInfo {
  std::optional<High5> high5;
  std::optional<Top3> top3;
  double score = 0.0;
  double strength = 0.0;
  double weight = 0.0;  // the top row's Fantasyland weight, 0 elsewhere
};

RowInfo top_score_row(const Rules& rules, CardSpan cards, int32_t streets_left, double fl_value);
RowInfo mid_score_high(bool jokers_on, const HeuristicWeights& w, CardSpan cards);
// None: a 2-7 middle that can no longer qualify.
std::optional<double> mid_score_low(const HeuristicWeights& w, CardSpan cards, double fl_value);
RowInfo bot_score_row(bool jokers_on, const HeuristicWeights& w, CardSpan cards);

// None: the board is dead (it can no longer avoid a foul, or already fouls).
std::optional<double> heuristic_score(const Rules& rules, const HeuristicWeights& w, const Board& board,
                                      int32_t streets_left, double fl_value);

// How close the board is to a forced foul, 0 to 1.
double foul_pressure(const Rules& rules, const Board& board, int32_t streets_left, const RowInfo& top,
                     double mid_strength, double bot_strength);

bool candidate_is_dead_foul(const Rules& rules, const Board& board);

// ---- candidate profile ----

struct FlOutlook {
  double potential = 0.0;
  bool in_reach = false;
  bool locked = false;
};

struct V4Profile {
  double prior = 0.0;  // kDeadScore for a dead board
  double fl_potential = 0.0;
  double pressure = 0.0;  // 1.0 for a dead board
  bool fl_flag = false;
};

FlOutlook fl_potential(const Rules& rules, const Board& board);
double average_pair_weight(const Rules& rules);
double terminal_prior(const Rules& rules, const HeuristicWeights& w, const Board& board, int32_t streets_left,
                      double fl_value);
V4Profile v4_profile(const Rules& rules, const Board& board, int32_t streets_left, double fl_value);
// One profile per board, in order, with the format's weights built once.
std::vector<V4Profile> v4_profiles(const Rules& rules, std::span<const Board> boards, int32_t streets_left,
                                   double fl_value);
// The same for candidate lines (their discards play no part), in candidate order.
std::vector<V4Profile> v4_profiles(const Rules& rules, std::span<const Candidate> lines, int32_t streets_left,
                                   double fl_value);

// ---- own value of a finished board ----

// A partial five-card reading that keeps missing cards' entries absent.
struct PartialHigh5 {
  std::vector<std::optional<int32_t>> tiebreak;
  std::optional<int32_t> lead;
  int64_t key = 0;
  int32_t cat = 0;
  bool complete = false;
};

PartialHigh5 js_high5(CardSpan cards);
double own_value(const Rules& rules, const Board& board, double fl_value);

}  // namespace ofc_engine
