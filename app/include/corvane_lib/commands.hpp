// The entry points the window shell (and the headless runner) call.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "corvane_lib/app_state.hpp"
#include "corvane_lib/host.hpp"

namespace corvane_lib {

class CommandTable;

// Longer argument texts are refused before they are parsed: the largest a screen sends (a saved
// position, itself at most 1 MB as stored) is well inside it, and parsing a text of many
// megabytes only to refuse it would hold the window and many times its size in memory.
inline constexpr size_t kMaxArgumentBytes = size_t{2} << 20;
// The bridge's rejection of such a text: "Command <command>: its arguments are longer than 2 MB."
std::string arguments_too_long_text(std::string_view command);

// The pool for blocking work shared by every long command: a few threads, grown on demand up to
// a fixed cap, then queued. It lives until the process ends.
Executor& blocking_pool();

// Handles one invocation. Call it on the window thread, one invocation at a time, in arrival
// order. `args_json` is the invocation's argument object as JSON text.
//   - Window-thread commands run here and answer before dispatch returns.
//   - Long commands read their argument and claim their panel token here (so a cancel_solve
//     dispatched right after them always lands after the claim), then run on `pool` and answer
//     from there.
//   - An unknown command name is answered at once with a plain-text rejection naming it; the
//     result is then false.
// The responder is answered exactly once in every case; nothing escapes as an exception.
bool dispatch(AppState& state, Host& host, std::string_view command, std::string_view args_json,
              std::unique_ptr<Responder> responder);
// The same with an explicit table and pool (tests, other front ends).
bool dispatch(const CommandTable& table, AppState& state, Host& host, Executor& pool,
              std::string_view command, std::string_view args_json,
              std::unique_ptr<Responder> responder);

// The set-up hook: call once on the window thread after the window "main" exists. It connects
// the background jobs that publish events of their own (the library generator's status) to
// `host`, which must live as long as the process.
void on_window_ready(Host& host);

}  // namespace corvane_lib
