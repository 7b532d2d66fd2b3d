// solve_taiwanese: ranks the 105 sets of the hero's seven cards on the Taiwanese engine, under the
// Taiwanese panel's token, with progress from its sample gate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "command_table.hpp"
#include "requests.hpp"
#include "taiwanese_engine/solver.hpp"

namespace corvane_lib {

// What the engine is asked: the request's values as sent (the engine clamps players and jokers
// itself), the policy word as its number and the thread count capped by the processors.
struct TaiwanesePlan {
  taiwanese_engine::SolveConfig config;
  uint32_t threads = 1;
};
TaiwanesePlan plan_taiwanese(const TaiwaneseBody& body, uint32_t processors);

// The engine's solve as the command calls it (tests put their own in its place).
using TaiwaneseSolver = std::function<taiwanese_engine::Result<std::vector<taiwanese_engine::CandidateView>>(
    const taiwanese_engine::SolveConfig&, size_t threads, const taiwanese_engine::SampleGate&)>;

// The body: the rows in the engine's order, or "cancelled" when the engine stopped on its gate,
// or "invalid_input" with the engine's own text for any other engine error.
BodyResult solve_taiwanese(const TaiwaneseBody& body, uint32_t processors,
                           const taiwanese_engine::SampleGate& gate,
                           const TaiwaneseSolver& solver = taiwanese_engine::solve_until);

// Registers solve_taiwanese on `solver`: the request is read and the Taiwanese token claimed with
// its job on the window thread; the solve runs on the blocking pool with a gate whose total is
// `samples` as sent, on the processors counted at start-up. add_taiwanese_commands
// (command_areas.hpp) registers it on the engine.
void add_taiwanese_command(CommandTable& table, TaiwaneseSolver solver);

}  // namespace corvane_lib
