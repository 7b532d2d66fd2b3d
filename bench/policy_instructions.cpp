// Instruction counts of the placement policies, measured with callgrind:
//   valgrind --tool=callgrind --callgrind-out-file=cg.out build/bench/policy_instructions
//   callgrind_annotate --inclusive=yes cg.out | grep run_
// Each run_* function plays the same 64 street decisions (pineapple) or scores
// the same 4096 boards; dividing its count by 64 or 4096 gives the cost of one
// decision or one call, and run_*_literal over run_* is the instruction ratio.
// Without valgrind it just prints the checksums (equal in each pair).
#include <cstdio>
#include <cstring>

#include "policy_positions.hpp"
#include "reference/reference.hpp"

using namespace policy_bench;

namespace {

template <bool Literal>
__attribute__((noinline)) uint64_t run_street(const Rules& r, const char* policy, const std::vector<Decision>& ds) {
  jscompat::Mulberry32 rng(1);
  uint64_t h = 1469598103934665603ull;
  const Player player{r, policy_of(policy), 10.0};
  for (const Decision& d : ds)
    h = board_hash(Literal ? literal::policy_street(r, policy, d.board, d.street, d.streets_left, 10.0, d.deck, rng, d.start)
                           : policy_street(player, d.board, d.street, d.streets_left, {d.deck, rng, d.start}),
                   h);
  return h ^ rng.state;
}

template <bool Literal>
__attribute__((noinline)) uint64_t run_heuristic(const Rules& r, const std::vector<Board>& boards) {
  const HeuristicWeights w = weights_for(r);
  uint64_t h = 1469598103934665603ull;
  for (const Board& b : boards) {
    const auto v = Literal ? literal::heuristic_score(r, w, b, 2, 10.0) : heuristic_score(r, w, b, 2, 10.0);
    uint64_t bits = 0;
    if (v) std::memcpy(&bits, &*v, sizeof bits);
    h = (h ^ bits) * 1099511628211ull;
  }
  return h;
}

__attribute__((noinline)) uint64_t run_v5(const Rules& r, const std::vector<Decision>& ds) { return run_street<false>(r, "v5", ds); }
__attribute__((noinline)) uint64_t run_v5_literal(const Rules& r, const std::vector<Decision>& ds) { return run_street<true>(r, "v5", ds); }
__attribute__((noinline)) uint64_t run_v1(const Rules& r, const std::vector<Decision>& ds) { return run_street<false>(r, "v1", ds); }
__attribute__((noinline)) uint64_t run_v1_literal(const Rules& r, const std::vector<Decision>& ds) { return run_street<true>(r, "v1", ds); }
__attribute__((noinline)) uint64_t run_heuristic_fast(const Rules& r, const std::vector<Board>& b) { return run_heuristic<false>(r, b); }
__attribute__((noinline)) uint64_t run_heuristic_literal(const Rules& r, const std::vector<Board>& b) { return run_heuristic<true>(r, b); }

}  // namespace

int main() {
  const Rules r = Rules::for_mode(Mode::Pineapple);
  const std::vector<Decision> ds = decisions(r, 64);
  const std::vector<Board> boards = play_boards(r, 4096);
  std::printf("v5 %llx %llx\n", static_cast<unsigned long long>(run_v5(r, ds)),
              static_cast<unsigned long long>(run_v5_literal(r, ds)));
  std::printf("v1 %llx %llx\n", static_cast<unsigned long long>(run_v1(r, ds)),
              static_cast<unsigned long long>(run_v1_literal(r, ds)));
  std::printf("heuristic %llx %llx\n", static_cast<unsigned long long>(run_heuristic_fast(r, boards)),
              static_cast<unsigned long long>(run_heuristic_literal(r, boards)));
  return 0;
}
