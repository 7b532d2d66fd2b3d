// Files compressed into the executable at build time (see app/src/embed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane_shell {

struct EmbeddedFile {
  const char* path;            // URL path, starting with "/"
  const unsigned char* data;   // brotli stream
  std::size_t size;            // bytes of the stream
  std::size_t raw_size;        // bytes once decompressed
  std::uint32_t checksum;      // embedded_checksum of the decompressed bytes
};

// FNV-1a over the bytes. A brotli stream carries no check of its own: a damaged byte can still
// decode to a file of the right size, which this catches.
constexpr std::uint32_t embedded_checksum(std::string_view bytes) noexcept {
  std::uint32_t h = 2166136261u;
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

struct EmbeddedTable {
  const EmbeddedFile* files;
  std::size_t count;
};

}  // namespace corvane_shell
