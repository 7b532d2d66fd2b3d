// Instruction count per evaluation, measured with callgrind:
//   valgrind --tool=callgrind --callgrind-out-file=cg.out build/bench/eval_instructions
//   callgrind_annotate --inclusive=yes cg.out | grep run_
// gives the instructions of each run_* function; (run_high5 - run_baseline) / rows is
// the cost of one key. Without valgrind it just prints the checksums.
#include "eval_rows.hpp"
#include "ofc_engine/eval.hpp"

#include <cstdio>

using namespace ofc_engine;

namespace {

constexpr size_t kRows = 1 << 20;

// The loop alone: walk the rows and add one value per row.
__attribute__((noinline)) uint64_t run_baseline(const Card* p, size_t n) {
  uint64_t acc = 0;
  for (size_t i = 0; i < n; ++i, p += 5) {
    uint64_t v = i;
    asm volatile("" : "+r"(v));
    acc += v;
  }
  return acc;
}

__attribute__((noinline)) uint64_t run_high5(const Card* p, size_t n) {
  uint64_t acc = 0;
  for (size_t i = 0; i < n; ++i, p += 5) {
    uint64_t v = static_cast<uint64_t>(eval::high5_key5(p));
    asm volatile("" : "+r"(v));
    acc += v;
  }
  return acc;
}

__attribute__((noinline)) uint64_t run_low27(const Card* p, size_t n) {
  uint64_t acc = 0;
  for (size_t i = 0; i < n; ++i, p += 5) {
    uint64_t v = static_cast<uint64_t>(eval::low27_key5(p));
    asm volatile("" : "+r"(v));
    acc += v;
  }
  return acc;
}

__attribute__((noinline)) uint64_t run_top3(const Card* p, size_t n) {
  uint64_t acc = 0;
  for (size_t i = 0; i < n; ++i, p += 3) {
    uint64_t v = static_cast<uint64_t>(eval::top3_key3(p));
    asm volatile("" : "+r"(v));
    acc += v;
  }
  return acc;
}

}  // namespace

int main() {
  const auto rows5 = bench_rows::make_rows(kRows, 5, 52, 0, 1);
  const auto rows3 = bench_rows::make_rows(kRows, 3, 52, 0, 2);
  std::printf("rows %zu\n", kRows);
  std::printf("baseline checksum %llu\n", static_cast<unsigned long long>(run_baseline(rows5.data(), kRows)));
  std::printf("high5 checksum %llu\n", static_cast<unsigned long long>(run_high5(rows5.data(), kRows)));
  std::printf("low27 checksum %llu\n", static_cast<unsigned long long>(run_low27(rows5.data(), kRows)));
  std::printf("top3 checksum %llu\n", static_cast<unsigned long long>(run_top3(rows3.data(), kRows)));
  return 0;
}
