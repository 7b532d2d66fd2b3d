/*
 * Rates a partial or complete board with hand-set weights and estimates its chance of fouling and
 * of reaching Fantasyland. Each row is scored on its own into a RowInfo; a combine step then adds
 * the scores, charges for rows that are out of order and returns no score for a board it finds
 * dead. Separately, the top and middle each give a Fantasyland outlook, and prior_from joins
 * score, pressure and outlook into the final prior. Public functions build a RulesView and go
 * through score_board or profile_of. Partial bottoms are read from a table built on first use.
 */
#include "ofc_engine/heuristic.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "heuristic_detail.hpp"

namespace ofc_engine {


using detail::count_wild;
using detail::is_wild;
using detail::row_view;
using detail::RulesView;

namespace {

// A card's rank and suit (detail::rank_of, detail::suit_of) by a table read: the row scorers
// read them in their inner loops.
constexpr std::array<std::array<uint8_t, 256>, 2> kRankSuit = [] {
  std::array<std::array<uint8_t, 256>, 2> t{};
  // The counter is wider than a byte on purpose: a uint8_t could never reach 256 and the loop
  // would not end.
  for (size_t c = 0; c < 256; ++c) {
    t[0][c] = static_cast<uint8_t>(detail::rank_of(static_cast<uint8_t>(c)));
    t[1][c] = static_cast<uint8_t>(detail::suit_of(static_cast<uint8_t>(c)));
  }
  return t;
}();
inline int32_t rank_at(uint8_t c) { return kRankSuit[0][c]; }
inline int32_t suit_at(uint8_t c) { return kRankSuit[1][c]; }

// An empty tiebreak reads as rank 0, the same as a deuce.
int32_t t0(const High5& h) { return h.tiebreak.empty() ? 0 : h.tiebreak[0]; }

int32_t bottom_royalty(const High5& h) {
  // The test for a leading ace, rank 12, is handed over as a callable, so royalty::bottom decides
  // whether it is evaluated.
  return royalty::bottom(h.cat, [&] { return t0(h) == 12; });
}

bool any_wild(CardSpan cards) {
  for (uint8_t c : cards)
    if (is_wild(c)) return true;
  return false;
}

// Real cards of a row, at most five.
struct Real {
  std::array<uint8_t, 5> c{};
  size_t n = 0;
  // The span points into this object, so the Real must be a named local that lives as long as the
  // span is used.
  CardSpan span() const { return CardSpan(c.data(), n); }
};
Real real_cards(CardSpan cards) {
  Real r;
  // Jokers are skipped and the order is kept; real cards past the fifth are dropped instead of
  // overrunning the array.
  for (uint8_t c : cards)
    if (!is_wild(c) && r.n < r.c.size()) r.c[r.n++] = c;
  return r;
}

// eval_high5 of exactly five cards, by the card words: a row of mixed suits within the
// deck reads its key straight from the slot.
[[gnu::always_inline]] inline High5 high5_of_five(CardSpan cards) {
  using namespace eval::detail;
  // five_words gets only a pointer, so the caller must have checked that five cards are present.
  const uint64_t w = five_words(cards.data());
  if (w & kFiveRare) return eval_high5(cards);
  const uint32_t slot = slot_of(static_cast<uint32_t>(w));
  return high5_from_slot(kHighKeys[slot][0], slot);
}

}  // namespace

// ---------------------------------------------------------------- weights

HeuristicWeights weights_for(Mode mode) {
  // The values are positional and depend on the order in which HeuristicWeights declares its
  // fields. The modes below override single fields by name.
  HeuristicWeights w{0.6, 1.0, 0.2, 0.08, 0.5, 4.0, 9.0, 0.75, 0.4, 0.1, 1.0, 5.0, 3.5, 24.0};
  if (mode == Mode::Pineapple27) {
    w.top_over_mid = 5.0;
    w.mid_partial_scale = 0.75;
    w.mid_partial_card = 0.35;
    w.mid_over_bot = 3.0;
  } else if (mode == Mode::Upj27) {
    w.bot_joker = 3.0;
  }
  return w;
}

HeuristicWeights weights_for(const Rules& rules) {
  // Rules with an id that does not parse as a mode get the Pineapple weights.
  return weights_for(Mode::parse(rules.id).value_or(Mode::Pineapple));
}

// ---------------------------------------------------------------- rules view

namespace detail {

int32_t pair_size(const Rules& rules, int32_t r) {
  // With the progressive setting, queens, kings and aces (ranks 10, 11, 12) read ladder places 0,
  // 1 and 2. Other ranks take the flat count.
  if (rules.progressive == 1 && r >= 10 && r <= 12) return rules.fl_ladder[static_cast<size_t>(r - 10)];
  return rules.fl_pair_cards;
}

}  // namespace detail

// ---------------------------------------------------------------- row scorers

namespace detail {

// Scores up to three top cards. Strength is on the scale the other rows use, ten times the
// five-card category plus the leading rank: a pair is 10 + rank, trips are 30 + rank, and a bare
// high card is 0.3 times its rank. `weight` repeats the Fantasyland part of the score, so that
// combine_high can take some of it back under foul pressure.
RowInfo top_row(const RulesView& rv, CardSpan all, int32_t streets_left, double fl_value) {
  const CardSpan cards = row_view(all, 3);
  const size_t n = cards.size();
  RowInfo out;
  if (n == 0) return out;
  const auto pm = [&](int32_t r) { return rv.pair_mult(r); };

  if (rv.jokers_on && any_wild(cards)) {
    const double j = static_cast<double>(count_wild(cards));
    if (n == 3) {
      Top3 t = best_top3_wild(cards, std::nullopt);
      if (t.cat == 1) {
        const int32_t p = t.pair_rank;
        const double w = p >= rv.fl_min_pair ? 0.85 * fl_value * pm(p) : 0.0;
        // Pairs start paying at sixes: rank 4 gives 1 and aces, rank 12, give 9.
        const double base = p >= 4 ? static_cast<double>(p - 3) : 0.0;
        out.score = j + base + w;
        out.strength = static_cast<double>(p + 10);
        out.weight = w;
      } else if (t.cat == 2) {
        const double w = fl_value * rv.trips_mult();
        out.score = j + static_cast<double>(t.trips_rank + 10) + w;
        out.strength = static_cast<double>((t.tiebreak.empty() ? 0 : t.tiebreak[0]) + 30);
        out.weight = w;
      } else {
        out.score = j;
        out.strength = 0.3 * static_cast<double>(t.tiebreak.empty() ? 0 : t.tiebreak[0]);
      }
      out.top3 = std::move(t);
      return out;
    }
    const Real real = real_cards(cards);
    // The real cards are scored by one recursive call, which cannot recurse again as it holds no
    // jokers. A lone joker leaves no real card, so it ends with score 1 + 0 + 0.4 = 1.4 and
    // strength 6.
    const RowInfo r = top_row(rv, real.span(), streets_left, fl_value);
    out.score = j + r.score + 0.4;
    out.strength = r.strength + 6.0;
    out.weight = r.weight;
    return out;
  }

  // Growth bonuses apply only while a card can still be added: a free place and at least one
  // street to come.
  const bool open = n < 3 && streets_left >= 1;
  int32_t pair = -1;
  int32_t high = -1;
  if (n == 3) {
    Top3 t = eval_top3(cards);
    if (t.cat == 2) {
      const double w = fl_value * rv.trips_mult();
      out.score = static_cast<double>(t.trips_rank + 10) + w;
      out.strength = static_cast<double>(t.trips_rank + 30);
      out.weight = w;
      out.top3 = std::move(t);
      return out;
    }
    // The evaluation reads each code's rank as the loop below would: a pair's rank leads
    // its tiebreak, and three distinct ranks lead with the highest.
    pair = t.cat == 1 ? t.pair_rank : -1;
    high = t.tiebreak[0];
    out.top3 = std::move(t);
  } else {
    for (size_t i = 0; i < n; ++i) {
      const int32_t r = rank_at(cards[i]);
      high = std::max(high, r);
      // At most two cards get here, so one match settles the pair.
      for (size_t k = i + 1; k < n; ++k)
        if (rank_at(cards[k]) == r) pair = r;
    }
  }
  if (pair >= 0) {
    const int32_t p = pair;
    // A pair of queens, rank 10, has base 7 and strength 20. If it reaches fl_min_pair, 0.85 of
    // its Fantasyland value comes on top.
    const double base = p >= 4 ? static_cast<double>(p - 3) : 0.0;
    out.strength = static_cast<double>(p + 10);
    if (p >= rv.fl_min_pair) {
      const double w = 0.85 * fl_value * pm(p);
      out.score = base + w;
      out.weight = w;
    } else {
      out.score = base;
      // A pair too low to qualify can still become trips, which earns a small bonus.
      if (open) out.score = out.score + 0.12 * rv.trips_mult();
    }
  } else {
    const int32_t h = high;
    // A high card is worth little by itself. While the row is open, a rank that could pair into
    // Fantasyland earns most, then a jack or better, then the rest.
    out.score = 0.04 * static_cast<double>(h);
    if (open) {
      if (h >= rv.fl_min_pair)
        out.score = out.score + 0.35 * pm(h);
      else if (h >= 9)
        out.score = out.score + 0.35;
      else
        out.score = out.score + 0.1;
    }
    out.strength = 0.3 * static_cast<double>(h);
  }
  return out;
}

}  // namespace detail

RowInfo top_score_row(const Rules& rules, CardSpan cards, int32_t streets_left, double fl_value) {
  return detail::top_row(RulesView(rules), cards, streets_left, fl_value);
}

namespace {

// A bottom of one to four cards without jokers.
RowInfo bot_partial(const HeuristicWeights& w, CardSpan cards) {
  const size_t n = cards.size();
  RowInfo out;
  // The ranks in ascending order, so that equal ranks sit together and their terms are
  // added rank by rank from the lowest.
  std::array<int32_t, 4> rank{};
  // Insertion sort; rank[0, i) is already ordered when card i comes in.
  for (size_t i = 0; i < n; ++i) {
    int32_t r = rank_at(cards[i]);
    size_t k = i;
    for (; k > 0 && rank[k - 1] > r; --k) rank[k] = rank[k - 1];
    rank[k] = r;
  }
  const int32_t high = rank[n - 1], low = rank[0];
  const double ds = w.draw_scale;
  double sum = 0.0;
  // A negative start marks that no group was found, since real groups give at least 10.
  double best = -1.0;
  bool distinct = true;
  // Each pass handles one run of equal ranks. Scores of several runs add up while strength keeps
  // the best one: 2-2-3-3 scores both pairs but has strength 11, that of a pair of threes.
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && rank[j] == rank[i]) ++j;
    const size_t c = j - i;
    const double kd = static_cast<double>(rank[i]);
    if (c == 2) {
      sum = sum + (0.35 + 0.02 * kd) * ds;
      best = std::max(best, kd + 10.0);
    } else if (c == 3) {
      sum = sum + (1.4 + 0.03 * kd) * ds;
      best = std::max(best, kd + 30.0);
    } else if (c == 4) {
      sum = sum + 4.0;
      best = std::max(best, kd + 70.0);
    }
    distinct = distinct && c == 1;
    i = j;
  }
  // Draw bonuses need four cards, one short of a made hand. One suit counts as a flush draw.
  if (n == 4) {
    bool one_suit = true;
    for (uint8_t c : cards) one_suit = one_suit && suit_at(c) == suit_at(cards[0]);
    if (one_suit) sum = sum + 1.3 * ds;
    if (distinct) {
      // Four distinct ranks spanning 3 are consecutive, as in 5-6-7-8; spanning 4 they have one
      // gap, as in 5-6-7-9. The ace counts high only, so A-2-3-4 spans 12 and gets no bonus.
      if (high - low == 3) sum = sum + 0.6 * ds;
      if (high - low == 4) sum = sum + 0.3 * ds;
    }
  }
  out.score = 0.015 * static_cast<double>(high) + sum;
  out.strength = best >= 0.0 ? best : 0.3 * static_cast<double>(high);
  return out;
}


