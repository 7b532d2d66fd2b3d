// `corvane serve`: the pages and the command core over a local HTTP server, for a browser on
// this or another computer. No display and no toolkit are needed.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "corvane_lib/host.hpp"
#include "embedded_files.hpp"

namespace corvane_shell {
// The browser's transport for the host bridge (ui/host-bridge-http.js), built into the program.
extern const EmbeddedTable browser_transport;
}  // namespace corvane_shell

namespace corvane_serve {

// Handles a command before the command core sees it; true when it took the responder.
using ExtraCommand = std::function<bool(corvane_lib::Host& host, std::string_view command,
                                        std::string_view args_json,
                                        std::unique_ptr<corvane_lib::Responder>& responder)>;

struct ServeOptions {
  // Pages served after the product's own (a path the product holds keeps the product's page).
  const corvane_shell::EmbeddedTable* extra_pages = nullptr;
  // A script put into every page ahead of the host bridge (one file). Only the test build sets it.
  const corvane_shell::EmbeddedTable* test_hook = nullptr;
  ExtraCommand extra_command;
  // Long commands one page may have running at once; a further one is refused until one ends.
  int max_long_per_client = 8;
};

// Runs the server with the arguments after "serve" until the process is ended. Returns the exit
// status when it cannot start: 2 for wrong usage, 1 for anything else (said on stderr).
int run_serve(int argc, const char* const* argv, const ServeOptions& options);

inline constexpr std::string_view kUsage =
    "usage: corvane serve [--port N] [--listen ADDRESS] [--open] [--data DIR]";

}  // namespace corvane_serve
