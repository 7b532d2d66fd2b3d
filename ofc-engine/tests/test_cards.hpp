// Card text for readable test tables: "As Kh 2c Td", jokers "J1" and "J2";
// boards from the text of their three rows.
#pragma once

#include "ofc_engine/rules.hpp"
#include "ofc_engine/score.hpp"

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test_cards {

inline ofc_engine::Card card(std::string_view t) {
  if (t == "J1") return 52;
  if (t == "J2") return 53;
  static const std::string ranks = "23456789TJQKA", suits = "shcd";
  if (t.size() != 2) throw std::invalid_argument("bad card " + std::string(t));
  auto r = ranks.find(t[0]);
  auto s = suits.find(t[1]);
  if (r == std::string::npos || s == std::string::npos)
    throw std::invalid_argument("bad card " + std::string(t));
  return ofc_engine::make_card(static_cast<int32_t>(r), static_cast<int32_t>(s));
}

inline std::vector<ofc_engine::Card> cards(std::string_view text) {
  std::vector<ofc_engine::Card> out;
  std::istringstream in{std::string(text)};
  std::string t;
  while (in >> t) out.push_back(card(t));
  return out;
}

inline ofc_engine::Board board(std::string_view top, std::string_view mid, std::string_view bot) {
  return ofc_engine::Board{cards(top), cards(mid), cards(bot)};
}

}  // namespace test_cards
