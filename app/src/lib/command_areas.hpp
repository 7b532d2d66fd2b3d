// Each area of the program registers its command bodies in a file of its own, so that a new body
// joins the table without touching the others. builtin_commands() calls each once.
#pragma once

#include "command_table.hpp"
#include "engine_calls.hpp"

namespace corvane_lib {

// The solver and trainer commands (trainer_commands.cpp), on the given engines.
void add_trainer_commands(CommandTable& table, const EngineCalls& engines);
// The library command registers through add_library_command (library_command.hpp).
// The Taiwanese solve (taiwanese_commands.cpp).
void add_taiwanese_commands(CommandTable& table);

}  // namespace corvane_lib
