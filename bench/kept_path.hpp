// The door to the engine as it was before the look-ahead shared its row results across
// play-outs (bench/kept/, compiled under the namespace ofc_engine_kept): plain types only, so
// a benchmark runs the kept path beside the engine's on the same positions and compares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jscompat/jscompat.hpp"

namespace kept_path {

struct Rows {
  std::vector<uint8_t> top, mid, bot;
  friend bool operator==(const Rows&, const Rows&) = default;
};

// One staged line, the fields of StagedScore in order.
struct Staged {
  Rows rows;
  double ev, ci95, evLoss, lossCi95, foulPct, opponentFoulPct, fantasylandPct, avgRoyalties, rowPoints,
      royaltyNet, fantasylandNet;
  int32_t discard;
};

// With `collect` on, each entry point below toggles callgrind's collection on just around the
// kept engine's own call, so the conversions to and from these plain types are not counted.
void set_collect(bool collect);

// Formats by Mode's order (pineapple, pineapple27, progressive, ultimate, upj27) and policies by
// Policy's (v1 ... v5, other).
Rows policy_street(int mode, int policy, const Rows& board, std::span<const uint8_t> street,
                   int32_t streets_left, double fl_value, std::span<const uint8_t> unseen,
                   jscompat::Mulberry32& rng, size_t unseen_start);
Rows policy_initial(int mode, int policy, std::span<const uint8_t> cards, double fl_value,
                    std::span<const uint8_t> unseen, jscompat::Mulberry32& rng, size_t unseen_start,
                    bool lookahead);

struct StagedPlan {
  uint32_t seed;
  uint32_t samples[3];
  size_t keep1, keep2;
  uint32_t threads;
};
// stage_opening without an opponent, stage_conditioned with one; every seat at `stack`.
std::optional<std::vector<Staged>> stage_search(int mode, int policy, std::span<const uint8_t> cards,
                                                const std::optional<Rows>& opponent,
                                                std::optional<size_t> pinned, double fl, double stack,
                                                const StagedPlan& plan);

}  // namespace kept_path
