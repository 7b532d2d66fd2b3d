// The engine's shared-row heuristic and policies against the literal
// reference: bit-identical values on random boards, identical boards and
// identical generator use on random positions, in every format.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>

#include "ofc_engine/candidates.hpp"
#include "ofc_engine/heuristic.hpp"
#include "ofc_engine/policy.hpp"
#include "reference/reference.hpp"
#include "policy_detail.hpp"

using namespace ofc_engine;

namespace {

#ifdef CORVANE_SMALL_SUITES
constexpr size_t kDefaultBoards = 3000;
constexpr size_t kDefaultPositions = 4;
#else
constexpr size_t kDefaultBoards = 100000;
constexpr size_t kDefaultPositions = 16;
#endif

size_t env_count(const char* name, size_t fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  return static_cast<size_t>(std::strtoull(v, nullptr, 10));
}

std::vector<uint8_t> shuffled_deck(const Rules& r, jscompat::Mulberry32& rng) {
  std::vector<uint8_t> deck(r.deck_size);
  std::iota(deck.begin(), deck.end(), uint8_t{0});
  jscompat::shuffle_in_place(deck, rng);
  return deck;
}

size_t pick(jscompat::Mulberry32& rng, size_t n) { return static_cast<size_t>(rng.next_f64() * static_cast<double>(n)); }

// A random board: each row complete with some weight, else of random length.
Board random_board(const Rules& r, jscompat::Mulberry32& rng) {
  const std::vector<uint8_t> deck = shuffled_deck(r, rng);
  size_t at = 0;
  Board b;
  const auto fill = [&](std::vector<Card>& row, size_t cap) {
    const size_t n = rng.next_f64() < 0.45 ? cap : pick(rng, cap + 1);
    for (size_t i = 0; i < n; ++i) row.push_back(deck[at++]);
  };
  fill(b.top, 3);
  fill(b.mid, 5);
  fill(b.bot, 5);
  return b;
}

constexpr double kFlValues[] = {0.0, 3.0, 10.0, 22.5};

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || a == b; }

class EveryFormat : public ::testing::TestWithParam<Mode::Value> {
 protected:
  Rules rules = Rules::for_mode(GetParam());
};

std::string name_of(const ::testing::TestParamInfo<Mode::Value>& info) {
  return std::string(Mode(info.param).key());
}

}  // namespace

TEST_P(EveryFormat, HeuristicAndPriorMatchTheLiteralReference) {
  const HeuristicWeights w = weights_for(rules);
  const HeuristicWeights wr = literal::weights(rules);
  ASSERT_EQ(std::memcmp(&w, &wr, sizeof w), 0);
  jscompat::Mulberry32 rng(0xC0FFEEu + GetParam());
  const size_t n = env_count("CORVANE_RANDOM_BOARDS", kDefaultBoards);
  size_t live = 0, dead = 0;
  for (size_t i = 0; i < n; ++i) {
    const Board b = random_board(rules, rng);
    const int32_t streets_left = static_cast<int32_t>(pick(rng, 6)) - 1;
    const double fl = kFlValues[pick(rng, 4)];
    const auto fast = heuristic_score(rules, w, b, streets_left, fl);
    const auto slow = literal::heuristic_score(rules, w, b, streets_left, fl);
    ASSERT_EQ(fast.has_value(), slow.has_value()) << i;
    if (fast) {
      ASSERT_TRUE(same(*fast, *slow)) << i << ": " << *fast << " vs " << *slow;
      ++live;
    } else {
      ++dead;
    }
    const double prior = terminal_prior(rules, w, b, streets_left, fl);
    ASSERT_TRUE(same(prior, literal::terminal_prior(rules, w, b, streets_left, fl))) << i;
    const bool dead_foul = candidate_is_dead_foul(rules, b);
    ASSERT_EQ(dead_foul, literal::candidate_is_dead_foul(rules, b)) << i;
    const V4Profile p = v4_profile(rules, b, streets_left, fl);
    ASSERT_TRUE(same(p.prior, prior)) << i;
    const FlOutlook fo = fl_potential(rules, b);
    const FlOutlook fr = literal::fl_potential(rules, b);
    ASSERT_TRUE(same(fo.potential, fr.potential) && fo.in_reach == fr.in_reach && fo.locked == fr.locked) << i;
    ASSERT_TRUE(same(p.fl_potential, fo.potential));
    if (fast) {
      const RowInfo t = literal::top_score_row(rules, b.top, streets_left, fl);
      const double ms = rules.mid_high ? literal::mid_score_high(rules.jokers != 0, w, b.mid).strength : 0.0;
      const double bs = literal::bot_score_row(rules.jokers != 0, w, b.bot).strength;
      ASSERT_TRUE(same(p.pressure, literal::foul_pressure(rules, b, streets_left, t, ms, bs))) << i;
      ASSERT_TRUE(same(foul_pressure(rules, b, streets_left, t, ms, bs), p.pressure)) << i;
    } else {
      ASSERT_EQ(p.pressure, 1.0);
    }
  }
  // Both outcomes must be well represented for the comparison to mean anything.
  EXPECT_GT(live, n / 10);
  EXPECT_GT(dead, n / 10);
}

