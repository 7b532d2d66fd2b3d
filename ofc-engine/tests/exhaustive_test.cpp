// The fast evaluators and joker functions against the literal ones, over every row of
// the deck: every five-card row, every partial row, every top, and every row shape
// with one or two jokers. Under the sanitizers the suites take every n-th row only
// (CORVANE_EXHAUSTIVE_STRIDE overrides n; 1 is the whole deck).
#include "ofc_engine/eval.hpp"
#include "wild_detail.hpp"
#include "reference/literal.hpp"
#include "test_cards.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

using namespace ofc_engine;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kDefaultStride = 61;
#else
constexpr uint64_t kDefaultStride = 1;
#endif

uint64_t stride() {
  static const uint64_t s = [] {
    const char* env = std::getenv("CORVANE_EXHAUSTIVE_STRIDE");
    uint64_t v = env ? std::strtoull(env, nullptr, 10) : 0;
    return v > 0 ? v : kDefaultStride;
  }();
  return s;
}

// Calls f(row) for every ascending combination of `k` codes from 0..n-1, taking every
// stride-th one.
template <class F>
void for_each_combination(int n, int k, F&& f) {
  std::vector<Card> row(static_cast<size_t>(k));
  uint64_t index = 0;
  const uint64_t step = stride();
  auto rec = [&](auto&& self, int depth, int from) -> void {
    if (depth == k) {
      if (index++ % step == 0) f(row);
      return;
    }
    for (int c = from; c < n; ++c) {
      row[static_cast<size_t>(depth)] = static_cast<Card>(c);
      self(self, depth + 1, c + 1);
    }
  };
  rec(rec, 0, 0);
}

// The rows with `jokers` jokers after `reals` real cards, the jokers last.
template <class F>
void for_each_joker_row(int reals, int jokers, F&& f) {
  for_each_combination(52, reals, [&](const std::vector<Card>& real) {
    std::vector<Card> row = real;
    for (int j = 0; j < jokers; ++j) row.push_back(static_cast<Card>(52 + j));
    f(row);
  });
}

std::string show(std::span<const Card> row) {
  std::string s;
  for (Card c : row) s += std::to_string(c) + " ";
  return s;
}

}  // namespace

TEST(ExhaustiveEval, EveryFiveCardRow) {
  std::map<int64_t, int> categories;
  std::set<int64_t> distinct;
  uint64_t rows = 0;
  for_each_combination(52, 5, [&](const std::vector<Card>& row) {
    const High5 h = eval::eval_high5(row);
    ASSERT_EQ(h, literal::eval_high5(row)) << show(row);
    ASSERT_EQ(eval::high5_key5(row.data()), h.key);
    const High5 l = eval::eval_low27(row);
    ASSERT_EQ(l, literal::eval_low27(row)) << show(row);
    ASSERT_EQ(eval::low27_key5(row.data()), l.key);
    // The key alone gives the whole record (the last street reads rows by their keys).
    ASSERT_EQ(eval::high5_from_key(h.key), h) << show(row);
    ASSERT_EQ(eval::low27_from_key(l.key), l) << show(row);
    categories[h.cat]++;
    distinct.insert(h.key);
    ++rows;
  });
  if (stride() == 1) {
    EXPECT_EQ(rows, 2598960u);
    EXPECT_EQ(distinct.size(), 7462u);
    const std::map<int64_t, int> want = {{0, 1302540}, {1, 1098240}, {2, 123552}, {3, 54912}, {4, 10200},
                                         {5, 5108},    {6, 3744},    {7, 624},    {8, 40}};
    EXPECT_EQ(categories, want);
  }
}

TEST(ExhaustiveEval, EveryPartialRowAndTop) {
  for (int k = 0; k <= 4; ++k) {
    for_each_combination(52, k, [&](const std::vector<Card>& row) {
      ASSERT_EQ(eval::eval_high5(row), literal::eval_high5(row)) << show(row);
      ASSERT_EQ(eval::eval_low27(row), literal::eval_low27(row)) << show(row);
      if (k <= 3) {
        ASSERT_EQ(eval::eval_top3(row), literal::eval_top3(row)) << show(row);
      }
      if (k == 3) {
        ASSERT_EQ(eval::top3_key3(row.data()), literal::eval_top3(row).key);
      }
    });
  }
}