// A partial bottom's result depends only on its ranks as a multiset and, for four cards,
// on whether they share one suit; the play-outs score thousands of them per decision, so
// every multiset of one to four ranks is scored once per process (for the formats' draw
// scale) and read by the slot of the evaluators' rank sums.
class PartialBottoms {
 public:
  // Fills the table completely, so that later lookups are read-only. The weights used are kept
  // because find must compare their draw scale.
  PartialBottoms() : w_(weights_for(Mode::Pineapple)) {
    std::array<uint8_t, 4> ranks{};
    for (size_t n = 1; n <= 4; ++n) add_from(ranks, n, 0, 0);
  }

  // The result of `cards` (one to four codes below 52) under weights `w` into `out`;
  // false when the table cannot give it.
  bool find(const HeuristicWeights& w, CardSpan cards, RowInfo& out) const {
    const size_t n = cards.size();
    // Entries hold for one draw scale only. For another one the caller has to compute the row
    // itself.
    if (n == 0 || n > 4 || w.draw_scale != w_.draw_scale) return false;
    using namespace eval::detail;
    // The card words' low half is the rank sum; of at most four cards only a code above 51
    // sets a rare bit (a flush needs five).
    uint64_t words = static_cast<uint64_t>(5 - n) * kRankValue[kNoCard];
    const uint8_t* c = cards.data();
    switch (n) {  // one to four cards, unrolled
      case 4: words += kCardWord[c[3]]; [[fallthrough]];
      case 3: words += kCardWord[c[2]]; [[fallthrough]];
      case 2: words += kCardWord[c[1]]; [[fallthrough]];
      default: words += kCardWord[c[0]];
    }
    // Jokers and other codes above 51 leave here, before their words could be taken for a valid
    // slot.
    if (words & kFiveRare) return false;
    const uint32_t slot = slot_of(static_cast<uint32_t>(words));
    // Index 0 means that no entry was stored for the slot; stored entries count from 1, hence the
    // - 1 below.
    if (slot >= index_.size() || index_[slot] == 0) return false;
    const Entry& e = entries_[index_[slot] - 1];
    size_t suited = 0;
    if (n == 4) {
      const int32_t suit = suit_at(cards[0]);
      // The suit matters only at four cards, where it selects the score with the flush draw bonus.
      suited = suit_at(cards[1]) == suit && suit_at(cards[2]) == suit && suit_at(cards[3]) == suit ? 1 : 0;
    }
    out.score = e.score[suited];
    out.strength = e.strength;
    return true;
  }

