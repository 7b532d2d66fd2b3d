// Fantasyland arrangement search (high middle and 2-7 middle) and the value
// of an arrangement against the opponent model.
//
// The search visits arrangements in one fixed order and compares exact
// doubles, so every speed-up here keeps the visiting order, the sort orders
// and each floating-point operation as they are; the literal form lives in
// the tests and is compared against this one.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

#include "fantasyland_detail.hpp"


namespace ofc_engine {
namespace fantasyland {

namespace detail {

namespace {
// Extends the prefix in `cur` by ascending positions, so sets come out in lexicographic order and
// `cur` is back to its entry state on return.
void comb_rec(size_t start, size_t n, size_t k, std::vector<uint32_t>& cur,
              std::vector<std::vector<uint32_t>>& out) {
  if (cur.size() == k) {
    out.push_back(cur);
    return;
  }
  // The bound stops where too few positions remain to finish a set: for n = 5 and k = 3 the first
  // position goes up to 2. Written as a sum, it cannot wrap below zero.
  for (size_t i = start; i + k <= n + cur.size(); ++i) {
    cur.push_back(static_cast<uint32_t>(i));
    comb_rec(i + 1, n, k, cur, out);
    cur.pop_back();
  }
}
}  // namespace

// k = 0 yields one empty set; k above n yields none.
std::vector<std::vector<uint32_t>> comb_idx(size_t n, size_t k) {
  std::vector<std::vector<uint32_t>> out;
  if (n < k) return out;
  std::vector<uint32_t> cur;
  cur.reserve(k);
  comb_rec(0, n, k, cur, out);
  return out;
}

namespace {
// 12 × G + flush bonus + straight bonus, and the highest natural rank.
struct PrescoreParts {
  int32_t base;
  int32_t high;
};

// Rates five cards cheaply, without evaluating them. A joker with suited 5-6-7-9 has G = 2 (one
// natural of a rank plus the joker), so 24, plus 22 for the flush and 16 for the straight: base
// 62, high rank 7.
PrescoreParts prescore_parts(std::span<const uint8_t> cards) {
  int jokers = 0;
  int suit_count[4] = {0, 0, 0, 0};
  int rank_count[13] = {};
  int hi = -1, lo = 13, distinct = 0, naturals = 0;
  for (uint8_t c : cards) {
    if (c >= 52) {
      ++jokers;
      continue;
    }
    int r = c % 13;
    ++suit_count[c / 13];
    if (rank_count[r]++ == 0) ++distinct;
    hi = std::max(hi, r);
    lo = std::min(lo, r);
    ++naturals;
  }
  int max_rank = 0, max_suit = 0;
  for (int v : rank_count) max_rank = std::max(max_rank, v);
  for (int v : suit_count) max_suit = std::max(max_suit, v);
  int g = std::min(4, max_rank + jokers);
  int flush = max_suit + jokers >= 5 ? 22 : 0;
  // Distinct ranks equal to the natural count rule out a pair, and a span of at most 4 lets jokers
  // fill the gaps. The ace counts high only, so A-2-3-4-5 spans 12 and gets no bonus.
  int straight = (naturals > 0 && hi - lo <= 4 && distinct == 5 - jokers) ? 16 : 0;
  return {12 * g + flush + straight, naturals > 0 ? hi : 0};
}
}  // namespace

// FiveSets::key_of ranks sets by the same weights in integers, so a change to either must be made
// in both.
double prescore(std::span<const uint8_t> cards) {
  PrescoreParts p = prescore_parts(cards);
  return static_cast<double>(p.base) + 0.1 * static_cast<double>(p.high);
}

// Trips are 2 on the top's scale and 3 on the five-card scale, hence the mapping. Equal over the
// shared tiebreak ranks does not beat: the row below may match the top.
bool top_beats(const Top3& top, const High5& row) {
  int32_t eff = top.cat == 2 ? 3 : top.cat;
  if (eff != row.cat) return eff > row.cat;
  size_t len = std::min(top.tiebreak.size(), row.tiebreak.size());
  for (size_t i = 0; i < len; ++i) {
    if (top.tiebreak[i] != row.tiebreak[i]) return top.tiebreak[i] > row.tiebreak[i];
  }
  return false;
}

// The format decides as well as the codes: with no jokers in the rules, no row counts as a joker
// row.
bool is_joker_row(const Rules& rules, std::span<const uint8_t> cards) {
  if (rules.jokers == 0) return false;
  for (uint8_t c : cards)
    if (c >= 52) return true;
  return false;
}

High5 eval_bot(const Rules& rules, std::span<const uint8_t> cards) {
  return is_joker_row(rules, cards) ? detail::wild_high5(cards) : detail::ev_high5(cards);
}

// Lists a middle's distinct readings strongest first, so that at_most can search them by cap. One
// joker beside four different naturals tries 48 codes, two jokers beside three try 49 × 48 = 2352
// ordered pairs. A row that is not five cards long leaves the list empty, and at_most then answers
// null.
JokerMiddleOptions::JokerMiddleOptions(std::span<const uint8_t> cards) {
  if (cards.size() != 5) return;
  std::array<uint8_t, 5> row;
  std::copy(cards.begin(), cards.end(), row.begin());
  bool used[52] = {};
  std::array<int, 5> joker_at{};
  int jokers = 0;
  for (int i = 0; i < 5; ++i) {
    if (row[i] >= 52)
      joker_at[jokers++] = i;
    else
      used[row[i]] = true;
  }
  if (jokers == 0) {
    options_.push_back(detail::ev_high5(row));
    return;
  }
  if (jokers > 2) {
    // No real row holds more than two; such a row is answered per cap.
    direct_.assign(row.begin(), row.end());
    return;
  }
  // Every completion, the first joker varying slowest; each key once. The
  // evaluation of a complete row is determined by its key.
  std::vector<int64_t> keys;
  keys.reserve(jokers == 1 ? 52 : 52 * 51);
  auto rec = [&](auto& self, int j) -> void {
    if (j == jokers) {
      keys.push_back(eval::high5_key5(row.data()));
      return;
    }
    for (int code = 0; code < 52; ++code) {
      if (used[code]) continue;
      used[code] = true;
      row[joker_at[j]] = static_cast<uint8_t>(code);
      self(self, j + 1);
      used[code] = false;
    }
    row[joker_at[j]] = 52;
  };
  rec(rec, 0);
  // Descending order serves twice: it brings equal keys together for unique, and at_most's
  // partition search relies on it.
  std::sort(keys.begin(), keys.end(), std::greater<int64_t>());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  options_.reserve(keys.size());
  for (int64_t k : keys) options_.push_back(eval::high5_from_key(k));
}

// Returns null when no reading is at or below the cap. The pointer refers to this object's own
// storage; for a row answered per cap it is the single `answer_`, which the next call overwrites.
const High5* JokerMiddleOptions::at_most(int64_t cap) const {
  if (!direct_.empty()) {
    answer_ = wild::best_high5_wild_at_most(direct_, cap);
    return answer_ ? &*answer_ : nullptr;
  }
  // Strongest first: the first key at or below the cap.
  auto it = std::partition_point(options_.begin(), options_.end(),
                                 [cap](const High5& h) { return h.key > cap; });
  return it == options_.end() ? nullptr : &*it;
}

// Lists a top's distinct readings strongest first, the order that below() relies on. A top without
// jokers has just its one reading.
JokerTopOptions::JokerTopOptions(std::span<const uint8_t> cards) {
  std::vector<uint8_t> row(cards.begin(), cards.end());
  bool used[52] = {};
  int rank_count[13] = {};
  std::vector<size_t> joker_at;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] >= 52) {
      joker_at.push_back(i);
    } else {
      used[row[i]] = true;
      ++rank_count[row[i] % 13];
    }
  }
  if (joker_at.empty()) {
    options_.push_back(detail::ev_top3(row));
    return;
  }
  std::vector<Top3> all;
  auto rec = [&](auto& self, size_t j) -> void {
    if (j == joker_at.size()) {
      if (row.size() == 3) all.push_back(detail::ev_top3(row));
      return;
    }
    // One free code per rank is enough, because a three-card row has no flushes and its suits do
    // not change the key. A rank with all four cards already in the row is skipped.
    for (int r = 0; r < 13; ++r) {
      if (rank_count[r] >= 4) continue;
      int code = -1;
      for (int s = 0; s < 4; ++s) {
        if (!used[r + 13 * s]) {
          code = r + 13 * s;
          break;
        }
      }
      if (code < 0) continue;
      used[code] = true;
      ++rank_count[r];
      uint8_t saved = row[joker_at[j]];
      row[joker_at[j]] = static_cast<uint8_t>(code);
      self(self, j + 1);
      row[joker_at[j]] = saved;
      --rank_count[r];
      used[code] = false;
    }
  };
  rec(rec, 0);
  std::stable_sort(all.begin(), all.end(),
                   [](const Top3& a, const Top3& b) { return a.key > b.key; });
  // Options of one key are the same row; one of each is enough.
  for (auto& t : all)
    if (options_.empty() || options_.back().key != t.key) options_.push_back(std::move(t));
  // Rows that are not three cards long record no completion, so the row is evaluated as it stands.
  // The list is therefore never empty and front() in below() is valid.
  if (options_.empty()) options_.push_back(detail::ev_top3(cards));
}

