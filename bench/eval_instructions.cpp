// Instruction count per evaluation, measured with callgrind:
//   valgrind --tool=callgrind --callgrind-out-file=cg.out build/bench/eval_instructions
//   callgrind_annotate --inclusive=yes cg.out | grep run_
// gives the instructions of each run_* function; (run_high5 - run_baseline) / rows is
// the cost of one key. Without valgrind it just prints the checksums.
#include "eval_rows.hpp"
#include "row_key_split.hpp"
#include "ofc_engine/eval.hpp"

#include <cstdio>

using namespace ofc_engine;

namespace {

constexpr size_t kRows = 1 << 20;

// Walks `n` rows of `width` cards and adds one value per row; the empty asm keeps each
// value, so the loop costs the same around every evaluator.
template <class F>
[[gnu::always_inline]] inline uint64_t walk(const Card* p, size_t n, size_t width, F&& f) {
  uint64_t acc = 0;
  for (size_t i = 0; i < n; ++i, p += width) {
    uint64_t v = f(p, i);
    asm volatile("" : "+r"(v));
    acc += v;
  }
  return acc;
}

// The loop alone.
__attribute__((noinline)) uint64_t run_baseline(const Card* p, size_t n) {
  return walk(p, n, 5, [](const Card*, size_t i) { return i; });
}

__attribute__((noinline)) uint64_t run_high5(const Card* p, size_t n) {
  return walk(p, n, 5, [](const Card* c, size_t) { return static_cast<uint64_t>(eval::high5_key5(c)); });
}

__attribute__((noinline)) uint64_t run_low27(const Card* p, size_t n) {
  return walk(p, n, 5, [](const Card* c, size_t) { return static_cast<uint64_t>(eval::low27_key5(c)); });
}

// The split-table path the card words replaced (bench/row_key_split.hpp).
__attribute__((noinline)) uint64_t run_high5_split(const Card* p, size_t n) {
  return walk(p, n, 5, [](const Card* c, size_t) { return static_cast<uint64_t>(split_tables::high5_key5(c)); });
}

__attribute__((noinline)) uint64_t run_low27_split(const Card* p, size_t n) {
  return walk(p, n, 5, [](const Card* c, size_t) { return static_cast<uint64_t>(split_tables::low27_key5(c)); });
}

__attribute__((noinline)) uint64_t run_top3(const Card* p, size_t n) {
  return walk(p, n, 3, [](const Card* c, size_t) { return static_cast<uint64_t>(eval::top3_key3(c)); });
}

}  // namespace

int main() {
  const auto rows5 = bench_rows::make_rows(kRows, 5, 52, 0, 1);
  const auto rows3 = bench_rows::make_rows(kRows, 3, 52, 0, 2);
  std::printf("rows %zu\n", kRows);
  std::printf("baseline checksum %llu\n", static_cast<unsigned long long>(run_baseline(rows5.data(), kRows)));
  std::printf("high5 checksum %llu\n", static_cast<unsigned long long>(run_high5(rows5.data(), kRows)));
  std::printf("low27 checksum %llu\n", static_cast<unsigned long long>(run_low27(rows5.data(), kRows)));
  std::printf("high5 split-table checksum %llu\n",
              static_cast<unsigned long long>(run_high5_split(rows5.data(), kRows)));
  std::printf("low27 split-table checksum %llu\n",
              static_cast<unsigned long long>(run_low27_split(rows5.data(), kRows)));
  std::printf("top3 checksum %llu\n", static_cast<unsigned long long>(run_top3(rows3.data(), kRows)));
  return 0;
}