TEST(ExhaustiveEval, EveryRankMultisetWithAndWithoutTheFlushFlag) {
  // Rows that no deck deals (repeated cards, wild codes read as plain cards) still give
  // the literal result: every table slot is reached with the flag set and unset.
  std::vector<Card> symbols(13);
  for (int r = 0; r < 13; ++r) symbols[static_cast<size_t>(r)] = static_cast<Card>(r);
  for (int n = 0; n <= 5; ++n) {
    std::vector<int> ranks(static_cast<size_t>(n));
    auto rec = [&](auto&& self, int depth, int from) -> void {
      if (depth == n) {
        for (int variant = 0; variant < 4; ++variant) {
          std::vector<Card> row;
          for (int i = 0; i < n; ++i) {
            int suit = variant == 1 ? 1 : 0;                    // all hearts
            if (variant == 2 && i == n - 1) suit = 2;           // one club among spades
            if (variant == 3) suit = 4 + (i % 2) * 15;          // wild codes 52.. and 247..
            row.push_back(static_cast<Card>(suit * 13 + ranks[static_cast<size_t>(i)]));
          }
          ASSERT_EQ(eval::eval_high5(row), literal::eval_high5(row)) << show(row);
          ASSERT_EQ(eval::eval_low27(row), literal::eval_low27(row)) << show(row);
          ASSERT_EQ(eval::eval_top3(row), literal::eval_top3(row)) << show(row);
        }
        return;
      }
      for (int r = from; r < 13; ++r) {
        ranks[static_cast<size_t>(depth)] = r;
        self(self, depth + 1, r);
      }
    };
    rec(rec, 0, 0);
  }
}

TEST(ExhaustiveEval, FiveCardKeysOfEveryRankMultisetUnderEverySuitPattern) {
  // The key5 forms read a suit count per suit: every rank multiset (five of a kind
  // included, as repeated or wild codes give) under flushes of each suit, near-flushes,
  // and codes above 51 whose suit is none of the four, alone and mixed with real suits.
  const std::vector<std::array<int, 5>> patterns = {
      {0, 0, 0, 0, 0},      {1, 1, 1, 1, 1},      {2, 2, 2, 2, 2},      {3, 3, 3, 3, 3},
      {0, 0, 0, 0, 1},      {3, 3, 3, 3, 2},      {2, 3, 3, 3, 3},      {0, 1, 2, 3, 0},
      {4, 4, 4, 4, 4},      {19, 19, 19, 19, 19}, {0, 0, 0, 0, 4},      {4, 0, 0, 0, 0},
      {4, 4, 4, 4, 5},      {19, 4, 19, 4, 19},   {3, 3, 3, 3, 7},      {8, 1, 1, 1, 1}};
  uint64_t checked = 0;
  std::array<int, 5> ranks{};
  auto rec = [&](auto&& self, int depth, int from) -> void {
    if (depth == 5) {
      for (const auto& suits : patterns) {
        std::vector<Card> row;
        for (size_t i = 0; i < 5; ++i) row.push_back(static_cast<Card>(suits[i] * 13 + ranks[i]));
        ASSERT_EQ(eval::high5_key5(row.data()), literal::eval_high5(row).key) << show(row);
        ASSERT_EQ(eval::low27_key5(row.data()), literal::eval_low27(row).key) << show(row);
        ++checked;
      }
      return;
    }
    for (int r = from; r < 13; ++r) {
      ranks[static_cast<size_t>(depth)] = r;
      self(self, depth + 1, r);
    }
  };
  rec(rec, 0, 0);
  EXPECT_EQ(checked, 6188u * patterns.size());
}

TEST(ExhaustiveEval, RandomRowsOfAnyCodesAndLength) {
  uint32_t x = 12345;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  const int n = static_cast<int>(100000 / stride());
  for (int i = 0; i < n; ++i) {
    std::vector<Card> row(next() % 8);
    for (Card& c : row) c = static_cast<Card>(next() % 4 == 0 ? next() % 256 : next() % 54);
    ASSERT_EQ(eval::eval_high5(row), literal::eval_high5(row)) << show(row);
    ASSERT_EQ(eval::eval_low27(row), literal::eval_low27(row)) << show(row);
    ASSERT_EQ(eval::eval_top3(row), literal::eval_top3(row)) << show(row);
    if (row.size() >= 5) {
      ASSERT_EQ(eval::high5_key5(row.data()), literal::eval_high5(row).key) << show(row);
      ASSERT_EQ(eval::low27_key5(row.data()), literal::eval_low27(row).key) << show(row);
    }
    // The literal joker functions try every card per joker of a partial row: keep to
    // one joker there (the suites below cover two), and to two in complete rows.
    int jokers = 0;
    for (size_t k = 0; k < row.size() && k < 5; ++k) jokers += row[k] > 51;
    if (jokers > (row.size() >= 5 ? 2 : 1)) continue;
    ASSERT_EQ(wild::best_high5_wild(row), literal::best_high5_wild(row)) << show(row);
    ASSERT_EQ(wild::best_low27_wild(row), literal::best_low27_wild(row)) << show(row);
    ASSERT_EQ(wild::best_top3_wild(row, std::nullopt), literal::best_top3_wild(row, std::nullopt))
        << show(row);
  }
}

