/*
 * Turns Fantasyland value rows into JSON objects and arrays, writing any floating-point field that
 * is NaN or infinite as null, since JSON has no such numbers.
 */
#include "ofc_engine/fantasyland_json.hpp"

#include <cmath>

namespace ofc_engine {

namespace {
nlohmann::ordered_json number(double x) {
  if (!std::isfinite(x)) return nullptr;
  return x;
}
}  // namespace

nlohmann::ordered_json fl_value_row_json(const FlValueRow& row) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["count"] = row.count;
  j["delta"] = number(row.delta);
  j["stay"] = number(row.stay);
  j["foul"] = number(row.foul);
  j["roy"] = number(row.roy);
  j["value"] = number(row.value);
  return j;
}

// An empty span gives an empty array, not null.
nlohmann::ordered_json fl_value_rows_json(std::span<const FlValueRow> rows) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const FlValueRow& r : rows) a.push_back(fl_value_row_json(r));
  return a;
}

}  // namespace ofc_engine
