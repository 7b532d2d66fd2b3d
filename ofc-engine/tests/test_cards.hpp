// Card text for readable test tables: "As Kh 2c Td", jokers "J1" and "J2".
#pragma once

#include "ofc_engine/rules.hpp"

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_cards {

inline ofc_engine::Card card(const std::string& t) {
  if (t == "J1") return 52;
  if (t == "J2") return 53;
  static const std::string ranks = "23456789TJQKA", suits = "shcd";
  if (t.size() != 2) throw std::invalid_argument("bad card " + t);
  auto r = ranks.find(t[0]);
  auto s = suits.find(t[1]);
  if (r == std::string::npos || s == std::string::npos) throw std::invalid_argument("bad card " + t);
  return ofc_engine::make_card(static_cast<int32_t>(r), static_cast<int32_t>(s));
}

inline std::vector<ofc_engine::Card> cards(const std::string& text) {
  std::vector<ofc_engine::Card> out;
  std::istringstream in(text);
  std::string t;
  while (in >> t) out.push_back(card(t));
  return out;
}

}  // namespace test_cards
