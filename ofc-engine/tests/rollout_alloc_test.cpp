// The per-line settlement path allocates nothing once a world is bound, and a
// whole sample (dealing the world, playing every line and opponent out,
// settling) allocates nothing once the first samples have sized the kept
// buffers: a counting allocator proves both. The same allocator can refuse
// the solvers' own threads memory, which must end a solve cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "ofc_engine/rollout_pruned.hpp"
#include "ofc_engine/rollout_staged.hpp"
#include "rollout_detail.hpp"
#include "rollout_test_util.hpp"

namespace {
std::atomic<long> allocations{0};
// While set, every thread but those marked as the test's own is refused memory.
std::atomic<bool> refuse_other_threads{false};
thread_local bool test_thread = false;

// Out of line: inlined into a delete expression, the free would look to the
// compiler's allocation checks like a mismatch with the new expression.
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (refuse_other_threads.load(std::memory_order_relaxed) && !test_thread) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The no-throw form too (std::stable_sort asks for its buffer with it), so that
// every block the delete operators below free came from malloc.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (refuse_other_threads.load(std::memory_order_relaxed) && !test_thread) return nullptr;
  return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }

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

// Allocations made during each sample of a run, read at every gate call: the
// gate is asked once before each sample, so the difference between two calls
// is the cost of one sample.
class PerSample {
 public:
  PerSample() { marks_.reserve(64); }
  SampleGate gate() {
    return [this] {
      if (marks_.size() < marks_.capacity()) marks_.push_back(allocations.load());
      return true;
    };
  }
  // Allocations of every sample after the first `warm` ones but the last,
  // whose end runs into the building of the results.
  std::vector<long> after(size_t warm) const {
    std::vector<long> out;
    for (size_t i = warm; i + 1 < marks_.size(); ++i) out.push_back(marks_[i + 1] - marks_[i]);
    return out;
  }
  size_t samples() const { return marks_.size(); }

 private:
  std::vector<long> marks_;
};

struct SampleCase {
  Mode mode;
  Policy policy;
  bool position;  // false: a full-sample opening
  uint32_t samples;
};

// Mid-hand: hero and opponent with five cards set, three to place now.
Position mid_hand() {
  Position p;
  p.hero = board("Qs", "Ts Th 4c", "8d");
  p.tray = cards("Kd 2h 7s");
  p.opponents = {board("Jc 3s", "9h 9c", "Ad")};
  p.dead = cards("5d");
  p.hero_streets = 3;
  return p;
}

TEST(HotPath, ASampleAllocatesNothingOnceWarm) {
  const SampleCase table[] = {
      {Mode::Pineapple, Policy::v1, false, 8}, {Mode::Upj27, Policy::v1, false, 8},
      {Mode::Pineapple, Policy::v1, true, 8},  {Mode::Upj27, Policy::v1, true, 8},
      {Mode::Pineapple, Policy::v5, false, 6}, {Mode::Upj27, Policy::v5, false, 6},
      {Mode::Pineapple, Policy::v5, true, 6},  {Mode::Upj27, Policy::v5, true, 6},
      {Mode::Upj27, Policy::v4, false, 6},     {Mode::Pineapple27, Policy::v5, true, 6},
  };
  const std::vector<uint8_t> tray = cards("As Kh 7d 7c 2s");
  const Position position = mid_hand();
  const std::vector<double> stacks;
  constexpr size_t kWarm = 2;
  for (const SampleCase& c : table) {
    SCOPED_TRACE(::testing::Message()
                 << Rules::for_mode(c.mode).id << " policy " << static_cast<int>(c.policy)
                 << (c.position ? " position" : " opening"));
    const Rules rules = rules_of(c.mode);
    PerSample per;
    const SampleGate gate = per.gate();
    std::optional<Scores> out;
    if (c.position)
      out = score_position_shard_until(
          rules, position, TableSettings{.fl = 10.0, .policy = c.policy, .seat_stacks = stacks},
          SamplePlan{.samples = c.samples, .seed = 77, .gate = gate});
    else
      out = score_opening_shard_until(
          rules, tray, TableSettings{.fl = 10.0, .policy = c.policy, .seat_stacks = stacks},
          SamplePlan{.samples = c.samples, .seed = 77, .gate = gate});
    ASSERT_TRUE(out.has_value());
    ASSERT_FALSE(out->empty());
    EXPECT_EQ((*out)[0].n, c.samples);
    ASSERT_EQ(per.samples(), c.samples);
    EXPECT_EQ(per.after(kWarm), std::vector<long>(c.samples - kWarm - 1, 0));
  }
}

