// The solver commands' bodies: each reads its format, checks its input, calls its engines
// through `engines` and answers its result record as JSON text or an error record. The long
// commands' bodies run on the blocking pool and receive from their task what it built there.
#pragma once

#include <functional>

#include "command_steps.hpp"
#include "command_table.hpp"
#include "engine_calls.hpp"
#include "requests.hpp"

namespace corvane_lib::bodies {

using GoOn = std::function<bool()>;
using FlProgressFn = std::function<void(uint32_t done, uint32_t total)>;

// ---- long commands ----
// `gate` is the trainer panel's sample gate over this worker's share; the pruned drivers run on
// at most `processors` threads.
BodyResult solve_trainer_lines(const EngineCalls& engines, const LinesBody& body,
                               const LinesShare& share, const ro::SampleGate& gate,
                               uint32_t processors);
// `alive` is the chosen panel's check.
BodyResult solve_baseline(const EngineCalls& engines, const BaselineBody& body,
                          const GoOn& alive);
BodyResult grade_fantasyland(const EngineCalls& engines, const GradeBody& body,
                             const GoOn& alive);
BodyResult estimate_fl_value(const EngineCalls& engines, const FlValueBody& body,
                             const GoOn& alive, const FlProgressFn& progress);

// ---- window-thread commands ----
BodyResult solve_opening(const EngineCalls& engines, const OpeningBody& body);
BodyResult solve_trainer_opening(const EngineCalls& engines, const TrainerBody& body);
BodyResult solve_fantasyland(const EngineCalls& engines, const FantasylandBody& body);
BodyResult trainer_act(const EngineCalls& engines, const ActBody& body);

// The number of sampled opponent tables the Fantasyland value estimate settles against.
inline constexpr uint32_t kFlValueTables = 24;
// The trainer opening answers at most this many lines.
inline constexpr size_t kTrainerOpeningRows = 12;

}  // namespace corvane_lib::bodies
