// The machinery both arrangement searches share: per-hand row tables, the
// recorder of kept arrangements, the five-card sets in prescore order, beam
// widths and the score bound.
//
// The searches visit arrangements in one fixed order and compare exact
// doubles, so every speed-up here keeps the visiting order, the sort orders
// and each floating-point operation as they are; the literal form lives in
// the tests and is compared against this one.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "fantasyland_detail.hpp"

namespace ofc_engine::fantasyland::detail {

inline constexpr size_t kMaxN = kFlMaxHandCards;

struct Binomials {
  uint32_t c[kMaxN + 1][6];
  constexpr Binomials() : c{} {
    for (size_t n = 0; n <= kMaxN; ++n) {
      c[n][0] = 1;
      for (size_t k = 1; k < 6; ++k) c[n][k] = n == 0 ? 0 : c[n - 1][k - 1] + c[n - 1][k];
    }
  }
};
inline constexpr Binomials kBinom;

// Rank of a set of positions in the colexicographic order: a dense index
// for the per-hand caches.
inline uint32_t colex(uint32_t mask) {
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
  int32_t roy = 0;
  RowOdds odds;
};

struct Row3 {
  int64_t key = 0;
  int32_t cat = 0;
  int32_t tblen = 0;
  int8_t tb[3] = {};
  int32_t roy = 0;
  RowOdds odds;
};

inline bool beats(const Row3& top, const Row5& row) {
  int32_t eff = top.cat == 2 ? 3 : top.cat;
  if (eff != row.cat) return eff > row.cat;
  int32_t len = std::min(top.tblen, row.tblen);
  for (int32_t i = 0; i < len; ++i)
    if (top.tb[i] != row.tb[i]) return top.tb[i] > row.tb[i];
  return false;
}

inline void fill_row5(Row5& r, const High5& h) {
  r.key = h.key;
  r.cat = h.cat;
  r.tblen = static_cast<int32_t>(std::min<size_t>(5, h.tiebreak.size()));
  for (int32_t i = 0; i < r.tblen; ++i) r.tb[i] = static_cast<int8_t>(h.tiebreak[i]);
}

inline void fill_row3(Row3& r, const Top3& t, const RowOdds& odds) {
  r.key = t.key;
  r.cat = t.cat;
  r.tblen = static_cast<int32_t>(std::min<size_t>(3, t.tiebreak.size()));
  for (int32_t i = 0; i < r.tblen; ++i) r.tb[i] = static_cast<int8_t>(t.tiebreak[i]);
  r.roy = score::top_royalty(t);
  r.odds = odds;
}

// A joker top's options with their compact forms, built once per row.
struct TopChoices {
  std::vector<Top3> tops;
  std::vector<Row3> rows;
  std::vector<uint8_t> ready;
};

// Records added one at a time in blocks, each record keeping its address
// while more are added.
template <typename T, size_t kBlock = 128>
class StablePool {
 public:
  T& add() {
    if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<T[]>(kBlock));
    return blocks_.back()[size_++ % kBlock];
  }
  T& operator[](size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  size_t size() const { return size_; }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0;
};

// Everything the search needs to know about one hand, computed at most once
// per five-card or three-card set. Sets are indexed by their colex rank
// through a slot table, so only the sets touched cost memory.
class HandTables {
 public:
  HandTables(const Rules& rules, std::span<const uint8_t> hand, const Calibration& cal)
      : rules_(rules), hand_(hand), cal_(cal), n_(hand.size()) {
    for (size_t i = 0; i < n_; ++i) joker_row_card_[i] = rules.jokers != 0 && hand[i] >= 52;
    slot5_.assign(kBinom.c[n_][5], 0);
    const size_t n3 = kBinom.c[n_][3];
    top_slot_.assign(n3, 0);
    row3_.reserve(n3);  // never grows past this: references stay valid
  }

  // Read the model's shares from its distinct keys (the same shares).
  void use_counts(const CalibrationCounts* counts) { counts_ = counts; }

