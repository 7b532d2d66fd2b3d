// The rule set a request asks for: a format with its optional measured Fantasyland
// value multipliers.
#pragma once

#include "ofc_engine/rules.hpp"

#include <cstdint>
#include <map>
#include <optional>

namespace corvane_lib {

// No map, or an empty one, gives the format's fixed rule set; otherwise each entry
// replaces (or joins) the row of its size in a copy of the default table.
ofc_engine::Rules with_measured_multipliers(ofc_engine::Mode mode,
                                            const std::optional<std::map<int32_t, double>>& measured);

}  // namespace corvane_lib
