// Instructions of the look-ahead decisions on the engine's path and on the kept path of
// before the shared row results, measured with callgrind:
//   valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=cg.out
//            build/bench/policy_kept_instructions
//   bench/policy_kept_instructions.sh cg.out
// Each format, policy ("v2", "v3", "v5") and street (0: the opening with look-ahead, 1 to 4)
// plays the same decisions on both paths, each collected and dumped on its own; the script
// prints every pair's counts per decision and their ratio. Every decision is also checked:
// the program fails when the two paths disagree on a board or on the generator.
//
// With the argument "staged" (and optionally the three stage sample counts, 80 300 5000 by
// default: the generator's plan, 28 and 7 lines kept) it runs instead the generator's blind
// search (stage_opening) and its search after an opponent's opening (stage_conditioned, with
// a pinned line) on one thread on both paths, and checks that every field of every line agrees.
// Two more arguments choose one search ("opening" or "conditioned") and one path ("engine" or
// "kept"), so that the four counts can run side by side; nothing is compared then.
//
// With the arguments "only <format> <policy> <street>" (any of them "all") it plays only the
// decisions they name, on both paths, compared as above.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ofc_engine/rollout_staged.hpp"
#include "policy_decision_positions.hpp"

using namespace policy_kept_bench;

namespace {

int staged(int argc, char** argv) {
  const uint32_t s1 = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 80;
  const uint32_t s2 = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 300;
  const uint32_t s3 = argc > 4 ? static_cast<uint32_t>(std::atoi(argv[4])) : 5000;
  const std::string only_search = argc > 5 ? argv[5] : "";
  const std::string only_path = argc > 6 ? argv[6] : "";
  const Rules r = Rules::for_mode(Mode::Pineapple);
  const std::vector<uint8_t> hero = {2, 11, 24, 37, 50};
  const Board opponent{{12, 25}, {0, 13}, {45}};
  const kept_path::Rows opponent_rows{opponent.top, opponent.mid, opponent.bot};
  bool agree = true;
  for (int conditioned = 0; conditioned < 2; ++conditioned) {
    std::optional<std::vector<rollout::StagedScore>> engine_lines;
    if (!only_search.empty() && only_search != (conditioned ? "conditioned" : "opening")) continue;
    const rollout::StagePlan plan{.seed = 20365532u, .samples = {s1, s2, s3}, .keep1 = 28, .keep2 = 7, .threads = 1};
    const rollout::TableSettings table{.fl = 15.0, .policy = Policy::v5, .stack = 100.0};
    const char* name = conditioned ? "stage_conditioned" : "stage_opening";
    char label[96];
    if (only_path == "kept") {
      // The kept path alone, below.
    } else {
      CALLGRIND_TOGGLE_COLLECT;
      const auto fast = conditioned ? rollout::stage_conditioned(r, hero, opponent, size_t{200}, table, plan)
                                    : rollout::stage_opening(r, hero, table, plan);
      CALLGRIND_TOGGLE_COLLECT;
      std::snprintf(label, sizeof label, "staged %s %u/%u/%u engine 1", name, s1, s2, s3);
      CALLGRIND_DUMP_STATS_AT(label);
      if (only_path == "engine") {
        std::printf("%s %u/%u/%u: engine path only\n", name, s1, s2, s3);
        agree = agree && fast.has_value();
        continue;
      }
      engine_lines = fast;
    }
    kept_path::set_collect(true);
    const auto kept = kept_path::stage_search(
        static_cast<int>(Mode::Pineapple), static_cast<int>(Policy::v5), hero,
        conditioned ? std::optional<kept_path::Rows>(opponent_rows) : std::nullopt,
        conditioned ? std::optional<size_t>(200) : std::nullopt, 15.0, 100.0,
        kept_path::StagedPlan{20365532u, {s1, s2, s3}, 28, 7, 1});
    kept_path::set_collect(false);
    std::snprintf(label, sizeof label, "staged %s %u/%u/%u kept 1", name, s1, s2, s3);
    CALLGRIND_DUMP_STATS_AT(label);
    if (only_path == "kept") {
      std::printf("%s %u/%u/%u: kept path only\n", name, s1, s2, s3);
      agree = agree && kept.has_value();
      continue;
    }
    const auto& fast = engine_lines;
    const bool same = fast && kept && same_lines(*fast, *kept);
    std::printf("%s %u/%u/%u: %s\n", name, s1, s2, s3, same ? "every line agrees" : "LINES DISAGREE");
    agree = agree && same;
  }
  return agree ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "staged") == 0) return staged(argc, argv);
  const bool only = argc > 1 && std::strcmp(argv[1], "only") == 0;
  const auto wanted = [&](int i, const std::string& name) {
    return !only || argc <= i || std::strcmp(argv[i], "all") == 0 || name == argv[i];
  };
  bool agree = true;
  for (Mode::Value m : kModes) {
    const Rules r = Rules::for_mode(m);
    if (!wanted(2, std::string(Mode(m).key()))) continue;
    for (Policy p : kLookahead) {
      if (!wanted(3, policy_name(p))) continue;
      for (int street = 0; street <= 4; ++street) {
        if (!wanted(4, std::to_string(street))) continue;
        const size_t n = street == 0 ? (p == Policy::v2 ? 2 : 6) : (p == Policy::v2 && street == 1 ? 6 : 16);
        const std::vector<Decision> ds = street_decisions(r, street, n);
        // One warm-up decision per path first, so that neither pays for first use.
        decide_both(r, m, p, ds[0], 1, [](const Board&) {});
        for (int kept = 0; kept < 2; ++kept) {
          uint64_t h = 1469598103934665603ull;
          kept_path::set_collect(kept != 0);
          for (size_t i = 0; i < ds.size(); ++i) {
            jscompat::Mulberry32 rng(static_cast<uint32_t>(7 * i + 1));
            const Decision& d = ds[i];
            if (kept) {
              const kept_path::Rows b =
                  street == 0 ? kept_path::policy_initial(m, static_cast<int>(p), d.street, 10.0, d.deck, rng, d.start, true)
                              : kept_path::policy_street(m, static_cast<int>(p), rows_of(d.board), d.street,
                                                         d.streets_left, 10.0, d.deck, rng, d.start);
              h = board_hash(Board{b.top, b.mid, b.bot}, h);
            } else {
              CALLGRIND_TOGGLE_COLLECT;
              const Board b = street == 0 ? policy_initial(r, p, d.street, 10.0, d.deck, rng, d.start, true)
                                          : policy_street(r, p, d.board, d.street, d.streets_left, 10.0, d.deck, rng,
                                                          d.start);
              CALLGRIND_TOGGLE_COLLECT;
              h = board_hash(b, h);
            }
          }
          kept_path::set_collect(false);
          char label[96];
          std::snprintf(label, sizeof label, "%s %s street%d %s %zu", std::string(Mode(m).key()).c_str(),
                        policy_name(p), street, kept ? "kept" : "engine", ds.size());
          CALLGRIND_DUMP_STATS_AT(label);
          std::printf("%s %016llx\n", label, static_cast<unsigned long long>(h));
        }
        for (size_t i = 0; i < ds.size(); ++i)
          agree = decide_both(r, m, p, ds[i], static_cast<uint32_t>(7 * i + 1), [](const Board&) {}) && agree;
      }
    }
  }
  std::printf(agree ? "every decision agrees\n" : "DECISIONS DISAGREE\n");
  return agree ? 0 : 1;
}
