// The per-line settlement path allocates nothing once a world is bound: a
// counting allocator proves it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "../src/rollout_detail.hpp"
#include "rollout_test_util.hpp"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace rollout_test {
namespace {

TEST(HotPath, SettlingAndNotingALineAllocatesNothing) {
  const Rules rules = rules_of(Mode::Progressive);
  Prepared world;
  world.opponents = {analyze_board(rules, board("Ks Kh 2c", "Ad Ac 3d 3c 4h", "2s 5s 7s 9s Js")),
                     analyze_board(rules, board("2h 3c 6d", "5h 5c 8d 9d Td", "6s 6h 6c Qh Qd"))};
  const std::vector<double> stacks = {10.0, 0.0, 3.0};
  ofc_engine::rollout::detail::WorldTable table;
  table.bind(rules, world, 0.7, stacks, 0.0);
  const Analysis hero = analyze_board(rules, board("As Ah Ac", "Ts Th Tc 2d 3d", "9s 9h 9c 9d 4s"));
  const Analysis fouled = fouled_empty_analysis();
  LineStats acc(4);
  PairParts points[2];
  double total = 0.0;
  const long before = allocations.load();
  for (int i = 0; i < 100; ++i) {
    const Analysis& h = i % 2 ? hero : fouled;
    total += table.settle(rules, h, 0.7, points);
    ofc_engine::rollout::detail::note_line_points(rules, h, table.opponents(), points, i % 4, acc);
  }
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_NE(total, 0.0);
}

}  // namespace
}  // namespace rollout_test
