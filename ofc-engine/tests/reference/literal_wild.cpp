// Literal joker completion: card-by-card enumeration, option lists and stable sorts, as
// the rules are written. Rows of five cards (top: three) only, except where noted.
#include "reference/literal.hpp"

#include <algorithm>
#include <set>

namespace ofc_engine::literal {

using ofc_engine::Card;
using ofc_engine::High5;
using ofc_engine::Top3;

namespace {

// A row taken apart: the real cards, the row index of each joker, and a flag per real card.
// Keeping the index lets a substitute go into the joker's own slot, and the flags keep it from
// repeating a card already held.
struct Split {
  std::vector<Card> real;
  std::vector<size_t> joker_pos;
  std::array<bool, 52> used{};
};

Split split(std::span<const Card> cards) {
  Split s;
  for (size_t i = 0; i < cards.size(); ++i) {
    if (cards[i] > 51) {
      s.joker_pos.push_back(i);
    } else {
      s.real.push_back(cards[i]);
      s.used[cards[i]] = true;
    }
  }
  return s;
}

// Packs the category and five tiebreak digits in base 16, so comparing keys as integers compares
// hands. Ranks are stored plus one, which leaves digit 0 for an absent tiebreak, below rank 0.
// Category 8 with tiebreak {12} becomes (8*16+13)*16^4 = 9240576.
int64_t high_key(int32_t cat, const std::vector<int32_t>& tb) {
  int64_t k = cat;
  for (int i = 0; i < 5; ++i) k = k * 16 + (i < static_cast<int>(tb.size()) ? tb[i] + 1 : 0);
  return k;
}

// Makes a hand from category and ranks without choosing cards, for flushes and straights whose
// joker suits need not be spelled out.
High5 built(int32_t cat, const std::vector<int32_t>& tb, const std::vector<int32_t>& ranks) {
  High5 h;
  h.cat = cat;
  for (int32_t r : tb) h.tiebreak.push_back(r);
  for (int32_t r : ranks) h.ranks.push_back(r);
  h.key = high_key(cat, tb);
  return h;
}

// Largest top of a window holding every real rank, if any.
std::optional<int32_t> best_window(const std::vector<Card>& real) {
  // An empty row fits each window and gets the highest top. Repeated ranks fit too, so a caller
  // after a straight must check separately that the ranks differ.
  std::optional<int32_t> best;
  for (const auto& w : ofc_engine::wild::high_windows()) {
    bool all = true;
    for (Card c : real) {
      if (std::find(w.ranks.begin(), w.ranks.end(), c % 13) == w.ranks.end()) all = false;
    }
    if (all && (!best || w.top > *best)) best = w.top;
  }
  return best;
}

}  // namespace

// Fills the jokers one by one by recursion, trying each card not held by the row or an earlier
// joker. Three real cards and two jokers give 49*48 = 2352 evaluations; a row without jokers is
// evaluated once.
std::vector<High5> high5_wild_options(std::span<const Card> cards, Eval5 eval) {
  Split s = split(cards);
  std::vector<High5> options;
  std::set<int64_t> seen;
  std::vector<Card> row(cards.begin(), cards.end());
  std::array<bool, 52> used = s.used;
  auto rec = [&](auto&& self, size_t j) -> void {
    if (j == s.joker_pos.size()) {
      High5 h = eval(row);
      if (seen.insert(h.key).second) options.push_back(h);  // the first of each key stays
      return;
    }
    for (Card c = 0; c < 52; ++c) {
      if (used[c]) continue;
      used[c] = true;
      // The slot needs no reset, because the next candidate overwrites it. The used flag does, or
      // later branches would lack this card.
      row[s.joker_pos[j]] = c;
      self(self, j + 1);
      used[c] = false;
    }
  };
  rec(rec, 0);
  std::stable_sort(options.begin(), options.end(),
                   [](const High5& a, const High5& b) { return a.key > b.key; });
  return options;
}

namespace {
// Declared here because best_high5_wild_at_most calls it ahead of the definition.
template <class R, class F>
std::vector<R> substitutions(std::span<const Card> cards, F eval);
}  // namespace

// Nullopt means that no substitution stays at or below the cap, or that the row has more than five
// cards. A row without jokers takes the same path: its one hand is returned or rejected.
std::optional<High5> best_high5_wild_at_most(std::span<const Card> cards, int64_t cap, Eval5 eval) {
  if (cards.size() > 5) return std::nullopt;
  if (cards.size() < 5) {
    // Partial rows: the best substitution of the jokers at or below the cap.
    std::optional<High5> best;
    for (const High5& o : substitutions<High5>(cards, [&](const std::vector<Card>& r) { return eval(r); }))
      if (o.key <= cap && (!best || o.key > best->key)) best = o;
    return best;
  }
  // The options come in descending key order, so the first one under the cap is the best.
  for (const High5& o : high5_wild_options(cards, eval))
    if (o.key <= cap) return o;
  return std::nullopt;
}

namespace {

// Partial rows: every card substitution of the jokers, evaluated as the row stands.
// These evaluate with the engine's evaluators, which the evaluation suites prove equal
// to the literal ones on every partial row; the literal ones would make the joker
// suites slow.
template <class R, class F>
std::vector<R> substitutions(std::span<const Card> cards, F eval) {
  Split s = split(cards);
  std::vector<R> out;
  std::vector<Card> row(cards.begin(), cards.end());
  std::array<bool, 52> used = s.used;
  auto rec = [&](auto&& self, size_t j) -> void {
    if (j == s.joker_pos.size()) {
      out.push_back(eval(row));
      return;
    }
    for (Card c = 0; c < 52; ++c) {
      if (used[c]) continue;
      used[c] = true;
      row[s.joker_pos[j]] = c;
      self(self, j + 1);
      used[c] = false;
    }
  };
  rec(rec, 0);
  return out;
}

}  // namespace

// For a full row, joker ranks are limited to the held ranks and the ace, which covers the paired
// hands, while flushes and straights are offered by construction. The highest key wins. Cards
// after the fifth are ignored.
High5 best_high5_wild(std::span<const Card> all) {
  std::span<const Card> cards = all.first(std::min<size_t>(all.size(), 5));
  Split s = split(cards);
  if (s.joker_pos.empty()) return eval_high5(cards);
  if (cards.size() < 5) {
    auto subs = substitutions<High5>(cards, [](const std::vector<Card>& r) { return ofc_engine::eval::eval_high5(r); });
    return *std::max_element(subs.begin(), subs.end(),
                             [](const High5& a, const High5& b) { return a.key < b.key; });
  }
  std::vector<int32_t> cand;
  for (Card c : s.real) {
    int32_t r = c % 13;
    if (std::find(cand.begin(), cand.end(), r) == cand.end()) cand.push_back(r);
  }
  // Held ranks 11, 11, 5 with two jokers give cand {11, 5, 12} and so nine sequences.
  if (std::find(cand.begin(), cand.end(), 12) == cand.end()) cand.push_back(12);

  std::optional<High5> best;
  auto offer = [&](const High5& h) {
    if (!best || h.key > best->key) best = h;
  };
  size_t j = s.joker_pos.size();
  std::vector<size_t> seq(j, 0);
  while (true) {
    // Evaluate this sequence.
    std::array<int, 13> count{};
    for (Card c : s.real) count[c % 13]++;
    bool skip = false;
    for (size_t k = 0; k < j; ++k) count[cand[seq[k]]]++;
    for (int r = 0; r < 13; ++r)
      if (count[r] > 4) skip = true;
    if (!skip) {
      // Suits are dealt afresh for each sequence, lowest free suit first. With at most four of a
      // rank and no repeated real card, a free suit exists.
      std::array<bool, 52> used = s.used;
      std::vector<Card> row(cards.begin(), cards.end());
      for (size_t k = 0; k < j && !skip; ++k) {
        int32_t r = cand[seq[k]];
        bool found = false;
        for (int su = 0; su < 4; ++su) {
          Card c = static_cast<Card>(r + 13 * su);
          if (!used[c]) {
            used[c] = true;
            row[s.joker_pos[k]] = c;
            found = true;
            break;
          }
        }
        if (!found) skip = true;
      }
      if (!skip && row.size() == 5) offer(eval_high5(row));
    }
    // Next sequence, first joker slowest.
    bool done = true;
    // Counts like an odometer: a position that passes the last candidate returns to 0 and carries
    // to the one before it. With three candidates, (0,2) is followed by (1,0). When the first
    // position wraps as well, done stays true.
    for (size_t k = j; k-- > 0;) {
      if (++seq[k] < cand.size()) {
        done = false;
        break;
      }
      seq[k] = 0;
    }
    if (done) break;
  }
  // With no real cards the loop body does not run, so s.real[0] is not read and five jokers count
  // as one suit.
  bool one_suit = true;
  for (Card c : s.real)
    if (c / 13 != s.real[0] / 13) one_suit = false;
  if (one_suit) {
    if (auto top = best_window(s.real)) offer(built(8, {*top}, {*top}));
    std::vector<int32_t> ranks;
    for (Card c : s.real) ranks.push_back(c % 13);
    // The jokers take the highest ranks the flush lacks: 11, 7, 2 with two jokers becomes 12, 11,
    // 10, 7, 2. If the result is also a straight, the category 8 hand offered above has the larger
    // key.
    for (int32_t r = 12; r >= 0 && ranks.size() < 5; --r)
      if (std::find(ranks.begin(), ranks.end(), r) == ranks.end()) ranks.push_back(r);
    std::sort(ranks.rbegin(), ranks.rend());
    offer(built(5, ranks, ranks));
  }
  bool distinct = true;
  for (size_t a = 0; a < s.real.size(); ++a)
    for (size_t b = a + 1; b < s.real.size(); ++b)
      if (s.real[a] % 13 == s.real[b] % 13) distinct = false;
  if (distinct) {
    if (auto top = best_window(s.real)) offer(built(4, {*top}, {*top}));
  }
  // Reached by four aces and a joker: the ace is the sole candidate and would be a fifth, and
  // neither a flush nor a straight fits. Full enumeration then finds the best kicker.
  if (!best) {
    auto h = best_high5_wild_at_most(cards, INT64_MAX);
    return h.value_or(High5{});
  }
  return *best;
}

// Collects the tops the jokers can make, sorts them by descending key and returns the first that
// does not beat the cap. Without a cap the best top is returned.
Top3 best_top3_wild(std::span<const Card> all, const std::optional<High5>& cap) {
  std::span<const Card> cards = all.first(std::min<size_t>(all.size(), 3));
  Split s = split(cards);
  if (s.joker_pos.empty()) return eval_top3(cards);
  std::vector<Top3> options;
  if (cards.size() < 3)
    options = substitutions<Top3>(cards, [](const std::vector<Card>& r) { return ofc_engine::eval::eval_top3(r); });
  size_t j = s.joker_pos.size();
  std::vector<int32_t> seq(j, 0);
  // The size test keeps partial rows out, as substitutions has already filled their options. A
  // full row tries 13 ranks per joker, so two jokers give 169 sequences.
  while (cards.size() == 3) {
    std::array<int, 13> count{};
    for (Card c : s.real) count[c % 13]++;
    for (size_t k = 0; k < j; ++k) count[seq[k]]++;
    bool skip = false;
    for (int r = 0; r < 13; ++r)
      if (count[r] > 4) skip = true;
    if (!skip) {
      std::array<bool, 52> used = s.used;
      std::vector<Card> row(cards.begin(), cards.end());
      for (size_t k = 0; k < j && !skip; ++k) {
        bool found = false;
        for (int su = 0; su < 4; ++su) {
          Card c = static_cast<Card>(seq[k] + 13 * su);
          if (!used[c]) {
            used[c] = true;
            row[s.joker_pos[k]] = c;
            found = true;
            break;
          }
        }
        if (!found) skip = true;
      }
      if (!skip && row.size() == 3) options.push_back(eval_top3(row));
    }
    bool done = true;
    for (size_t k = j; k-- > 0;) {
      if (++seq[k] < 13) {
        done = false;
        break;
      }
      seq[k] = 0;
    }
    if (done) break;
  }
  std::stable_sort(options.begin(), options.end(),
                   [](const Top3& a, const Top3& b) { return a.key > b.key; });
  if (!cap) return options.front();
  for (const Top3& o : options) {
    // Trips are category 2 in a top but 3 in a five-card hand, so they are mapped before the
    // comparison with the cap.
    int32_t oc = o.cat == 2 ? 3 : o.cat;
    bool beats;
    if (cap->cat != oc) {
      beats = !(cap->cat > oc);
    } else {
      beats = true;
      // The first differing tiebreak decides, over the shorter length only. Against cap {9, 12} in
      // the same category, {10, 5} beats it and {5, 10} does not. Equality over the common length
      // counts as not beating.
      size_t n = std::min(o.tiebreak.size(), cap->tiebreak.size());
      bool differ = false;
      for (size_t i = 0; i < n; ++i) {
        if (o.tiebreak[i] != cap->tiebreak[i]) {
          beats = !(cap->tiebreak[i] > o.tiebreak[i]);
          differ = true;
          break;
        }
      }
      if (!differ) beats = false;
    }
    if (!beats) return o;
  }
  // Here each option beats the cap, so the returned top does too, and a caller cannot take the
  // result as proof that it fits.
  return options.front();
}

// Lower keys are better here. A full row gets the lowest ranks that neither pair nor make a
// straight, then suits that avoid a flush.
High5 best_low27_wild(std::span<const Card> all) {
  std::span<const Card> cards = all.first(std::min<size_t>(all.size(), 5));
  Split s = split(cards);
  if (s.joker_pos.empty()) return eval_low27(cards);
  if (cards.size() < 5) {
    auto subs = substitutions<High5>(cards, [](const std::vector<Card>& r) { return ofc_engine::eval::eval_low27(r); });
    return *std::min_element(subs.begin(), subs.end(),
                             [](const High5& a, const High5& b) { return a.key < b.key; });
  }
  std::array<bool, 13> held{};
  for (Card c : s.real) held[c % 13] = true;
  std::vector<int32_t> cand;
  for (int32_t r = 0; r < 13; ++r)
    if (!held[r]) cand.push_back(r);
  size_t j = s.joker_pos.size();
  // A repeated rank rules a straight out. The ace counts only as high: 12, 0, 1, 2, 3 spans 12 and
  // is no straight. Held 0, 1, 2, 3 rejects rank 4 and goes on to 5.
  auto is_straight = [&](const std::vector<int32_t>& chosen) {
    std::vector<int32_t> all;
    for (Card c : s.real) all.push_back(c % 13);
    for (int32_t r : chosen) all.push_back(r);
    if (all.size() != 5) return false;
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < 5; ++i)
      if (all[i] == all[i - 1]) return false;
    return all[4] - all[0] == 4;
  };
  std::vector<int32_t> chosen;
  bool found = false;
  if (j <= cand.size()) {
    std::vector<size_t> pos(j);
    for (size_t i = 0; i < j; ++i) pos[i] = i;
    while (true) {
      std::vector<int32_t> c;
      for (size_t p : pos) c.push_back(cand[p]);
      if (!is_straight(c)) {
        chosen = c;
        found = true;
        break;
      }
      // Next combination in lexicographic order of positions.
      size_t i = j;
      bool more = false;
      while (i > 0) {
        --i;
        // Position i must leave room for those after it. With nine candidates and two jokers,
        // pos[0] stops at 7 and pos[1] at 8.
        if (pos[i] < cand.size() - j + i) {
          ++pos[i];
          for (size_t k = i + 1; k < j; ++k) pos[k] = pos[k - 1] + 1;
          more = true;
          break;
        }
      }
      if (!more) break;
    }
    if (!found) {
      for (size_t i = 0; i < j; ++i) chosen.push_back(cand[i]);
    }
  }
  std::array<bool, 52> used = s.used;
  std::vector<Card> jc;
  for (int32_t r : chosen) {
    for (int su : {3, 2, 1, 0}) {
      Card c = static_cast<Card>(r + 13 * su);
      if (used[c]) continue;
      // With four real cards one joker remains, and avoiding the first card's suit is enough to
      // prevent a flush.
      if (s.real.size() >= 4 && su == s.real[0] / 13) continue;
      used[c] = true;
      jc.push_back(c);
      break;
    }
  }
  // Real cards go first and joker cards after them, so joker p sits at s.real.size() + p, which
  // the suit change below relies on.
  std::vector<Card> row = s.real;
  row.insert(row.end(), jc.begin(), jc.end());
  High5 first = eval_low27(row);
  // With two or more jokers the cards can still share suit 3. Changing the suit of one joker card
  // keeps the ranks and breaks the flush.
  if (first.cat == 5) {
    for (size_t p = 0; p < jc.size(); ++p) {
      for (int su = 0; su < 4; ++su) {
        Card c = static_cast<Card>(jc[p] % 13 + 13 * su);
        if (used[c] && c != jc[p]) continue;
        std::vector<Card> r2 = row;
        r2[s.real.size() + p] = c;
        High5 h = eval_low27(r2);
        if (h.cat != 5) return h;
      }
    }
  }
  return first;
}

}  // namespace ofc_engine::literal