 private:
  struct Entry {
    std::array<double, 2> score;  // of mixed suits, of one suit
    // One value is enough for both suit cases, because bot_partial takes strength from ranks
    // alone.
    double strength;
  };

  // Every non-decreasing sequence of `n` ranks from `from`, ranks[0, at) fixed.
  void add_from(std::array<uint8_t, 4>& ranks, size_t n, size_t at, uint8_t from) {
    if (at == n) {
      add(CardSpan(ranks.data(), n));
      return;
    }
    // Starting at the previous rank allows repeats but never a descent, so each multiset comes up
    // exactly once.
    for (uint8_t r = from; r < 13; ++r) {
      ranks[at] = r;
      add_from(ranks, n, at + 1, r);
    }
  }

  void add(CardSpan ranks) {
    const size_t n = ranks.size();
    std::array<uint8_t, 4> mixed{}, suited{};
    using namespace eval::detail;
    // Empty places are counted as kNoCard, just as find does; the two sums must be formed alike or
    // lookups would land on other slots.
    uint32_t sum = static_cast<uint32_t>(5 - n) * kRankValue[kNoCard];
    for (size_t i = 0; i < n; ++i) {
      mixed[i] = static_cast<uint8_t>(ranks[i] + 13 * i);  // suit i: distinct cards, mixed suits
      // All cards share suit 0, so equal ranks give equal codes. That does no harm, as bot_partial
      // reads only rank and suit.
      suited[i] = ranks[i];
      sum += kRankValue[mixed[i]];
    }
    const RowInfo a = bot_partial(w_, CardSpan(mixed.data(), n));
    const RowInfo b = bot_partial(w_, CardSpan(suited.data(), n));
    const uint32_t slot = slot_of(sum);
    // Out-of-range slots and a full table are skipped, and find then reports false for those
    // ranks.
    if (slot >= index_.size() || count_ == entries_.size()) return;  // read as "not in the table"
    entries_[count_++] = Entry{{a.score, b.score}, a.strength};
    // Written after the increment, so the first entry is stored as 1 and 0 stays free for "none".
    index_[slot] = static_cast<uint16_t>(count_);
  }

