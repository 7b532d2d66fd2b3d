// The window shell: GTK window, WebKit web view, embedded pages and the host bridge.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "corvane_lib/host.hpp"
#include "embedded_files.hpp"

namespace corvane_shell {

// Handles a command before the command core sees it; true when it took the responder.
using ExtraCommand = std::function<bool(corvane_lib::Host& host, std::string_view command,
                                        std::string_view args_json,
                                        std::unique_ptr<corvane_lib::Responder>& responder)>;

struct ShellOptions {
  // Lets WebKitWebDriver drive the web view. Only the test build sets it.
  bool automation = false;
  // Pages served after the product's own (a path the product holds keeps the product's page).
  const EmbeddedTable* extra_pages = nullptr;
  ExtraCommand extra_command;
  // Page console messages on stdout.
  bool console_to_stdout = false;
  // A script run in every page at document start, ahead of the host bridge (one file). Only the
  // test build sets it.
  const EmbeddedTable* test_hook = nullptr;
  // Where export_file writes, by its suggested name, without asking; empty: the save dialog
  // asks the user. Only the test build sets it.
  std::filesystem::path export_folder;
};

// Starts up, runs the window until it is closed, and ends the process. Returns only when
// start-up failed: the failure box has been shown and the result is the exit status 1.
int run_shell(const ShellOptions& options);

// The pages, the bridge script and the window icons (PNG) built into the executable.
extern const EmbeddedTable product_pages;
extern const EmbeddedTable bridge_script;
extern const EmbeddedTable window_icons;

}  // namespace corvane_shell
