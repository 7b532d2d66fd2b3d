// Fantasyland rows and keys: five-card sets, prescores, joker completions of a
// row, the qualifying 2-7 middles and the odds of one row key against the
// opponent model.
#include <algorithm>
#include <array>
#include <cmath>

#include "fantasyland_detail.hpp"

namespace ofc_engine::fantasyland {

namespace detail {

namespace {
void comb_rec(size_t start, size_t n, size_t k, std::vector<uint32_t>& cur,
              std::vector<std::vector<uint32_t>>& out) {
  if (cur.size() == k) {
    out.push_back(cur);
    return;
  }
  for (size_t i = start; i + k <= n + cur.size(); ++i) {
    cur.push_back(static_cast<uint32_t>(i));
    comb_rec(i + 1, n, k, cur, out);
    cur.pop_back();
  }
}
}  // namespace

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
  int straight = (naturals > 0 && hi - lo <= 4 && distinct == 5 - jokers) ? 16 : 0;
  return {12 * g + flush + straight, naturals > 0 ? hi : 0};
}
}  // namespace

double prescore(std::span<const uint8_t> cards) {
  PrescoreParts p = prescore_parts(cards);
  return static_cast<double>(p.base) + 0.1 * static_cast<double>(p.high);
}

bool top_beats(const Top3& top, const High5& row) {
  int32_t eff = top.cat == 2 ? 3 : top.cat;
  if (eff != row.cat) return eff > row.cat;
  size_t len = std::min(top.tiebreak.size(), row.tiebreak.size());
  for (size_t i = 0; i < len; ++i) {
    if (top.tiebreak[i] != row.tiebreak[i]) return top.tiebreak[i] > row.tiebreak[i];
  }
  return false;
}

bool is_joker_row(const Rules& rules, std::span<const uint8_t> cards) {
  if (rules.jokers == 0) return false;
  for (uint8_t c : cards)
    if (c >= 52) return true;
  return false;
}

High5 eval_bot(const Rules& rules, std::span<const uint8_t> cards) {
  return is_joker_row(rules, cards) ? detail::wild_high5(cards) : detail::ev_high5(cards);
}

namespace {

// The keys strongest first, each once.
void sort_down_distinct(std::vector<int64_t>& keys) {
  std::sort(keys.begin(), keys.end(), std::greater<int64_t>());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

}  // namespace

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
    options_.emplace_back(detail::ev_high5(row));
    keys_.push_back(options_.back()->key);
    return;
  }
  if (jokers > 2) {
    // No real row holds more than two; such a row is answered per cap.
    direct_.assign(row.begin(), row.end());
    return;
  }
  // A complete row's key is determined by its ranks and whether it is a
  // flush, so one completion of each such class gives every key: for each
  // rank (pair of ranks with two jokers), the completion in the real cards'
  // common suit when it makes a flush, and one in other suits that does not.
  // The jokers stand for distinct cards outside the row.
  std::vector<int64_t> keys;
  keys.reserve(jokers == 1 ? 26 : 13 * 14);
  int suit = -1;  // the real cards' common suit, if any
  for (int i = 0; i < 5; ++i) {
    if (row[i] >= 52) continue;
    const int s = row[i] / 13;
    suit = suit == -1 || suit == s ? s : -2;
  }
  const bool flush = suit >= 0;
  auto free_card = [&](int rank, int s) { return !used[s * 13 + rank]; };
  if (jokers == 1) {
    for (int r = 0; r < 13; ++r) {
      if (flush && free_card(r, suit)) {
        row[joker_at[0]] = static_cast<uint8_t>(suit * 13 + r);
        keys.push_back(eval::high5_key5(row.data()));
      }
      for (int s = 0; s < 4; ++s) {
        if (s == suit || !free_card(r, s)) continue;
        row[joker_at[0]] = static_cast<uint8_t>(s * 13 + r);
        keys.push_back(eval::high5_key5(row.data()));
        break;
      }
    }
  } else {
    for (int r1 = 0; r1 < 13; ++r1) {
      for (int r2 = r1; r2 < 13; ++r2) {
        if (flush && r1 != r2 && free_card(r1, suit) && free_card(r2, suit)) {
          row[joker_at[0]] = static_cast<uint8_t>(suit * 13 + r1);
          row[joker_at[1]] = static_cast<uint8_t>(suit * 13 + r2);
          keys.push_back(eval::high5_key5(row.data()));
        }
        // Two distinct free cards of these ranks, not both in the common suit.
        bool found = false;
        for (int s1 = 0; s1 < 4 && !found; ++s1) {
          if (!free_card(r1, s1)) continue;
          for (int s2 = 0; s2 < 4 && !found; ++s2) {
            if (!free_card(r2, s2) || (r1 == r2 && s1 == s2) || (s1 == suit && s2 == suit))
              continue;
            row[joker_at[0]] = static_cast<uint8_t>(s1 * 13 + r1);
            row[joker_at[1]] = static_cast<uint8_t>(s2 * 13 + r2);
            keys.push_back(eval::high5_key5(row.data()));
            found = true;
          }
        }
      }
    }
  }
  sort_down_distinct(keys);
  keys_ = std::move(keys);
  options_.resize(keys_.size());
}

const High5* JokerMiddleOptions::at_most(int64_t cap) const {
  if (!direct_.empty()) {
    answer_ = wild::best_high5_wild_at_most(direct_, cap);
    return answer_ ? &*answer_ : nullptr;
  }
  // Strongest first: the first key at or below the cap.
  const size_t at = static_cast<size_t>(
      std::partition_point(keys_.begin(), keys_.end(), [cap](int64_t k) { return k > cap; }) -
      keys_.begin());
  if (at == keys_.size()) return nullptr;
  std::optional<High5>& h = options_[at];
  if (!h) h = eval::high5_from_key(keys_[at]);
  return &*h;
}

