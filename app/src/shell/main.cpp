// Corvane: the window around the embedded pages, or with "serve" the same pages for a browser.
#include <string_view>

#include "serve.hpp"
#include "shell.hpp"

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "serve") return corvane_serve::run_serve(argc - 2, argv + 2, {});
  return corvane_shell::run_shell({});
}
