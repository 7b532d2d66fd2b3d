// Card text for readable test tables ("As Kh 2c Td", jokers "J1" and "J2") and helpers
// to read the engine's results.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "taiwanese_engine/eval.hpp"

namespace tw_test {

inline uint8_t card(const std::string& t) {
  if (t == "J1") return 52;
  if (t == "J2") return 53;
  static const std::string ranks = "23456789TJQKA", suits = "shcd";
  const auto r = t.size() == 2 ? ranks.find(t[0]) : std::string::npos;
  const auto s = t.size() == 2 ? suits.find(t[1]) : std::string::npos;
  if (r == std::string::npos || s == std::string::npos) throw std::invalid_argument("bad card " + t);
  return static_cast<uint8_t>(s * 13 + r);
}

inline std::vector<uint8_t> cards(const std::string& text) {
  std::vector<uint8_t> out;
  std::istringstream in(text);
  std::string t;
  while (in >> t) out.push_back(card(t));
  return out;
}

inline std::string show(const std::vector<uint8_t>& cs) {
  std::string s;
  for (uint8_t c : cs) s += std::to_string(c) + " ";
  return s;
}

// The value, failing the test when the result is an error.
template <class T>
T value(const taiwanese_engine::Result<T>& r) {
  if (const auto* e = std::get_if<taiwanese_engine::EngineError>(&r)) {
    ADD_FAILURE() << "unexpected error: " << e->message;
    return T{};
  }
  return std::get<T>(r);
}

// The error message, or "(no error)".
template <class T>
std::string error(const taiwanese_engine::Result<T>& r) {
  if (const auto* e = std::get_if<taiwanese_engine::EngineError>(&r)) return e->message;
  return "(no error)";
}

}  // namespace tw_test
