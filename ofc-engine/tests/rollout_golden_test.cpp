// Whole-run goldens: a small baseline request with its exact reply, and a
// small opening solve with the sums of its first lines. Any change in how
// hands are dealt, played, analysed or settled shows here. Regenerate only
// on purpose (CORVANE_UPDATE_GOLDENS=1), in a commit that says why.
#include <gtest/gtest.h>

#include <fstream>

#include "golden_switch.hpp"
#include "ofc_engine/rollout_baseline.hpp"
#include "rollout_test_util.hpp"

namespace rollout_test {
namespace {

const char* kPath = CORVANE_TESTDATA "/rollout_golden.json";

nlohmann::ordered_json current() {
  nlohmann::ordered_json g;
  const Rules pineapple = rules_of(Mode::Pineapple);
  const Rules progressive = rules_of(Mode::Progressive);
  const std::vector<double> stacks = {0.0, 0.0, 12.5};
  g["baseline"]["request"] = {
      {"format", "progressive"}, {"hands", 6}, {"players", 3}, {"fl", 7.5}, {"seed", 99},
      {"stacks", stacks}};
  g["baseline"]["reply"] = to_json(*baseline_span_until(
      progressive, BaselinePlan{.hands = 6, .players = 3, .fl = 7.5, .seed = 99}, stacks, {}));
  const std::vector<uint8_t> tray = cards("As Kd 9c 6h 2s");
  g["opening"]["request"] = {{"format", "pineapple"},
                             {"tray", "As Kd 9c 6h 2s"},
                             {"policy", "v1"},
                             {"samples", 2},
                             {"seed", 0}};
  const Scores lines = score_opening(pineapple, tray, TableSettings{.policy = Policy::v1},
                                     SamplePlan{.samples = 2, .seed = 0});
  nlohmann::ordered_json first = nlohmann::ordered_json::array();
  for (size_t c = 0; c < 4; ++c)
    first.push_back({{"top", lines[c].top},
                     {"mid", lines[c].mid},
                     {"bot", lines[c].bot},
                     {"sum", lines[c].sum},
                     {"sum2", lines[c].sum2},
                     {"foul", lines[c].foul},
                     {"roy", lines[c].roy},
                     {"n", lines[c].n}});
  g["opening"]["first_lines"] = first;
  g["opening"]["checksum"] = std::to_string(checksum(lines));
  return g;
}

TEST(Goldens, WholeRunsReproduce) {
  const nlohmann::ordered_json now = current();
  if (golden_switch::update_goldens()) {
    std::ofstream(kPath) << now.dump(1) << "\n";
    GTEST_SKIP() << "goldens written to " << kPath;
  }
  std::ifstream in(kPath);
  ASSERT_TRUE(in.good()) << "golden file missing: " << kPath;
  const nlohmann::ordered_json want = nlohmann::ordered_json::parse(in);
  EXPECT_EQ(now["baseline"], want["baseline"]);
  EXPECT_EQ(now["opening"], want["opening"]);
}

}  // namespace
}  // namespace rollout_test
