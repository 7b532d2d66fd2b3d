/*
 * Scores a hand by brute force: the cards are split in all possible ways into a five-card bottom,
 * a five-card middle and a three-card top, the rest being left out, and the highest scores come
 * back with counts. Card sets travel as bit masks over hand positions, and the same masks key the
 * caches. Rows are settled bottom first, then middle, then top, because a joker in the top or in a
 * high middle is valued under a cap set by the rows below. A sample of the results is compared
 * with score_arrangement.
 */
#include "reference/fantasyland_enumeration.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "ofc_engine/eval.hpp"
#include "ofc_engine/score.hpp"
#include "wild_detail.hpp"

namespace ofc_engine::literal {

namespace {

// score_arrangement over every arrangement of the hand, with each row's
// evaluation computed once per set (and per cap for a joker row): the plain
// rule of the board analysis, checked against score_arrangement itself on
// a sample of the arrangements.
class Enumeration {
 public:
  Enumeration(const Rules& rules, std::vector<uint8_t> hand, double stay, const Calibration& cal)
      : rules_(rules), hand_(std::move(hand)), stay_(stay), cal_(cal) {
    // Bit i stands for hand_[i]. Codes from 52 up count as jokers only under rules that have them.
    for (size_t i = 0; i < hand_.size(); ++i)
      if (rules_.jokers && hand_[i] >= 52) jokers_ |= 1u << i;
  }

  // Thirteen cards give 1287 * 56 * 1 = 72072 arrangements, fourteen give 2002 * 126 * 4 =
  // 1009008; fewer than thirteen give none, and the result stays empty.
  Enumerated run(size_t keep) {
    const size_t n = hand_.size();
    Enumerated out;
    std::vector<double> scores;
    const uint32_t full = (1u << n) - 1;
    for (uint32_t bot : masks(full, 5))
      for (uint32_t mid : masks(full & ~bot, 5))
        for (uint32_t top : masks(full & ~bot & ~mid, 3)) {
          ++out.arrangements;
          std::optional<double> s = score(top, mid, bot);
          if (out.arrangements % 997 == 0) {
            Board b{cards_of(top), cards_of(mid), cards_of(bot)};
            ArrangementScore lit = score_arrangement(rules_, b, stay_, cal_);
            // Equality is exact, with no tolerance, so regrouping the additions at the end of
            // score() can change a last bit and count as a disagreement.
            if (lit.foul != !s.has_value() || (s && !(lit.score == *s))) ++out.disagreed;
            ++out.checked;
          }
          if (s) scores.push_back(*s);
        }
    out.legal = scores.size();
    const size_t k = std::min(keep, scores.size());
    // Only the first k places need order. Equal scores are not merged: two arrangements worth the
    // same take two places.
    std::partial_sort(scores.begin(), scores.begin() + static_cast<std::ptrdiff_t>(k), scores.end(),
                      std::greater<double>());
    scores.resize(k);
    out.best = std::move(scores);
    return out;
  }

  std::vector<uint8_t> cards_of(uint32_t mask) const {
    std::vector<uint8_t> c;
    for (size_t i = 0; i < hand_.size(); ++i)
      if (mask >> i & 1) c.push_back(hand_[i]);
    return c;
  }

 private:
  // Subsets of k set bits, built from the lowest position up: from 0b1011 with k = 2 come 0b0011,
  // 0b1001, 0b1010. Too few set bits give an empty list, which ends the caller's loop at once.
  static std::vector<uint32_t> masks(uint32_t from, int k) {
    std::vector<uint32_t> out;
    std::vector<int> pos;
    for (int i = 0; i < 32; ++i)
      if (from >> i & 1) pos.push_back(i);
    auto rec = [&](auto& self, size_t start, int left, uint32_t m) -> void {
      if (left == 0) {
        out.push_back(m);
        return;
      }
      for (size_t i = start; i + static_cast<size_t>(left) <= pos.size(); ++i)
        self(self, i + 1, left - 1, m | (1u << pos[i]));
    };
    rec(rec, 0, k, 0);
    return out;
  }

  bool joker(uint32_t mask) const { return (mask & jokers_) != 0; }

