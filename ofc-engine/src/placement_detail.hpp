// Row-choice enumeration shared by the candidate lists and the policies, so
// both walk placements in exactly the same order without building boards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ofc_engine::detail {

inline constexpr std::array<int32_t, 3> kCapacity{3, 5, 5};

// Visits every assignment of n cards to rows 0 (top), 1 (mid), 2 (bot) with
// room, depth-first, rows tried in order; `visit` receives the row of each card.
// The choices sit on the stack for any board within capacity: the play-outs
// walk placements at every decision.
template <class Visit>
void for_each_row_choice(std::array<int32_t, 3> room, size_t n, Visit&& visit) {
  int64_t free_slots = 0;
  for (int32_t r : room) free_slots += r > 0 ? r : 0;
  if (static_cast<int64_t>(n) > free_slots) return;  // nothing can seat every card
  std::array<uint8_t, 13> small{};
  std::vector<uint8_t> large;
  if (n > small.size()) large.assign(n, 0);
  const std::span<uint8_t> choice = n > small.size() ? std::span<uint8_t>(large) : std::span<uint8_t>(small.data(), n);
  struct Walk {
    std::array<int32_t, 3>& room;
    std::span<uint8_t> choice;
    Visit& visit;
    void go(size_t d) {
      if (d == choice.size()) {
        visit(std::span<const uint8_t>(choice));
        return;
      }
      for (uint8_t r = 0; r < 3; ++r) {
        if (room[r] <= 0) continue;
        choice[d] = r;
        --room[r];
        go(d + 1);
        ++room[r];
      }
    }
  };
  Walk{room, choice, visit}.go(0);
}

}  // namespace ofc_engine::detail
