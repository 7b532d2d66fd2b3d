#include "ofc_engine/policy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "ofc_engine/candidates.hpp"
#include "policy_detail.hpp"
#include "test_cards.hpp"

using namespace ofc_engine;
using jscompat::Mulberry32;
using test_cards::board;
using test_cards::cards;

namespace {


std::vector<uint8_t> iota(uint8_t from, uint8_t to) {
  std::vector<uint8_t> v(to - from);
  std::iota(v.begin(), v.end(), from);
  return v;
}

// The generator after `calls` draws of `count` cards from the tail, made on a copy.
uint32_t state_after(uint32_t seed, size_t calls, CardSpan unseen, size_t count, size_t start) {
  Mulberry32 rng(seed);
  for (size_t i = 0; i < calls; ++i) sample_prefix(unseen, count, rng, start);
  return rng.state;
}

std::vector<uint8_t> deck_without(const Rules& r, const Board& b, CardSpan street) {
  std::vector<uint8_t> used(b.top.begin(), b.top.end());
  used.insert(used.end(), b.mid.begin(), b.mid.end());
  used.insert(used.end(), b.bot.begin(), b.bot.end());
  used.insert(used.end(), street.begin(), street.end());
  std::vector<uint8_t> out;
  for (int c = 0; c < r.deck_size; ++c)
    if (std::find(used.begin(), used.end(), c) == used.end()) out.push_back(static_cast<uint8_t>(c));
  return out;
}

}  // namespace

TEST(PolicyText, IsComparedExactly) {
  const std::pair<const char*, Policy> cases[] = {
      {"v1", Policy::v1}, {"v2", Policy::v2}, {"v3", Policy::v3},   {"v4", Policy::v4},
      {"v5", Policy::v5}, {"V5", Policy::other}, {"", Policy::other}, {" v1", Policy::other},
      {"v6", Policy::other}, {"v55", Policy::other}};
  for (const auto& [text, want] : cases) EXPECT_EQ(policy_of(text), want) << '"' << text << '"';
}

TEST(SamplePrefix, DrawsDistinctCardsAndCountsDroppedDraws) {
  struct Case {
    std::vector<uint8_t> unseen;
    size_t count, start;
    uint32_t seed;
    std::vector<uint8_t> want;
    size_t draws;
  };
  const std::vector<Case> cases{
      {{10, 11, 12, 13}, 4, 0, 1, {12, 10, 13, 11}, 6},  // count = tail: the whole tail, two drops
      {iota(10, 16), 4, 2, 1, {14, 12, 15, 13}, 6},      // only the tail from the start is read
      {iota(0, 10), 3, 0, 1, {6, 0, 5}, 3},
      {iota(0, 20), 12, 3, 7, {3, 4, 19, 14, 11, 9, 10, 7, 12, 15, 5, 6}, 15},
      {{10, 11, 12, 13}, 9, 0, 1, {12, 10, 13, 11}, 6},  // more than available
      {{10, 11}, 3, 2, 1, {}, 0},                        // empty tail: nothing drawn
      {{10, 11}, 3, 7, 1, {}, 0},                        // start past the end
      {{10, 11, 12}, 0, 0, 1, {}, 0},
  };
  for (const auto& c : cases) {
    Mulberry32 rng(c.seed);
    EXPECT_EQ(sample_prefix(c.unseen, c.count, rng, c.start), c.want);
    Mulberry32 ref(c.seed);
    for (size_t i = 0; i < c.draws; ++i) ref.next_f64();
    EXPECT_EQ(rng.state, ref.state);
  }
  // A tail with repeated codes ends with its distinct cards instead of drawing forever.
  Mulberry32 rng(5);
  const auto got = sample_prefix(std::vector<uint8_t>{7, 7, 7, 9}, 4, rng, 0);
  EXPECT_EQ(got.size(), 2u);
}