// When every option beats the cap, or there is no cap, the strongest one is returned, so a caller
// with a cap must still test the result for a foul.
const Top3& JokerTopOptions::below(const High5* cap) const {
  if (cap != nullptr) {
    for (const Top3& t : options_)
      if (!top_beats(t, *cap)) return t;
  }
  return options_.front();
}

std::vector<QualifyingMiddle> qualifying_middles(const Rules& rules,
                                                 std::span<const uint8_t> hand) {
  // Rank 8 is the ten, the highest card a qualifying middle may hold, so higher naturals are left
  // out before any set is built. Jokers stay in, as they can complete low.
  std::vector<uint32_t> low;
  for (size_t i = 0; i < hand.size(); ++i)
    if (hand[i] >= 52 || hand[i] % 13 <= 8) low.push_back(static_cast<uint32_t>(i));
  std::vector<QualifyingMiddle> out;
  if (low.size() < 5) return out;
  std::array<uint8_t, 5> cards;
  auto consider = [&](const std::array<uint32_t, 5>& pos) {
    for (int j = 0; j < 5; ++j) cards[j] = hand[pos[j]];
    High5 h = is_joker_row(rules, cards) ? detail::wild_low27(cards) : detail::ev_low27(cards);
    // The card filter alone does not settle it: pairs, straights and flushes have a category above
    // 0 and are dropped here, after evaluation.
    if (h.cat == 0 && !h.ranks.empty() && h.ranks[0] <= 8) {
      QualifyingMiddle q;
      q.cards.assign(cards.begin(), cards.end());
      q.positions.assign(pos.begin(), pos.end());
      q.eval = std::move(h);
      out.push_back(std::move(q));
    }
  };
  size_t m = low.size();
  std::array<uint32_t, 5> pos;
  // `low` is ascending, so the sets appear in lexicographic order of hand positions. search_low
  // sorts them stably, which makes this the order among equal costs and keys.
  for (size_t a = 0; a < m; ++a)
    for (size_t b = a + 1; b < m; ++b)
      for (size_t c = b + 1; c < m; ++c)
        for (size_t d = c + 1; d < m; ++d)
          for (size_t e = d + 1; e < m; ++e) {
            pos = {low[a], low[b], low[c], low[d], low[e]};
            consider(pos);
          }
  return out;
}

// Estimates what a middle takes away from the other rows. The count covers the whole hand,
// including the middle's own card: for 7-5-4-3-2 with a second seven in hand the sevens cost 2.0,
// and the ranks 5 + 3 + 2 + 1 + 0 add 0.55, giving 2.55.
double break_cost(std::span<const uint8_t> hand, std::span<const uint8_t> middle) {
  int held[13] = {};
  for (uint8_t c : hand)
    if (c < 52) ++held[c % 13];
  double cost = 0.0;
  for (uint8_t c : middle) {
    if (c >= 52) {
      // Above any natural card, whose cost peaks at 8.0 + 0.6, so a joker is the dearest card to
      // spend.
      cost += 9.0;
      continue;
    }
    int r = c % 13;
    int n = held[r];
    // The count term and the rank term are added one after the other.
    cost += n >= 4 ? 8.0 : n == 3 ? 5.0 : n == 2 ? 2.0 : 0.0;
    cost += 0.05 * static_cast<double>(r);
  }
  return cost;
}

// `sorted` must be ascending. For 10, 20, 20, 30 and key 20, one value is below and three are at
// or below, so win and lose are both 0.25 and the ties make up the remaining half. With no sample
// the odds keep their defaults.
RowOdds row_odds(std::span<const int64_t> sorted, int64_t key, bool smaller_wins) {
  RowOdds o;
  if (sorted.empty()) return o;
  double n = static_cast<double>(sorted.size());
  auto lo = std::lower_bound(sorted.begin(), sorted.end(), key);
  auto hi = std::upper_bound(lo, sorted.end(), key);
  double below = static_cast<double>(lo - sorted.begin());
  double upto = static_cast<double>(hi - sorted.begin());
  if (smaller_wins) {
    o.win = 1.0 - upto / n;
    o.lose = below / n;
  } else {
    o.win = below / n;
    o.lose = 1.0 - upto / n;
  }
  return o;
}

}  // namespace detail