// The row scorers read partial bottoms from a table, complete rows from the card words and a
// complete top's pair and high card from its evaluation: every row of one to four cards of the
// deck, tops of three, odd codes, and a sample of five-card rows (flushes among them) score
// exactly as the literal ones.
TEST_P(EveryFormat, BottomAndMiddleRowsMatchTheReference) {
  const HeuristicWeights w = weights_for(rules);
  const bool jokers = rules.jokers != 0;
  const auto check = [&](const std::vector<uint8_t>& row) {
    const RowInfo b = bot_score_row(jokers, w, row), lb = literal::bot_score_row(jokers, w, row);
    ASSERT_TRUE(same(b.score, lb.score) && same(b.strength, lb.strength) && b.high5 == lb.high5) << row.size();
    const RowInfo m = mid_score_high(jokers, w, row), lm = literal::mid_score_high(jokers, w, row);
    ASSERT_TRUE(same(m.score, lm.score) && same(m.strength, lm.strength) && m.high5 == lm.high5) << row.size();
  };
  std::vector<uint8_t> row;
  const auto every = [&](auto&& self, uint8_t from, size_t left) -> void {
    if (::testing::Test::HasFatalFailure()) return;
    if (!row.empty()) check(row);
    if (left == 0) return;
    for (uint8_t c = from; c < 52; ++c) {
      row.push_back(c);
      self(self, static_cast<uint8_t>(c + 1), left - 1);
      row.pop_back();
    }
  };
  every(every, 0, 4);
  // Tops of one to three cards read their pair and high card from the evaluation.
  const auto check_top = [&](const std::vector<uint8_t>& top) {
    for (const int32_t streets_left : {0, 2})
      for (const double fl : {0.0, 10.0}) {
        const RowInfo t = top_score_row(rules, top, streets_left, fl);
        const RowInfo lt = literal::top_score_row(rules, top, streets_left, fl);
        ASSERT_TRUE(same(t.score, lt.score) && same(t.strength, lt.strength) && same(t.weight, lt.weight) &&
                    t.top3 == lt.top3)
            << top.size();
      }
  };
  for (uint8_t a = 0; a < 52 && !HasFatalFailure(); ++a)
    for (uint8_t b = a; b < 52; ++b)
      for (uint8_t c = b; c < 52; c = static_cast<uint8_t>(c + 3)) check_top({a, b, c});
  for (const std::vector<uint8_t>& odd : std::vector<std::vector<uint8_t>>{{7}, {7, 20}, {52, 3, 16}, {60, 61, 62}, {200, 5, 18}})
    check_top(odd);
  for (const std::vector<uint8_t>& odd : std::vector<std::vector<uint8_t>>{
           {5, 5}, {0, 13, 26, 39}, {1, 1, 1, 1}, {52, 3}, {3, 60, 9}, {200, 201, 202, 203}, {0, 1, 2, 3, 4},
           {0, 0, 13, 13, 26}, {51, 52, 53, 54, 55}, {12, 11, 10, 9, 8}})
    check(odd);
  jscompat::Mulberry32 rng(0x5EEDu + GetParam());
  for (int i = 0; i < 20000 && !HasFatalFailure(); ++i) {
    const std::vector<uint8_t> deck = shuffled_deck(rules, rng);
    row.assign(deck.begin(), deck.begin() + 5);
    if (i % 10 == 0)
      for (size_t k = 0; k < 5; ++k) row[k] = static_cast<uint8_t>(13 * (i / 10 % 4) + (row[k] % 13));
    check(row);
  }
}