TEST(HotPath, AStageOnThreadsAllocatesNothingMoreForMoreSamples) {
  // Threads that help each other's shards keep every buffer for the stage:
  // twice the samples make no allocation more, with or without a placed
  // opponent (a shared deal or a position's).
  const Rules rules = rules_of(Mode::Pineapple);
  const std::vector<uint8_t> tray = cards("As Kh 7d 7c 2s");
  std::vector<Candidate> few = opening_candidates(Board{}, tray);
  few.resize(5);
  for (const bool with_opponent : {false, true}) {
    SCOPED_TRACE(with_opponent ? "a placed opponent" : "a shared deal");
    const auto allocations_of = [&](uint32_t samples) {
      ListedLines lines{.hero = Board{}, .cards = tray, .candidates = few, .pairs = true};
      if (with_opponent) lines.opponent = board("Qd", "9s 9h", "Jh Jc");
      const long before = allocations.load();
      const auto out = score_parallel(rules, lines, TableSettings{.fl = 10.0, .policy = Policy::v1},
                                      SamplePlan{.samples = samples, .seed = 5, .threads = 2});
      const long made = allocations.load() - before;
      EXPECT_TRUE(out && out->first[0].n == samples);
      return made;
    };
    EXPECT_EQ(allocations_of(200), allocations_of(100));
  }
}

TEST(HelperThreads, AHelperRefusedMemoryLeavesItsShareToTheCallingThread) {
  // Every thread the pruned solver starts is refused memory from its first
  // allocation on: the solve still returns, its calling thread having played
  // every sample, so the result is the one thread's.
  const Rules rules = rules_of(Mode::Pineapple);
  const std::vector<uint8_t> tray = cards("As Kh 7d 7c 2s");
  const TableSettings table{.fl = 10.0, .policy = Policy::v4, .stack = 100.0};
  const auto solve = [&](uint32_t threads) {
    return score_opening_pruned_until(rules, tray, table,
                                      SamplePlan{.samples = 120, .seed = 9, .threads = threads});
  };
  const auto one = solve(1);
  ASSERT_TRUE(one);
  for (const uint32_t threads : {2u, 4u}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    test_thread = true;
    refuse_other_threads.store(true);
    const auto many = solve(threads);
    refuse_other_threads.store(false);
    ASSERT_TRUE(many);
    expect_same_scores(one->first, many->first);
    EXPECT_EQ(one->second, many->second);
  }
}

TEST(HelperThreads, AStageWhoseThreadsAreRefusedMemoryEndsWithoutAResult) {
  // Every shard is played on a thread of its own, so none gives its sums.
  const Rules rules = rules_of(Mode::Pineapple);
  const std::vector<uint8_t> tray = cards("As Kh 7d 7c 2s");
  std::vector<Candidate> few = opening_candidates(Board{}, tray);
  few.resize(5);
  const ListedLines lines{.hero = Board{}, .cards = tray, .candidates = few};
  const TableSettings table{.fl = 10.0, .policy = Policy::v1};
  const SamplePlan plan{.samples = 60, .seed = 5, .threads = 3};
  ASSERT_TRUE(score_parallel(rules, lines, table, plan));
  test_thread = true;
  refuse_other_threads.store(true);
  const auto refused = score_parallel(rules, lines, table, plan);
  refuse_other_threads.store(false);
  EXPECT_FALSE(refused);
}

}  // namespace
}  // namespace rollout_test
