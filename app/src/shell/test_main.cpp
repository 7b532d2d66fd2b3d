// The test build of the window: the product's shell, driveable by WebKitWebDriver, with a few
// test-only pages, one test-only command and the test hook script in every page, and exports
// written into the folder CORVANE_TEST_EXPORT_DIR names without a dialog; `corvane-test serve`
// serves the same pages, hook and command to a browser. Never shipped.
#include <cstdlib>
#include <exception>
#include <thread>

#include <nlohmann/json.hpp>

#include "serve.hpp"
#include "shell.hpp"

namespace corvane_shell {
extern const EmbeddedTable test_pages;
extern const EmbeddedTable test_hook;
}

namespace {

using corvane_lib::Reply;

// test_emit {event, payload, count}: emits `count` events from a thread of its own, numbering
// them in "seq", then answers from that same thread. The reply must reach the page after
// every event.
bool test_command(corvane_lib::Host& host, std::string_view command, std::string_view args_json,
                  std::unique_ptr<corvane_lib::Responder>& responder) {
  if (command != "test_emit") return false;
  nlohmann::json args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
    responder->answer({Reply::Kind::PlainText, "test_emit needs an event name."});
    return true;
  }
  std::string event = args["event"];
  nlohmann::json payload = args.value("payload", nlohmann::json());
  int count = args.value("count", 1);
  std::thread([&host, event, payload, count, r = std::move(responder)]() mutable {
    try {
      for (int i = 0; i < count; ++i) {
        nlohmann::json p = payload;
        if (p.is_object()) p["seq"] = i;
        host.emit(event, p.dump());
      }
      r->answer({Reply::Kind::Ok, nlohmann::json(count).dump()});
    } catch (...) {
      // The responder answers for itself when dropped.
    }
  }).detach();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // corvane-test serve ...: the server with the same test pages, hook and command.
  if (argc > 1 && std::string_view(argv[1]) == "serve") {
    corvane_serve::ServeOptions options;
    options.extra_pages = &corvane_shell::test_pages;
    options.test_hook = &corvane_shell::test_hook;
    options.extra_command = test_command;
    // The page tests show the bound with a small one.
    if (const char* most = std::getenv("CORVANE_TEST_MAX_LONG"); most && *most) options.max_long_per_client = std::atoi(most);
    return corvane_serve::run_serve(argc - 2, argv + 2, options);
  }
  corvane_shell::ShellOptions options;
  options.automation = true;
  options.extra_pages = &corvane_shell::test_pages;
  options.extra_command = test_command;
  options.console_to_stdout = true;
  options.test_hook = &corvane_shell::test_hook;
  // Exports go straight into this folder instead of through the save dialog.
  if (const char* folder = std::getenv("CORVANE_TEST_EXPORT_DIR"); folder && *folder)
    options.export_folder = folder;
  return corvane_shell::run_shell(options);
}
