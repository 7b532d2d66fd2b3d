// The pruned racing solver: values every candidate line of an opening or a
// mid-hand position with common random numbers and drops lines that are
// clearly worse while the samples come in. A dropped line is no longer played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ofc_engine/rollout.hpp"

namespace ofc_engine::rollout {

// Lines in candidate order and the indices of the pruned lines, ascending.
using PrunedScores = std::pair<std::vector<CandidateScore>, std::vector<size_t>>;

// The sampled world of one sample seed; nothing when it cannot be dealt. It is
// called from worker threads at once and may only read what it captured.
using WorldFn = std::function<std::optional<Prepared>(uint32_t sample_seed)>;

// The pruned drivers read the plan's samples, seed, threads and gate; common
// random numbers are always on and the shard fields are not read.

// A heads-up opening of the five tray cards. Nothing when the gate stopped it.
std::optional<PrunedScores> score_opening_pruned_until(const Rules& rules,
                                                       std::span<const uint8_t> tray,
                                                       const TableSettings& table,
                                                       const SamplePlan& plan);

// Every placement of the tray on the hero's board in a mid-hand position;
// opponents in Fantasyland (the table's counts, among the format's sizes) are
// arranged whole.
std::optional<PrunedScores> score_position_pruned_until(const Rules& rules,
                                                        const Position& position,
                                                        const TableSettings& table,
                                                        const SamplePlan& plan);

// The racing loop both drivers run, over any candidate list and world builder.
// `profile_streets` is the hero's street count the line profiles are taken at.
std::optional<PrunedScores> score_pruned(const Rules& rules, std::vector<Candidate> candidates,
                                         int32_t profile_streets, const TableSettings& table,
                                         const SamplePlan& plan, const WorldFn& build);

}  // namespace ofc_engine::rollout
