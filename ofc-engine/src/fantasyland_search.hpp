// The search passes with a stop report, and the re-ranking's table model.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "ofc_engine/fantasyland.hpp"

namespace ofc_engine::fantasyland::internal {

// As solve_high / solve_low; `stopped` tells a stop by the check apart from
// a search that found nothing.
std::optional<FlSolution> search_high(const Rules& rules, std::span<const uint8_t> hand,
                                      double stay_value, const Calibration& calibration,
                                      size_t bottoms, size_t mids, std::vector<FlSolution>& kept,
                                      const GoOn& go_on, bool& stopped);
std::optional<FlSolution> search_low(const Rules& rules, std::span<const uint8_t> hand,
                                     double stay_value, const Calibration& calibration, size_t mids,
                                     std::vector<FlSolution>& kept, const GoOn& go_on,
                                     bool& stopped);

// solve_fantasyland_at with the same stop report.
std::optional<FlSolution> solve_at(const Rules& rules, std::span<const uint8_t> hand,
                                   double stay_value, const Calibration& calibration,
                                   size_t bottoms, size_t mids, std::span<const double> stacks,
                                   size_t seat, const GoOn& go_on, bool& stopped);

// The settled table value of arrangements for one seat over a fixed set of
// sample tables; the pairs that do not involve the seat are settled once.
class TableRanker {
 public:
  TableRanker(const Rules& rules, std::span<const std::vector<Analysis>> tables, double stay_value,
              std::span<const double> stacks, size_t seat);
  double utility(const FlSolution& solution);
  double utility(const FlSolution& solution, const Analysis& hero);

 private:
  struct Usable {
    const std::vector<Analysis>* table;
    std::vector<double> d;  // pair results, row-major, upper triangle
  };
  double stay_bonus(size_t n) const;

  const Rules& rules_;
  double stay_value_;
  std::span<const double> stacks_;
  size_t seat_;
  bool any_tables_ = false;
  std::vector<Usable> usable_;
  std::vector<double> nets_;
};

}  // namespace ofc_engine::fantasyland::internal
