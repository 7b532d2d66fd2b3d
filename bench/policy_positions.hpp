// Seeded boards and street decisions as greedy play leaves them, shared by the
// policy benchmarks, the instruction-count drivers and the decision golden's test.
#pragma once

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "ofc_engine/policy.hpp"
#include "policy_detail.hpp"

namespace policy_bench {

using namespace ofc_engine;

inline std::vector<uint8_t> shuffled(const Rules& r, jscompat::Mulberry32& rng) {
  std::vector<uint8_t> d(r.deck_size);
  std::iota(d.begin(), d.end(), uint8_t{0});
  jscompat::shuffle_in_place(d, rng);
  return d;
}

// Boards after 0 to 4 greedy streets: what the policies score.
inline std::vector<Board> play_boards(const Rules& r, size_t n) {
  std::vector<Board> out;
  jscompat::Mulberry32 rng(12345);
  while (out.size() < n) {
    const auto d = shuffled(r, rng);
    const CardSpan deck(d.data(), d.size());
    Board b = policy_initial_v1(r, deck.first(5), 10.0);
    out.push_back(b);
    for (int s = 1; s <= 4 && out.size() < n; ++s) {
      b = policy_street_v1(r, b, deck.subspan(2 + 3 * s, 3), 4 - s, 10.0);
      out.push_back(b);
    }
  }
  return out;
}

struct Decision {
  Board board;
  std::vector<uint8_t> street, deck;
  size_t start;
  int32_t streets_left;
};

// Street decisions 1 to 4 of greedy hands, in turn.
inline std::vector<Decision> decisions(const Rules& r, size_t n) {
  std::vector<Decision> out;
  jscompat::Mulberry32 rng(777);
  while (out.size() < n) {
    const auto d = shuffled(r, rng);
    const CardSpan deck(d.data(), d.size());
    Board b = policy_initial_v1(r, deck.first(5), 10.0);
    for (int s = 1; s <= 4 && out.size() < n; ++s) {
      const CardSpan street = deck.subspan(2 + 3 * s, 3);
      out.push_back({b, {street.begin(), street.end()}, d, static_cast<size_t>(5 + 3 * s), 4 - s});
      b = policy_street_v1(r, b, street, 4 - s, 10.0);
    }
  }
  return out;
}

// Every format in Mode's order, and every policy in Policy's.
inline constexpr auto kModes = Mode::all();
inline const Policy kPolicies[] = {Policy::v1, Policy::v2, Policy::v3, Policy::v4, Policy::v5, Policy::other};
inline const char* policy_name(Policy p) {
  static const char* const names[] = {"v1", "v2", "v3", "v4", "v5", "other"};
  return names[static_cast<size_t>(p)];
}

// Decisions of street `street` (0: the opening, five cards) from seeded greedy hands.
inline std::vector<Decision> street_decisions(const Rules& r, int street, size_t n) {
  std::vector<Decision> out;
  jscompat::Mulberry32 rng(4242u + static_cast<uint32_t>(street));
  while (out.size() < n) {
    const auto d = shuffled(r, rng);
    const CardSpan deck(d.data(), d.size());
    if (street == 0) {
      out.push_back({{}, {d.begin(), d.begin() + 5}, d, 5, 4});
      continue;
    }
    Board b = policy_initial_v1(r, deck.first(5), 10.0);
    size_t at = 5;
    for (int s = 1; s < street; ++s, at += 3) b = policy_street_v1(r, b, deck.subspan(at, 3), 4 - s, 10.0);
    const CardSpan cards = deck.subspan(at, 3);
    out.push_back({b, {cards.begin(), cards.end()}, d, at + 3, 4 - street});
  }
  return out;
}

// How many decisions of a street the look-ahead comparisons and the golden play: fewer of
// the dearest ("v2"'s opening and first street, every other look-ahead opening).
inline size_t decision_count(Policy p, int street) {
  if (p == Policy::v1 || p == Policy::v4) return 16;
  if (street == 0) return p == Policy::v2 ? 2 : 6;
  return p == Policy::v2 && street == 1 ? 6 : 16;
}

// A decision of the golden's positions: the opening (five cards on an empty board) or a street.
inline bool is_opening(const Decision& d) {
  return d.board.top.empty() && d.board.mid.empty() && d.board.bot.empty() && d.street.size() == 5;
}

#ifndef OFC_ENGINE_POLICY_RECORDS
// bench/policy_before_after.sh builds this driver on earlier engines too, whose entry points
// took the player's rules, policy and Fantasyland value and the deals as loose arguments.
struct Player {
  const Rules& rules;
  Policy policy;
  double fl_value;
};
#endif

// The player of the golden's decisions under each policy.
inline Player golden_player(const Rules& r, Policy p) { return {r, p, 10.0}; }

// One decision of the golden: the opening with look-ahead on street 0, the street move on the
// others; generator seeded 7 x index + 1.
inline Board decide(const Player& player, const Decision& d, jscompat::Mulberry32& rng) {
#ifdef OFC_ENGINE_POLICY_RECORDS
  if (is_opening(d)) return policy_initial(player, d.street, {d.deck, rng, d.start}, true);
  return policy_street(player, d.board, d.street, d.streets_left, {d.deck, rng, d.start});
#else
  const auto& [r, p, fl] = player;
  if (is_opening(d)) return policy_initial(r, p, d.street, fl, d.deck, rng, d.start, true);
  return policy_street(r, p, d.board, d.street, d.streets_left, fl, d.deck, rng, d.start);
#endif
}

// " As", " J1": a card's text after a space.
inline void append_card(std::string& out, uint8_t c) {
  out += ' ';
  if (c >= 52) {
    out += 'J';
    out += static_cast<char>('1' + (c - 52));
    return;
  }
  out += "23456789TJQKA"[c % 13];
  out += "shcd"[c / 13];
}

// The decision golden's lines, one per decision of every format, policy and street:
// "<format> <policy> <street> <index>: <top> | <mid> | <bot> | <generator state after>".
// `play(player, decision, generator)` makes the decision.
template <class Play>
std::vector<std::string> decision_golden_lines(Play&& play) {
  std::vector<std::string> out;
  for (Mode::Value m : kModes) {
    const Rules r = Rules::for_mode(m);
    for (Policy p : kPolicies)
      for (int street = 0; street <= 4; ++street) {
        const std::vector<Decision> ds = street_decisions(r, street, decision_count(p, street));
        const Player player = golden_player(r, p);
        for (size_t i = 0; i < ds.size(); ++i) {
          jscompat::Mulberry32 rng(static_cast<uint32_t>(7 * i + 1));
          const Board b = play(player, ds[i], rng);
          char head[64];
          std::snprintf(head, sizeof head, "%s %s %d %zu:", std::string(Mode(m).key()).c_str(), policy_name(p),
                        street, i);
          std::string line = head;
          for (const auto* row : {&b.top, &b.mid, &b.bot}) {
            for (uint8_t c : *row) append_card(line, c);
            line += " |";
          }
          char state[16];
          std::snprintf(state, sizeof state, " %u", static_cast<unsigned>(rng.state));
          line += state;
          out.push_back(line);
        }
      }
  }
  return out;
}

inline uint64_t board_hash(const Board& b, uint64_t h) {
  for (const auto* row : {&b.top, &b.mid, &b.bot}) {
    for (uint8_t c : *row) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;
  }
  return h;
}

}  // namespace policy_bench
