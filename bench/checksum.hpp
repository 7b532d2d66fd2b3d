// A 64-bit FNV-1a checksum of benchmark results, printed in a benchmark's label so that a speed
// change that alters a result shows.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

struct Checksum {
  uint64_t h = 1469598103934665603ull;
  void word(uint64_t x) {
    for (int i = 0; i < 8; ++i) {
      h ^= (x >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  // A row of cards, closed by a marker so that rows of different lengths cannot collide.
  void add(const std::vector<uint8_t>& row) {
    for (uint8_t c : row) word(c);
    word(0xFF);
  }
  void add(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    word(u);
  }
  std::string hex() const {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, h, 16);
    return "sum=" + std::string(buf, r.ptr);
  }
};

}  // namespace bench
