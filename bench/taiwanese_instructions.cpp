// Instructions per sample of the screen's default solve (3-handed, two jokers, Ah Kd Qs Jc
// 7h 7d 2c, seed 73021), engine and literal copy, measured with callgrind:
//   valgrind --tool=callgrind --callgrind-out-file=cg.out build/bench/taiwanese_instructions
//   callgrind_annotate --inclusive=yes cg.out | grep run_
// gives the instructions of each run_* function over its samples (see kSamples). Without
// valgrind it just prints the checksums, which must agree.
#include <cstdio>
#include <string>

#include "reference/literal.hpp"
#include "taiwanese_engine/solver.hpp"

using namespace taiwanese_engine;

namespace {

constexpr uint32_t kSamples = 200;

SolveConfig default_table() {
  SolveConfig c;
  c.hero = {25, 50, 10, 35, 18, 44, 26};
  c.seed = 73021;
  c.samples = kSamples;
  c.players = 3;
  c.jokers = 2;
  return c;
}

uint64_t checksum(const Result<std::vector<CandidateView>>& rows) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : to_json(std::get<std::vector<CandidateView>>(rows)).dump()) h = (h ^ c) * 1099511628211ull;
  return h;
}

__attribute__((noinline)) uint64_t run_engine(const SolveConfig& c) { return checksum(solve(c, 1)); }
__attribute__((noinline)) uint64_t run_literal(const SolveConfig& c) { return checksum(literal::solve(c)); }

}  // namespace

int main() {
  const SolveConfig c = default_table();
  const uint64_t engine = run_engine(c), lit = run_literal(c);
  std::printf("%u samples: engine %016llx literal %016llx%s\n", kSamples, static_cast<unsigned long long>(engine),
              static_cast<unsigned long long>(lit), engine == lit ? "" : " (differ!)");
  return engine == lit ? 0 : 1;
}
