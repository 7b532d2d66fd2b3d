// One worker's sampling machinery: deals sample i, sets the opponents' cards and scores
// every row of the deal, with every buffer kept between samples (a sample allocates
// nothing).
//
// Per board the hero's 63 distinct rows need only 246 five-card hands: the board, each
// hero card with four board cards and each hero pair with three board cards. A Top row is
// the best of the board and its card's hands, a Middle row adds its pair's hands, and a
// Bottom row (exactly two hole cards) is the best over its six pairs. The same parts serve
// the opponents' rows, and the board's own score is shared by every player.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "score5_detail.hpp"
#include "splits_detail.hpp"
#include "taiwanese_engine/solver.hpp"

namespace taiwanese_engine::detail {

// Six row scores: [Top, Middle, Bottom] on board A, then on board B.
using Six = std::array<int32_t, 6>;

// A five-card board with its four-card and three-card parts.
struct BoardParts {
  int32_t board = 0;
  std::array<Acc, 5> quads{};
  std::array<Acc, 10> triples{};

  void build(const uint8_t* cards) noexcept;
  // The best hand of the card with four board cards.
  int32_t one(uint8_t c) const noexcept;
  // The best hand of the two cards with three board cards.
  int32_t two(uint8_t a, uint8_t b) const noexcept;
  // The same from the triples with `a` already added (`with_a`, see add_to_triples).
  static int32_t two(const std::array<Acc, 10>& with_a, uint8_t b) noexcept;
  std::array<Acc, 10> add_to_triples(uint8_t a) const noexcept;
};

struct HeroRows {
  std::array<std::array<int32_t, 2>, 7> top{};   // by position
  std::array<std::array<int32_t, 2>, 21> mid{};  // by position pair
  std::array<std::array<int32_t, 2>, 35> bot{};  // by position quad

  Six of(const Split& s) const noexcept {
    return {top[s.top][0], mid[s.mid_pair][0], bot[s.bot_quad][0],
            top[s.top][1], mid[s.mid_pair][1], bot[s.bot_quad][1]};
  }
};

// Adds one matchup of hero rows against opponent rows into `t`.
void add_matchup(const Six& hero, const Six& opponent, SampleTotal& t) noexcept;

// The hero's hand must be valid for the configuration's deck.
class Sampler {
 public:
  explicit Sampler(const SolveConfig& config);

  void deal(uint32_t sample) noexcept;

  int opponents() const noexcept { return opponents_; }
  const Six& opponent_rows(int o) const noexcept { return opponent_rows_[o]; }
  const HeroRows& hero_rows() const noexcept { return hero_; }
  // The shuffled deck: seven cards per opponent, then board A and board B.
  const std::vector<uint8_t>& deck() const noexcept { return deck_; }
  const uint8_t* boards() const noexcept { return deck_.data() + 7 * opponents_; }
  // The set (0..104) opponent o plays from his seven cards.
  uint8_t opponent_split(int o) const noexcept { return opponent_splits_[o]; }
  // Adds sample totals of the 105 enumeration splits into totals[0..104].
  void score_splits(SampleTotal* totals) const noexcept;

 private:
  std::array<uint8_t, 7> hero_cards_{};
  std::vector<uint8_t> base_;  // the deck without the hero's cards, ascending
  std::vector<uint8_t> deck_;
  uint32_t seed_;
  Policy policy_;
  int opponents_;
  std::array<uint8_t, 5> opponent_splits_{};
  std::array<Six, 5> opponent_rows_{};
  HeroRows hero_;
};

// "Hero cards must be seven unique cards from the D-card deck" when the hand is empty,
// repeats a card, holds other than seven cards or a code outside the deck.
std::optional<EngineError> hero_error(const SolveConfig& config);

inline int opponents_of(uint8_t players) noexcept { return (players < 2 ? 2 : players > 6 ? 6 : players) - 1; }

}  // namespace taiwanese_engine::detail