  // Fixed storage, so that first use allocates nothing: 2,379 multisets of one to four
  // ranks, and slots below the evaluators' 11,262.
  HeuristicWeights w_;
  std::array<uint16_t, 12288> index_{};  // by slot: 1 + the entry, 0 for none
  // The size is 13 + 91 + 455 + 1,820 multisets of one, two, three and four ranks.
  std::array<Entry, 2379> entries_{};
  size_t count_ = 0;
};

[[gnu::always_inline]] inline bool bottom_from_table(const HeuristicWeights& w, CardSpan cards, RowInfo& out) {
  // Built during the first call. The language guarantees a single construction even when threads
  // arrive together, and find only reads, so lookups need no lock.
  static const PartialBottoms table;
  return table.find(w, cards, out);
}

}  // namespace

// Scores up to five bottom cards. Complete rows are evaluated and keep their High5 for the foul
// checks, rows with jokers are split into real cards and joker bonuses, and other partial rows
// come from the table.
RowInfo bot_score_row(bool jokers_on, const HeuristicWeights& w, CardSpan all) {
  const CardSpan cards = row_view(all, 5);
  const size_t n = cards.size();
  RowInfo out;
  if (n == 0) return out;
  if (jokers_on && any_wild(cards)) {
    const double j = static_cast<double>(count_wild(cards));
    if (n == 5) {
      High5 h = best_high5_wild(cards);
      out.score = j * w.bot_joker +
                  (0.01 * static_cast<double>(t0(h)) +
                   (0.55 * static_cast<double>(h.cat) + static_cast<double>(bottom_royalty(h))));
      // A pair of nines, category 1 and rank 7, has strength 17, the same value bot_partial gives
      // an unfinished pair of nines.
      out.strength = static_cast<double>(10 * h.cat + t0(h));
      out.high5 = std::move(h);
      return out;
    }
    const Real real = real_cards(cards);
    // The real cards alone are always fewer than five here, so this lands in the partial scoring,
    // or returns zeros when the row holds only jokers.
    const RowInfo r = bot_score_row(jokers_on, w, real.span());
    out.score = (j * w.bot_joker + r.score) + j * w.bot_joker_partial;
    out.strength = r.strength + j * w.bot_joker_strength;
    return out;
  }
  if (n == 5) {
    High5 h = high5_of_five(cards);
    out.score = 0.01 * static_cast<double>(t0(h)) +
                (0.55 * static_cast<double>(h.cat) + static_cast<double>(bottom_royalty(h)));
    out.strength = static_cast<double>(10 * h.cat + t0(h));
    out.high5 = std::move(h);
    return out;
  }
  if (bottom_from_table(w, cards, out)) return out;
  // Reached for a different draw scale or a code the table does not hold; the result is computed
  // the same way, just more slowly.
  return bot_partial(w, cards);
}

// Scores a middle that must be a high hand. Five cards are weighed by category, royalty and
// leading rank, with jokers played at their best; whether that best hand exceeds the bottom is
// left to combine_high.
RowInfo mid_score_high(bool jokers_on, const HeuristicWeights& w, CardSpan all) {
  const CardSpan cards = row_view(all, 5);
  const size_t n = cards.size();
  RowInfo out;
  if (n == 0) return out;
  if (n == 5) {
    High5 h = jokers_on && any_wild(cards) ? best_high5_wild(cards) : high5_of_five(cards);
    out.score = (static_cast<double>(h.cat) * w.mid_category + static_cast<double>(mid_royalty_high(h))) +
                0.01 * static_cast<double>(t0(h));
    out.strength = static_cast<double>(10 * h.cat + t0(h));
    out.high5 = std::move(h);
    return out;
  }
  // A partial middle scores as a bottom, scaled; the table serves it without a joker.
  RowInfo b;
  if (!bottom_from_table(w, cards, b)) b = bot_score_row(jokers_on, w, cards);
  // The per-card term rewards filling the row, even with cards that form nothing.
  out.score = b.score * w.mid_partial_scale + static_cast<double>(n) * w.mid_partial_card;
  out.strength = b.strength;
  out.weight = b.weight;
  return out;
}