TEST_P(EveryFormat, RowsBeyondCapacityMatchTheReference) {
  const HeuristicWeights w = weights_for(rules);
  jscompat::Mulberry32 rng(99u + GetParam());
  for (int i = 0; i < 200; ++i) {
    const std::vector<uint8_t> deck = shuffled_deck(rules, rng);
    Board b{{deck.begin(), deck.begin() + 3 + static_cast<long>(pick(rng, 2))},
            {deck.begin() + 5, deck.begin() + 10 + static_cast<long>(pick(rng, 2))},
            {deck.begin() + 12, deck.begin() + 16 + static_cast<long>(pick(rng, 3))}};
    const auto fast = heuristic_score(rules, w, b, 1, 10.0);
    const auto slow = literal::heuristic_score(rules, w, b, 1, 10.0);
    ASSERT_EQ(fast.has_value(), slow.has_value()) << i;
    if (fast) {
      ASSERT_TRUE(same(*fast, *slow)) << i;
    }
    ASSERT_TRUE(same(terminal_prior(rules, w, b, 1, 10.0), literal::terminal_prior(rules, w, b, 1, 10.0))) << i;
    const std::vector<uint8_t> street{deck[20], deck[21], deck[22]};
    ASSERT_EQ(policy_street_v1(rules, b, street, 1, 10.0), literal::policy_street_v1(rules, b, street, 1, 10.0)) << i;
  }
}

namespace {

// A position reached by greedy play from a seeded deal: the board before
// street `street` (0 = the opening), the cards to set, and where the unseen
// tail starts.
struct Position {
  Board board;
  std::vector<uint8_t> cards;
  std::vector<uint8_t> deck;
  size_t start;
  int32_t streets_left;
};

// The position dealt from `cards` in order: the opening (street 0) or greedy play to `street`.
Position position_on(const Rules& r, std::vector<uint8_t> cards, int street) {
  Position p;
  p.deck = std::move(cards);
  const CardSpan deck(p.deck.data(), p.deck.size());
  if (street == 0) {
    p.cards.assign(deck.begin(), deck.begin() + 5);
    p.start = 5;
    p.streets_left = 4;
    return p;
  }
  p.board = policy_initial_v1(r, deck.first(5), 10.0);
  size_t at = 5;
  for (int s = 1; s < street; ++s, at += 3) p.board = policy_street_v1(r, p.board, deck.subspan(at, 3), 4 - s, 10.0);
  p.cards.assign(deck.begin() + static_cast<long>(at), deck.begin() + static_cast<long>(at) + 3);
  p.start = at + 3;
  p.streets_left = 4 - street;
  return p;
}

Position position(const Rules& r, uint32_t seed, int street) {
  jscompat::Mulberry32 rng(seed);
  return position_on(r, shuffled_deck(r, rng), street);
}

const char* const kPolicies[] = {"v1", "v2", "v3", "v4", "v5", "zz", ""};

}  // namespace

TEST_P(EveryFormat, StreetPoliciesMatchTheReferenceAndUseTheGeneratorAlike) {
  const size_t n = env_count("CORVANE_RANDOM_POSITIONS", kDefaultPositions);
  for (const char* policy : kPolicies) {
    for (size_t i = 0; i < n; ++i) {
      const int street = 1 + static_cast<int>(i % 4);
      if (std::string_view(policy) == "v2" && street == 1 && i % 8 != 1) continue;  // the slowest path: sample it
      const Position p = position(rules, static_cast<uint32_t>(1000 + i), street);
      jscompat::Mulberry32 a(static_cast<uint32_t>(7 * i + 1)), b = a;
      const Board fast = policy_street({rules, policy_of(policy), 10.0}, p.board, p.cards, p.streets_left,
                                       {p.deck, a, p.start});
      const Board slow = literal::policy_street(rules, policy, p.board, p.cards, p.streets_left, 10.0, p.deck, b, p.start);
      ASSERT_EQ(fast, slow) << policy << " position " << i;
      ASSERT_EQ(a.state, b.state) << policy << " position " << i;
      ASSERT_EQ(fast.top.size() + fast.mid.size() + fast.bot.size(),
                p.board.top.size() + p.board.mid.size() + p.board.bot.size() + 2);
    }
  }
}