using detail::RowOdds;

// ---- the fast search ------------------------------------------------------------

namespace {

constexpr size_t kMaxN = kFlMaxHandCards;

// Pascal's triangle up to five chosen cards, built at compile time. Entries with k above n are 0,
// which the colex rank needs: a lowest position of 0 adds nothing.
struct Binomials {
  uint32_t c[kMaxN + 1][6];
  constexpr Binomials() : c{} {
    for (size_t n = 0; n <= kMaxN; ++n) {
      c[n][0] = 1;
      for (size_t k = 1; k < 6; ++k) c[n][k] = n == 0 ? 0 : c[n - 1][k - 1] + c[n - 1][k];
    }
  }
};
constexpr Binomials kBinom;

// Rank of a set of positions in the colexicographic order: a dense index
// for the per-hand caches.
inline uint32_t colex(uint32_t mask) {
  // Positions 0, 2 and 5 give C(0,1) + C(2,2) + C(5,3) = 0 + 1 + 10 = 11. The ranks of all k-card
  // sets from n cards fill 0 to C(n,k) - 1 without gaps.
  uint32_t r = 0, k = 1;
  while (mask) {
    uint32_t p = static_cast<uint32_t>(__builtin_ctz(mask));
    r += kBinom.c[p][k++];
    mask &= mask - 1;
  }
  return r;
}

// An evaluated row, compact.
struct Row5 {
  int64_t key = 0;
  int32_t cat = 0;
  int32_t tblen = 0;
  int8_t tb[5] = {};
  // Royalty and odds depend on whether the row serves as middle or bottom; fill_row5 leaves both
  // to its caller.
  int32_t roy = 0;
  RowOdds odds;
};

// A top has one role only, so fill_row3 can set its royalty and odds together with the ranks.
struct Row3 {
  int64_t key = 0;
  int32_t cat = 0;
  int32_t tblen = 0;
  int8_t tb[3] = {};
  int32_t roy = 0;
  RowOdds odds;
};

// Must decide exactly as detail::top_beats does on the full types. The searches use it both to
// choose a joker top's reading and to reject fouls.
inline bool beats(const Row3& top, const Row5& row) {
  int32_t eff = top.cat == 2 ? 3 : top.cat;
  if (eff != row.cat) return eff > row.cat;
  int32_t len = std::min(top.tblen, row.tblen);
  for (int32_t i = 0; i < len; ++i)
    if (top.tb[i] != row.tb[i]) return top.tb[i] > row.tb[i];
  return false;
}

void fill_row5(Row5& r, const High5& h) {
  r.key = h.key;
  r.cat = h.cat;
  r.tblen = static_cast<int32_t>(std::min<size_t>(5, h.tiebreak.size()));
  for (int32_t i = 0; i < r.tblen; ++i) r.tb[i] = static_cast<int8_t>(h.tiebreak[i]);
}

void fill_row3(Row3& r, const Top3& t, const Calibration& cal) {
  r.key = t.key;
  r.cat = t.cat;
  r.tblen = static_cast<int32_t>(std::min<size_t>(3, t.tiebreak.size()));
  for (int32_t i = 0; i < r.tblen; ++i) r.tb[i] = static_cast<int8_t>(t.tiebreak[i]);
  r.roy = score::top_royalty(t);
  r.odds = detail::row_odds(cal.top_keys, t.key, false);
}

// A joker top's options with their compact forms, built once per row.
struct TopChoices {
  // The three lists run in parallel, strongest option first; rows[i] is meaningful only once
  // ready[i] is set.
  std::vector<Top3> tops;
  std::vector<Row3> rows;
  std::vector<uint8_t> ready;
};

// Everything the search needs to know about one hand, computed at most once
// per five-card or three-card set. Sets are indexed by their colex rank
// through a slot table, so only the sets touched cost memory.
class HandTables {
 public:
  // The hand, rules and calibration are referenced, not copied, so they must outlive the tables.
  // Fourteen cards need 2002 slots for five-card sets and 364 for three-card sets, while evaluated
  // rows are added only when first asked for.
  HandTables(const Rules& rules, std::span<const uint8_t> hand, const Calibration& cal)
      : rules_(rules), hand_(hand), cal_(cal), n_(hand.size()) {
    for (size_t i = 0; i < n_; ++i) joker_row_card_[i] = rules.jokers != 0 && hand[i] >= 52;
    slot5_.assign(kBinom.c[n_][5], 0);
    const size_t n3 = kBinom.c[n_][3];
    top_slot_.assign(n3, 0);
    row3_.reserve(n3);  // never grows past this: references stay valid
  }

  uint8_t card(size_t i) const { return hand_[i]; }
  bool joker_card(size_t i) const { return joker_row_card_[i]; }

  bool joker_mask(uint32_t mask) const {
    for (; mask; mask &= mask - 1)
      if (joker_row_card_[__builtin_ctz(mask)]) return true;
    return false;
  }

  // Writes the cards in ascending hand position; `out` needs room for one per set bit.
  void cards_of(uint32_t mask, uint8_t* out) const {
    for (int j = 0; mask; mask &= mask - 1) out[j++] = hand_[__builtin_ctz(mask)];
  }

  // The row as a bottom.
  const Row5& five(uint32_t mask, uint32_t rank) { return entry(mask, rank).row; }

  // The row as a high middle under a bottom of key `cap`; false when it is
  // skipped there.
  bool high_middle(uint32_t mask, uint32_t rank, int64_t cap, Row5& out) {
    Entry5& e = entry(mask, rank);
    if (!e.joker_middle) {
      // An equal key passes, since a middle may match its bottom. The reading itself does not
      // depend on the cap, so its middle royalty and odds are worked out once and kept.
      if (e.row.key > cap) return false;
      if (!e.mid_ready) {
        e.mid_roy = eval::mid_royalty_high(e.full);
        e.mid_odds = detail::row_odds(cal_.mid_keys, e.row.key, !rules_.mid_high);
        e.mid_ready = true;
      }
      // The copy brings the bottom's royalty and odds along; both must be replaced by the
      // middle's.
      out = e.row;
      out.roy = e.mid_roy;
      out.odds = e.mid_odds;
      return true;
    }
    // A joker middle reads differently under different bottoms. Its completions are listed once,
    // but the choice, royalty and odds are taken anew for each cap.
    if (!e.options) {
      uint8_t c[5];
      cards_of(mask, c);
      e.options = std::make_unique<detail::JokerMiddleOptions>(std::span<const uint8_t>(c, 5));
    }
    const High5* h = e.options->at_most(cap);
    if (h == nullptr) return false;
    fill_row5(out, *h);
    out.roy = eval::mid_royalty_high(*h);
    out.odds = detail::row_odds(cal_.mid_keys, h->key, !rules_.mid_high);
    return true;
  }