// Scores a middle that must be a low hand. nullopt means the row is already lost, which
// combine_low turns into a board without a score; an empty row is a valid 0.
std::optional<double> mid_score_low(const HeuristicWeights& w, CardSpan all, double fl_value) {
  const CardSpan cards = row_view(all, 5);
  const size_t n = cards.size();
  if (n == 0) return 0.0;
  uint32_t seen = 0;
  int32_t high = 0, low = 12;
  for (uint8_t c : cards) {
    const int32_t r = rank_at(c);
    // Rank 8 is the ten, so a jack or higher ends the low, as does a repeated rank. `seen` holds
    // one bit per rank met so far.
    if (r > 8 || (seen >> r & 1u)) return std::nullopt;
    seen |= 1u << r;
    high = std::max(high, r);
    low = std::min(low, r);
  }
  if (n == 5) {
    const High5 e = eval_low27(cards);
    // Five different low ranks can still form a straight or a flush, which does not count as a
    // low.
    if (e.cat != 0) return std::nullopt;
    const int32_t r = e.ranks[0];
    // The lower the top card, the larger the bonus: seven-high 4, eight-high 2, nine-high 1,
    // ten-high 0. An eight-high also earns two top steps, as 8 - 6 = 2.
    const double bonus = r == 5 ? 4.0 : r == 6 ? 2.0 : r == 7 ? 1.0 : 0.0;
    double v = 5.0 * w.low_per_card +
               ((static_cast<double>(8 - r) * w.low_top_step + bonus) + w.low_made_bonus);
    // Distinct ranks with the highest at 5 and the lowest at 0 are exactly 7-5-4-3-2.
    if (e.ranks[0] == 5 && e.ranks[1] == 3 && e.ranks[2] == 2 && e.ranks[3] == 1 && e.ranks[4] == 0)
      v = v + fl_value;
    return v;
  }
  // An unfinished low gets three quarters of the top step for its highest card so far, then a
  // small amount for each card by how far it lies below a ten.
  double v = static_cast<double>(n) * w.low_per_card + w.low_top_step * 0.75 * static_cast<double>(8 - high);
  for (uint8_t c : cards) v = v + static_cast<double>(8 - rank_at(c)) * w.low_card_step;
  if (n == 4) {
    // Four consecutive ranks, such as 2-3-4-5, threaten a straight, and four of one suit a flush.
    // Both penalties can apply together.
    if (high - low == 3) v = v - w.low_draw_penalty;
    bool one_suit = true;
    for (uint8_t c : cards) one_suit = one_suit && suit_at(c) == suit_at(cards[0]);
    if (one_suit) v = v - w.low_draw_penalty;
  }
  return v;
}

// ---------------------------------------------------------------- combine

namespace detail {

// Estimates the danger of a foul, from 0 to 1, for a board not yet lost. It grows with the
// strength by which an upper row leads a lower one and shrinks as more streets remain to repair
// that.
double pressure_live(const RulesView& rv, Sizes n, int32_t streets_left, const RowInfo& T, double ms,
                     double bs) {
  // Widened to 64 bits so that adding 1 cannot overflow. The divisor is at least 1: no streets
  // left gives 1, three streets give 4.
  const int64_t x = static_cast<int64_t>(streets_left) + 1;
  const double g = static_cast<double>(x >= 2 ? x : 1);
  if (rv.mid_high) {
    double p = 0.0;
    // A pair of aces on top, strength 22, over a middle of strength 4 with one street left adds 18
    // / (45 * 2) = 0.2. Each of the two gaps is capped at 0.48.
    if (n.nt >= 2 && T.strength > ms) p = p + std::min((T.strength - ms) / (45.0 * g), 0.48);
    if (n.nm >= 2 && ms > bs) p = p + std::min((ms - bs) / (55.0 * g), 0.48);
    // Finished trips on top demand much from both rows below, so the fewer cards those hold, the
    // more is added.
    if (n.nt == 3 && T.top3 && T.top3->cat == 2) {
      if (n.nm < 2) {
        p = p + 0.52;
      } else if (n.nm == 2) {
        p = p + 0.22;
        p = p + 0.32;
      } else {
        p = p + 0.22;
      }
      if (n.nb < 2)
        p = p + 0.25;
      else if (n.nb == 2)
        p = p + 0.12;
    } else if (n.nt >= 2 && T.weight > 0.0) {
      if (n.nm < 2) p = p + 0.16;
      if (n.nb < 2) p = p + 0.1;
    }
    if (n.nm > 2 && ms >= 10.0 && n.nb < 2) p = p + 0.12;
    return p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);
  }
  // With a low middle only top and bottom are compared, and one top card is too little to judge
  // by.
  if (n.nt < 2) return 0.0;
  if (T.strength > bs) return std::min((T.strength - bs) / (g * 38.0), 0.65);
  return 0.0;
}