// Codes outside the deck in the unseen tail reach the play-outs' rows, which then cannot be
// keyed; a 2-7 middle that gets one and then a deck card must still be scored, not read
// from another row's result.
TEST_P(EveryFormat, StreetPoliciesWithCodesOutsideTheDeckMatchTheReference) {
  const size_t n = env_count("CORVANE_RANDOM_POSITIONS", kDefaultPositions);
  for (const char* policy : {"v3", "v5"}) {
    // From seed 5099 on: in pineapple27 its "v3" street-1 position meets such a middle.
    for (size_t i = 99; i < 99 + 2 * n; ++i) {
      const int street = 1 + static_cast<int>(i % 3);
      Position p = position(rules, static_cast<uint32_t>(5000 + i), street);
      for (size_t k = p.start, c = 56; k < p.deck.size() && c < 64; k += 3, ++c) p.deck[k] = static_cast<uint8_t>(c);
      jscompat::Mulberry32 a(static_cast<uint32_t>(11 * i + 3)), b = a;
      const Board fast = policy_street({rules, policy_of(policy), 10.0}, p.board, p.cards, p.streets_left,
                                       {p.deck, a, p.start});
      const Board slow = literal::policy_street(rules, policy, p.board, p.cards, p.streets_left, 10.0, p.deck, b, p.start);
      ASSERT_EQ(fast, slow) << policy << " position " << i;
      ASSERT_EQ(a.state, b.state) << policy << " position " << i;
    }
  }
}

// An unseen tail too short for the streets left: the play-outs deal what there is (no card,
// part of a street, or streets short of the end) and value the board as far as it got.
TEST_P(EveryFormat, StreetPoliciesWithAShortTailMatchTheReference) {
  for (const char* policy : {"v2", "v3", "v5"}) {
    for (int street = 1; street <= 3; ++street) {
      for (size_t tail : {0, 1, 2, 4, 5}) {
        Position p = position(rules, static_cast<uint32_t>(7000 + 10 * street + tail), street);
        p.deck.resize(p.start + tail);
        jscompat::Mulberry32 a(static_cast<uint32_t>(13 * tail + street)), b = a;
        const Board fast = policy_street({rules, policy_of(policy), 10.0}, p.board, p.cards, p.streets_left,
                                         {p.deck, a, p.start});
        const Board slow =
            literal::policy_street(rules, policy, p.board, p.cards, p.streets_left, 10.0, p.deck, b, p.start);
        ASSERT_EQ(fast, slow) << policy << " street " << street << " tail " << tail;
        ASSERT_EQ(a.state, b.state) << policy << " street " << street << " tail " << tail;
      }
    }
  }
}

// One joker left to deal, anywhere in the tail (the other out of play), none on the board or
// in the street: the tail's codes are read eight at a time for codes outside the 52, and the
// one joker must be seen wherever it lies.
TEST_P(EveryFormat, StreetPoliciesWithOneJokerInTheTailMatchTheReference) {
  if (rules.jokers == 0) GTEST_SKIP() << "no jokers in " << rules.id;
  for (const char* policy : {"v2", "v3", "v5"}) {
    for (int street = 1; street <= 3; ++street) {
      for (uint32_t k = 0; k < 16; ++k) {
        jscompat::Mulberry32 rng(8000 + 100 * static_cast<uint32_t>(street) + k);
        std::vector<uint8_t> deck = shuffled_deck(rules, rng);
        deck.erase(std::remove_if(deck.begin(), deck.end(), [](uint8_t c) { return c >= 52; }), deck.end());
        Position p = position_on(rules, deck, street);
        const size_t tail = p.deck.size() - p.start;
        p.deck.insert(p.deck.begin() + static_cast<long>(p.start + (5 * k) % (tail + 1)), uint8_t{52});
        jscompat::Mulberry32 a(k), b = a;
        const Board fast =
            policy_street({rules, policy_of(policy), 10.0}, p.board, p.cards, p.streets_left, {p.deck, a, p.start});
        const Board slow =
            literal::policy_street(rules, policy, p.board, p.cards, p.streets_left, 10.0, p.deck, b, p.start);
        ASSERT_EQ(fast, slow) << policy << " street " << street << " position " << k;
        ASSERT_EQ(a.state, b.state) << policy << " street " << street << " position " << k;
      }
    }
  }
}

