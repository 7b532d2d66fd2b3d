// A sample allocates nothing: a counting allocator read at every gate call (the gate is
// asked once before each sample) proves it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "taiwanese_engine/solver.hpp"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The no-throw form too (std::stable_sort asks for its buffer with it), so that every
// block the delete operators below free came from malloc.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace taiwanese_engine;

TEST(HotPath, ASampleAllocatesNothing) {
  for (Policy policy : {Policy::Balanced, Policy::Random}) {
    SolveConfig cfg;
    cfg.hero = {25, 50, 10, 35, 18, 44, 26};
    cfg.players = 6;
    cfg.jokers = 2;
    cfg.policy = policy;
    cfg.seed = 3;
    std::vector<long> marks;
    marks.reserve(64);
    const SampleGate gate = [&] {
      marks.push_back(allocations.load());
      return true;
    };
    const auto run = simulate_range_until(cfg, 0, 40, 1, gate);
    ASSERT_EQ(run.index(), 0u);
    ASSERT_EQ(marks.size(), 40u);
    EXPECT_EQ(marks.back() - marks.front(), 0) << int(policy);
  }
}