// Joins the three rows for a high middle. A result without a score means the board fouls;
// otherwise order penalties and the pressure's share of the top's Fantasyland weight come off the
// sum.
Combined combine_high(const RulesView& rv, const HeuristicWeights& w, CardSpan top, CardSpan mid, Sizes n,
                      const RowInfo& T, const RowInfo& M, const RowInfo& B, int32_t streets_left,
                      bool want_pressure, const Board* full) {
  Combined out;
  const double y = static_cast<double>(streets_left >= 2 ? streets_left : 1);
  const High5* m5 = M.high5 ? &*M.high5 : nullptr;
  std::optional<High5> capped;
  double adj = 0.0;
  // A joker middle was scored at its best, which may beat the bottom and foul needlessly. It is
  // therefore lowered to the best hand not above the bottom, and the board is dead only if there
  // is none.
  if (m5 && B.high5 && rv.jokers_on && any_wild(mid)) {
    capped = best_high5_wild_at_most(mid, B.high5->key);
    if (!capped) return out;
    if (capped->key != m5->key) {
      // `adj` holds new minus old middle score, so adding M.score further down leaves the score of
      // the lowered hand.
      adj = (0.01 * static_cast<double>(t0(*capped)) +
             (static_cast<double>(capped->cat) * w.mid_category + static_cast<double>(mid_royalty_high(*capped)))) -
            M.score;
      // The pointer now refers to `capped`, which is declared outside this block so that it stays
      // valid until the end.
      m5 = &*capped;
    }
  }
  if (m5 && B.high5 && B.high5->key < m5->key) return out;
  if (n.nt == 3 && m5) {
    // A joker top is likewise chosen with the middle as its limit, and the foul check then tests
    // that choice.
    if (rv.jokers_on && any_wild(top)) {
      if (bottom_vs_top_fouls(*m5, best_top3_wild(top, *m5))) return out;
    } else if (bottom_vs_top_fouls(*m5, *T.top3)) {
      return out;
    }
  }
  // The lowered middle, not M.strength, has to enter the order penalties.
  const double u = m5 ? static_cast<double>(10 * m5->cat + t0(*m5)) : M.strength;
  // Dividing by the streets left, at least 1, softens the penalty early on: with mid_over_bot 3, a
  // gap of 5 costs 5 at three streets and 15 at the last.
  if (u > B.strength) adj = adj - w.mid_over_bot / y * (u - B.strength);
  if (T.strength > u) adj = adj - w.top_over_mid / y * (T.strength - u);
  double p = 0.0;
  // Pressure is worked out only when asked for or when there is a Fantasyland weight to discount.
  if (T.weight > 0.0 || want_pressure) {
    // A board within capacity that the checks above find live is never a
    // dead foul, so the pressure's own dead test is skipped unless `full` asks for it.
    out.pressure = full && candidate_is_dead_foul(*rv.rules, *full)
                       ? 1.0
                       : pressure_live(rv, n, streets_left, T, M.strength, B.strength);
    // At pressure 0.2, a fifth of the top's Fantasyland weight is subtracted.
    if (T.weight > 0.0) p = T.weight * out.pressure;
  }
  out.score = adj + ((M.score + T.score) + B.score) - p;
  return out;
}

// Joins the rows for a low middle. The middle has no order relation to the others, so the top is
// checked and penalised against the bottom directly. Here the pressure is only reported and does
// not lower the score.
Combined combine_low(const RulesView& rv, const HeuristicWeights& w, Sizes n, const RowInfo& T,
                     std::optional<double> S, const RowInfo& B, int32_t streets_left, bool want_pressure,
                     const Board* full) {
  Combined out;
  if (!S) return out;
  if (n.nt == 3 && B.high5 && T.top3 && bottom_vs_top_fouls(*B.high5, *T.top3)) return out;
  const double y = static_cast<double>(streets_left >= 2 ? streets_left : 1);
  const double adj = T.strength > B.strength ? -(T.strength - B.strength) * (w.top_over_mid / y) : 0.0;
  out.score = adj + ((*S + T.score) + B.score);
  if (want_pressure)
    out.pressure = full && candidate_is_dead_foul(*rv.rules, *full)
                       ? 1.0
                       : pressure_live(rv, n, streets_left, T, 0.0, B.strength);
  return out;
}

}  // namespace detail

namespace {

detail::Sizes sizes_of(const Board& b) {
  // Overfull rows count as full, so the combine steps never see more than 3, 5 and 5.
  return {std::min<size_t>(b.top.size(), 3), std::min<size_t>(b.mid.size(), 5), std::min<size_t>(b.bot.size(), 5)};
}

// The heuristic with the pressure on request; the plain path behind the public functions.
detail::Combined score_board(const RulesView& rv, const HeuristicWeights& w, const Board& board,
                             int32_t streets_left, double fl_value, bool want_pressure, RowInfo* top_out,
                             double* ms_out, double* bs_out) {
  const CardSpan top = row_view(CardSpan(board.top.data(), board.top.size()), 3);
  const CardSpan mid = row_view(CardSpan(board.mid.data(), board.mid.size()), 5);
  const CardSpan bot = row_view(CardSpan(board.bot.data(), board.bot.size()), 5);
  RowInfo T = detail::top_row(rv, top, streets_left, fl_value);
  const RowInfo B = bot_score_row(rv.jokers_on, w, bot);
  detail::Combined c;
  double ms = 0.0;
  // Set only for overfull boards. The rows above are limited to capacity, so the dead test in the
  // combine step needs the whole board.
  const Board* full = detail::over_capacity(board) ? &board : nullptr;
  if (rv.mid_high) {
    const RowInfo M = mid_score_high(rv.jokers_on, w, mid);
    // For a low middle the reported middle strength stays 0.
    ms = M.strength;
    c = detail::combine_high(rv, w, top, mid, sizes_of(board), T, M, B, streets_left, want_pressure, full);
  } else {
    c = detail::combine_low(rv, w, sizes_of(board), T, mid_score_low(w, mid, fl_value), B, streets_left,
                            want_pressure, full);
  }
  if (ms_out) *ms_out = ms;
  if (bs_out) *bs_out = B.strength;
  // Moved out last, because the combine step reads the top by reference.
  if (top_out) *top_out = std::move(T);
  return c;
}

}  // namespace

std::optional<double> heuristic_score(const Rules& rules, const HeuristicWeights& w, const Board& board,
                                      int32_t streets_left, double fl_value) {
  // No pressure is requested, and a board found dead comes back as nullopt.
  return score_board(RulesView(rules), w, board, streets_left, fl_value, false, nullptr, nullptr, nullptr).score;
}

