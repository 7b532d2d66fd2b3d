// Small helpers for the rollout tests: cards and boards from text, fixture
// analyses, and bit-exact comparison of line records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ofc_engine/rollout.hpp"
#include "test_cards.hpp"

namespace rollout_test {

using namespace ofc_engine;
using namespace ofc_engine::rollout;

using test_cards::board;
using test_cards::card;
using test_cards::cards;

inline Rules rules_of(Mode m) { return Rules::for_mode(m); }

// Hero after one street with aces on top: any line that completes the middle
// under them is dead. 21 lines, two streets to play after this one.
inline Position small_position(bool three_way) {
  Position p;
  p.hero = board("As Ah", "2c 3d 4h 6s", "Ks");
  p.tray = cards("8c Qh Td");
  p.opponents = {board("5d 5c", "7h 8h 9h", "Jc Qc")};
  if (three_way) p.opponents.push_back(Board{});
  p.dead = cards("2s");
  p.unknown_discards = three_way ? 1 : 0;
  p.known_discards = {1};
  p.hero_streets = 2;
  return p;
}

inline uint64_t bits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

// Field-for-field, bit-for-bit equality of two line lists.
inline void expect_same_scores(const std::vector<CandidateScore>& a,
                               const std::vector<CandidateScore>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t c = 0; c < a.size(); ++c) {
    SCOPED_TRACE(::testing::Message() << "line " << c);
    EXPECT_EQ(a[c].top, b[c].top);
    EXPECT_EQ(a[c].mid, b[c].mid);
    EXPECT_EQ(a[c].bot, b[c].bot);
    EXPECT_EQ(a[c].discard, b[c].discard);
    EXPECT_EQ(a[c].n, b[c].n);
    const double fa[] = {a[c].ev,   a[c].sum,  a[c].sum2,   a[c].foul,   a[c].oppFoul,
                         a[c].flq,  a[c].roy,  a[c].rowPts, a[c].royNet, a[c].flNet,
                         a[c].winT, a[c].winM, a[c].winB};
    const double fb[] = {b[c].ev,   b[c].sum,  b[c].sum2,   b[c].foul,   b[c].oppFoul,
                         b[c].flq,  b[c].roy,  b[c].rowPts, b[c].royNet, b[c].flNet,
                         b[c].winT, b[c].winM, b[c].winB};
    for (size_t f = 0; f < 13; ++f) EXPECT_EQ(bits(fa[f]), bits(fb[f])) << "field " << f;
  }
}

// FNV-1a over the bit patterns of every number of a result.
inline uint64_t checksum(const std::vector<CandidateScore>& lines) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  for (const auto& l : lines) {
    for (double x : {l.sum, l.sum2, l.foul, l.oppFoul, l.flq, l.roy, l.rowPts, l.royNet, l.flNet,
                     l.winT, l.winM, l.winB})
      mix(bits(x));
    mix(l.n);
  }
  return h;
}

}  // namespace rollout_test