  uint8_t card(size_t i) const { return hand_[i]; }
  bool joker_card(size_t i) const { return joker_row_card_[i]; }

  bool joker_mask(uint32_t mask) const {
    for (; mask; mask &= mask - 1)
      if (joker_row_card_[__builtin_ctz(mask)]) return true;
    return false;
  }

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
      if (e.row.key > cap) return false;
      if (!e.mid_ready) {
        e.mid_roy = eval::mid_royalty_high(e.full);
        e.mid_odds = mid_odds(e.row.key);
        e.mid_ready = true;
      }
      out = e.row;
      out.roy = e.mid_roy;
      out.odds = e.mid_odds;
      return true;
    }
    if (!e.options) {
      uint8_t c[5];
      cards_of(mask, c);
      e.options = std::make_unique<detail::JokerMiddleOptions>(std::span<const uint8_t>(c, 5));
    }
    const High5* h = e.options->at_most(cap);
    if (h == nullptr) return false;
    fill_row5(out, *h);
    out.roy = eval::mid_royalty_high(*h);
    out.odds = mid_odds(h->key);
    return true;
  }

  // The top, held below `cap` when it holds jokers.
  const Row3& top(uint32_t mask, uint32_t rank, const Row5& cap) {
    uint32_t slot = top_slot_[rank];
    if (slot != 0 && !(slot & kJokerSlot)) return row3_[slot - 1];
    if (slot == 0) {
      uint8_t c[3];
      cards_of(mask, c);
      std::span<const uint8_t> cards(c, 3);
      if (!joker_mask(mask)) {
        row3_.emplace_back();
        const Top3 t = detail::ev_top3(cards);
        fill_row3(row3_.back(), t, top_odds(t.key));
        top_slot_[rank] = static_cast<uint32_t>(row3_.size());
        return row3_.back();
      }
      // A top has no straights or flushes, so a joker top's completions
      // are those of any top with the same jokers and real ranks: one list
      // serves them all.
      uint32_t& shared = top_by_ranks_[joker_top_ranks(c)];
      if (shared == 0) {
        detail::JokerTopOptions opts(cards);
        auto tc = std::make_unique<TopChoices>();
        tc->tops = std::move(opts).take();
        tc->rows.resize(tc->tops.size());
        tc->ready.assign(tc->tops.size(), 0);
        top_joker_.push_back(std::move(tc));
        shared = static_cast<uint32_t>(top_joker_.size()) | kJokerSlot;
      }
      slot = shared;
      top_slot_[rank] = slot;
    }
    TopChoices& tc = *top_joker_[(slot & ~kJokerSlot) - 1];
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

  // A top's reading under caps asked strongest first, or none when every
  // reading beats the cap: `at` holds the place of its reading under the
  // previous cap (0 before the first). A reading that does not beat a cap
  // does not beat any stronger one, so the place only moves on.
  const Row3* top_down(uint32_t mask, uint32_t rank, const Row5& cap, size_t& at) {
    const uint32_t slot = top_slot_[rank];
    if (slot == 0 || !(slot & kJokerSlot)) {
      const Row3& r = top(mask, rank, cap);
      return beats(r, cap) ? nullptr : &r;
    }
    TopChoices& tc = *top_joker_[(slot & ~kJokerSlot) - 1];
    for (; at < tc.rows.size(); ++at) {
      ready(tc, at);
      if (!beats(tc.rows[at], cap)) return &tc.rows[at];
    }
    return nullptr;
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

  Entry5& entry(uint32_t mask, uint32_t rank) {
    uint32_t& slot = slot5_[rank];
    if (slot == 0) {
      uint8_t c[5];
      cards_of(mask, c);
      std::span<const uint8_t> cards(c, 5);
      Entry5& e = fives_.add();
      e.full = detail::eval_bot(rules_, cards);
      fill_row5(e.row, e.full);
      e.row.roy = score::bot_royalty(e.full);
      e.row.odds = counts_ ? counts_->bot.odds(e.full.key, false)
                           : detail::row_odds(cal_.bot_keys, e.full.key, false);
      e.joker_middle = joker_mask(mask);
      slot = static_cast<uint32_t>(fives_.size());
    }
    return fives_[slot - 1];
  }

  // A three-card row with a joker by its joker count and real ranks, lowest
  // first: an index below kTopRankSets.
  static constexpr size_t kTopRankSets = 4 * 13 * 13;
  static uint32_t joker_top_ranks(const uint8_t* c) {
    uint32_t jokers = 0, r[3] = {0, 0, 0}, k = 0;
    for (int i = 0; i < 3; ++i) {
      if (c[i] >= 52)
        ++jokers;
      else
        r[k++] = c[i] % 13u;
    }
    if (k == 2 && r[0] > r[1]) std::swap(r[0], r[1]);
    return (jokers * 13 + r[0]) * 13 + r[1];
  }

  RowOdds mid_odds(int64_t key) const {
    return counts_ ? counts_->mid.odds(key, !rules_.mid_high)
                   : detail::row_odds(cal_.mid_keys, key, !rules_.mid_high);
  }
  RowOdds top_odds(int64_t key) const {
    return counts_ ? counts_->top.odds(key, false) : detail::row_odds(cal_.top_keys, key, false);
  }

  void ready(TopChoices& tc, size_t i) {
    if (!tc.ready[i]) {
      fill_row3(tc.rows[i], tc.tops[i], top_odds(tc.tops[i].key));
      tc.ready[i] = 1;
    }
  }

  const Rules& rules_;
  std::span<const uint8_t> hand_;
  const Calibration& cal_;
  const CalibrationCounts* counts_ = nullptr;
  size_t n_;
  bool joker_row_card_[kMaxN] = {};
  std::vector<uint32_t> slot5_;
  StablePool<Entry5> fives_;
  // Per three-card set: 0 not yet, else 1 + index into row3_, or with
  // kJokerSlot set 1 + index into top_joker_.
  static constexpr uint32_t kJokerSlot = 0x80000000u;
  std::vector<uint32_t> top_slot_;
  std::vector<Row3> row3_;
  std::vector<std::unique_ptr<TopChoices>> top_joker_;
  std::array<uint32_t, kTopRankSets> top_by_ranks_{};  // same coding as top_slot_
};

// The recorder over masks: builds an FlSolution only when one is recorded.
class Recorder {
 public:
  Recorder(const HandTables& t, std::vector<FlSolution>& kept) : t_(t), kept_(kept) {
    if (kept_.size() >= kFlKeptMax) find_lowest();
  }

  void note(uint32_t top, uint32_t mid, uint32_t bot, double score, bool stay) {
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
    if (score > kept_[lowest_].score) {
      fill(kept_[lowest_], top, mid, bot, score, stay);
      find_lowest();
    }
  }

  // A candidate that can change nothing: not above the best, and the list
  // full with nothing below it.
  bool useless(double score) const {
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
    uint32_t start[kKeys + 1] = {};
    for (size_t i = 0; i < total; ++i) ++start[kKeys - pk[i]];
    for (size_t i = 1; i <= kKeys; ++i) start[i] += start[i - 1];
    for (uint32_t i = 0; i < total; ++i) order[start[kKeys - 1 - pk[i]]++] = i;
  }

  // Does some nibble of v reach k (1 ... 8)? Adding 8 - k carries into the
  // nibble's top bit exactly then.
  template <typename T>
  static bool reaches(T v, T ones, uint32_t k) {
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
    bool flush = j >= 5 || reaches(l.suits, kSuitOnes, 5 - j);
    int base = 12 * g + (flush ? 22 : 0);
    if (l.bits) {
      int hi = 31 - __builtin_clz(l.bits), lo = __builtin_ctz(l.bits);
      if (hi - lo <= 4 && static_cast<uint32_t>(__builtin_popcount(l.bits)) == 5 - j) base += 16;
      return static_cast<uint16_t>(base * 16 + hi);
    }
    return static_cast<uint16_t>(base * 16);
  }
};

inline size_t beam(size_t width, size_t floor, size_t factor) {
  // max(floor, factor × width) without overflow.
  if (width > (SIZE_MAX / factor)) return SIZE_MAX;
  return std::max(floor, factor * width);
}

struct Scored {
  double value;
  uint32_t index;  // into the list it was drawn from
};

// Stable sort by value, highest first.
inline void sort_by_value(std::vector<Scored>& v) {
  std::stable_sort(v.begin(), v.end(),
                   [](const Scored& a, const Scored& b) { return a.value > b.value; });
}

// The first `keep` of a stable sort by value, highest first, for values that
// are never NaN and take few distinct values: one pass per distinct value.
inline void first_by_value(const std::vector<Scored>& v, size_t keep, std::vector<Scored>& out) {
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
  for (size_t l = 0; l < nl && out.size() < keep; ++l)
    for (const Scored& x : v) {
      if (x.value != levels[l]) continue;
      out.push_back(x);
      if (out.size() >= keep) break;
    }
}

inline double arrangement_score(bool stay, double stay_value, int32_t royalties, const Row3& t,
                                const Row5& m, const Row5& b, double f) {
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
  ScoreBound(double stay_value, double f)
      : stay_(stay_value > 0.0 ? stay_value : 0.0),
        f_(f),
        usable_(!std::isnan(stay_value) && f >= 0.0 && f <= 1.0) {}

  bool usable() const { return usable_; }

  double with_any_top(int32_t royalties, const RowOdds& m, const RowOdds& b) const {
    static constexpr RowOdds kSure{1.0, 0.0};
    double erp = detail::combine_row_odds(kSure, m, b, f_);
    return stay_ + static_cast<double>(royalties) + erp;
  }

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
inline int32_t best_top_royalty(const HandTables& t, const uint32_t* pos, size_t k) {
  int held[13] = {};
  for (size_t i = 0; i < k; ++i) {
    if (t.joker_card(pos[i])) return royalty::top_trips(12);  // a joker makes trip aces
    ++held[t.card(pos[i]) % 13];
  }
  int32_t best = 0;
  for (int r = 0; r < 13; ++r) {
    if (held[r] >= 3) best = std::max(best, royalty::top_trips(r));
    if (held[r] >= 2) best = std::max(best, royalty::top_pair(r));
  }
  return best;
}


// Every top of three of the `k` cards left at `rest` that does not beat
// `under` (the middle of a high middle, the bottom of a 2-7 one), scored with
// the middle and the bottom and noted; none when no top at all could help.
[[gnu::always_inline]] inline void note_tops(HandTables& tables, Recorder& rec, const ScoreBound& bound,
                      const uint32_t* rest, size_t k, const Row5& under, const Row5& mid,
                      const Row5& bot, uint32_t mmask, uint32_t bmask, double stay_value,
                      double f) {
  const int32_t roy_mb = mid.roy + bot.roy;
  if (bound.usable() &&
      rec.hopeless(
          bound.with_any_top(best_top_royalty(tables, rest, k) + roy_mb, mid.odds, bot.odds)))
    return;
  for (size_t a = 0; a < k; ++a)
    for (size_t b = a + 1; b < k; ++b)
      for (size_t c = b + 1; c < k; ++c) {
        uint32_t tm = (1u << rest[a]) | (1u << rest[b]) | (1u << rest[c]);
        uint32_t tr = kBinom.c[rest[a]][1] + kBinom.c[rest[b]][2] + kBinom.c[rest[c]][3];
        const Row3& top = tables.top(tm, tr, under);
        if (beats(top, under)) continue;
        bool stay = eval::stays_in_fantasyland(top.cat, bot.cat);
        double score = arrangement_score(stay, stay_value, top.roy + roy_mb, top, mid, bot, f);
        if (rec.useless(score)) continue;
        rec.note(tm, mmask, bmask, score, stay);
      }
}

}  // namespace ofc_engine::fantasyland::detail
