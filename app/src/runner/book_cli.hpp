// corvane-run's book commands, which run in the runner's own process without the command table:
//
//   corvane-run book --out FILE --mode KEY [--policy v3|v5] [--samples N] [--screen-samples N]
//                    [--stage-samples N] [--threads N] [--fl-value X] [--stack-depth X]
//                    [--max-refantasy N] [--limit N] [--shard I --shards N]
//   corvane-run book-merge --out FILE SHARD_FILE...
//
// book solves the shard's hands of the format's opening book into the library FILE, skipping
// what it holds, and prints one JSON line per hand on stdout ({"done","ev","index","key",
// "skipped","total"}), then a last line {"end": "finished" | "stopped", ...}. SIGINT and SIGTERM
// stop it between two samples; the hand being solved is then not written.
// book-merge merges the shard files into FILE and prints its report as one JSON line. Before
// anything is written it refuses a FILE that is one of the shards, a shard that fails SQLite's
// quick check (the shards are opened read-only) and a FILE that is damaged or holds tables of
// its own; book refuses such a FILE too. An empty FILE or shard name is wrong usage.
// Failures print {"error": text}, which names the file concerned. Exit status: 0 done (a merge: complete), 1 failure or a merge
// with missing hands, 2 stopped, 3 wrong usage.
#pragma once

#include <optional>

namespace corvane_runner {

// The exit status when argv names a book command, none otherwise.
std::optional<int> run_book_command(int argc, char** argv, unsigned processors);

}  // namespace corvane_runner
