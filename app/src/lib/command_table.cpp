/*
 * Builds the one table that maps command names to their bodies and looks entries up in it.
 * builtin_commands fills it on first use through make_builtin, which has each area register its
 * own commands. add_body takes the thread and argument key from kCommands, so a body cannot
 * disagree with that list.
 */
#include "command_table.hpp"

#include <stdexcept>

#include "command_areas.hpp"
#include "library_command.hpp"

namespace corvane_lib {

const CommandInfo* command_info(std::string_view name) noexcept {
  for (const auto& info : kCommands) {
    if (info.name == name) return &info;
  }
  return nullptr;
}

void CommandTable::add_body(std::string_view name, Start start) {
  const CommandInfo* info = command_info(name);
  if (info == nullptr) throw std::invalid_argument("not a command: " + std::string(name));
  add(std::string(name),
      CommandEntry{info->runs_on, std::string(info->argument_key), std::move(start)});
}

void CommandTable::add(std::string name, CommandEntry entry) {
  commands_.insert_or_assign(std::move(name), std::move(entry));
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

namespace {

Work cancel_solve(AppState& state, Host&, std::string panel) {
  // The work holds `state` by reference, so the state must outlive it; the panel name is moved in.
  return [&state, panel = std::move(panel)]() -> BodyResult {
    // "generation" is tested before the panel names and cancels the solvers as a group.
    if (panel == "generation") {
      state.cancel_solvers();
    } else if (auto p = panel_from_name(panel)) {
      state.panel(*p).cancel();
    } else {
      return api_error(kInvalidInput, std::string(kUnknownPanelMessage));
    }
    return JsonText{"null"};
  };
}

CommandTable make_builtin() {
  CommandTable table;
  table.add_body("cancel_solve", reading<std::string>(cancel_solve));
  add_trainer_commands(table, engine_calls());
  add_library_command(table);
  add_taiwanese_commands(table);
  return table;
}

}  // namespace

const CommandTable& builtin_commands() {
  // Initialisation of a local static is thread-safe, and if it throws, the next call tries again.
  static const CommandTable table = make_builtin();
  return table;
}

}  // namespace corvane_lib
