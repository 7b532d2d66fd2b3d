// Slow, literal implementations of row evaluation, joker completion and board analysis,
// used only by the tests to check the engine's fast versions.
#pragma once

#include "ofc_engine/eval.hpp"
#include "ofc_engine/score.hpp"
#include "wild_detail.hpp"

#include <optional>
#include <span>
#include <vector>

namespace ofc_engine::literal {

using ofc_engine::Card;

std::vector<ofc_engine::eval::RankGroup> rank_groups_js(const std::array<double, 5>& slots);
ofc_engine::High5 eval_high5(std::span<const Card> cards);
ofc_engine::High5 eval_low27(std::span<const Card> cards);
ofc_engine::Top3 eval_top3(std::span<const Card> cards);
int32_t mid_royalty_high(const ofc_engine::High5& row);
bool bottom_vs_top_fouls(const ofc_engine::High5& row, const ofc_engine::Top3& top);

// Joker rows. Complete rows follow the documented steps; partial rows take the best
// plain evaluation over every card substitution of their jokers. Rows are read on
// their first five (top: three) cards.
using Eval5 = ofc_engine::High5 (*)(std::span<const Card>);
ofc_engine::High5 best_high5_wild(std::span<const Card> cards);
// Every distinct-key completion of a five-card row, strongest first, evaluated with
// `eval` (the literal evaluator unless a proven-equal faster one is passed).
std::vector<ofc_engine::High5> high5_wild_options(std::span<const Card> cards, Eval5 eval);
std::optional<ofc_engine::High5> best_high5_wild_at_most(std::span<const Card> cards, int64_t cap,
                                                         Eval5 eval = eval_high5);
ofc_engine::Top3 best_top3_wild(std::span<const Card> cards,
                                const std::optional<ofc_engine::High5>& cap);
ofc_engine::High5 best_low27_wild(std::span<const Card> cards);

ofc_engine::Analysis analyze_board(const ofc_engine::Rules& rules, const ofc_engine::Board& board);
ofc_engine::PairParts pair_parts(const ofc_engine::Rules& rules, const ofc_engine::Analysis& hero,
                                 const ofc_engine::Analysis& opponent, double fl_value);
double fl_count_multiplier(const ofc_engine::Rules& rules, int32_t cards);

}  // namespace ofc_engine::literal
