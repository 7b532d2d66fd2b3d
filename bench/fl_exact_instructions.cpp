// Instructions of the exact Fantasyland search, measured with callgrind:
//   valgrind --tool=callgrind --callgrind-out-file=cg.out build/bench/fl_exact_instructions MODE CARDS [CALIBRATION_HANDS]
//   callgrind_annotate --inclusive=yes cg.out | grep run_hands
// gives the instructions of the 64 searches of the benchmark's hands of that size (one
// calibration build first, outside run_hands; 3,000 hands unless told). Without valgrind it
// just prints the checksum of the results, the one bench_fantasyland_exact prints.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "checksum.hpp"
#include "fl_exact_hands.hpp"
#include "jscompat/jscompat.hpp"
#include "ofc_engine/fantasyland.hpp"

using namespace ofc_engine;

namespace {

using fl_exact_bench::hands;
using fl_exact_bench::kHands;
using fl_exact_bench::kStay;

__attribute__((noinline)) uint64_t run_hands(const Rules& rules,
                                             const std::vector<std::vector<uint8_t>>& hs,
                                             const Calibration& cal) {
  bench::Checksum sum;
  for (const auto& h : hs) {
    auto e = solve_fantasyland_exact(rules, h, kStay, cal);
    if (e) {
      sum.add(e->top);
      sum.add(e->mid);
      sum.add(e->bot);
      sum.add(e->score);
    }
  }
  return sum.h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fl_exact_instructions MODE CARDS [CALIBRATION_HANDS]\n");
    return 2;
  }
  const Mode::Value m = static_cast<Mode::Value>(std::atoi(argv[1]));
  const size_t n = static_cast<size_t>(std::atoi(argv[2]));
  const uint32_t ch = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 3000u;
  const Rules rules = Rules::for_mode(Mode(m));
  const Calibration cal = build_calibration(rules, ch, 0x5EEDu, 2);
  const auto hs = hands(rules, n);
  const uint64_t h = run_hands(rules, hs, cal);
  std::printf("%s n=%zu calibration=%u sum=%llx\n", std::string(Mode(m).key()).c_str(), n, ch,
              static_cast<unsigned long long>(h));
  return 0;
}