  // The top, held below `cap` when it holds jokers.
  const Row3& top(uint32_t mask, uint32_t rank, const Row5& cap) {
    // A plain slot answers at once, because a natural top does not depend on the cap. A joker
    // top's slot only leads to its option list, and the choice below is made on every call.
    uint32_t slot = top_slot_[rank];
    if (slot != 0 && !(slot & kJokerSlot)) return row3_[slot - 1];
    if (slot == 0) {
      uint8_t c[3];
      cards_of(mask, c);
      std::span<const uint8_t> cards(c, 3);
      if (!joker_mask(mask)) {
        row3_.emplace_back();
        fill_row3(row3_.back(), detail::ev_top3(cards), cal_);
        top_slot_[rank] = static_cast<uint32_t>(row3_.size());
        return row3_.back();
      }
      detail::JokerTopOptions opts(cards);
      auto tc = std::make_unique<TopChoices>();
      tc->tops = opts.options();
      tc->rows.resize(tc->tops.size());
      tc->ready.assign(tc->tops.size(), 0);
      top_joker_.push_back(std::move(tc));
      slot = static_cast<uint32_t>(top_joker_.size()) | kJokerSlot;
      top_slot_[rank] = slot;
    }
    TopChoices& tc = *top_joker_[(slot & ~kJokerSlot) - 1];
    // If every option beats the cap, the strongest stays picked and the caller's own beats test
    // rejects the arrangement. Options are filled in as the loop reaches them, so weaker ones may
    // never be evaluated.
    size_t pick = 0;
    for (size_t i = 0; i < tc.rows.size(); ++i) {
      ready(tc, i);
      if (!beats(tc.rows[i], cap)) {
        pick = i;
        break;
      }
    }
    ready(tc, pick);
    return tc.rows[pick];
  }

 private:
  struct Entry5 {
    Row5 row;  // bottom reading: royalty and odds of a bottom
    High5 full;
    bool joker_middle = false;
    bool mid_ready = false;
    int32_t mid_roy = 0;
    RowOdds mid_odds;
    std::unique_ptr<detail::JokerMiddleOptions> options;
  };

  // `rank` must be the colex rank of `mask`: the cache looks at the rank alone, and a mismatch
  // would return another set's row. Slots hold the index plus one, leaving 0 for sets not yet
  // evaluated.
  Entry5& entry(uint32_t mask, uint32_t rank) {
    uint32_t& slot = slot5_[rank];
    if (slot == 0) {
      uint8_t c[5];
      cards_of(mask, c);
      std::span<const uint8_t> cards(c, 5);
      fives_.emplace_back();
      Entry5& e = fives_.back();
      e.full = detail::eval_bot(rules_, cards);
      fill_row5(e.row, e.full);
      e.row.roy = score::bot_royalty(e.full);
      e.row.odds = detail::row_odds(cal_.bot_keys, e.full.key, false);
      e.joker_middle = joker_mask(mask);
      slot = static_cast<uint32_t>(fives_.size());
    }
    return fives_[slot - 1];
  }

  void ready(TopChoices& tc, size_t i) {
    if (!tc.ready[i]) {
      fill_row3(tc.rows[i], tc.tops[i], cal_);
      tc.ready[i] = 1;
    }
  }

  const Rules& rules_;
  std::span<const uint8_t> hand_;
  const Calibration& cal_;
  size_t n_;
  bool joker_row_card_[kMaxN] = {};
  std::vector<uint32_t> slot5_;
  std::deque<Entry5> fives_;  // stable addresses while growing
  // Per three-card set: 0 not yet, else 1 + index into row3_, or with
  // kJokerSlot set 1 + index into top_joker_.
  static constexpr uint32_t kJokerSlot = 0x80000000u;
  std::vector<uint32_t> top_slot_;
  std::vector<Row3> row3_;
  std::vector<std::unique_ptr<TopChoices>> top_joker_;
};

// The recorder over masks: builds an FlSolution only when one is recorded.
class Recorder {
 public:
  Recorder(const HandTables& t, std::vector<FlSolution>& kept) : t_(t), kept_(kept) {
    // The list may arrive already full from an earlier search, and then the first comparison needs
    // its lowest entry. The best score is not taken from the list; it covers this recorder's own
    // candidates.
    if (kept_.size() >= kFlKeptMax) find_lowest();
  }

  void note(uint32_t top, uint32_t mid, uint32_t bot, double score, bool stay) {
    // Strictly greater, so among equal scores the first visited stays the best. The visiting order
    // is thus part of the result.
    bool better = !has_best_ || score > best_score_;
    if (better) {
      has_best_ = true;
      best_score_ = score;
      best_stay_ = stay;
      best_top_ = top;
      best_mid_ = mid;
      best_bot_ = bot;
    }
    if (kept_.size() < kFlKeptMax) {
      kept_.emplace_back();
      fill(kept_.back(), top, mid, bot, score, stay);
      if (kept_.size() >= kFlKeptMax) find_lowest();
      return;
    }
    // Replaces the lowest entry in place, so the list is not sorted by score; an equal score does
    // not displace anything.
    if (score > kept_[lowest_].score) {
      fill(kept_[lowest_], top, mid, bot, score, stay);
      find_lowest();
    }
  }

  // A candidate that can change nothing: not above the best, and the list
  // full with nothing below it.
  bool useless(double score) const {
    // Without a best, best_score_ is only its initial 0.0 and must not be compared, since real
    // scores can be negative.
    return has_best_ && !(score > best_score_) && kept_.size() >= kFlKeptMax &&
           !(score > kept_[lowest_].score);
  }

  // Every candidate scoring at most `bound` is useless, whenever it comes:
  // the best and the list's lowest score only ever rise.
  bool hopeless(double bound) const {
    return has_best_ && kept_.size() >= kFlKeptMax && bound <= best_score_ &&
           bound <= kept_[lowest_].score;
  }

  std::optional<FlSolution> best() const {
    if (!has_best_) return std::nullopt;
    FlSolution s;
    fill(s, best_top_, best_mid_, best_bot_, best_score_, best_stay_);
    return s;
  }

