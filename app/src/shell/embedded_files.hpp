// Files compressed into the executable at build time (see app/src/embed).
#pragma once

#include <cstddef>

namespace corvane_shell {

struct EmbeddedFile {
  const char* path;            // URL path, starting with "/"
  const unsigned char* data;   // brotli stream
  std::size_t size;            // bytes of the stream
  std::size_t raw_size;        // bytes once decompressed
};

struct EmbeddedTable {
  const EmbeddedFile* files;
  std::size_t count;
};

}  // namespace corvane_shell
