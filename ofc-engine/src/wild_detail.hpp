// Evaluation of rows that hold jokers (any code above 51).
//
// A joker stands for any card 0..51 that is neither a real card of the row nor taken by
// another joker; cards in other rows are not considered. A row without jokers goes
// straight to the plain evaluator.
//
// Input that a well-formed board never holds is still answered, within bounded work:
// - rows longer than five cards (top: three) are read on their first five (three) cards,
//   like the plain evaluators;
// - partial rows with jokers (k cards, j of them jokers) take the best plain evaluation
//   of the k-card row over every substitution of the jokers (for the 2-7 low, the
//   smallest key); `best_high5_wild_at_most` takes the best of those at or below its cap,
//   and answers none for a row longer than five cards;
// - any number of jokers is accepted (at most five fit a row); the searches enumerate
//   joker ranks, not cards, so the work stays small;
// - repeated real cards are taken as they stand: a repeated code occupies one card of
//   the deck.
#pragma once

#include "ofc_engine/eval.hpp"

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace ofc_engine::wild {

struct SplitWilds {
  std::vector<Card> real;  // codes below 52, in row order
  int32_t jokers = 0;      // the other codes
};

SplitWilds split_wilds(std::span<const Card> cards);

// The best five-card high hand the row can make.
High5 best_high5_wild(std::span<const Card> cards) noexcept;

// The key of best_high5_wild, whose record is then eval::high5_from_key's, for a row of five
// with jokers that its table answers (mixed suits, no straight built from the windows); none
// for any other row. With `jokers`, a row answered also gives its number of jokers there.
std::optional<int64_t> best_high5_wild_tabled_key(std::span<const Card> cards, int32_t* jokers = nullptr) noexcept;

// The strongest completion whose key is at most `cap`; none when the row holds more than
// five cards or every completion is above the cap. A partial row is completed only as far
// as its own cards go (see above).
std::optional<High5> best_high5_wild_at_most(std::span<const Card> cards, int64_t cap) noexcept;

// The strongest top that does not beat `cap` (by `bottom_vs_top_fouls`); the strongest
// overall when `cap` is absent or every completion beats it.
Top3 best_top3_wild(std::span<const Card> cards, const std::optional<High5>& cap) noexcept;

// best_top3_wild under the cap record eval::high5_from_key(cap_key) rebuilds, without building
// it where the row is a complete top.
Top3 best_top3_wild_under(std::span<const Card> cards, int64_t cap_key) noexcept;

// The 2-7 reading: jokers take the lowest ranks the row lacks without making a straight,
// in suits that avoid a flush where possible.
High5 best_low27_wild(std::span<const Card> cards) noexcept;

struct StraightWindow {
  std::array<int32_t, 5> ranks;
  int32_t top;
};

// The ten straight windows: ranks 0-4 (top 4) up to 8-12 (top 12), then the wheel
// 12, 0, 1, 2, 3 (top 3).
const std::array<StraightWindow, 10>& high_windows() noexcept;

}  // namespace ofc_engine::wild
