// Instructions of the policies' decisions through the public API, measured with callgrind:
//   valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=cg.out build/bench/decision_instructions
//   bench/decision_instructions.sh cg.out
// Each format, policy and street (0: the opening with look-ahead, 1 to 4) plays the decision
// golden's positions (policy_positions.hpp), collected and dumped on its own as "<format>
// <policy> street<N> <decisions>"; the program prints each group's hash of its boards and
// generator states, and the script each group's instructions per decision.
// bench/policy_before_after.sh builds it on an earlier commit too and compares the two.
//
// With the argument "staged" (and optionally the three stage sample counts, 80 300 300 by
// default) it runs instead the generator's blind search (stage_opening) and its search after
// an opponent's opening (stage_conditioned, a pinned line), "v5", 28 and 7 lines kept, on one
// thread, and prints a hash of every field of every line.
//
// With the arguments "only <format> <policy> <street>" (any of them "all") it plays only the
// decisions they name.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ofc_engine/rollout_staged.hpp"
#include "policy_positions.hpp"

using namespace policy_bench;

namespace {

uint64_t mix(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

uint64_t lines_hash(const std::optional<std::vector<rollout::StagedScore>>& lines) {
  uint64_t h = 1469598103934665603ull;
  if (!lines) return h;
  for (const rollout::StagedScore& x : *lines) {
    const double xs[] = {x.ev, x.ci95, x.evLoss, x.lossCi95, x.foulPct, x.opponentFoulPct, x.fantasylandPct,
                         x.avgRoyalties, x.rowPoints, x.royaltyNet, x.fantasylandNet};
    h = mix(h, xs, sizeof xs);
    h = mix(h, &x.discard, sizeof x.discard);
    h = board_hash(Board{x.top, x.mid, x.bot}, h);
  }
  return h;
}

int staged(int argc, char** argv) {
  const uint32_t s1 = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 80;
  const uint32_t s2 = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 300;
  const uint32_t s3 = argc > 4 ? static_cast<uint32_t>(std::atoi(argv[4])) : 300;
  const Rules r = Rules::for_mode(Mode::Pineapple);
  const std::vector<uint8_t> hero = {2, 11, 24, 37, 50};
  const Board opponent{{12, 25}, {0, 13}, {45}};
  const rollout::StagePlan plan{.seed = 20365532u, .samples = {s1, s2, s3}, .keep1 = 28, .keep2 = 7, .threads = 1};
  const rollout::TableSettings table{.fl = 15.0, .policy = Policy::v5, .stack = 100.0};
  for (int conditioned = 0; conditioned < 2; ++conditioned) {
    CALLGRIND_TOGGLE_COLLECT;
    const auto lines = conditioned ? rollout::stage_conditioned(r, hero, opponent, size_t{200}, table, plan)
                                   : rollout::stage_opening(r, hero, table, plan);
    CALLGRIND_TOGGLE_COLLECT;
    char label[96];
    std::snprintf(label, sizeof label, "staged %s %u/%u/%u 1", conditioned ? "stage_conditioned" : "stage_opening",
                  s1, s2, s3);
    CALLGRIND_DUMP_STATS_AT(label);
    std::printf("%s %016llx\n", label, static_cast<unsigned long long>(lines_hash(lines)));
    if (!lines) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "staged") == 0) return staged(argc, argv);
  const bool only = argc > 1 && std::strcmp(argv[1], "only") == 0;
  const auto wanted = [&](int i, const std::string& name) {
    return !only || argc <= i || std::strcmp(argv[i], "all") == 0 || name == argv[i];
  };
  for (Mode::Value m : kModes) {
    const Rules r = Rules::for_mode(m);
    if (!wanted(2, std::string(Mode(m).key()))) continue;
    for (Policy p : kPolicies) {
      if (!wanted(3, policy_name(p))) continue;
      for (int street = 0; street <= 4; ++street) {
        if (!wanted(4, std::to_string(street))) continue;
        const std::vector<Decision> ds = street_decisions(r, street, decision_count(p, street));
        const Player player = golden_player(r, p);
        {  // One warm-up decision first, so that the group does not pay for first use.
          jscompat::Mulberry32 rng(1);
          decide(player, ds[0], rng);
        }
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < ds.size(); ++i) {
          jscompat::Mulberry32 rng(static_cast<uint32_t>(7 * i + 1));
          CALLGRIND_TOGGLE_COLLECT;
          const Board b = decide(player, ds[i], rng);
          CALLGRIND_TOGGLE_COLLECT;
          h = board_hash(b, h);
          h = mix(h, &rng.state, sizeof rng.state);
        }
        char label[96];
        std::snprintf(label, sizeof label, "%s %s street%d %zu", std::string(Mode(m).key()).c_str(), policy_name(p),
                      street, ds.size());
        CALLGRIND_DUMP_STATS_AT(label);
        std::printf("%s %016llx\n", label, static_cast<unsigned long long>(h));
      }
    }
  }
  return 0;
}
