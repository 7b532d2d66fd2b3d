// Literal, slow transcriptions of the board heuristic, the candidate prior and
// the placement policies. The engine's shared-row versions must agree with
// these bit for bit and consume the generator identically.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "jscompat/jscompat.hpp"
#include "ofc_engine/heuristic.hpp"
#include "ofc_engine/policy.hpp"
#include "policy_detail.hpp"

namespace ofc_engine::literal {

using ofc_engine::Board;
using ofc_engine::HeuristicWeights;
using ofc_engine::RowInfo;
using ofc_engine::Rules;
using Cards = std::vector<uint8_t>;

// No street count or Fantasyland value goes in, so one result serves every board scored under the
// same rules; the row scorers below take it ready made.
HeuristicWeights weights(const Rules& rules);
RowInfo top_score_row(const Rules& rules, const Cards& cards, int streets_left, double fl_value);
RowInfo mid_score_high(bool jokers_on, const HeuristicWeights& w, const Cards& cards);
// An empty result is separate from every number, 0.0 included, so test it before reading the
// score. Unlike mid_score_high, no joker flag is passed.
std::optional<double> mid_score_low(const HeuristicWeights& w, const Cards& cards, double fl_value);
RowInfo bot_score_row(bool jokers_on, const HeuristicWeights& w, const Cards& cards);
std::optional<double> heuristic_score(const Rules& rules, const HeuristicWeights& w, const Board& board,
                                      int streets_left, double fl_value);
// The caller supplies the top row's RowInfo, so that row has to be scored before this is called.
double foul_pressure(const Rules& rules, const Board& board, int streets_left, const RowInfo& top, double ms,
                     double bs);
// reference_run asks this once per candidate before sampling. A true answer means the line is not
// played out: each sample settles a fouled empty board in its place.
bool candidate_is_dead_foul(const Rules& rules, const Board& board);
ofc_engine::FlOutlook fl_potential(const Rules& rules, const Board& board);
double terminal_prior(const Rules& rules, const HeuristicWeights& w, const Board& board, int streets_left,
                      double fl_value);

// The generator comes by reference, so a draw made here moves the caller's stream and one draw
// more or less shifts whatever is drawn later.
Cards sample_prefix(const Cards& unseen, size_t count, jscompat::Mulberry32& rng, size_t start);
// Takes no generator, so a v1 placement cannot disturb the random stream.
Board policy_street_v1(const Rules& rules, const Board& board, const Cards& street, int streets_left,
                       double fl_value);
double complete_own_v1(const Rules& rules, const Board& board, int streets, const Cards& cards, double fl_value);
Board policy_street(const Rules& rules, std::string_view policy, const Board& board, const Cards& street,
                    int streets_left, double fl_value, const Cards& unseen, jscompat::Mulberry32& rng,
                    size_t start);
Board policy_initial(const Rules& rules, std::string_view policy, const Cards& cards, double fl_value,
                     const Cards& unseen, jscompat::Mulberry32& rng, size_t start, bool lookahead);

}  // namespace ofc_engine::literal