namespace {

// A board dealt from the deck's front with `free` slots left in random rows, and where the
// deck's next card (its street) starts.
std::pair<Board, size_t> board_with_room(const std::vector<uint8_t>& deck, jscompat::Mulberry32& rng, size_t free) {
  const std::array<size_t, 3> cap{3, 5, 5};
  std::array<size_t, 3> room{};
  for (size_t k = 0; k < free;) {
    const size_t r = rng.next_u32() % 3;
    if (room[r] < cap[r]) ++room[r], ++k;
  }
  Board b;
  size_t at = 0;
  for (auto [row, r] : {std::pair{&b.top, size_t{0}}, {&b.mid, size_t{1}}, {&b.bot, size_t{2}}})
    for (size_t k = 0; k < cap[r] - room[r]; ++k) row->push_back(deck[at++]);
  return {b, at};
}

// The look-ahead policies' street on `b`, dealt the deck's three cards at `at`, against the
// reference: the same board and the same use of the generator.
void expect_lookahead_like_reference(const Rules& rules, const Board& b, const std::vector<uint8_t>& deck, size_t at,
                                     int32_t streets_left, size_t i) {
  const std::vector<uint8_t> street(deck.begin() + static_cast<long>(at), deck.begin() + static_cast<long>(at) + 3);
  for (const char* policy : {"v2", "v3", "v5"}) {
    jscompat::Mulberry32 a(static_cast<uint32_t>(i)), c = a;
    const Board fast = policy_street({rules, policy_of(policy), 10.0}, b, street, streets_left, {deck, a, at + 3});
    const Board slow = literal::policy_street(rules, policy, b, street, streets_left, 10.0, deck, c, at + 3);
    ASSERT_EQ(fast, slow) << policy << " board " << i;
    ASSERT_EQ(a.state, c.state) << policy << " board " << i;
  }
}

}  // namespace

// The last street on boards that greedy play seldom builds: two or three free slots anywhere,
// and rows dealt from the deck's first cards sorted by rank or by suit, so that pairs and trips
// on top, full houses, flushes, Fantasylands, fouls, ties between rows and, in upj27, jokers in
// any row reach the options' values.
TEST_P(EveryFormat, LastStreetOnBoardsOfEveryShapeMatchesTheReference) {
  const size_t n = 100 * env_count("CORVANE_RANDOM_POSITIONS", kDefaultPositions);
  jscompat::Mulberry32 rng(31337u + static_cast<uint32_t>(GetParam()));
  for (size_t i = 0; i < n; ++i) {
    std::vector<uint8_t> deck = shuffled_deck(rules, rng);
    if (i % 3 == 1) std::sort(deck.begin(), deck.begin() + 14, [](uint8_t a, uint8_t b) { return a % 13 > b % 13; });
    if (i % 3 == 2) std::sort(deck.begin(), deck.begin() + 14, [](uint8_t a, uint8_t b) { return a / 13 < b / 13; });
    const auto [b, at] = board_with_room(deck, rng, i % 5 == 0 ? 3 : 2);
    ASSERT_NO_FATAL_FAILURE(expect_lookahead_like_reference(rules, b, deck, at, 0, i));
  }
}

// The street before the last on boards of every shape: the play-outs' last step then fills
// the board's last two slots, so its options' heuristic and the chosen board's value meet
// pairs and trips on top (with their Fantasyland charge), 7-5-4-3-2 and broken 2-7 middles,
// boards where every option fouls (the fall-back), and, in upj27, jokers.
TEST_P(EveryFormat, PlayOutsLastStepOnBoardsOfEveryShapeMatchesTheReference) {
  const size_t n = 25 * env_count("CORVANE_RANDOM_POSITIONS", kDefaultPositions);
  jscompat::Mulberry32 rng(4242u + static_cast<uint32_t>(GetParam()));
  for (size_t i = 0; i < n; ++i) {
    std::vector<uint8_t> deck = shuffled_deck(rules, rng);
    const auto first = deck.begin(), last = deck.begin() + 12;
    if (i % 4 == 1) std::sort(first, last, [](uint8_t a, uint8_t b) { return a % 13 > b % 13; });
    if (i % 4 == 2) std::sort(first, last, [](uint8_t a, uint8_t b) { return a % 13 < b % 13; });
    if (i % 4 == 3) std::sort(first, last, [](uint8_t a, uint8_t b) { return a / 13 < b / 13; });
    const auto [b, at] = board_with_room(deck, rng, 4);
    ASSERT_NO_FATAL_FAILURE(expect_lookahead_like_reference(rules, b, deck, at, 1, i));
  }
}