// Every draw reads the tail at floor(next_f64() * size), for small tails and for tails so
// long that the product of a draw and the size no longer fits a double's mantissa.
TEST(SamplePrefix, ReadsTheTailWhereTheDoubleDrawPoints) {
  const size_t sizes[] = {1, 2, 53, 256, (size_t{1} << 21) - 1, size_t{1} << 21, (size_t{1} << 21) + 3,
                          size_t{3} << 22};
  for (const size_t size : sizes) {
    std::vector<uint8_t> unseen(size + 2);
    for (size_t i = 0; i < unseen.size(); ++i) unseen[i] = static_cast<uint8_t>((i * 37 + i / 251) % 256);
    for (const uint32_t seed : {1u, 99u, 0xDEADBEEFu}) {
      const size_t count = std::min<size_t>(size, 6);
      Mulberry32 ref(seed);
      std::vector<uint8_t> want;
      while (want.size() < count) {
        const uint8_t card = unseen[2 + static_cast<size_t>(ref.next_f64() * static_cast<double>(size))];
        if (std::find(want.begin(), want.end(), card) == want.end()) want.push_back(card);
      }
      Mulberry32 rng(seed);
      EXPECT_EQ(sample_prefix(unseen, count, rng, 2), want) << "tail " << size << " seed " << seed;
      EXPECT_EQ(rng.state, ref.state) << "tail " << size << " seed " << seed;
    }
  }
}

TEST(StreetV1, KeepsItsOptionOrder) {
  const Rules p = Rules::for_mode(Mode::Pineapple);
  // Only the bottom has room. Discarding the first card keeps 2h A-c (trips),
  // the second keeps Ac then Ad (quads), the third Ad then 2h: quads win, cards
  // appended third card first.
  const Board b = board("2s 3h 4d", "5c 6d 8s 9h Jc", "As Ah Kc");
  const Board got = policy_street_v1(p, b, cards("Ad 2h Ac"), 0, 10.0);
  EXPECT_EQ(got.bot, cards("As Ah Kc Ac Ad"));
  EXPECT_EQ(got.top, b.top);
  EXPECT_EQ(got.mid, b.mid);
}

TEST(StreetV1, FallbackAndShortStreets) {
  const Rules l = Rules::for_mode(Mode::Pineapple27);
  // A jack in a 2-7 middle: every option is dead; the second and third street
  // cards go to the first rows with room.
  const Board dead = board("", "Js", "");
  const Board got = policy_street_v1(l, dead, cards("2h 3d 4c"), 3, 10.0);
  EXPECT_EQ(got, board("3d 4c", "Js", ""));
  // A street of two cards is no street: the board comes back unchanged.
  EXPECT_EQ(policy_street_v1(l, dead, cards("2h 3d"), 3, 10.0), dead);
  // Only the first three cards of a longer street are read.
  EXPECT_EQ(policy_street_v1(l, dead, cards("2h 3d 4c 5s"), 3, 10.0), got);
}

TEST(StreetPolicies, SingleFreeSlotAndShortStreetLeaveBoardAndGenerator) {
  const Rules p = Rules::for_mode(Mode::Pineapple);
  const Board one = board("2s 3h 4d", "5c 6d 8s 9h Jc", "As Ah Kc Kd");
  const auto street = cards("Qs Qh Qc");
  const auto unseen = deck_without(p, one, street);
  for (const char* policy : {"v1", "v2", "v3", "v4", "v5", "other"}) {
    Mulberry32 rng(42);
    EXPECT_EQ(policy_street({p, policy_of(policy), 10.0}, one, street, 0, {unseen, rng, 0}), one)
        << policy;
    EXPECT_EQ(policy_street({p, policy_of(policy), 10.0}, board("", "", ""), cards("Qs"), 2, {unseen, rng, 0}),
              Board{})
        << policy;
    EXPECT_EQ(rng.state, 42u) << policy;
  }
}

TEST(StreetPolicies, LastStreetChoosesByOwnValueWithoutDrawing) {
  const Rules p = Rules::for_mode(Mode::Pineapple);
  const Board b = board("Qs 7h", "9s 9h 5c 5d", "2h 6h 8h Th");
  const auto street = cards("Qc Kh 3s");
  const auto unseen = deck_without(p, b, street);
  const auto options = street_options(b, street);
  Board best;
  double best_v = -1e300;
  for (const auto& o : options) {
    const double v = own_value(p, o.board, 10.0);
    if (v > best_v) {
      best_v = v;
      best = o.board;
    }
  }
  for (const char* policy : {"v2", "v3", "v5", "zz"}) {
    Mulberry32 rng(9);
    EXPECT_EQ(policy_street({p, policy_of(policy), 10.0}, b, street, 0, {unseen, rng, 0}), best)
        << policy;
    EXPECT_EQ(rng.state, 9u) << policy;
  }
  // The greedy step still scores with the heuristic on the last street.
  Mulberry32 rng(9);
  EXPECT_EQ(policy_street({p, Policy::v1, 10.0}, b, street, 0, {unseen, rng, 0}),
            policy_street_v1(p, b, street, 0, 10.0));
}

