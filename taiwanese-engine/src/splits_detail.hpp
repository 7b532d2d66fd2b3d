// The 105 splits of seven positions in enumeration order, with the indices the solver keys
// its row values by: the 21 position pairs and the 35 position quads, both lexicographic.
#pragma once

#include <array>
#include <cstdint>

namespace taiwanese_engine::detail {

struct Split {
  uint8_t top = 0;                  // position of the Top card
  std::array<uint8_t, 2> mid{};     // positions of the Middle cards, ascending
  std::array<uint8_t, 4> bot{};     // positions of the Bottom cards, ascending
  uint8_t mid_pair = 0;             // index of `mid` among the 21 pairs
  uint8_t bot_quad = 0;             // index of `bot` among the 35 quads
  uint8_t top_mask = 0, mid_mask = 0, bot_mask = 0;
};

struct SplitTables {
  std::array<Split, 105> splits{};
  std::array<std::array<uint8_t, 2>, 21> pairs{};
  std::array<std::array<uint8_t, 4>, 35> quads{};
  std::array<std::array<uint8_t, 6>, 35> quad_pairs{};  // the six pair indices inside each quad
  std::array<std::array<uint8_t, 7>, 7> pair_index{};   // [low][high]
};

constexpr SplitTables make_split_tables() {
  SplitTables t;
  int n = 0;
  for (uint8_t a = 0; a < 7; ++a)
    for (uint8_t b = a + 1; b < 7; ++b) {
      t.pairs[n] = {a, b};
      t.pair_index[a][b] = t.pair_index[b][a] = static_cast<uint8_t>(n);
      ++n;
    }
  n = 0;
  for (uint8_t a = 0; a < 7; ++a)
    for (uint8_t b = a + 1; b < 7; ++b)
      for (uint8_t c = b + 1; c < 7; ++c)
        for (uint8_t d = c + 1; d < 7; ++d) {
          const std::array<uint8_t, 4> q = {a, b, c, d};
          t.quads[n] = q;
          int k = 0;
          for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) t.quad_pairs[n][k++] = t.pair_index[q[i]][q[j]];
          ++n;
        }
  for (uint8_t top = 0; top < 7; ++top) {
    std::array<uint8_t, 6> rest{};
    int r = 0;
    for (uint8_t p = 0; p < 7; ++p)
      if (p != top) rest[r++] = p;
    int pair = 0;
    for (int a = 0; a < 6; ++a)
      for (int b = a + 1; b < 6; ++b, ++pair) {
        Split& s = t.splits[top * 15 + pair];
        s.top = top;
        s.mid = {rest[a], rest[b]};
        s.top_mask = static_cast<uint8_t>(1u << top);
        s.mid_mask = static_cast<uint8_t>((1u << rest[a]) | (1u << rest[b]));
        s.bot_mask = static_cast<uint8_t>(0x7F ^ s.top_mask ^ s.mid_mask);
        int k = 0;
        for (uint8_t p = 0; p < 7; ++p)
          if (s.bot_mask & (1u << p)) s.bot[k++] = p;
        s.mid_pair = t.pair_index[s.mid[0]][s.mid[1]];
        for (int q = 0; q < 35; ++q)
          if (t.quads[q] == s.bot) s.bot_quad = static_cast<uint8_t>(q);
      }
  }
  return t;
}

inline constexpr SplitTables kSplits = make_split_tables();

}  // namespace taiwanese_engine::detail