TEST(ExhaustiveWild, BestHigh5WildEveryJokerRow) {
  for (auto [reals, jokers] : {std::pair{4, 1}, {3, 2}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}}) {
    for_each_joker_row(reals, jokers, [&](const std::vector<Card>& row) {
      ASSERT_EQ(wild::best_high5_wild(row), literal::best_high5_wild(row)) << show(row);
    });
  }
}

// The tabled key, where there is one, is the best completion's and rebuilds its record; it is
// there for every five-card joker row of mixed suits with two real cards or more, no code
// twice, and no straight built from the windows.
TEST(ExhaustiveWild, TabledKeyOfEveryJokerRowIsTheBestCompletions) {
  size_t tabled = 0;
  for (auto [reals, jokers] : {std::pair{4, 1}, {3, 2}, {2, 1}, {1, 2}, {3, 1}}) {
    for_each_joker_row(reals, jokers, [&](const std::vector<Card>& row) {
      int32_t counted = -1;
      const std::optional<int64_t> key = wild::best_high5_wild_tabled_key(row, &counted);
      const High5 best = wild::best_high5_wild(row);
      std::set<int> suits;
      for (Card c : row)
        if (c < 52) suits.insert(c / 13);
      const bool built_straight = best.ranks.size() == 1;
      ASSERT_EQ(key.has_value(), row.size() == 5 && reals >= 2 && suits.size() > 1 && !built_straight) << show(row);
      if (!key) return;
      ++tabled;
      ASSERT_EQ(counted, jokers) << show(row);
      ASSERT_EQ(*key, best.key) << show(row);
      ASSERT_EQ(eval::high5_from_key(*key), best) << show(row);
    });
  }
  EXPECT_GT(tabled, 0u);
}

// A real card twice beside jokers (no deal holds such a row, but a caller may pass one): the
// rank multiset no longer answers it, so the table declines and the search agrees with the
// literal rules. Every pair of mixed suits repeated, with jokers to make five.
TEST(ExhaustiveWild, RowsWithACardTwiceLeaveTheTable) {
  size_t checked = 0;
  for (Card twice = 0; twice < 52; ++twice)
    for (Card other = 0; other < 52; ++other) {
      if (other / 13 == twice / 13) continue;
      for (const std::vector<Card>& row : {std::vector<Card>{twice, twice, other, 52, 53},
                                           std::vector<Card>{twice, other, twice, other == 0 ? Card{1} : Card{0}, 52}}) {
        if (row[3] == twice || row[3] == other) continue;
        ASSERT_FALSE(wild::best_high5_wild_tabled_key(row).has_value()) << show(row);
        ASSERT_EQ(wild::best_high5_wild(row), literal::best_high5_wild(row)) << show(row);
        ++checked;
      }
    }
  EXPECT_GT(checked, 3000u);
}

TEST(ExhaustiveWild, BestLow27WildEveryJokerRow) {
  for (auto [reals, jokers] : {std::pair{4, 1}, {3, 2}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}}) {
    for_each_joker_row(reals, jokers, [&](const std::vector<Card>& row) {
      ASSERT_EQ(wild::best_low27_wild(row), literal::best_low27_wild(row)) << show(row);
    });
  }
}

