// Instructions of the exact Fantasyland search, measured with callgrind:
//   valgrind --tool=callgrind --callgrind-out-file=cg.out build/bench/fl_exact_instructions MODE CARDS [CALIBRATION_HANDS [HAND [REPEATS]]]
//   callgrind_annotate --inclusive=yes cg.out | grep run_hands
// gives the instructions of the 64 searches of the benchmark's hands of that size (one
// calibration build first, outside run_hands; 3,000 hands unless told), or of hand HAND alone
// (0 to 63; "all" for every hand). Without valgrind it prints the checksum of the results, the
// one bench_fantasyland_exact prints. With REPEATS, it also times each hand REPEATS times and
// prints each hand's fastest time and the median of those over the hands (pin it to one core
// with taskset; the calibration of "maximum" has 15,000 hands).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void time_hands(const Rules& rules, const std::vector<std::vector<uint8_t>>& hs,
                const Calibration& cal, int repeats, size_t first_index) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> best(hs.size(), 1e300);
  for (int r = 0; r < repeats; ++r)
    for (size_t i = 0; i < hs.size(); ++i) {
      const auto t0 = Clock::now();
      auto e = solve_fantasyland_exact(rules, hs[i], kStay, cal);
      const auto t1 = Clock::now();
      if (!e && hs[i].empty()) std::abort();  // keeps the search
      best[i] = std::min(best[i], std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
  for (size_t i = 0; i < hs.size(); ++i) {
    int jokers = 0;
    for (uint8_t c : hs[i]) jokers += c >= 52;
    std::printf("hand %zu jokers=%d ms=%.4f\n", first_index + i, jokers, best[i]);
  }
  std::vector<double> s = best;
  std::sort(s.begin(), s.end());
  const size_t h = s.size() / 2;
  const double med = s.empty() ? 0.0 : s.size() % 2 ? s[h] : 0.5 * (s[h - 1] + s[h]);
  std::printf("median of the fastest of %d: %.4f ms\n", repeats, med);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: fl_exact_instructions MODE CARDS [CALIBRATION_HANDS [HAND|all [REPEATS]]]\n");
    return 2;
  }
  const Mode::Value m = static_cast<Mode::Value>(std::atoi(argv[1]));
  const size_t n = static_cast<size_t>(std::atoi(argv[2]));
  const uint32_t ch = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 3000u;
  const bool one = argc > 4 && std::strcmp(argv[4], "all") != 0;
  const size_t which = one ? static_cast<size_t>(std::atoi(argv[4])) : 0;
  const int repeats = argc > 5 ? std::atoi(argv[5]) : 0;
  const Rules rules = Rules::for_mode(Mode(m));
  const Calibration cal = build_calibration(rules, ch, 0x5EEDu, 2);
  auto hs = hands(rules, n);
  if (one) {
    if (which >= hs.size()) return 2;
    hs = {hs[which]};
  }
  const uint64_t h = run_hands(rules, hs, cal);
  std::printf("%s n=%zu calibration=%u sum=%llx\n", std::string(Mode(m).key()).c_str(), n, ch,
              static_cast<unsigned long long>(h));
  if (repeats > 0) time_hands(rules, hs, cal, repeats, which);
  return 0;
}