 private:
  void find_lowest() {
    // Among equal lowest scores the first index is taken, the same choice note_solution makes.
    lowest_ = 0;
    for (size_t i = 1; i < kept_.size(); ++i)
      if (kept_[i].score < kept_[lowest_].score) lowest_ = i;
  }

  void row(std::vector<uint8_t>& out, uint32_t mask) const {
    out.clear();
    while (mask) {
      out.push_back(t_.card(static_cast<size_t>(__builtin_ctz(mask))));
      mask &= mask - 1;
    }
  }

  void fill(FlSolution& s, uint32_t top, uint32_t mid, uint32_t bot, double score,
            bool stay) const {
    row(s.top, top);
    row(s.mid, mid);
    row(s.bot, bot);
    s.score = score;
    s.stay = stay;
  }

  const HandTables& t_;
  std::vector<FlSolution>& kept_;
  size_t lowest_ = 0;
  bool has_best_ = false;
  double best_score_ = 0.0;
  bool best_stay_ = false;
  uint32_t best_top_ = 0, best_mid_ = 0, best_bot_ = 0;
};

// Every five-card set of the hand, in lexicographic order, with its prescore.
struct FiveSets {
  std::unique_ptr<uint32_t[]> mask;   // by lexicographic index
  std::unique_ptr<uint32_t[]> order;  // lexicographic indices, prescore descending, stable
  size_t size = 0;

  explicit FiveSets(std::span<const uint8_t> hand) {
    const size_t n = hand.size();
    // Callers must pass at least five and at most kMaxN cards, as the binomial row and the arrays
    // below are sized by that.
    const size_t total = kBinom.c[n][5];
    mask.reset(new uint32_t[total]);
    order.reset(new uint32_t[total]);
    size = total;
    std::unique_ptr<uint16_t[]> pk(new uint16_t[total]);
    // Per card: its rank and suit as one count in a nibble (13 rank nibbles,
    // 4 suit nibbles), its rank bit, or a joker (any code of 52 or more
    // counts as one here). A sum of five cards keeps every nibble below 6.
    uint64_t rn[kMaxN];
    uint32_t sn[kMaxN], rb[kMaxN], jk[kMaxN];
    for (size_t i = 0; i < n; ++i) {
      bool j = hand[i] >= 52;
      jk[i] = j;
      rn[i] = j ? 0 : uint64_t{1} << (4 * (hand[i] % 13));
      sn[i] = j ? 0 : 1u << (4 * (hand[i] / 13));
      rb[i] = j ? 0 : 1u << (hand[i] % 13);
    }
    struct Level {
      uint64_t ranks;
      uint32_t suits, bits, jokers, mask;
    };
    auto add = [&](const Level& l, uint32_t i) {
      return Level{l.ranks + rn[i], l.suits + sn[i], l.bits | rb[i], l.jokers + jk[i],
                   l.mask | (1u << i)};
    };
    size_t at = 0;
    const Level root{0, 0, 0, 0, 0};
    for (uint32_t a = 0; a < n; ++a) {
      // Each level carries the sums of the cards chosen so far, so the innermost step adds a
      // single card instead of recounting five.
      const Level la = add(root, a);
      for (uint32_t b = a + 1; b < n; ++b) {
        const Level lb = add(la, b);
        for (uint32_t c = b + 1; c < n; ++c) {
          const Level lc = add(lb, c);
          for (uint32_t d = c + 1; d < n; ++d) {
            const Level ld = add(lc, d);
            for (uint32_t e = d + 1; e < n; ++e) {
              const Level l = add(ld, e);
              mask[at] = l.mask;
              pk[at] = key_of(l);
              ++at;
            }
          }
        }
      }
    }
    // A counting sort, highest key first, is stable: ties keep the
    // lexicographic order. The integer key orders exactly as the prescore
    // does (the integer parts are at least 2 apart, the rank part below 1.3).
    constexpr size_t kKeys = 87 * 16;
    // The highest key is 86 × 16 + 12 = 1388 (48 + 22 + 16, ace high), below the 1392 here. After
    // the prefix sums, start[kKeys - 1 - p] is the number of sets with a key above p, which is the
    // first output place for key p; each placement moves it on by one.
    uint32_t start[kKeys + 1] = {};
    for (size_t i = 0; i < total; ++i) ++start[kKeys - pk[i]];
    for (size_t i = 1; i <= kKeys; ++i) start[i] += start[i - 1];
    for (uint32_t i = 0; i < total; ++i) order[start[kKeys - 1 - pk[i]]++] = i;
  }

  // Does some nibble of v reach k (1 ... 8)? Adding 8 - k carries into the
  // nibble's top bit exactly then.
  template <typename T>
  static bool reaches(T v, T ones, uint32_t k) {
    // For k = 4, a nibble of 4 becomes 8 and shows the top bit, while 3 becomes 7 and does not.
    // Counts up to 5 plus at most 7 stay below 16, so nothing spills into the next nibble.
    return ((v + ones * (8 - k)) & (ones << 3)) != 0;
  }

