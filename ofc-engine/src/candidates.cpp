/*
 * Expands a board and newly dealt cards into the boards that can follow, one per way of sharing
 * the cards among the rows. The room left in each row drives the shared row enumerator, and its
 * row choices are applied to copies, so the input board stays as it was.
 */
#include "ofc_engine/candidates.hpp"

#include "placement_detail.hpp"

namespace ofc_engine {

namespace {

std::array<int32_t, 3> room_of(const Board& b) {
  return {detail::kCapacity[0] - static_cast<int32_t>(b.top.size()),
          detail::kCapacity[1] - static_cast<int32_t>(b.mid.size()),
          detail::kCapacity[2] - static_cast<int32_t>(b.bot.size())};
}

// `rows` runs parallel to `cards`; a row code other than 0 or 1 lands in the bottom.
Board place(const Board& board, std::span<const uint8_t> cards, std::span<const uint8_t> rows) {
  Board out = board;
  for (size_t i = 0; i < cards.size(); ++i) {
    switch (rows[i]) {
      case 0: out.top.push_back(cards[i]); break;
      case 1: out.mid.push_back(cards[i]); break;
      default: out.bot.push_back(cards[i]); break;
    }
  }
  return out;
}

}  // namespace

std::vector<Board> enumerate_placements(const Board& board, std::span<const uint8_t> cards) {
  std::vector<Board> out;
  detail::for_each_row_choice(room_of(board), cards.size(),
                              [&](std::span<const uint8_t> rows) { out.push_back(place(board, cards, rows)); });
  return out;
}

std::vector<Candidate> street_options(const Board& board, std::span<const uint8_t> cards) {
  std::vector<Candidate> out;
  std::vector<uint8_t> rest;
  // Discards go by position, not by code: two equal codes yield their placements twice, and an
  // empty deal yields no candidates.
  for (size_t i = 0; i < cards.size(); ++i) {
    rest.clear();
    for (size_t k = 0; k < cards.size(); ++k)
      if (k != i) rest.push_back(cards[k]);
    const int32_t discard = cards[i];
    detail::for_each_row_choice(room_of(board), rest.size(), [&](std::span<const uint8_t> rows) {
      out.push_back(Candidate{place(board, rest, rows), discard});
    });
  }
  return out;
}

std::vector<Candidate> opening_candidates(const Board& board, std::span<const uint8_t> cards) {
  if (cards.size() != 5) return street_options(board, cards);
  std::vector<Candidate> out;
  detail::for_each_row_choice(room_of(board), cards.size(), [&](std::span<const uint8_t> rows) {
    // A discard of -1 marks that all five cards were placed.
    out.push_back(Candidate{place(board, cards, rows), -1});
  });
  return out;
}

}  // namespace ofc_engine
