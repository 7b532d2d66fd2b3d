#include "corvane_lib/command_table.hpp"

namespace corvane_lib {

void CommandTable::add(std::string name, CommandSpec spec) {
  commands_.insert_or_assign(std::move(name), std::move(spec));
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

namespace {

Work cancel_solve(AppState& state, Host&, std::string panel) {
  return [&state, panel = std::move(panel)]() -> BodyResult {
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
  table.add("cancel_solve", CommandSpec{RunsOn::WindowThreadUncaptured, "panel",
                                        reading<std::string>(cancel_solve)});
  return table;
}

}  // namespace

const CommandTable& builtin_commands() {
  static const CommandTable table = make_builtin();
  return table;
}

}  // namespace corvane_lib