// The last step's readings of complete rows against the heuristic's row scorers, bit for
// bit, on rows of every kind: cards of a few ranks (pairs, trips, full houses, quads),
// low cards (7-5-4-3-2, other 2-7 lows, straights), one suit (flushes, royal flushes).
TEST_P(EveryFormat, LastStepRowReadingsMatchTheRowScorers) {
  const HeuristicWeights w = weights_for(rules);
  const bool jokers = rules.jokers != 0;
  jscompat::Mulberry32 rng(777u + static_cast<uint32_t>(GetParam()));
  const auto bits = [](double x) { uint64_t b; std::memcpy(&b, &x, sizeof b); return b; };
  for (size_t i = 0; i < 20000; ++i) {
    std::vector<uint8_t> deck = shuffled_deck(rules, rng);
    deck.erase(std::remove_if(deck.begin(), deck.end(), [](uint8_t c) { return c >= 52; }), deck.end());
    const int kind = static_cast<int>(i % 4);
    const uint32_t ranks = (1u << (rng.next_u32() % 13)) | (1u << (rng.next_u32() % 13)) | (1u << (rng.next_u32() % 13));
    const uint8_t suit = static_cast<uint8_t>(rng.next_u32() % 4);
    std::stable_partition(deck.begin(), deck.end(), [&](uint8_t c) {
      if (kind == 1) return (ranks >> (c % 13) & 1u) != 0;
      if (kind == 2) return c % 13 <= (i % 8 < 4 ? 5 : 8);
      if (kind == 3) return c / 13 == suit && (i % 8 < 4 || c % 13 >= 8);
      return false;
    });
    const double fl = kFlValues[i / 4 % 4];
    const CardSpan top(deck.data(), 3), five(deck.data(), 5);
    const detail::FinishedRowReading t = detail::finished_row_reading(rules, 0, top, fl);
    const RowInfo want_top = top_score_row(rules, top, 0, fl);
    ASSERT_EQ(bits(t.score), bits(want_top.score)) << "top " << i;
    ASSERT_EQ(bits(t.strength), bits(want_top.strength)) << "top " << i;
    ASSERT_EQ(bits(t.weight), bits(want_top.weight)) << "top " << i;
    const detail::FinishedRowReading b = detail::finished_row_reading(rules, 2, five, fl);
    const RowInfo want_bot = bot_score_row(jokers, w, five);
    ASSERT_EQ(bits(b.score), bits(want_bot.score)) << "bottom " << i;
    ASSERT_EQ(bits(b.strength), bits(want_bot.strength)) << "bottom " << i;
    const detail::FinishedRowReading m = detail::finished_row_reading(rules, 1, five, fl);
    if (rules.mid_high) {
      const RowInfo want_mid = mid_score_high(jokers, w, five);
      ASSERT_EQ(bits(m.score), bits(want_mid.score)) << "middle " << i;
      ASSERT_EQ(bits(m.strength), bits(want_mid.strength)) << "middle " << i;
    } else {
      const std::optional<double> want_mid = mid_score_low(w, five, fl);
      ASSERT_EQ(m.live, want_mid.has_value()) << "middle " << i;
      if (want_mid) {
        ASSERT_EQ(bits(m.score), bits(*want_mid)) << "middle " << i;
      }
    }
  }
}

