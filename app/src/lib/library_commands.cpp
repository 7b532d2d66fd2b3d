#include "corvane_lib/command_areas.hpp"

namespace corvane_lib {

// library_api registers here with the library service; until then the name is answered as an
// unknown command.
void add_library_commands(CommandTable&) {}

}  // namespace corvane_lib