  const High5& high(uint32_t mask) {
    auto& slot = high_[mask];
    if (!slot) {
      auto c = cards_of(mask);
      slot = joker(mask) ? wild::best_high5_wild(c) : eval::eval_high5(c);
    }
    return *slot;
  }
  const High5& low(uint32_t mask) {
    auto& slot = low_[mask];
    if (!slot) {
      auto c = cards_of(mask);
      slot = joker(mask) ? wild::best_low27_wild(c) : eval::eval_low27(c);
    }
    return *slot;
  }
  // Every completion's key, strongest first: the strongest at or below a cap.
  const High5* at_most(uint32_t mask, int64_t cap) {
    // A stored empty answer means that no completion fits under the cap, so misses are remembered
    // too.
    auto done = capped_.find({mask, cap});
    if (done != capped_.end()) return done->second ? &*done->second : nullptr;
    auto it = options_.find(mask);
    if (it == options_.end()) {
      auto c = cards_of(mask);
      std::vector<int64_t> keys;
      std::vector<size_t> jokers;
      bool used[52] = {};
      for (size_t i = 0; i < c.size(); ++i) {
        if (c[i] >= 52)
          jokers.push_back(i);
        else
          used[c[i]] = true;
      }
      // Jokers avoid only the cards of their own row, not those elsewhere in the hand. One joker
      // beside four cards gives 48 keys; two beside three give 49 * 48 = 2352, with swapped pairs
      // repeated, which does not affect the search below.
      auto rec = [&](auto& self, size_t j) -> void {
        if (j == jokers.size()) {
          keys.push_back(eval::eval_high5(c).key);
          return;
        }
        for (uint8_t code = 0; code < 52; ++code) {
          if (used[code]) continue;
          used[code] = true;
          c[jokers[j]] = code;
          self(self, j + 1);
          used[code] = false;
        }
      };
      rec(rec, 0);
      std::sort(keys.begin(), keys.end(), std::greater<int64_t>());
      it = options_.emplace(mask, std::move(keys)).first;
    }
    std::optional<High5>& answer = capped_[{mask, cap}];
    for (int64_t k : it->second)
      if (k <= cap) {
        answer = eval::high5_from_key(k);
        break;
      }
    return answer ? &*answer : nullptr;
  }
  // Without a joker the cap cannot change the value, so the mask alone is the key; with one, the
  // same cards may be worth less under a lower cap.
  const Top3& top3(uint32_t mask, const High5& cap) {
    if (!joker(mask)) {
      auto& slot = plain_top_[mask];
      if (!slot) slot = eval::eval_top3(cards_of(mask));
      return *slot;
    }
    auto key = std::make_pair(mask, cap.key);
    auto it = top_.find(key);
    if (it != top_.end()) return it->second;
    auto c = cards_of(mask);
    return top_[key] = joker(mask) ? wild::best_top3_wild(c, cap) : eval::eval_top3(c);
  }

  // Empty means a foul. The bottom takes its strongest value first, which leaves the widest cap
  // for the rows above.
  std::optional<double> score(uint32_t top, uint32_t mid, uint32_t bot) {
    const bool high_mid = rules_.mid_high == 1;
    const High5& b = high(bot);
    const High5* mp;
    if (high_mid) {
      mp = joker(mid) ? at_most(mid, b.key) : &high(mid);
      if (mp == nullptr) return std::nullopt;
    } else {
      mp = &low(mid);
    }
    const High5& m = *mp;
    // The top's cap is the weaker of middle and bottom when the middle plays high; a low middle
    // sets no cap, so the bottom does.
    const High5& cap = (high_mid && m.key < b.key) ? m : b;
    const Top3& t = top3(top, cap);
    if (high_mid) {
      if (b.key < m.key || eval::bottom_vs_top_fouls(m, t)) return std::nullopt;
    } else {
      if (m.cat != 0 || m.ranks[0] > 8 || eval::bottom_vs_top_fouls(b, t)) return std::nullopt;
    }
    int32_t roy = score::top_royalty(t) +
                  (high_mid ? eval::mid_royalty_high(m) : score::mid_royalty_low(m)) +
                  score::bot_royalty(b);
    bool stay = t.cat == 2 || b.cat >= 7;
    return (stay ? stay_ : 0.0) + static_cast<double>(roy) +
           expected_row_points(high_mid, t.key, m.key, b.key, cal_);
  }

  const Rules& rules_;
  std::vector<uint8_t> hand_;
  double stay_;
  const Calibration& cal_;
  uint32_t jokers_ = 0;
  // Masks index these tables directly, so a hand may hold at most 17 cards. They never grow, and
  // map nodes do not move, so references to cached rows survive later lookups.
  std::vector<std::optional<High5>> high_ = std::vector<std::optional<High5>>(1u << 17);
  std::vector<std::optional<High5>> low_ = std::vector<std::optional<High5>>(1u << 17);
  std::vector<std::optional<Top3>> plain_top_ = std::vector<std::optional<Top3>>(1u << 17);
  std::map<std::pair<uint32_t, int64_t>, std::optional<High5>> capped_;
  std::map<uint32_t, std::vector<int64_t>> options_;
  std::map<std::pair<uint32_t, int64_t>, Top3> top_;
};

}  // namespace

Enumerated enumerate_arrangements(const Rules& rules, std::span<const uint8_t> hand,
                                  double stay_value, const Calibration& calibration, size_t keep) {
  Enumeration e(rules, std::vector<uint8_t>(hand.begin(), hand.end()), stay_value, calibration);
  return e.run(keep);
}

}  // namespace ofc_engine::literal
