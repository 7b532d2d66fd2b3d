// Corvane: the window around the embedded pages.
#include "shell.hpp"

int main() { return corvane_shell::run_shell({}); }
