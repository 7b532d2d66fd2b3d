// The command table: which names exist, which argument each reads, where each runs.
// Command bodies register here; the dispatcher (commands.hpp) drives them.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "api_error.hpp"
#include "corvane_lib/app_state.hpp"
#include "corvane_lib/host.hpp"
#include "requests.hpp"

namespace corvane_lib {

// A body's reply written as JSON text.
struct JsonText {
  std::string text;
};
using BodyResult = std::variant<JsonText, ApiError>;

// An argument that cannot be read; it becomes the bridge's plain-text rejection, and the body
// never runs. The dispatcher adds the command and the argument key to the message.
struct ArgumentError {
  std::string message;
};

// The bridge's rejection of an argument that cannot be read:
//   "Command <command>: the argument <key> cannot be read: <message>."
std::string unreadable_argument_text(std::string_view command, std::string_view key,
                                     std::string_view message);

// The part of a command that runs after its argument has been read.
using Work = std::function<BodyResult()>;

// Reads the argument value (the dispatcher has already rejected an absent key) and returns the
// work to run. Long commands also claim their panel token here, on the window thread, before the
// work is queued.
using Start = std::function<std::variant<ArgumentError, Work>(AppState&, Host&,
                                                              const nlohmann::json& argument)>;

enum class RunsOn {
  WindowThread,            // reads and runs on the window thread; a failure becomes "internal"
  WindowThreadUncaptured,  // the same without the failure capture (cancel_solve)
  Long,                    // reads and claims on the window thread, runs on the blocking pool
};

struct CommandEntry {
  RunsOn runs_on = RunsOn::WindowThread;
  std::string argument_key;
  Start start;
};

// The eleven commands the pages may invoke: the argument each reads and where each runs.
struct CommandInfo {
  std::string_view name;
  std::string_view argument_key;
  RunsOn runs_on;
};
inline constexpr std::array<CommandInfo, 11> kCommands = {{
    {"cancel_solve", "panel", RunsOn::WindowThreadUncaptured},
    {"solve_opening", "body", RunsOn::WindowThread},
    {"solve_fantasyland", "body", RunsOn::WindowThread},
    {"solve_trainer_opening", "body", RunsOn::WindowThread},
    {"trainer_act", "body", RunsOn::WindowThread},
    {"library_api", "request", RunsOn::WindowThread},
    {"solve_taiwanese", "body", RunsOn::Long},
    {"grade_fantasyland", "body", RunsOn::Long},
    {"estimate_fl_value", "body", RunsOn::Long},
    {"solve_trainer_lines", "body", RunsOn::Long},
    {"solve_baseline", "body", RunsOn::Long},
}};

// Exact, case-sensitive lookup in kCommands; nullptr for any other name.
const CommandInfo* command_info(std::string_view name) noexcept;

class CommandTable {
 public:
  // Adds the body of one of the eleven commands, with its argument key and thread from
  // kCommands; throws std::invalid_argument for any other name (a start-up mistake).
  void add_body(std::string_view name, Start start);
  // Adds the command, or replaces the one of the same name.
  void add(std::string name, CommandEntry entry);
  // Exact, case-sensitive lookup; nullptr for an unknown name.
  const CommandEntry* find(std::string_view name) const;
  bool empty() const { return commands_.empty(); }

 private:
  std::map<std::string, CommandEntry, std::less<>> commands_;
};

// A Start that reads the argument as `Record` and hands it to `f(state, host, record) -> Work`;
// a value that does not fit becomes the plain-text rejection.
template <class Record, class F>
Start reading(F f) {
  return [f = std::move(f)](AppState& state, Host& host,
                            const nlohmann::json& argument) -> std::variant<ArgumentError, Work> {
    ReadResult<Record> read = read_record<Record>(argument);
    if (auto* error = std::get_if<ReadError>(&read)) return ArgumentError{std::move(error->message)};
    return Work(f(state, host, std::move(std::get<Record>(read))));
  };
}

// The table the program runs: every command of kCommands with its body. Any other name is
// absent, so the dispatcher answers it as an unknown command.
const CommandTable& builtin_commands();

}  // namespace corvane_lib
