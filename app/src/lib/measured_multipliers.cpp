#include "measured_multipliers.hpp"

#include <vector>

namespace corvane_lib {

ofc_engine::Rules with_measured_multipliers(ofc_engine::Mode mode,
                                            const std::optional<std::map<int32_t, double>>& measured) {
  ofc_engine::Rules rules = ofc_engine::Rules::for_mode(mode);
  if (!measured || measured->empty()) return rules;
  // std::map iterates in ascending card count, the order the table is built in.
  std::vector<ofc_engine::FlMultiplier> rows;
  rows.reserve(measured->size());
  for (const auto& [cards, multiplier] : *measured) rows.push_back({cards, multiplier});
  return ofc_engine::Rules::with_fl_multipliers(std::move(rules), rows);
}

}  // namespace corvane_lib
