// Slow, literal implementations of row evaluation, joker completion and board analysis,
// used only by the tests to check the engine's fast versions.
#pragma once

#include "ofc_engine/eval.hpp"
#include "ofc_engine/score.hpp"
#include "ofc_engine/wild.hpp"

#include <optional>
#include <span>
#include <vector>

namespace literal {

using ofc_engine::Card;

std::vector<ofc_engine::eval::RankGroup> rank_groups_js(const std::array<double, 5>& slots);
ofc_engine::High5 eval_high5(std::span<const Card> cards);
ofc_engine::High5 eval_low27(std::span<const Card> cards);
ofc_engine::Top3 eval_top3(std::span<const Card> cards);
int32_t mid_royalty_high(const ofc_engine::High5& row);
bool bottom_vs_top_fouls(const ofc_engine::High5& row, const ofc_engine::Top3& top);

// Complete rows (five cards, top three) only.
ofc_engine::High5 best_high5_wild(std::span<const Card> cards);
std::optional<ofc_engine::High5> best_high5_wild_at_most(std::span<const Card> cards, int64_t cap);
ofc_engine::Top3 best_top3_wild(std::span<const Card> cards,
                                const std::optional<ofc_engine::High5>& cap);
ofc_engine::High5 best_low27_wild(std::span<const Card> cards);

ofc_engine::Analysis analyze_board(const ofc_engine::Rules& rules, const ofc_engine::Board& board);
ofc_engine::PairParts pair_parts(const ofc_engine::Rules& rules, const ofc_engine::Analysis& hero,
                                 const ofc_engine::Analysis& opponent, double fl_value);
double fl_count_multiplier(const ofc_engine::Rules& rules, int32_t cards);

}  // namespace literal
