// The reply form of the Fantasyland value rows.
#pragma once

#include <span>

#include <nlohmann/json.hpp>

#include "ofc_engine/fantasyland.hpp"

namespace ofc_engine {

// {"count", "delta", "stay", "foul", "roy", "value"} in that order; a number
// that is not finite is written as null.
nlohmann::ordered_json fl_value_row_json(const FlValueRow& row);
nlohmann::ordered_json fl_value_rows_json(std::span<const FlValueRow> rows);

}  // namespace ofc_engine