JokerTopOptions::JokerTopOptions(std::span<const uint8_t> cards) {
  if (cards.size() != 3) {
    options_.push_back(detail::ev_top3(cards));
    return;
  }
  std::array<uint8_t, 3> row;
  std::copy(cards.begin(), cards.end(), row.begin());
  bool used[52] = {};
  int rank_count[13] = {};
  std::array<size_t, 3> joker_at{};
  size_t jokers = 0;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] >= 52) {
      joker_at[jokers++] = i;
    } else {
      used[row[i]] = true;
      ++rank_count[row[i] % 13];
    }
  }
  if (jokers == 0) {
    options_.push_back(detail::ev_top3(row));
    return;
  }
  // The completions' keys only: a top's record is determined by its key.
  std::array<int64_t, 13 * 13 * 13> keys;
  size_t nk = 0;
  auto rec = [&](auto& self, size_t j) -> void {
    if (j == jokers) {
      keys[nk++] = eval::top3_key3(row.data());
      return;
    }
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
  // Options of one key are the same row; one of each is enough.
  std::sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(nk), std::greater<int64_t>());
  nk = static_cast<size_t>(std::unique(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(nk)) -
                           keys.begin());
  options_.reserve(nk);
  for (size_t i = 0; i < nk; ++i) options_.push_back(eval::top3_from_key(keys[i]));
  if (options_.empty()) options_.push_back(detail::ev_top3(cards));
}

const Top3& JokerTopOptions::below(const High5* cap) const {
  if (cap != nullptr) {
    for (const Top3& t : options_)
      if (!top_beats(t, *cap)) return t;
  }
  return options_.front();
}

std::vector<QualifyingMiddle> qualifying_middles(const Rules& rules,
                                                 std::span<const uint8_t> hand) {
  std::vector<uint32_t> low;
  for (size_t i = 0; i < hand.size(); ++i)
    if (hand[i] >= 52 || hand[i] % 13 <= 8) low.push_back(static_cast<uint32_t>(i));
  std::vector<QualifyingMiddle> out;
  if (low.size() < 5) return out;
  std::array<uint8_t, 5> cards;
  auto consider = [&](const std::array<uint32_t, 5>& pos) {
    for (int j = 0; j < 5; ++j) cards[j] = hand[pos[j]];
    High5 h = is_joker_row(rules, cards) ? detail::wild_low27(cards) : detail::ev_low27(cards);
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

double break_cost(std::span<const uint8_t> hand, std::span<const uint8_t> middle) {
  int held[13] = {};
  for (uint8_t c : hand)
    if (c < 52) ++held[c % 13];
  double cost = 0.0;
  for (uint8_t c : middle) {
    if (c >= 52) {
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

KeyCounts::KeyCounts(std::span<const int64_t> sorted) : n_(sorted.size()) {
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i == 0 || sorted[i] != sorted[i - 1]) {
      keys_.push_back(sorted[i]);
      below_.push_back(static_cast<uint32_t>(i));
    }
  }
  below_.push_back(static_cast<uint32_t>(n_));
  if (n_ > 0)
    for (size_t s = 0; s <= kSamples; ++s) sample_.push_back(sorted[s * (n_ - 1) / kSamples]);
}

bool KeyCounts::fits(std::span<const int64_t> sorted) const {
  if (sorted.size() != n_) return false;
  for (size_t s = 0; s < sample_.size(); ++s)
    if (sorted[s * (n_ - 1) / kSamples] != sample_[s]) return false;
  return true;
}

const CalibrationCounts& counts_of(const Calibration& c, std::optional<CalibrationCounts>& own) {
  if (c.counts && c.counts->fit(c)) return *c.counts;
  return own.emplace(c);
}

RowOdds KeyCounts::odds(int64_t key, bool smaller_wins) const {
  if (n_ == 0) return RowOdds{};
  return odds_at(
      static_cast<size_t>(std::lower_bound(keys_.begin(), keys_.end(), key) - keys_.begin()), key,
      smaller_wins);
}

RowOdds KeyCounts::odds_down(int64_t key, bool smaller_wins, size_t& place) const {
  if (n_ == 0) return RowOdds{};
  // The first distinct key at or above `key` lies at or below the previous
  // one's place: steps of doubling length down from there, then a binary
  // search within the last step.
  size_t top = std::min(place, keys_.size());
  // Keys asked in a sweep mostly lie a few places apart: single steps first.
  for (int i = 0; i < 8 && top > 0; ++i, --top) {
    if (keys_[top - 1] < key) {
      place = top;
      return odds_at(place, key, smaller_wins);
    }
  }
  size_t bottom = 0;
  for (size_t step = 1; top >= step; step *= 2) {
    const size_t p = top - step;
    if (keys_[p] < key) {
      bottom = p + 1;
      break;
    }
    top = p;
  }
  place = static_cast<size_t>(
      std::lower_bound(keys_.begin() + static_cast<std::ptrdiff_t>(bottom),
                       keys_.begin() + static_cast<std::ptrdiff_t>(top), key) -
      keys_.begin());
  return odds_at(place, key, smaller_wins);
}

RowOdds KeyCounts::odds_at(size_t i, int64_t key, bool smaller_wins) const {
  RowOdds o;
  // The same counts as row_odds, so the same shares to the last bit.
  double n = static_cast<double>(n_);
  double below = static_cast<double>(below_[i]);
  double upto = static_cast<double>(i < keys_.size() && keys_[i] == key ? below_[i + 1] : below_[i]);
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

}  // namespace ofc_engine::fantasyland