TEST(StreetPolicies, GeneratorUsePerPolicyAndFormat) {
  // Samples drawn by the look-ahead: "v3" 6 everywhere, "v5" 6 in pineapple27,
  // 5 in ultimate, 4 elsewhere; other texts 5 in ultimate, 4 elsewhere.
  struct Case {
    Mode mode;
    int v3, v5, other;
  };
  const std::vector<Case> cases{{Mode::Pineapple, 6, 4, 4},
                                {Mode::Pineapple27, 6, 6, 4},
                                {Mode::Progressive, 6, 4, 4},
                                {Mode::Ultimate, 6, 5, 5},
                                {Mode::Upj27, 6, 4, 4}};
  const Board b = board("4s", "2d 3c", "8h 9h");
  const auto street = cards("5s 6s Td");
  for (const auto& c : cases) {
    const Rules r = Rules::for_mode(c.mode);
    const auto unseen = deck_without(r, b, street);
    const int streets_left = 2;
    const auto check = [&](const char* policy, size_t calls) {
      Mulberry32 rng(77);
      policy_street({r, policy_of(policy), 10.0}, b, street, streets_left, {unseen, rng, 0});
      EXPECT_EQ(rng.state, state_after(77, calls, unseen, 3 * streets_left, 0)) << policy << " " << r.id;
    };
    check("v3", static_cast<size_t>(c.v3));
    check("v5", static_cast<size_t>(c.v5));
    check("zz", static_cast<size_t>(c.other));
    check("", static_cast<size_t>(c.other));
    check("v5 ", static_cast<size_t>(c.other));
    check("v1", 0);
    check("v4", 0);
    check("v2", 6 * street_options(b, street).size());
  }
}

TEST(StreetPolicies, VersionAliases) {
  const Board b = board("Ks", "2d 3c 7h", "8h 9h Th");
  const auto street = cards("Jh 6s 6d");
  for (Mode m : Mode::all()) {
    const Rules r = Rules::for_mode(m);
    const auto unseen = deck_without(r, b, street);
    Mulberry32 a(3), c(3);
    EXPECT_EQ(policy_street({r, Policy::v4, 10.0}, b, street, 1, {unseen, a, 0}),
              policy_street({r, Policy::v1, 10.0}, b, street, 1, {unseen, c, 0}));
    Mulberry32 v5(5), v3(5);
    const Board x = policy_street({r, Policy::v5, 10.0}, b, street, 2, {unseen, v5, 0});
    const Board y = policy_street({r, Policy::v3, 10.0}, b, street, 2, {unseen, v3, 0});
    if (m == Mode::Pineapple27) {
      EXPECT_EQ(x, y);
      EXPECT_EQ(v5.state, v3.state);
    } else {
      EXPECT_NE(v5.state, v3.state) << r.id;
    }
  }
}

TEST(CompleteOwnV1, StreetsAndShortDeals) {
  const Rules p = Rules::for_mode(Mode::Pineapple);
  const Board b = board("Qs 7h", "9s 9h 5c 5d", "2h 6h 8h Th");
  EXPECT_EQ(complete_own_v1(p, b, 0, {}, 10.0), own_value(p, b, 10.0));
  EXPECT_EQ(complete_own_v1(p, b, -2, cards("Kh 3s 4s"), 10.0), own_value(p, b, 10.0));
  const auto street = cards("Kh 3s 4s");
  EXPECT_EQ(complete_own_v1(p, b, 1, street, 10.0), own_value(p, policy_street_v1(p, b, street, 0, 10.0), 10.0));
  // A deal shorter than the streets plays the complete streets it holds.
  EXPECT_EQ(complete_own_v1(p, b, 3, cards("Kh 3s 4s Ad"), 10.0),
            own_value(p, policy_street_v1(p, b, street, 2, 10.0), 10.0));
}

