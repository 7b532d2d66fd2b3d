#include "command_areas.hpp"

namespace corvane_lib {

// solve_taiwanese registers here with the Taiwanese screen's body; until then the name is
// answered as an unknown command.
void add_taiwanese_commands(CommandTable&) {}

}  // namespace corvane_lib
