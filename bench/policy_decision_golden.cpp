// Writes the decision golden (testdata/policy_decisions.txt) from the kept path:
//   build/bench/policy_decision_golden testdata/policy_decisions.txt
// and fails when the engine's path disagrees with it on any board or generator.
#include <fstream>

#include "policy_decision_positions.hpp"

using namespace policy_kept_bench;

// Exits with 2 when the output path is missing or extra arguments are given, 1 when the two paths
// differ, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto kept = decision_golden_lines([](const Rules& r, Policy p, const Decision& d, jscompat::Mulberry32& rng) {
    const int m = static_cast<int>(r.mode.value);
    // Five cards on an empty board are an opening and take the look-ahead call; anything else,
    // such as a later street with cards already placed, goes to policy_street.
    const kept_path::Rows b =
        d.board.top.empty() && d.board.mid.empty() && d.board.bot.empty() && d.street.size() == 5
            ? kept_path::policy_initial(m, static_cast<int>(p), d.street, 10.0, d.deck, rng, d.start, true)
            : kept_path::policy_street(m, static_cast<int>(p), rows_of(d.board), d.street, d.streets_left, 10.0,
                                       d.deck, rng, d.start);
    return Board{b.top, b.mid, b.bot};
  });
  // The same helper formats both sets, so equal decisions give equal strings.
  const auto engine = decision_golden_lines(decide);
  // Written before the comparison, so after a disagreement the file already holds the kept path's
  // lines.
  std::ofstream out(argv[1]);
  out << "# The policies' decisions as the path before the speed work made them: every format, policy\n"
         "# and street (0: the opening with look-ahead) over the benchmarks' decision positions.\n"
         "# <format> <policy> <street> <index>: <top> | <mid> | <bot> | <generator state after>\n";
  for (const auto& l : kept) out << l << "\n";
  // Compares the number of lines as well as their text.
  if (kept != engine) {
    std::fprintf(stderr, "DECISIONS DISAGREE\n");
    return 1;
  }
  std::printf("%zu decisions, the engine agrees\n", kept.size());
  return 0;
}