  // 16 × (12 G + flush bonus + straight bonus) + highest natural rank.
  template <typename L>
  static uint16_t key_of(const L& l) {
    constexpr uint64_t kRankOnes = 0x1111111111111ull;  // 13 nibbles
    constexpr uint32_t kSuitOnes = 0x1111u;             // 4 nibbles
    const uint32_t j = l.jokers;
    uint32_t max_rank = reaches(l.ranks, kRankOnes, 4)   ? 4
                        : reaches(l.ranks, kRankOnes, 3) ? 3
                        : reaches(l.ranks, kRankOnes, 2) ? 2
                        : l.ranks != 0                   ? 1
                                                         : 0;
    int g = static_cast<int>(std::min<uint32_t>(4, max_rank + j));
    // The test for five jokers comes first, so that the k passed to `reaches` stays at 1 or more.
    bool flush = j >= 5 || reaches(l.suits, kSuitOnes, 5 - j);
    int base = 12 * g + (flush ? 22 : 0);
    if (l.bits) {
      int hi = 31 - __builtin_clz(l.bits), lo = __builtin_ctz(l.bits);
      if (hi - lo <= 4 && static_cast<uint32_t>(__builtin_popcount(l.bits)) == 5 - j) base += 16;
      // The joker with suited 5-6-7-9 gives 62 × 16 + 7 = 999, matching a prescore of 62.7.
      return static_cast<uint16_t>(base * 16 + hi);
    }
    return static_cast<uint16_t>(base * 16);
  }
};

// With a floor of 40 and a factor of 4, a width of 5 gives 40 and a width of 20 gives 80. The
// factor must not be 0, because it divides.
size_t beam(size_t width, size_t floor, size_t factor) {
  // max(floor, factor × width) without overflow.
  if (width > (SIZE_MAX / factor)) return SIZE_MAX;
  return std::max(floor, factor * width);
}

struct Scored {
  double value;
  uint32_t index;  // into the list it was drawn from
};

// Stable sort by value, highest first.
void sort_by_value(std::vector<Scored>& v) {
  std::stable_sort(v.begin(), v.end(),
                   [](const Scored& a, const Scored& b) { return a.value > b.value; });
}

// The first `keep` of a stable sort by value, highest first, for values that
// are never NaN and take few distinct values: one pass per distinct value.
void first_by_value(const std::vector<Scored>& v, size_t keep, std::vector<Scored>& out) {
  out.clear();
  double levels[64];
  size_t nl = 0;
  for (const Scored& x : v) {
    bool seen = false;
    for (size_t i = 0; i < nl; ++i) seen = seen || levels[i] == x.value;
    if (seen) continue;
    if (nl == 64) {  // too many to bucket: sort as usual
      out = v;
      sort_by_value(out);
      if (out.size() > keep) out.resize(keep);
      return;
    }
    levels[nl++] = x.value;
  }
  std::sort(levels, levels + nl, std::greater<double>());
  // Each pass takes one value, highest first, in list order, which reproduces the stable sort.
  // Values 2.4, 3.6, 2.4, 3.6 with keep = 3 give entries 1, 3, 0. The inner break ends a pass and
  // the outer condition ends the rest.
  for (size_t l = 0; l < nl && out.size() < keep; ++l)
    for (const Scored& x : v) {
      if (x.value != levels[l]) continue;
      out.push_back(x);
      if (out.size() >= keep) break;
    }
}

inline double arrangement_score(bool stay, double stay_value, int32_t royalties, const Row3& t,
                                const Row5& m, const Row5& b, double f) {
  // The sum runs stay value, royalties, row points. ScoreBound adds in the same order, and its
  // comparison with rounded scores depends on that.
  double erp = detail::combine_row_odds(t.odds, m.odds, b.odds, f);
  return (stay ? stay_value : 0.0) + static_cast<double>(royalties) + erp;
}

// An upper bound of every arrangement score with the given rows' odds and
// at most `royalties`, for any row whose odds are replaced by a certain win.
// Each operation is the score's own, in its order, on inputs at least as
// large, and every one of them is non-decreasing in those inputs (win and
// lose shares lie in 0 ... 1 and 1 - f is not negative), so the rounded
// bound is never below a rounded score.
class ScoreBound {
 public:
  // A negative stay value counts as 0, since an arrangement that does not stay scores without it.
  // A NaN stay value or a foul rate outside 0 to 1 breaks the reasoning above, so the searches
  // then skip the bound and visit everything.
  ScoreBound(double stay_value, double f)
      : stay_(stay_value > 0.0 ? stay_value : 0.0),
        f_(f),
        usable_(!std::isnan(stay_value) && f >= 0.0 && f <= 1.0) {}

  bool usable() const { return usable_; }

  // For a fixed middle and bottom: the caller puts the largest possible top royalty into
  // `royalties`, and the unknown top counts as a sure win.
  double with_any_top(int32_t royalties, const RowOdds& m, const RowOdds& b) const {
    static constexpr RowOdds kSure{1.0, 0.0};
    double erp = detail::combine_row_odds(kSure, m, b, f_);
    return stay_ + static_cast<double>(royalties) + erp;
  }

  // For a fixed middle only: `royalties` must also include the largest bottom royalty.
  double with_any_top_and_bottom(int32_t royalties, const RowOdds& m) const {
    static constexpr RowOdds kSure{1.0, 0.0};
    double erp = detail::combine_row_odds(kSure, m, kSure, f_);
    return stay_ + static_cast<double>(royalties) + erp;
  }

 private:
  double stay_;
  double f_;
  bool usable_;
};

// The largest top royalty any three of the given hand positions can score.
int32_t best_top_royalty(const HandTables& t, const uint32_t* pos, size_t k) {
  int held[13] = {};
  for (size_t i = 0; i < k; ++i) {
    if (t.joker_card(pos[i])) return 22;  // a joker makes trip aces
    ++held[t.card(pos[i]) % 13];
  }
  int32_t best = 0;
  for (int r = 0; r < 13; ++r) {
    // Trip deuces give 10 and trip aces 22; pairs start with sixes at 1 and reach 9 for aces.
    // These figures must never fall below score::top_royalty, or the bound would cut arrangements
    // that could still be recorded.
    if (held[r] >= 3) best = std::max(best, r + 10);
    if (held[r] >= 2 && r >= 4) best = std::max(best, r - 3);
  }
  return best;
}

}  // namespace