// A play-out's last step, which fills a board's last two slots, on rows built to hold what
// greedy play seldom deals: cards of a few ranks (pairs and trips on top with their
// Fantasyland charge, full houses, boards where every option fouls and the fall-back plays),
// low cards (7-5-4-3-2 and broken 2-7 middles), one suit (flushes), the jokers of upj27, and
// elsewhere codes 52 to 55.
TEST_P(EveryFormat, PlayOutsLastStepOnCraftedRowsMatchesTheReference) {
  const size_t n = 1500 * env_count("CORVANE_RANDOM_POSITIONS", kDefaultPositions);
  jscompat::Mulberry32 rng(9001u + static_cast<uint32_t>(GetParam()));
  for (size_t i = 0; i < n; ++i) {
    std::vector<uint8_t> deck = shuffled_deck(rules, rng);
    // Keep the cards of the chosen kind at the front, in their shuffled order.
    const int kind = static_cast<int>(i % 5);
    const uint32_t ranks = 0x1000u | (1u << (rng.next_u32() % 12)) | (1u << (rng.next_u32() % 13)) |
                           (1u << (rng.next_u32() % 13));
    const uint8_t suit = static_cast<uint8_t>(rng.next_u32() % 4);
    std::stable_partition(deck.begin(), deck.end(), [&](uint8_t c) {
      if (c >= 52) return kind == 4;
      if (kind == 1) return (ranks >> (c % 13) & 1u) != 0;
      if (kind == 2) return c % 13 <= 5;
      if (kind == 3) return c / 13 == suit || c % 13 == 12;
      return false;
    });
    if (kind == 4) std::shuffle(deck.begin(), deck.begin() + 8, std::mt19937(static_cast<uint32_t>(i)));
    auto [b, at] = board_with_room(deck, rng, 2);
    std::vector<uint8_t> street(deck.begin() + static_cast<long>(at), deck.begin() + static_cast<long>(at) + 3);
    // Now and then a code past the 52 where the format has none: in a row or among the cards.
    if (rules.jokers == 0 && i % 7 == 6) {
      const uint8_t odd = static_cast<uint8_t>(52 + i / 7 % 4);
      if (i / 7 % 3 == 0) street[i / 21 % 3] = odd;
      else (i / 7 % 3 == 1 ? b.mid : b.bot).back() = odd;
    }
    const double fl = kFlValues[i % 4];
    const double fast = complete_own_v1(rules, b, 1, street, fl);
    const double slow = literal::complete_own_v1(rules, b, 1, street, fl);
    ASSERT_TRUE(same(fast, slow)) << "board " << i << ": " << fast << " against " << slow;
  }
}

TEST_P(EveryFormat, OpeningPoliciesMatchTheReferenceAndUseTheGeneratorAlike) {
  const size_t n = std::max<size_t>(1, env_count("CORVANE_RANDOM_POSITIONS", kDefaultPositions) / 4);
  for (const char* policy : kPolicies) {
    for (size_t i = 0; i < n; ++i) {
      const Position p = position(rules, static_cast<uint32_t>(500 + i), 0);
      for (bool lookahead : {false, true}) {
        jscompat::Mulberry32 a(static_cast<uint32_t>(3 * i + 11)), b = a;
        const Board fast =
            policy_initial({rules, policy_of(policy), 10.0}, p.cards, {p.deck, a, p.start}, lookahead);
        const Board slow = literal::policy_initial(rules, policy, p.cards, 10.0, p.deck, b, p.start, lookahead);
        ASSERT_EQ(fast, slow) << policy << " opening " << i << " lookahead " << lookahead;
        ASSERT_EQ(a.state, b.state) << policy << " opening " << i;
      }
    }
  }
}

// The play-outs move in boards they keep, which still hold the rows of the
// previous line: the move must not depend on what the buffers held.
TEST_P(EveryFormat, MovesIntoAKeptBoardMatchTheReference) {
  const size_t n = std::max<size_t>(2, env_count("CORVANE_RANDOM_POSITIONS", kDefaultPositions) / 2);
  for (const char* policy : kPolicies) {
    Board kept = {{1, 2, 3}, {4, 5, 6, 7, 8}, {9, 10, 11, 12, 13}};
    for (size_t i = 0; i < n; ++i) {
      const Position open = position(rules, static_cast<uint32_t>(700 + i), 0);
      for (bool lookahead : {false, true}) {
        if (lookahead && i % 2) continue;  // the look-ahead opening is the slow one
        jscompat::Mulberry32 a(static_cast<uint32_t>(5 * i + 3)), b = a;
        detail::policy_initial_into(kept, {rules, policy_of(policy), 10.0}, open.cards,
                                    {open.deck, a, open.start}, lookahead);
        const Board slow = literal::policy_initial(rules, policy, open.cards, 10.0, open.deck, b, open.start, lookahead);
        ASSERT_EQ(kept, slow) << policy << " opening " << i << " lookahead " << lookahead;
        ASSERT_EQ(a.state, b.state) << policy << " opening " << i;
      }
      const int street = 1 + static_cast<int>(i % 4);
      if (std::string_view(policy) == "v2" && street == 1) continue;
      const Position p = position(rules, static_cast<uint32_t>(900 + i), street);
      kept = p.board;
      jscompat::Mulberry32 a(static_cast<uint32_t>(9 * i + 5)), b = a;
      detail::policy_street_into({rules, policy_of(policy), 10.0}, kept, p.cards, p.streets_left,
                                 {p.deck, a, p.start});
      const Board slow = literal::policy_street(rules, policy, p.board, p.cards, p.streets_left, 10.0, p.deck, b, p.start);
      ASSERT_EQ(kept, slow) << policy << " street " << i;
      ASSERT_EQ(a.state, b.state) << policy << " street " << i;
    }
  }
}

