/*
 * Checks that with_measured_multipliers sets the multiplier of each measured count and keeps the
 * other counts in the table: Progressive measures only 14, yet 15 to 17 are expected too. An empty
 * map and an absent one both leave the table unset.
 */
#include "measured_multipliers.hpp"

#include <gtest/gtest.h>

using ofc_engine::FlMultiplier;
using ofc_engine::Mode;

TEST(WithMeasuredMultipliers, InstallsTheMeasuredTable) {
  struct Case {
    Mode::Value mode;
    std::optional<std::map<int32_t, double>> measured;
    std::optional<std::vector<FlMultiplier>> want;
  };
  const Case cases[] = {
      {Mode::Upj27, std::map<int32_t, double>{{15, 1.6}, {18, 4.0}},
       std::vector<FlMultiplier>{{14, 1.0}, {15, 1.6}, {16, 2.2}, {17, 3.4}, {18, 4.0}}},
      {Mode::Pineapple, std::map<int32_t, double>{{16, 2.5}},
       std::vector<FlMultiplier>{{14, 1.0}, {16, 2.5}}},
      {Mode::Progressive, std::map<int32_t, double>{{14, 0.9}},
       std::vector<FlMultiplier>{{14, 0.9}, {15, 1.4}, {16, 1.85}, {17, 2.23}}},
      {Mode::Ultimate, std::map<int32_t, double>{}, std::nullopt},
      {Mode::Pineapple27, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    ofc_engine::Rules r = corvane_lib::with_measured_multipliers(c.mode, c.measured);
    EXPECT_EQ(r.fl_multipliers, c.want) << static_cast<int>(c.mode);
    ofc_engine::Rules fixed = ofc_engine::Rules::for_mode(c.mode);
    // Measured values may show up in fl_multipliers only, so the id and the default table must
    // equal what for_mode gives.
    EXPECT_EQ(r.id, fixed.id);
    EXPECT_EQ(r.default_fl_multipliers, fixed.default_fl_multipliers);
  }
}
