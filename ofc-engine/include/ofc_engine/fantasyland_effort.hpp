// The named search efforts of a Fantasyland solve: how many hands calibrate the opponent model
// and how wide the beam search runs, or whether the exact search runs instead. The solver screen
// and the library both offer them by name, each with a default of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ofc_engine {

enum class FlPrecision : uint8_t { Standard, High, Maximum, Exact };

struct FlEffort {
  uint32_t calibration_hands = 0;
  uint32_t bottoms = 0;
  uint32_t mids = 0;
  bool exact = false;  // the exact search, not the beam search (the widths are not used)
  friend constexpr bool operator==(const FlEffort&, const FlEffort&) = default;
};

namespace fantasyland_effort_detail {
struct Row {
  std::string_view label;
  FlEffort effort;
};
inline constexpr std::array<Row, 4> kRows = {{
    {"standard", {4000, 60, 20}},
    {"high", {8000, 100, 35}},
    {"maximum", {15000, 160, 55}},
    // The calibration of "maximum", searched exactly.
    {"exact", {15000, 160, 55, true}},
}};
}  // namespace fantasyland_effort_detail

// "standard", "high", "maximum" or "exact", compared exactly; none for any other text.
constexpr std::optional<FlPrecision> fl_precision(std::string_view label) noexcept {
  for (size_t i = 0; i < fantasyland_effort_detail::kRows.size(); ++i) {
    if (fantasyland_effort_detail::kRows[i].label == label) return static_cast<FlPrecision>(i);
  }
  return std::nullopt;
}

constexpr std::string_view fl_precision_label(FlPrecision p) noexcept {
  return fantasyland_effort_detail::kRows[static_cast<size_t>(p)].label;
}

// A 2-7 middle row is searched exhaustively (every qualifying middle), so its widths are 0; the
// calibration still follows the precision.
constexpr FlEffort fl_effort(FlPrecision p, bool mid_high) noexcept {
  FlEffort e = fantasyland_effort_detail::kRows[static_cast<size_t>(p)].effort;
  if (!mid_high) e.bottoms = e.mids = 0;
  return e;
}

}  // namespace ofc_engine
