// Small helpers for the Fantasyland tests: card text, rule sets, random
// hands and a hand-built opponent model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jscompat/jscompat.hpp"
#include "ofc_engine/fantasyland.hpp"
#include "ofc_engine/score.hpp"
#include "test_cards.hpp"

namespace fltest {

using namespace ofc_engine;

using test_cards::board;
using test_cards::cards;

inline Rules rules_of(Mode::Value m) { return Rules::for_mode(Mode(m)); }

inline std::vector<uint8_t> deck_of(const Rules& rules, uint32_t seed) {
  std::vector<uint8_t> d(rules.deck_size);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i);
  jscompat::Mulberry32 rng(seed);
  jscompat::shuffle_in_place(d, rng);
  return d;
}

inline std::vector<uint8_t> hand_of(const Rules& rules, uint32_t seed, size_t n) {
  auto d = deck_of(rules, seed);
  d.resize(n);
  return d;
}


// An opponent model from boards dealt at random and set by a simple rule
// (strongest five at the bottom), so that most do not foul. Only the rules
// engine is used.
inline Calibration synthetic_calibration(const Rules& rules, uint32_t seed, size_t boards,
                                         size_t seats = 3) {
  Calibration cal;
  jscompat::Mulberry32 rng(seed);
  size_t fouls = 0;
  std::vector<Analysis> table;
  for (size_t b = 0; b < boards; ++b) {
    auto d = deck_of(rules, rng.next_u32());
    Board bd;
    bd.bot.assign(d.begin(), d.begin() + 5);
    bd.mid.assign(d.begin() + 5, d.begin() + 10);
    bd.top.assign(d.begin() + 10, d.begin() + 13);
    Analysis a = analyze_board(rules, bd);
    if (a.foul && rules.mid_high) {
      std::swap(bd.bot, bd.mid);
      a = analyze_board(rules, bd);
    }
    if (a.foul) {
      ++fouls;
    } else {
      cal.top_keys.push_back(a.top.key);
      cal.mid_keys.push_back(a.mid.key);
      cal.bot_keys.push_back(a.bot.key);
    }
    table.push_back(a);
    if (table.size() == seats) {
      if (cal.tables.size() < 24) cal.tables.push_back(table);
      table.clear();
    }
  }
  std::sort(cal.top_keys.begin(), cal.top_keys.end());
  std::sort(cal.mid_keys.begin(), cal.mid_keys.end());
  std::sort(cal.bot_keys.begin(), cal.bot_keys.end());
  cal.foul_rate = static_cast<double>(fouls) / static_cast<double>(boards ? boards : 1);
  return cal;
}

inline uint64_t bits(double x) {
  uint64_t u;
  static_assert(sizeof u == sizeof x);
  __builtin_memcpy(&u, &x, sizeof u);
  return u;
}

}  // namespace fltest