namespace detail {

// A beam search from the bottom up: the best `bottoms` rows, for each the best `mids` middles that
// fit under it, and then every top from the cards left. It may miss arrangements outside those
// widths. No result means that nothing unfouled was found or that `stopped` is set; `kept` is
// extended in place either way.
std::optional<FlSolution> search_high(const Rules& rules, std::span<const uint8_t> hand,
                                      double stay_value, const Calibration& calibration,
                                      size_t bottoms, size_t mids, std::vector<FlSolution>& kept,
                                      const GoOn& go_on, bool& stopped) {
  stopped = false;
  if (hand.size() > kFlMaxHandCards || hand.size() < 5) {
    // Too few cards for a bottom: nothing to visit and no bottom to ask for.
    return std::nullopt;
  }
  HandTables tables(rules, hand, calibration);
  Recorder rec(tables, kept);
  FiveSets sets(hand);
  const double f = calibration.foul_rate;
  const size_t n = hand.size();
  // Shifting a 32-bit value by 32 is undefined, so a hand of 32 cards gets its full mask directly.
  const uint32_t full = n == 32 ? ~0u : ((1u << n) - 1u);
  const ScoreBound bound(stay_value, f);

  // Bottoms: the best prescores, then the best values.
  size_t nb = std::min(sets.size, beam(bottoms, 40, 4));
  std::vector<Scored> bots;
  bots.reserve(nb);
  for (size_t i = 0; i < nb; ++i) {
    uint32_t m = sets.mask[sets.order[i]];
    const Row5& r = tables.five(m, colex(m));
    // Category sets the scale and royalty adds to it; the prescore only chose which rows are worth
    // evaluating.
    double v = 1.2 * static_cast<double>(r.cat) + static_cast<double>(r.roy);
    // Quads or better at the bottom earn the stay by themselves, so such a row is credited with
    // its value already here.
    v = v + (r.cat >= 7 ? stay_value : 0.0);
    // The index is a place in the prescore order, not a lexicographic one, so the loop below maps
    // it back through sets.order.
    bots.push_back({v, static_cast<uint32_t>(i)});
  }
  sort_by_value(bots);
  if (bots.size() > bottoms) bots.resize(bottoms);

  // Fourteen cards leave nine after the bottom, hence at most C(9,5) = 126 middles.
  const size_t rest_count = n - 5;
  const size_t mids_available = rest_count <= kFlMaxHandCards ? kBinom.c[rest_count][5] : 0;
  const size_t nm = std::min(mids_available, beam(mids, 24, 5));

  std::vector<uint32_t> mid_masks;
  std::vector<Row5> mid_rows;
  std::vector<uint32_t> mid_kept;
  std::vector<Scored> mid_order, mid_best;
  uint32_t rest2[kMaxN];
  for (const Scored& bs : bots) {
    // Asked once per bottom. A stop returns no best, but entries already written to `kept` remain.
    if (!go_on()) {
      stopped = true;
      return std::nullopt;
    }
    const uint32_t bmask = sets.mask[sets.order[bs.index]];
    const Row5 bot = tables.five(bmask, colex(bmask));
    // Middles: the first prescores among the sets that avoid the bottom.
    mid_masks.clear();
    for (size_t i = 0; i < sets.size && mid_masks.size() < nm; ++i) {
      uint32_t m = sets.mask[sets.order[i]];
      if (!(m & bmask)) mid_masks.push_back(m);
    }
    mid_rows.clear();
    mid_kept.clear();
    mid_order.clear();
    for (uint32_t m : mid_masks) {
      Row5 r;
      // Middles that cannot stay under this bottom drop out before the ranking, so they take no
      // place among the best `mids`. mid_rows and mid_kept grow together and share the index
      // stored in mid_order.
      if (!tables.high_middle(m, colex(m), bot.key, r)) continue;
      double v = 1.2 * static_cast<double>(r.cat) + static_cast<double>(r.roy);
      mid_order.push_back({v, static_cast<uint32_t>(mid_rows.size())});
      mid_rows.push_back(r);
      mid_kept.push_back(m);
    }
    // A middle's value depends on category and royalty alone, so few distinct values occur and the
    // pass-per-value selection fits.
    first_by_value(mid_order, mids, mid_best);
    for (const Scored& ms : mid_best) {
      const Row5& mid = mid_rows[ms.index];
      const uint32_t mmask = mid_kept[ms.index];
      uint32_t left = full & ~bmask & ~mmask;
      size_t k = 0;
      while (left) {
        rest2[k++] = static_cast<uint32_t>(__builtin_ctz(left));
        left &= left - 1;
      }
      const int32_t roy_mb = mid.roy + bot.roy;
      // With middle and bottom fixed, only the top is open. If even a sure win with the best top
      // royalty cannot enter the records, all tops of this pair are skipped without changing the
      // result.
      if (bound.usable() &&
          rec.hopeless(bound.with_any_top(best_top_royalty(tables, rest2, k) + roy_mb, mid.odds,
                                          bot.odds)))
        continue;
      for (size_t a = 0; a < k; ++a)
        for (size_t b = a + 1; b < k; ++b)
          for (size_t c = b + 1; c < k; ++c) {
            uint32_t tm = (1u << rest2[a]) | (1u << rest2[b]) | (1u << rest2[c]);
            // The same number as colex(tm), taken directly from the positions; it holds because
            // rest2 is ascending and a < b < c.
            uint32_t tr = kBinom.c[rest2[a]][1] + kBinom.c[rest2[b]][2] + kBinom.c[rest2[c]][3];
            const Row3& top = tables.top(tm, tr, mid);
            // The middle was already held at or below the bottom, so testing the top against the
            // middle completes the foul check.
            if (beats(top, mid)) continue;
            bool stay = top.cat == 2 || bot.cat >= 7;
            double score =
                arrangement_score(stay, stay_value, top.roy + roy_mb, top, mid, bot, f);
            if (rec.useless(score)) continue;
            rec.note(tm, mmask, bmask, score, stay);
          }
    }
  }
  return rec.best();
}

// Starts from the middle, since qualifying low middles are the scarce part, and then visits every
// bottom and top from the cards left. A `mids` of 0 means no limit. `stopped` and `kept` behave as
// in search_high.
std::optional<FlSolution> search_low(const Rules& rules, std::span<const uint8_t> hand,
                                     double stay_value, const Calibration& calibration, size_t mids,
                                     std::vector<FlSolution>& kept, const GoOn& go_on,
                                     bool& stopped) {
  stopped = false;
  if (hand.size() > kFlMaxHandCards) return std::nullopt;
  std::vector<detail::QualifyingMiddle> qual = detail::qualifying_middles(rules, hand);
  if (qual.empty()) return std::nullopt;
  struct Ordered {
    double cost;
    int64_t key;
    uint32_t index;
  };
  std::vector<Ordered> order;
  order.reserve(qual.size());
  for (uint32_t i = 0; i < qual.size(); ++i)
    order.push_back({detail::break_cost(hand, qual[i].cards), qual[i].eval.key, i});
  // Middles that cost the hand least go first, and at equal cost the smaller key, which is the
  // better low. Good arrangements found early raise the recorded scores and let the bound skip
  // more.
  std::stable_sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) {
    if (a.cost != b.cost) return a.cost < b.cost;
    return a.key < b.key;
  });
  if (mids != 0 && mids <= order.size()) order.resize(mids);

  HandTables tables(rules, hand, calibration);
  Recorder rec(tables, kept);
  const double f = calibration.foul_rate;
  const size_t n = hand.size();
  const uint32_t full = (1u << n) - 1u;
  const ScoreBound bound(stay_value, f);
  // The largest bottom royalty is a royal flush.
  constexpr int32_t kBottomRoyaltyMax = royalty::kTable.bottom_royal;
  uint32_t rest[kMaxN], rest2[kMaxN];
  for (const Ordered& o : order) {
    if (!go_on()) {
      stopped = true;
      return std::nullopt;
    }
    const detail::QualifyingMiddle& q = qual[o.index];
    uint32_t mmask = 0;
    for (uint32_t p : q.positions) mmask |= 1u << p;
    Row5 mid;
    fill_row5(mid, q.eval);
    mid.roy = score::mid_royalty_low(q.eval);
    mid.odds = detail::row_odds(calibration.mid_keys, q.eval.key, !rules.mid_high);
    size_t r = 0;
    for (uint32_t left = full & ~mmask; left; left &= left - 1)
      rest[r++] = static_cast<uint32_t>(__builtin_ctz(left));
    // The bottom is still open here, so it counts as a sure win with the royal flush royalty, and
    // the top royalty is taken over all cards outside the middle. Passing this test skips every
    // bottom at once.
    if (bound.usable() &&
        rec.hopeless(bound.with_any_top_and_bottom(
            best_top_royalty(tables, rest, r) + mid.roy + kBottomRoyaltyMax, mid.odds)))
      continue;
    for (size_t a = 0; a < r; ++a)
      for (size_t b = a + 1; b < r; ++b)
        for (size_t c = b + 1; c < r; ++c)
          for (size_t d = c + 1; d < r; ++d)
            for (size_t e = d + 1; e < r; ++e) {
              uint32_t bmask = (1u << rest[a]) | (1u << rest[b]) | (1u << rest[c]) |
                               (1u << rest[d]) | (1u << rest[e]);
              // Equals colex(bmask), because rest is ascending.
              uint32_t brank = kBinom.c[rest[a]][1] + kBinom.c[rest[b]][2] +
                               kBinom.c[rest[c]][3] + kBinom.c[rest[d]][4] +
                               kBinom.c[rest[e]][5];
              const Row5& bot = tables.five(bmask, brank);
              size_t k = 0;
              for (uint32_t left = full & ~mmask & ~bmask; left; left &= left - 1)
                rest2[k++] = static_cast<uint32_t>(__builtin_ctz(left));
              const int32_t roy_mb = mid.roy + bot.roy;
              // With the bottom known, its real royalty and odds replace the assumed ones, and the
              // top may use only the cards still left, so this bound is tighter than the one
              // above.
              if (bound.usable() &&
                  rec.hopeless(bound.with_any_top(best_top_royalty(tables, rest2, k) + roy_mb,
                                                  mid.odds, bot.odds)))
                continue;
              for (size_t x = 0; x < k; ++x)
                for (size_t y = x + 1; y < k; ++y)
                  for (size_t z = y + 1; z < k; ++z) {
                    uint32_t tm = (1u << rest2[x]) | (1u << rest2[y]) | (1u << rest2[z]);
                    uint32_t tr =
                        kBinom.c[rest2[x]][1] + kBinom.c[rest2[y]][2] + kBinom.c[rest2[z]][3];
                    // A 2-7 middle has no place in the high order, so the bottom caps the top
                    // here, where search_high uses the middle.
                    const Row3& top = tables.top(tm, tr, bot);
                    if (beats(top, bot)) continue;
                    bool stay = top.cat == 2 || bot.cat >= 7;
                    double score =
                        arrangement_score(stay, stay_value, top.roy + roy_mb, top, mid, bot, f);
                    if (rec.useless(score)) continue;
                    rec.note(tm, mmask, bmask, score, stay);
                  }
            }
  }
  return rec.best();
}

}  // namespace detail