double foul_pressure(const Rules& rules, const Board& board, int32_t streets_left, const RowInfo& top,
                     double mid_strength, double bot_strength) {
  // The dead test must run first, since pressure_live assumes a board that can still be completed.
  if (candidate_is_dead_foul(rules, board)) return 1.0;
  return detail::pressure_live(RulesView(rules), sizes_of(board), streets_left, top, mid_strength, bot_strength);
}

// Tells whether the board is certain to foul. With jokers in play or a high middle, only a
// complete board is judged; a low middle without jokers can be lost earlier.
bool candidate_is_dead_foul(const Rules& rules, const Board& board) {
  const CardSpan top(board.top.data(), board.top.size());
  const CardSpan mid(board.mid.data(), board.mid.size());
  const CardSpan bot(board.bot.data(), board.bot.size());
  const bool complete = top.size() == 3 && mid.size() == 5 && bot.size() == 5;
  if (rules.jokers != 0 && (any_wild(top) || any_wild(mid) || any_wild(bot)))
    return complete && analyze_board(rules, board).foul;
  if (rules.mid_high != 0) return complete && analyze_board(rules, board).foul;
  uint32_t seen = 0;
  for (uint8_t c : mid) {
    const int32_t r = rank_at(c);
    // Cards once placed stay, so a rank above ten or a repeat ruins the low however many cards
    // follow.
    if (r > 8 || (seen >> r & 1u)) return true;
    seen |= 1u << r;
  }
  if (mid.size() == 5 && eval_low27(mid).cat != 0) return true;
  // Needs just these two rows complete; the middle may still be open.
  if (top.size() == 3 && bot.size() == 5 && bottom_vs_top_fouls(eval_high5(bot), eval_top3(top))) return true;
  return false;
}

// ---------------------------------------------------------------- candidate profile

namespace detail {

// Rates how near the top is to Fantasyland. The potential is a multiplier, `reach` says that the
// chance is still counted, and `lock` that the cards held already qualify.
FlPart fl_top_part(const RulesView& rv, CardSpan top_all) {
  const CardSpan top = row_view(top_all, 3);
  const Rules& rules = *rv.rules;
  const auto pm = [&](int32_t r) { return rv.pair_mult(r); };
  double pt = 0.0;
  bool reach_t = false, lock_t = false;
  const size_t n = top.size();
  if (n == 0) {
    pt = 0.08 * rv.pair_cards_mult();
    reach_t = true;
  } else if (n == 1) {
    reach_t = true;
    if (is_wild(top[0])) {
      pt = 0.72 * average_pair_weight(rules);
    } else {
      const int32_t c = rank_at(top[0]);
      pt = c >= rv.fl_min_pair ? 0.38 * pm(c) : 0.12 * rv.trips_mult();
    }
  } else if (n == 2) {
    const bool w0 = is_wild(top[0]), w1 = is_wild(top[1]);
    if (w0 && w1) {
      pt = rv.trips_mult();
      // Two jokers make trips with any third card, so this is locked before the row is full.
      reach_t = lock_t = true;
    } else if (w0 || w1) {
      const int32_t c = rank_at(w0 ? top[1] : top[0]);
      reach_t = true;
      // The joker pairs the real card at once, so a high enough rank qualifies already; a lower
      // one still needs help from the third card.
      if (c >= rv.fl_min_pair) {
        pt = pm(c);
        lock_t = true;
      } else {
        pt = 0.94 * average_pair_weight(rules);
      }
    } else {
      const int32_t a = rank_at(top[0]), b = rank_at(top[1]);
      if (a == b) {
        reach_t = true;
        if (a >= rv.fl_min_pair) {
          pt = pm(a);
          lock_t = true;
        } else {
          pt = 0.38 * rv.trips_mult();
        }
      } else {
        const int32_t h = std::max(a, b);
        // Of two different cards the higher decides. If it is below the minimum pair, the row
        // falls out of reach with potential 0.
        if (h >= rv.fl_min_pair) {
          pt = 0.46 * pm(h);
          reach_t = true;
        }
      }
    }
  } else {
    // A full row is judged by the hand it makes: a qualifying pair or trips gives the card count,
    // and anything else leaves potential 0, neither in reach nor locked.
    const Top3 t = rv.jokers_on && any_wild(top) ? best_top3_wild(top, std::nullopt) : eval_top3(top);
    std::optional<int32_t> size;
    if (t.cat == 1 && t.pair_rank >= rv.fl_min_pair) size = pair_size(rules, t.pair_rank);
    if (t.cat == 2) size = rules.fl_trips_cards;
    if (size) {
      pt = fl_count_multiplier(rules, *size);
      reach_t = lock_t = true;
    }
  }
  return FlPart{pt, reach_t, lock_t};
}

// A high middle contributes nothing. A low one counts while it can still become 7-5-4-3-2, and an
// empty row qualifies as such.
FlPart fl_mid_part(const RulesView& rv, CardSpan mid_all) {
  const CardSpan mid = row_view(mid_all, 5);
  double pmid = 0.0;
  bool reach_m = false, lock_m = false;
  if (!rv.mid_high) {
    uint32_t seen = 0;
    bool drawing = true;
    int32_t j = 0;
    for (uint8_t c : mid) {
      if (is_wild(c)) {
        ++j;
        continue;
      }
      const int32_t r = rank_at(c);
      // Ranks 0, 1, 2, 3 and 5 are the deuce to five and the seven. One other rank or a repeat
      // ends the draw.
      const bool allowed = r == 0 || r == 1 || r == 2 || r == 3 || r == 5;
      if (!allowed || (seen >> r & 1u)) drawing = false;
      seen |= 1u << r;
    }
    if (drawing) {
      const double m = static_cast<double>(mid.size());
      // Three cards including one joker give 0.12 + 0.54 + 0.2 = 0.86 before the multiplier; more
      // jokers run into the cap of 1.15.
      pmid = std::min(0.12 + 0.18 * m + 0.2 * static_cast<double>(j), 1.15) * rv.mid_cards_mult();
      reach_m = true;
      lock_m = mid.size() == 5;
    }
  }
  return FlPart{pmid, reach_m, lock_m};
}

FlOutlook fl_outlook(const RulesView& rv, CardSpan top, CardSpan mid) {
  return fl_outlook_of(fl_top_part(rv, top), fl_mid_part(rv, mid));
}

double prior_from(const RulesView& rv, double h, double pressure, const FlOutlook& f, CardSpan top,
                  double fl_value) {
  double v = 0.0;
  // Only a chance still open is added here, and a locked outlook gets no extra.
  if (!f.locked) {
    double scale = 0.22 * fl_value;
    // An fl_value of 10 gives a scale of 2.2, while 40 would give 8.8 and is held at 6. The whole
    // term cannot exceed 12.
    scale = scale < 1.5 ? 1.5 : (scale > 6.0 ? 6.0 : scale);
    v = std::min(scale * f.potential, 12.0);
  }
  // Foul pressure costs less while Fantasyland is in reach, which lets riskier boards keep a
  // better prior.
  const double k = f.in_reach ? 4.5 : 8.0;
  const double extra =
      f.in_reach && rv.jokers_on ? 0.3 * static_cast<double>(count_wild(row_view(top, 3))) : 0.0;
  return ((h + v) - pressure * k) + extra;
}

}  // namespace detail

