// The candidate lines of a position, in the one fixed order whose positions
// serve as candidate indices everywhere (statistics, pruning, snapshots, shards).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ofc_engine/score.hpp"

namespace ofc_engine {

// A placement and the card left out (-1 when nothing is discarded).
struct Candidate {
  Board board;
  int32_t discard = -1;
};

// Every way to append all `cards` to rows with room, in lexicographic order of
// the row choices (card 0 most significant, top < mid < bot).
std::vector<Board> enumerate_placements(const Board& board, std::span<const uint8_t> cards);

// For each card in turn as the discard, every placement of the others.
std::vector<Candidate> street_options(const Board& board, std::span<const uint8_t> cards);

// Five cards: every placement of all five with discard -1; otherwise street_options.
std::vector<Candidate> opening_candidates(const Board& board, std::span<const uint8_t> cards);

}  // namespace ofc_engine
