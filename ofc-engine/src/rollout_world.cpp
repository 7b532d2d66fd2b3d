/*
 * Deals the random worlds that candidate lines are scored on. A build marks the visible cards,
 * shuffles the rest, and walks a cursor through that deck to hand out openings and three-card
 * street events, then plays the opponents out and analyses their boards. The hero's line is not
 * played here: its events, the deck and a seed stay in the Prepared, and play_into replays them
 * for each line. The order of generator draws is part of the result, so moving one changes the
 * worlds a seed gives.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "policy_detail.hpp"
#include "rollout_detail.hpp"

namespace ofc_engine::rollout {
namespace detail {
namespace {

// Marks every code below the deck size; codes at or above it are ignored.
struct UsedCards {
  // Sized for every uint8_t value, so marking never indexes outside it; the deck size is capped at
  // 256 to match.
  std::array<bool, 256> used{};
  size_t deck_size;
  explicit UsedCards(size_t size) : deck_size(std::min<size_t>(size, 256)) {}
  void mark(std::span<const uint8_t> cards) {
    for (uint8_t c : cards)
      if (c < deck_size) used[c] = true;
  }
  void mark(const Board& b) {
    mark(std::span<const uint8_t>(b.top));
    mark(std::span<const uint8_t>(b.mid));
    mark(std::span<const uint8_t>(b.bot));
  }
  // How many codes below the deck size are not marked: the cards deal() lists.
  size_t unmarked() const {
    return deck_size - static_cast<size_t>(std::count(used.begin(), used.begin() + deck_size, true));
  }
  // Lists the free codes in ascending order, so the shuffle that follows depends only on the
  // marked set and the generator.
  void deal(std::vector<uint8_t>& deck) const {
    deck.clear();
    for (size_t c = 0; c < deck_size; ++c)
      if (!used[c]) deck.push_back(static_cast<uint8_t>(c));
  }
};

size_t cards_on(const Board& b) { return b.top.size() + b.mid.size() + b.bot.size(); }

// The first field is the deck position just after the three cards, which play_into later hands to
// the policy. The caller must have checked that p + 3 fits in the deck.
Event event_at(const std::vector<uint8_t>& deck, size_t p, int32_t streets_left) {
  return Event{p + 3, streets_left, {deck[p], deck[p + 1], deck[p + 2]}};
}

// Uses its own generator, so however many numbers the policy draws, the world's generator moves by
// just the one seed.
void opening_into(Board& out, const Rules& rules, Policy policy,
                  const std::vector<uint8_t>& deck, size_t p, double fl, uint32_t seed) {
  Mulberry32 rng(seed);
  ofc_engine::detail::policy_initial_into(out, {rules, policy, fl}, std::span<const uint8_t>(deck).subspan(p, 5),
                                          {std::span<const uint8_t>(deck), rng, p + 5}, false);
}

// Hero draw, one seed per opponent, the opponents' play-out and analysis.
void finish_world(Prepared& out, WorldScratch& s, const Rules& rules, size_t opponents, double fl,
                  Policy policy, Mulberry32& gen) {
  // The hero's seed is drawn before the opponents' although it is stored last. Swapping the draws
  // would change both.
  const uint32_t x = js_seed(gen);
  s.seeds.resize(opponents);
  for (size_t j = 0; j < opponents; ++j) s.seeds[j] = js_seed(gen);
  out.opponents.resize(opponents);
  for (size_t j = 0; j < opponents; ++j) {
    play_into(rules, policy, s.boards[j], s.events[j], fl, out.deck, s.seeds[j]);
    out.opponents[j] = analyze_board(rules, s.boards[j]);
  }
  out.hero_seed = x;
}

// Only the first `opponents` event lists are cleared, and longer ones are kept for their buffers.
// Boards keep the last world's cards until the builder sets each seat.
void reset_scratch(WorldScratch& s, size_t opponents) {
  s.boards.resize(opponents);
  s.streets.assign(opponents, 0);
  if (s.events.size() < opponents) s.events.resize(opponents);
  for (size_t j = 0; j < opponents; ++j) s.events[j].clear();
}

const Calibration& empty_calibration() {
  static const Calibration empty{};
  return empty;
}

}  // namespace

// Returns false as soon as the deck runs short. Example: a 52-card deck with a five-card hero and
// an empty tray leaves 47; two opponents take 2 x 17 and four hero streets 12, so 46 are dealt. A
// third opponent would need 63.
bool build_shared(Prepared& out, WorldScratch& s, const Rules& rules, const Board& hero,
                  std::span<const uint8_t> tray, int32_t hero_streets, size_t opponents, double fl,
                  Policy policy, Mulberry32& gen) {
  UsedCards used(rules.deck_size);
  used.mark(hero);
  used.mark(tray);
  used.deal(out.deck);
  jscompat::shuffle_in_place(out.deck, gen);
  out.hero_events.clear();
  reset_scratch(s, opponents);

  const size_t len = out.deck.size();
  size_t p = 0;
  for (size_t j = 0; j < opponents; ++j) {
    if (p + 5 > len) return false;
    const uint32_t seed = js_seed(gen);
    opening_into(s.boards[j], rules, policy, out.deck, p, fl, seed);
    p += 5;
  }
  // Opponents start from nothing and need four streets each, even when the hero has fewer left.
  // Within a round the hero draws first, then the seats in order.
  const int32_t rounds = std::max<int32_t>(hero_streets, 4);
  for (int32_t r = 0; r < rounds; ++r) {
    if (r < hero_streets) {
      if (p + 3 > len) return false;
      out.hero_events.push_back(event_at(out.deck, p, hero_streets - r - 1));
      p += 3;
    }
    if (r <= 3) {
      for (size_t j = 0; j < opponents; ++j) {
        if (p + 3 > len) return false;
        s.events[j].push_back(event_at(out.deck, p, 3 - r));
        p += 3;
      }
    }
  }
  finish_world(out, s, rules, opponents, fl, policy, gen);
  return true;
}

bool build_position(Prepared& out, WorldScratch& s, const Rules& rules, const PositionDeal& spec,
                    double fl, Policy policy, Mulberry32& gen) {
  const size_t m = spec.opponents.size();
  // A seat beyond the end of fl_counts counts as not in fantasyland. A seat that is in it has its
  // given board ignored: those cards are not marked as used, and a new hand is dealt.
  auto in_fl = [&](size_t j) { return j < spec.fl_counts.size() && spec.fl_counts[j] >= 1; };

  UsedCards used(rules.deck_size);
  used.mark(*spec.hero);
  used.mark(spec.tray);
  used.mark(spec.dead);
  for (size_t j = 0; j < m; ++j)
    if (!in_fl(j)) used.mark(spec.opponents[j]);
  used.deal(out.deck);
  jscompat::shuffle_in_place(out.deck, gen);
  out.hero_events.clear();
  reset_scratch(s, m);
  const size_t len = out.deck.size();

  // Discards the opponents made that nobody saw are burned first.
  uint64_t reserve = spec.unknown_discards;
  // A street sets two cards and discards one, so a board of 9 cards has made (9 - 5) / 2 = 2
  // discards; with one known, one more card is burned.
  for (size_t j = 0; j < m; ++j) {
    if (in_fl(j)) continue;
    const int64_t k = static_cast<int64_t>(cards_on(spec.opponents[j]));
    if (k < 5) continue;
    const int64_t known = j < spec.known_discards.size() ? spec.known_discards[j] : 0;
    reserve += static_cast<uint64_t>(std::max<int64_t>(0, (k - 5) / 2 - known));
  }
  // Checked before p is set, so p never exceeds len and the subtraction `len - p` below cannot
  // wrap.
  if (reserve > len) return false;
  size_t p = static_cast<size_t>(reserve);

  const Calibration& cal = spec.calibration ? *spec.calibration : empty_calibration();
  int32_t most_streets = 0;
  for (size_t j = 0; j < m; ++j) {
    const Board& given = spec.opponents[j];
    if (in_fl(j)) {
      const size_t c = static_cast<size_t>(spec.fl_counts[j]);
      if (c > len - p) return false;
      const RolloutFantasyland fl_rows =
          arrange_rollout_fantasyland(rules, std::span<const uint8_t>(out.deck).subspan(p, c), fl,
                                      static_cast<unsigned>(m + 1), j + 1, spec.stacks, cal);
      Board& b = s.boards[j];
      b.top.assign(fl_rows.top.begin(), fl_rows.top.end());
      b.mid.assign(fl_rows.mid.begin(), fl_rows.mid.end());
      b.bot.assign(fl_rows.bot.begin(), fl_rows.bot.end());
      // The whole hand is arranged at once, so this seat takes no street events.
      s.streets[j] = 0;
      p += c;
    } else if (const size_t k = cards_on(given); k > 0) {
      // Streets left by cards set: 5 gives 4, 7 gives 3, 9 gives 2, 11 gives 1 and 13 gives 0. The
      // cap at 1000 only keeps the cast in range.
      s.boards[j] = given;
      // Truncating division, as the street count of a partly set board is defined.
      s.streets[j] = 4 - (static_cast<int32_t>(std::min<size_t>(k, 1000)) - 5) / 2;
    } else {
      if (p + 5 > len) return false;
      const uint32_t seed = js_seed(gen);
      opening_into(s.boards[j], rules, policy, out.deck, p, fl, seed);
      s.streets[j] = 4;
      p += 5;
    }
    most_streets = std::max(most_streets, s.streets[j]);
  }

  const int32_t rounds = std::max(spec.hero_streets, most_streets);
  for (int32_t r = 0; r < rounds; ++r) {
    if (r < spec.hero_streets) {
      if (p + 3 > len) return false;
      out.hero_events.push_back(event_at(out.deck, p, spec.hero_streets - r - 1));
      p += 3;
    }
    for (size_t j = 0; j < m; ++j) {
      // All seats start at round 0 and drop out when their streets are used up: with 4 and 2 left,
      // both draw in rounds 0 and 1, then only the first.
      if (s.streets[j] <= r) continue;
      if (p + 3 > len) return false;
      s.events[j].push_back(event_at(out.deck, p, s.streets[j] - r - 1));
      p += 3;
    }
  }
  finish_world(out, s, rules, m, fl, policy, gen);
  return true;
}

// Changes the board in place, street by street. The generator is new for each call, so lines given
// the same seed start from the same random numbers.
void play_into(const Rules& rules, Policy policy, Board& board, std::span<const Event> events,
               double fl, std::span<const uint8_t> deck, uint32_t seed) {
  Mulberry32 rng(seed);
  const ofc_engine::Player player{rules, policy, fl};
  for (const Event& e : events)
    ofc_engine::detail::policy_street_into(player, board, std::span<const uint8_t>(e.cards), e.streets_left,
                                           {deck, rng, e.deck_pos});
}

}  // namespace detail

uint32_t js_seed(Mulberry32& gen) {
  const double v = gen.next_f64() * 4294967296.0;
  // Converting a double outside the uint32_t range is undefined, hence the clamp. A draw of 0.5
  // gives 2147483648.
  const double clamped = std::clamp(v, 0.0, 4294967295.0);
  return static_cast<uint32_t>(clamped);
}

// Here a deck that is too short is fatal, while prepare_position reports it as nullopt.
Prepared prepare_shared(const Rules& rules, const Board& hero, std::span<const uint8_t> tray,
                        int32_t hero_streets, size_t opponents, const TableSettings& table,
                        Mulberry32& gen) {
  Prepared out;
  detail::WorldScratch scratch;
  if (!detail::build_shared(out, scratch, rules, hero, tray, hero_streets, opponents, table.fl,
                            table.policy, gen))
    detail::fatal("prepare_shared: the deck cannot supply the deal");
  return out;
}

std::optional<Prepared> prepare_position(const Rules& rules, const Position& position,
                                         const TableSettings& table,
                                         const std::optional<Calibration>& calibration,
                                         Mulberry32& gen) {
  const detail::PositionDeal deal = detail::deal_of(position, position.opponents, table,
                                                    calibration ? &*calibration : nullptr);
  Prepared out;
  detail::WorldScratch scratch;
  if (!detail::build_position(out, scratch, rules, deal, table.fl, table.policy, gen))
    return std::nullopt;
  return out;
}

// Answers by counting alone, without a generator or a shuffle.
bool position_deals(const Rules& rules, const Position& position,
                    std::span<const int32_t> fl_counts) {
  // At least one opponent is assumed; a seat missing from the position is an empty board.
  const size_t m = std::max<size_t>({position.opponents.size(), fl_counts.size(), 1});
  static const Board kEmptySeat{};
  auto seat = [&](size_t j) -> const Board& {
    return j < position.opponents.size() ? position.opponents[j] : kEmptySeat;
  };
  auto in_fl = [&](size_t j) { return j < fl_counts.size() && fl_counts[j] >= 1; };

  // The same counts build_position takes from the deck, in one sum.
  detail::UsedCards used(rules.deck_size);
  used.mark(position.hero);
  used.mark(position.tray);
  used.mark(position.dead);
  for (size_t j = 0; j < m; ++j)
    if (!in_fl(j)) used.mark(seat(j));

  uint64_t need = position.unknown_discards;
  need += 3 * static_cast<uint64_t>(std::max<int32_t>(position.hero_streets, 0));
  for (size_t j = 0; j < m; ++j) {
    if (in_fl(j)) {
      need += static_cast<uint64_t>(fl_counts[j]);
      continue;
    }
    const int64_t k = static_cast<int64_t>(detail::cards_on(seat(j)));
    if (k == 0) {
      // An empty seat takes an opening and four streets, 17 cards. Against a five-card hero with
      // four streets left, that makes 12 + 17 = 29.
      need += 5 + 3 * 4;
      continue;
    }
    if (k >= 5) {
      const int64_t known =
          j < position.known_discards.size() ? position.known_discards[j] : 0;
      need += static_cast<uint64_t>(std::max<int64_t>(0, (k - 5) / 2 - known));
    }
    const int64_t streets = 4 - (std::min<int64_t>(k, 1000) - 5) / 2;
    need += 3 * static_cast<uint64_t>(std::max<int64_t>(streets, 0));
  }
  return need <= used.unmarked();
}

Board play(const Rules& rules, Policy policy, Board board, std::span<const Event> events,
           double fl, std::span<const uint8_t> deck, uint32_t seed) {
  detail::play_into(rules, policy, board, events, fl, deck, seed);
  return board;
}

// Stands in for the board of a line that is certain to foul, so the sample loops can settle it
// without playing it. The ranks are -1 because a zeroed field would read as rank 0.
Analysis fouled_empty_analysis() {
  Analysis a{};
  a.foul = true;
  a.top.pair_rank = -1;
  a.top.trips_rank = -1;
  return a;
}

}  // namespace ofc_engine::rollout