TEST(ExhaustiveWild, AtMostEveryJokerRowAgainstEveryCapThatMatters) {
  // Caps: above everything, at and just below every option of the row, and just below
  // every category.
  for (auto [reals, jokers] : {std::pair{4, 1}, {3, 2}}) {
    for_each_joker_row(reals, jokers, [&](const std::vector<Card>& row) {
      const auto options = literal::high5_wild_options(row, eval::eval_high5);
      std::vector<int64_t> caps = {INT64_MAX, -1};
      for (const High5& o : options) {
        caps.push_back(o.key);
        caps.push_back(o.key - 1);
      }
      for (int64_t cat = 1; cat <= 9; ++cat) caps.push_back(cat * 0x100000 - 1);
      for (int64_t cap : caps) {
        std::optional<High5> want;
        for (const High5& o : options)
          if (o.key <= cap) {
            want = o;
            break;
          }
        ASSERT_EQ(wild::best_high5_wild_at_most(row, cap), want) << show(row) << " cap " << cap;
      }
    });
  }
}

TEST(ExhaustiveWild, BestTop3WildEveryJokerRowAgainstCaps) {
  std::vector<std::optional<High5>> caps = {std::nullopt};
  for (const char* row : {"2s 3h 4c 5d 7s", "Ks Qh 9c 4d 2s", "Ah Kd Qc Js 9h", "Ah Kd Qc 3s 2h",
                          "As Ks Qs Js Ts", "Tc 9d 8h 7s 6s", "2c 9c Jc 4c 7c", "Kd Ks 2h Kh 2c",
                          "9s 9h 5c 5d 2s", "Ks Kh 5c 5d 2s"}) {
    caps.push_back(eval::eval_high5(test_cards::cards(row)));
  }
  // Every pair with a high and a low kicker, and every trips.
  for (int r = 0; r < 13; ++r) {
    const Card a = make_card(r, 0), b = make_card(r, 1), c = make_card(r, 2);
    const int k1 = r == 12 ? 11 : 12, k2 = r == 0 ? 1 : 0, k3 = r == 1 ? 2 : (r == 0 ? 2 : 1);
    caps.push_back(eval::eval_high5(std::vector<Card>{a, b, make_card(k1, 3), make_card(k2, 3), make_card(k3, 3)}));
    caps.push_back(eval::eval_high5(std::vector<Card>{a, b, make_card(k2, 3), make_card(k3, 2), make_card(k3 + 1 == r ? k3 + 2 : k3 + 1, 3)}));
    caps.push_back(eval::eval_high5(std::vector<Card>{a, b, c, make_card(k1, 3), make_card(k2, 3)}));
  }
  for (auto [reals, jokers] : {std::pair{2, 1}, {1, 2}, {0, 3}, {1, 1}, {0, 2}, {0, 1}}) {
    for_each_joker_row(reals, jokers, [&](const std::vector<Card>& row) {
      for (const auto& cap : caps) {
        ASSERT_EQ(wild::best_top3_wild(row, cap), literal::best_top3_wild(row, cap))
            << show(row) << " cap " << (cap ? cap->key : -1);
        // The same cap given by its key alone.
        if (cap) {
          ASSERT_EQ(wild::best_top3_wild_under(row, cap->key), literal::best_top3_wild(row, cap))
              << show(row) << " cap key " << cap->key;
        }
      }
    });
  }
}

TEST(ExhaustiveWild, JokerPositionDoesNotMatter) {
  // The joker functions read their rows as sets of real cards plus jokers.
  uint32_t x = 99;
  auto next = [&] {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  const int n = static_cast<int>(20000 / stride()) + 1;
  for (int i = 0; i < n; ++i) {
    std::vector<Card> row;
    std::set<Card> seen;
    const int jokers = 1 + static_cast<int>(next() % 2);
    while (static_cast<int>(row.size()) < 5 - jokers) {
      Card c = static_cast<Card>(next() % 52);
      if (seen.insert(c).second) row.push_back(c);
    }
    for (int j = 0; j < jokers; ++j) row.insert(row.begin() + next() % (row.size() + 1), static_cast<Card>(52 + j));
    ASSERT_EQ(wild::best_high5_wild(row), literal::best_high5_wild(row)) << show(row);
    ASSERT_EQ(wild::best_low27_wild(row), literal::best_low27_wild(row)) << show(row);
    const int64_t cap = eval::eval_high5(std::vector<Card>(row.begin(), row.end())).key;
    ASSERT_EQ(wild::best_high5_wild_at_most(row, cap), literal::best_high5_wild_at_most(row, cap, eval::eval_high5))
        << show(row);
    std::vector<Card> top(row.begin(), row.begin() + 3);
    ASSERT_EQ(wild::best_top3_wild(top, std::nullopt), literal::best_top3_wild(top, std::nullopt)) << show(top);
  }
}