TEST(OpeningPolicies, GreedyOpening) {
  const Rules p = Rules::for_mode(Mode::Pineapple);
  const auto five = cards("As Ah Kd 7c 2s");
  const Board got = policy_initial_v1(p, five, 10.0);
  const HeuristicWeights w = weights_for(p);
  const auto h = heuristic_score(p, w, got, 4, 10.0);
  ASSERT_TRUE(h.has_value());
  for (const Board& b : enumerate_placements(Board{}, five)) {
    const auto v = heuristic_score(p, w, b, 4, 10.0);
    if (v) {
      EXPECT_LE(*v, *h);
    }
  }
  // Ties keep the earliest placement: the first of the list with the best score.
  for (const Board& b : enumerate_placements(Board{}, five)) {
    const auto v = heuristic_score(p, w, b, 4, 10.0);
    if (v && *v == *h) {
      EXPECT_EQ(b, got);
      break;
    }
  }
  // Not five cards of room: the empty board.
  EXPECT_EQ(policy_initial_v1(p, iota(0, 14), 10.0), Board{});
}

TEST(OpeningPolicies, StaticChoicesAndGeneratorUse) {
  struct Case {
    Mode mode;
    const char* policy;
    const char* cards;
    size_t samples;  // look-ahead deals of 12 cards
  };
  const std::vector<Case> cases{
      {Mode::Pineapple, "v2", "As Ah Kd 7c 2s", 4},
      {Mode::Pineapple, "v3", "As Ah Kd 7c 2s", 5},
      {Mode::Pineapple, "v5", "As Ah Kd 7c 2s", 4},
      {Mode::Pineapple, "zz", "As Ah Kd 7c 2s", 4},
      {Mode::Pineapple27, "v5", "As Ah Kd 7c 2s", 5},
      {Mode::Pineapple27, "v6", "As Ah Kd 7c 2s", 4},
      {Mode::Pineapple, "v4", "As Ah Kd 7c 2s", 0},   // no trips on any top: static choice
      {Mode::Pineapple, "v4", "As Ah Ad 7c 2s", 5},   // trips possible
      {Mode::Upj27, "v4", "As Ah J1 7c 2s", 5},       // a joker makes the trips
      {Mode::Upj27, "v4", "J1 J2 Kd 7c 2s", 5},       // two jokers and any card
      {Mode::Pineapple, "v1", "As Ah Ad 7c 2s", 0},
  };
  for (const auto& c : cases) {
    const Rules r = Rules::for_mode(c.mode);
    const auto five = cards(c.cards);
    const auto unseen = deck_without(r, Board{}, five);
    Mulberry32 off(21);
    const Board still = policy_initial({r, policy_of(c.policy), 10.0}, five, {unseen, off, 0}, false);
    EXPECT_EQ(off.state, 21u) << c.policy << " " << r.id;
    EXPECT_EQ(still.top.size() + still.mid.size() + still.bot.size(), 5u);
    Mulberry32 on(21);
    policy_initial({r, policy_of(c.policy), 10.0}, five, {unseen, on, 0}, true);
    EXPECT_EQ(on.state, state_after(21, c.samples, unseen, 12, 0)) << c.policy << " " << r.id;
    // Fewer than 12 unseen cards: the static choice, nothing drawn.
    Mulberry32 few(21);
    EXPECT_EQ(
        policy_initial({r, policy_of(c.policy), 10.0}, five, {unseen, few, unseen.size() - 11}, true),
        still)
        << c.policy << " " << r.id;
    EXPECT_EQ(few.state, 21u);
  }
}

TEST(OpeningPolicies, StaticChoiceIsTheFirstBestPrior) {
  for (Mode m : Mode::all()) {
    const Rules r = Rules::for_mode(m);
    const auto five = cards("Qs Qh 9d 5c 2s");
    const auto list = initial_options(r, weights_for(r), five, 10.0);
    ASSERT_EQ(list.size(), 232u);
    size_t best = 0;
    for (size_t i = 1; i < list.size(); ++i)
      if (list[i].prior > list[best].prior) best = i;
    size_t top_score = 0;
    for (size_t i = 1; i < list.size(); ++i)
      if (list[i].score > list[top_score].score) top_score = i;
    Mulberry32 rng(1);
    for (const char* policy : {"v3", "v4", "v5", "x"})
      EXPECT_EQ(policy_initial({r, policy_of(policy), 10.0}, five, {{}, rng, 0}, false),
                list[best].board)
          << policy << r.id;
    EXPECT_EQ(policy_initial({r, Policy::v2, 10.0}, five, {{}, rng, 0}, false), list[top_score].board)
        << r.id;
  }
}