TEST_P(EveryFormat, OpeningListMatchesTheReference) {
  const HeuristicWeights w = weights_for(rules);
  for (uint32_t seed = 0; seed < 12; ++seed) {
    const Position p = position(rules, 2000 + seed, 0);
    const std::vector<Opening> list = initial_options(rules, w, p.cards, 10.0);
    const std::vector<Board> boards = enumerate_placements(Board{}, p.cards);
    ASSERT_EQ(list.size(), boards.size());
    for (size_t i = 0; i < list.size(); ++i) {
      ASSERT_EQ(list[i].board, boards[i]);
      const auto h = literal::heuristic_score(rules, w, boards[i], 4, 10.0);
      ASSERT_TRUE(same(list[i].score, h ? *h : -999.0)) << seed << "/" << i;
      ASSERT_TRUE(same(list[i].prior, literal::terminal_prior(rules, w, boards[i], 4, 10.0))) << seed << "/" << i;
    }
  }
}

TEST_P(EveryFormat, ProfileListMatchesOneProfilePerCandidate) {
  for (uint32_t seed = 0; seed < 8; ++seed) {
    const Position p = position(rules, 3000 + seed, 1 + static_cast<int>(seed % 4));
    const std::vector<Candidate> lines = opening_candidates(p.board, p.cards);
    std::vector<Board> boards;
    for (const Candidate& c : lines) boards.push_back(c.board);
    const std::vector<V4Profile> list = v4_profiles(rules, boards, p.streets_left, 10.0);
    ASSERT_EQ(list.size(), lines.size());
    const std::vector<V4Profile> by_line = v4_profiles(rules, lines, p.streets_left, 10.0);
    ASSERT_EQ(by_line.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) ASSERT_TRUE(same(by_line[i].prior, list[i].prior));
    for (size_t i = 0; i < list.size(); ++i) {
      const V4Profile one = v4_profile(rules, boards[i], p.streets_left, 10.0);
      ASSERT_TRUE(same(list[i].prior, one.prior) && same(list[i].pressure, one.pressure) &&
                  same(list[i].fl_potential, one.fl_potential) && list[i].fl_flag == one.fl_flag);
      ASSERT_TRUE(same(one.prior, literal::terminal_prior(rules, weights_for(rules), boards[i], p.streets_left, 10.0)));
    }
  }
}

TEST_P(EveryFormat, ConcurrentCallsGiveTheSequentialResults) {
  // The policies keep no state between calls: worker threads playing their own
  // positions with their own generators get exactly what one thread gets.
  constexpr size_t kPositions = 8;
  std::vector<Position> ps;
  for (size_t i = 0; i < kPositions; ++i) ps.push_back(position(rules, static_cast<uint32_t>(4000 + i), 1 + static_cast<int>(i % 3)));
  const auto play = [&](size_t i) {
    jscompat::Mulberry32 rng(static_cast<uint32_t>(i));
    const Position& p = ps[i];
    Board b = policy_street({rules, Policy::v5, 10.0}, p.board, p.cards, p.streets_left, {p.deck, rng, p.start});
    return std::make_pair(b, rng.state);
  };
  std::vector<std::pair<Board, uint32_t>> alone, together(kPositions);
  for (size_t i = 0; i < kPositions; ++i) alone.push_back(play(i));
  std::vector<std::thread> workers;
  for (size_t t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (size_t i = t; i < kPositions; i += 4) together[i] = play(i);
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(alone, together);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::Values(Mode::Pineapple, Mode::Pineapple27, Mode::Progressive, Mode::Ultimate,
                                           Mode::Upj27),
                         name_of);
