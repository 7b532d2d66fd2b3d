// Instructions of the solvers' one-thread path, measured with callgrind:
//   valgrind --tool=callgrind --callgrind-out-file=cg.out build/bench/solver_instructions
//   callgrind_annotate --inclusive=yes cg.out | grep run_
// gives the instructions of each run_* function: the pruned opening ("v4", 400 samples), the
// pruned position of bench_busy (400 samples) and a small staged search, each on one thread,
// where no helper starts. Without valgrind it just prints the checksums.
#include <cstdio>

#include "checksum.hpp"
#include "ofc_engine/rollout_pruned.hpp"
#include "ofc_engine/rollout_staged.hpp"
#include "opening_race.hpp"

using namespace ofc_engine;
using namespace ofc_engine::rollout;
using namespace bench_opening;

namespace {

uint64_t checksum(const PrunedScores& r) {
  bench::Checksum f;
  for (const CandidateScore& l : r.first) {
    f.add(l.sum);
    f.add(l.sum2);
    f.word(l.n);
  }
  for (size_t c : r.second) f.word(c);
  return f.h;
}

__attribute__((noinline)) uint64_t run_pruned_opening() {
  return checksum(*score_opening_pruned_until(
      kRules, kTray, TableSettings{.fl = kFl, .policy = Policy::v4, .stack = kStack},
      SamplePlan{.samples = 400, .seed = kSeed, .threads = 1}));
}

__attribute__((noinline)) uint64_t run_pruned_position() {
  // The hero's five cards set (Qh / Ts 9s / 5c 5d), Kc 7h 2d to place, one
  // opponent past its opening (Ad / Jh Jc / 6s 6h).
  Position p;
  p.hero = Board{{23}, {8, 7}, {29, 42}};
  p.tray = {37, 18, 39};
  p.opponents = {Board{{51}, {22, 35}, {4, 17}}};
  p.hero_streets = 3;
  return checksum(*score_position_pruned_until(
      kRules, p, TableSettings{.fl = kFl, .policy = Policy::v4, .stack = kStack},
      SamplePlan{.samples = 400, .seed = kSeed, .threads = 1}));
}

__attribute__((noinline)) uint64_t run_staged() {
  const auto r = stage_opening(kRules, kTray, TableSettings{.fl = kFl, .policy = Policy::v4, .stack = kStack},
                               StagePlan{.seed = kSeed, .samples = {20, 60, 200}, .keep1 = 20, .keep2 = 6,
                                         .threads = 1});
  bench::Checksum f;
  for (const StagedScore& s : *r) {
    f.add(s.ev);
    f.add(s.evLoss);
    f.add(s.lossCi95);
  }
  return f.h;
}

}  // namespace

int main() {
  std::printf("pruned opening %016llx\n", static_cast<unsigned long long>(run_pruned_opening()));
  std::printf("pruned position %016llx\n", static_cast<unsigned long long>(run_pruned_position()));
  std::printf("staged %016llx\n", static_cast<unsigned long long>(run_staged()));
}
