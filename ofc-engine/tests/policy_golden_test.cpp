// The policies' decisions against a golden written by the path before the speed work
// (testdata/policy_decisions.txt): every format, policy and street over the benchmarks'
// decision positions, each the chosen placement and the generator's state after it. A
// difference names the decision. CORVANE_UPDATE_GOLDENS=1 rewrites the file from the engine,
// only on purpose, in a commit that says why.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "golden_switch.hpp"
#include "policy_positions.hpp"

namespace {

using namespace policy_bench;

const char* kPath = CORVANE_TESTDATA "/policy_decisions.txt";

TEST(PolicyGolden, EveryDecisionReproduces) {
  const std::vector<std::string> now = decision_golden_lines(decide);
  std::ifstream in(kPath);
  ASSERT_TRUE(in.good()) << "golden file missing: " << kPath;
  std::vector<std::string> head, want;
  for (std::string line; std::getline(in, line);) (line.starts_with("#") ? head : want).push_back(line);
  if (golden_switch::update_goldens()) {
    std::ofstream out(kPath);
    for (const auto& l : head) out << l << "\n";
    for (const auto& l : now) out << l << "\n";
    GTEST_SKIP() << "golden written to " << kPath;
  }
  ASSERT_EQ(now.size(), want.size());
  size_t differ = 0;
  for (size_t i = 0; i < now.size(); ++i)
    if (now[i] != want[i] && ++differ <= 10) ADD_FAILURE() << "want " << want[i] << "\n got " << now[i];
  EXPECT_EQ(differ, 0u);
}

}  // namespace