FlOutlook fl_potential(const Rules& rules, const Board& board) {
  return detail::fl_outlook(RulesView(rules), CardSpan(board.top.data(), board.top.size()),
                            CardSpan(board.mid.data(), board.mid.size()));
}

double average_pair_weight(const Rules& rules) {
  // Without a qualifying rank the loop below would count nothing and divide by zero, so the flat
  // pair count is used.
  if (rules.fl_min_pair > 12) return fl_count_multiplier(rules, rules.fl_pair_cards);
  double sum = 0.0;
  int32_t count = 0;
  for (int32_t r = rules.fl_min_pair; r <= 12; ++r) {
    sum = sum + fl_count_multiplier(rules, detail::pair_size(rules, r));
    ++count;
  }
  return sum / static_cast<double>(count);
}

namespace {

// Prior and pressure of one board; the pressure is 1.0 for a dead board.
V4Profile profile_of(const RulesView& rv, const HeuristicWeights& w, const Board& board, int32_t streets_left,
                     double fl_value) {
  V4Profile out;
  const CardSpan top(board.top.data(), board.top.size());
  const FlOutlook f = detail::fl_outlook(rv, top, CardSpan(board.mid.data(), board.mid.size()));
  out.fl_potential = f.potential;
  out.fl_flag = f.in_reach;
  const detail::Combined c = score_board(rv, w, board, streets_left, fl_value, true, nullptr, nullptr, nullptr);
  const std::optional<double> h = c.score;
  const double p = c.pressure;
  // A dead board keeps its outlook fields, but prior and pressure are set to the fixed worst
  // values.
  if (!h) {
    out.prior = kDeadScore;
    out.pressure = 1.0;
    return out;
  }
  out.pressure = p;
  out.prior = detail::prior_from(rv, *h, p, f, top, fl_value);
  return out;
}

}  // namespace

double terminal_prior(const Rules& rules, const HeuristicWeights& w, const Board& board, int32_t streets_left,
                      double fl_value) {
  return profile_of(RulesView(rules), w, board, streets_left, fl_value).prior;
}

V4Profile v4_profile(const Rules& rules, const Board& board, int32_t streets_left, double fl_value) {
  return profile_of(RulesView(rules), weights_for(rules), board, streets_left, fl_value);
}

std::vector<V4Profile> v4_profiles(const Rules& rules, std::span<const Board> boards, int32_t streets_left,
                                   double fl_value) {
  // The view and the weights are prepared once for the whole batch; the profiles come back in the
  // order of the boards.
  const RulesView rv(rules);
  const HeuristicWeights w = weights_for(rules);
  std::vector<V4Profile> out;
  out.reserve(boards.size());
  for (const Board& b : boards) out.push_back(profile_of(rv, w, b, streets_left, fl_value));
  return out;
}

std::vector<V4Profile> v4_profiles(const Rules& rules, std::span<const Candidate> lines, int32_t streets_left,
                                   double fl_value) {
  const RulesView rv(rules);
  const HeuristicWeights w = weights_for(rules);
  std::vector<V4Profile> out;
  out.reserve(lines.size());
  for (const Candidate& c : lines) out.push_back(profile_of(rv, w, c.board, streets_left, fl_value));
  return out;
}

}  // namespace ofc_engine