TEST(PolicyInputs, OutsideTheUsualContractStayBounded) {
  // Short tails, repeated codes, odd street counts and streets_left, a NaN
  // Fantasyland value: every policy returns a board holding the old rows plus
  // at most two street cards, without reading outside its inputs (checked
  // under the sanitizers) and without endless drawing.
  struct Case {
    const char* name;
    Board board;
    std::vector<uint8_t> street, unseen;
    size_t start;
    int32_t streets_left;
    double fl;
  };
  const Board b = board("4s", "2d 3c", "8h 9h");
  const std::vector<Case> cases{
      {"tail shorter than the streets need", b, cards("5s 6s Td"), cards("Ac Kc"), 0, 3, 10.0},
      {"empty tail", b, cards("5s 6s Td"), {}, 0, 2, 10.0},
      {"start past the end", b, cards("5s 6s Td"), cards("Ac Kc Qc"), 9, 2, 10.0},
      {"tail of one repeated code", b, cards("5s 6s Td"), cards("Ac Ac Ac Ac Ac Ac"), 0, 2, 10.0},
      {"street of four cards", b, cards("5s 6s Td Jd"), cards("Ac Kc Qc Jc Tc 9c 8c 7c 6c"), 0, 3, 10.0},
      {"street of one card", b, cards("5s"), cards("Ac Kc Qc"), 0, 1, 10.0},
      {"negative streets left", b, cards("5s 6s Td"), cards("Ac Kc Qc"), 0, -3, 10.0},
      {"huge streets left", b, cards("5s 6s Td"), cards("Ac Kc Qc Jc Tc 9c 8c 7c 6c"), 0, 1 << 30, 10.0},
      {"NaN Fantasyland value", b, cards("5s 6s Td"), cards("Ac Kc Qc Jc Tc 9c"), 0, 2, std::nan("")},
      {"row beyond capacity", board("4s 5s 6s 7s", "2d", ""), cards("5h 6h Td"), cards("Ac Kc Qc Jc Tc 9c"), 0, 2,
       10.0},
  };
  for (Mode m : Mode::all()) {
    const Rules r = Rules::for_mode(m);
    for (const auto& c : cases) {
      for (const char* policy : {"v1", "v2", "v3", "v4", "v5", "other"}) {
        Mulberry32 rng(11);
        const Board got = policy_street({r, policy_of(policy), c.fl}, c.board, c.street, c.streets_left,
                                        {c.unseen, rng, c.start});
        const size_t n = got.top.size() + got.mid.size() + got.bot.size();
        const size_t had = c.board.top.size() + c.board.mid.size() + c.board.bot.size();
        EXPECT_TRUE(n == had || n == had + 2) << c.name << " " << policy << " " << r.id;
        EXPECT_TRUE(std::equal(c.board.mid.begin(), c.board.mid.end(), got.mid.begin())) << c.name;
      }
      Mulberry32 rng(11);
      const Board open = policy_initial({r, Policy::v2, c.fl}, cards("As Ah Kd 7c 2s"),
                                        {c.unseen, rng, c.start}, true);
      EXPECT_EQ(open.top.size() + open.mid.size() + open.bot.size(), 5u) << c.name;
    }
  }
  // Openings with other than five cards place what they are given (all of it).
  const Rules p = Rules::for_mode(Mode::Pineapple);
  Mulberry32 rng(1);
  const Board three = policy_initial({p, Policy::v5, 10.0}, cards("As Ah Kd"), {{}, rng, 0}, false);
  EXPECT_EQ(three.top.size() + three.mid.size() + three.bot.size(), 3u);
  EXPECT_EQ(policy_initial({p, Policy::v5, 10.0}, {}, {{}, rng, 0}, true), Board{});
  EXPECT_EQ(policy_initial({p, Policy::v1, 10.0}, iota(0, 14), {{}, rng, 0}, true), Board{});
}
