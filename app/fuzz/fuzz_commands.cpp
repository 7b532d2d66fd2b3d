// libFuzzer target over the command layer: any bytes become one invocation, a command name on the
// first line and the argument text after it, dispatched through the real command table, readers,
// checks, bodies and blocking pool onto the real engines, whose work knobs only this harness caps
// (bounded_engines.hpp), and onto the library in a scratch folder put back before every input.
// The target waits for the answer.
//
// Property: every invocation is answered exactly once, with a JSON reply, an error record
// "invalid_input" or "cancelled", or a plain-text rejection; every event is valid JSON; nothing
// crashes, leaks, escapes or hangs. A finding becomes a row of
// app/tests/command_regression_test.cpp.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bounded_engines.hpp"
#include "command_areas.hpp"
#include "fixture.hpp"
#include "invocation.hpp"

namespace {

using namespace corvane_lib;

// Every event must be JSON; none is kept.
class CheckingHost final : public Host {
 public:
  void emit(std::string_view event, std::string payload) noexcept override {
    if (event != "solver-progress" || !nlohmann::json::accept(payload)) {
      std::fprintf(stderr, "bad event %.*s: %s\n", static_cast<int>(event.size()), event.data(),
                   payload.c_str());
      std::abort();
    }
  }
};

// The library folder every input starts from: the runner goldens' library (blind and after
// solutions with their candidates, a removal row, practice rows) with their saved Fantasyland
// solutions and saved positions, plus a second library to switch to and a damaged one.
void write_libraries(const std::filesystem::path& folder) {
  const auto read = [](const char* name) {
    std::ifstream in(std::filesystem::path(CORVANE_FIXTURES) / name);
    return nlohmann::json::parse(in);
  };
  nlohmann::json entries = read("fixture.json");
  entries[0]["library"]["fantasyland"] = read("fantasyland.json")[0]["library"]["fantasyland"];
  // Kept in a variable: the loop would otherwise walk a temporary gone before its first turn.
  const nlohmann::json saved = read("saved_positions.json");
  for (const auto& statement : saved[0]["library"]["sql"]) {
    entries[0]["library"]["sql"].push_back(statement);
  }
  entries.push_back({{"name", "Other.sqlite"}, {"library", nlohmann::json::object()}});
  // A damaged library beside them (the listing reads it, a switch to it then refuses writes).
  nlohmann::json damaged = read("damaged.json")[0];
  damaged["name"] = "Damaged.sqlite";
  entries.push_back(std::move(damaged));
  ofc_library_fixture::build_folder(folder, entries);
}

struct Harness {
  corvane_fuzz::BoundedEngines engines;
  CommandTable table = corvane_fuzz::bounded_commands(engines);
  corvane_fuzz::ScratchState state{2, write_libraries};
  CheckingHost host;
};

// Built once and never destroyed: the pool that runs its work is never destroyed either. Only its
// scratch folder goes when the process exits.
Harness* harness() {
  static Harness* h = [] {
    auto* made = new Harness();
    std::atexit([] { h->state.remove(); });
    return made;
  }();
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness* harness = ::harness();
  corvane_fuzz::Invocation invocation = corvane_fuzz::split_input(
      std::string_view(reinterpret_cast<const char*>(data), size));
  corvane_fuzz::Answered answered =
      corvane_fuzz::invoke_and_wait(harness->table, harness->state.fresh(), harness->host,
                                    invocation, harness->state.pool());
  // Nothing of this input runs on while libFuzzer checks for leaks between inputs.
  harness->state.settle();
  std::string fault = corvane_fuzz::answer_fault(answered);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s: %s\n", invocation.command.c_str(), fault.c_str());
    std::abort();
  }
  return 0;
}