// Drops the stop flag: a caller cannot tell a stopped search from a hand without a playable
// arrangement, and one that must know calls detail::search_high itself.
std::optional<FlSolution> solve_high(const Rules& rules, std::span<const uint8_t> hand,
                                     double stay_value, const Calibration& calibration,
                                     size_t bottoms, size_t mids, std::vector<FlSolution>& kept,
                                     const GoOn& go_on) {
  bool stopped = false;
  return detail::search_high(rules, hand, stay_value, calibration, bottoms, mids, kept, go_on,
                               stopped);
}

std::optional<FlSolution> solve_low(const Rules& rules, std::span<const uint8_t> hand,
                                    double stay_value, const Calibration& calibration, size_t mids,
                                    std::vector<FlSolution>& kept, const GoOn& go_on) {
  bool stopped = false;
  return detail::search_low(rules, hand, stay_value, calibration, mids, kept, go_on, stopped);
}

// Applies the recording rules of Recorder::note to finished solutions, for example when merging
// results. A candidate that is not the best can still enter the list, and equal scores replace
// nothing.
void note_solution(std::optional<FlSolution>& best, std::vector<FlSolution>& kept,
                   const FlSolution& candidate) {
  if (!best || candidate.score > best->score) best = candidate;
  if (kept.size() < kFlKeptMax) {
    kept.push_back(candidate);
    return;
  }
  size_t lowest = 0;
  for (size_t i = 1; i < kept.size(); ++i)
    if (kept[i].score < kept[lowest].score) lowest = i;
  if (candidate.score > kept[lowest].score) kept[lowest] = candidate;
}

}  // namespace fantasyland

// Runs one search to the end, choosing it by the format's middle. `bottoms` matters only for a
// high middle, as the low search visits every bottom; the runner-up list is thrown away.
std::optional<FlSolution> solve_fantasyland(const Rules& rules, std::span<const uint8_t> hand,
                                            double stay_value, const Calibration& calibration,
                                            size_t bottoms, size_t mids) {
  std::vector<FlSolution> kept;
  GoOn always = [] { return true; };
  if (rules.mid_high)
    return fantasyland::solve_high(rules, hand, stay_value, calibration, bottoms, mids, kept,
                                   always);
  return fantasyland::solve_low(rules, hand, stay_value, calibration, mids, kept, always);
}

// The middle's direction follows the format: a larger key wins for a high middle, a smaller one
// for 2-7. The calibration keys must be ascending, as row_odds searches them by halves.
double expected_row_points(bool mid_high, int64_t top_key, int64_t mid_key, int64_t bot_key,
                           const Calibration& calibration) {
  using fantasyland::detail::row_odds;
  auto t = row_odds(calibration.top_keys, top_key, false);
  auto m = row_odds(calibration.mid_keys, mid_key, !mid_high);
  auto b = row_odds(calibration.bot_keys, bot_key, false);
  return fantasyland::detail::combine_row_odds(t, m, b, calibration.foul_rate);
}

// Scores a given board on the same scale as the searches, but evaluates it through analyze_board
// instead of the per-hand tables.
ArrangementScore score_arrangement(const Rules& rules, const Board& board, double stay_value,
                                   const Calibration& calibration) {
  Analysis a = analyze_board(rules, board);
  ArrangementScore s;
  if (a.foul) {
    // With 6 foul points a fouled board scores -7, and neither stay value nor row odds enter.
    s.score = -static_cast<double>(rules.foul_points + 1);
    s.royalties = 0;
    s.stay = false;
    s.foul = true;
    return s;
  }
  // The stay rule must match the one in search_high and search_low: trips on top, or quads or
  // better at the bottom.
  s.stay = a.top.cat == 2 || a.bot.cat >= 7;
  s.score = (s.stay ? stay_value : 0.0) + static_cast<double>(a.royalties) +
            expected_row_points(rules.mid_high != 0, a.top.key, a.mid.key, a.bot.key,
                                calibration);
  s.royalties = a.royalties;
  s.foul = false;
  return s;
}

}  // namespace ofc_engine
