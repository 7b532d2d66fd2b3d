// corvane-run match ... plays two strategies against each other over seeded deals, one JSON line
// per deal and a summary on stdout, the decisions' median seconds on stderr; corvane-run
// match-merge ... joins the files of a match's shards (docs/strength.md).
#pragma once

#include <optional>

namespace corvane_runner {

// The exit status when argv names one of the two commands, else none. Status 0 done, 1 a
// failure (or a merge with deals missing), 3 wrong usage.
std::optional<int> run_match_command(int argc, char** argv);

}  // namespace corvane_runner
