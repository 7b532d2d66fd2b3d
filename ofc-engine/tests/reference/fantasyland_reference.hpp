// The Fantasyland search, settlement and re-ranking written step by step as
// the rules read, with no caches or shortcuts. The tests compare the fast
// engine against it.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "ofc_engine/fantasyland.hpp"

namespace ofc_engine::literal {

// Bottoms and mids are beam widths; kept collects candidates for re-ranking, and a false go_on
// yields nullopt.
std::optional<FlSolution> solve_high(const Rules& rules, std::span<const uint8_t> hand,
                                     double stay_value, const Calibration& calibration,
                                     size_t bottoms, size_t mids, std::vector<FlSolution>& kept,
                                     const GoOn& go_on);
// Here mids limits the low middles, with 0 meaning all of them; nullopt also means that none
// qualified.
std::optional<FlSolution> solve_low(const Rules& rules, std::span<const uint8_t> hand,
                                    double stay_value, const Calibration& calibration, size_t mids,
                                    std::vector<FlSolution>& kept, const GoOn& go_on);
// Returns one net per entry; a positive stack caps what that seat pays in total, shared in
// proportion.
std::vector<double> settle_table(const Rules& rules, const std::vector<Analysis>& entries,
                                 const std::vector<double>& stacks, double fl_value);
// Stacks are indexed by seat like each table's entries, and may be shorter or empty for no limits.
double table_utility_at(const Rules& rules, const FlSolution& solution,
                        const std::vector<std::vector<Analysis>>& tables, double stay_value,
                        const std::vector<double>& stacks, size_t seat);
// The score of the result is the average table utility when calibration has tables that include
// the seat.
std::optional<FlSolution> solve_fantasyland_at(const Rules& rules, std::span<const uint8_t> hand,
                                               double stay_value, const Calibration& calibration,
                                               size_t bottoms, size_t mids,
                                               const std::vector<double>& stacks, size_t seat);

}  // namespace ofc_engine::literal
