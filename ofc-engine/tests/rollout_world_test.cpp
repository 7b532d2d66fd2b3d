/*
 * Checks how rollout worlds are dealt: a shuffled deck, the hero's streets cut from it, the
 * finished opponents and the seed kept for the hero. prepare_shared and prepare_position take a
 * generator, and several tests replay the same draws on a second generator with the same seed,
 * then compare decks, seeds and analysed boards. A change in the number or order of draws
 * therefore fails here even when the deal itself is legal. Positions are counted in deck cards,
 * five for an opening and three for a street. When the deck runs short, prepare_position returns
 * no world, and position_deals has to predict that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "ofc_engine/fantasyland.hpp"
#include "ofc_engine/policy.hpp"
#include "rollout_test_util.hpp"

namespace rollout_test {
namespace {

// Lists the card codes not in use, in ascending order. The order matters: the tests shuffle this
// list with a replayed generator and expect the world's exact deck, so the same swaps over another
// starting order would not match. In a 54-card format codes 52 and 53, the jokers, are included.
std::vector<uint8_t> unmarked_deck(const Rules& rules, std::vector<uint8_t> used) {
  std::vector<uint8_t> deck;
  for (int c = 0; c < rules.deck_size; ++c)
    if (std::find(used.begin(), used.end(), c) == used.end())
      deck.push_back(static_cast<uint8_t>(c));
  return deck;
}

// deck_pos is the index just past an event's three cards: an event at 8 holds deck[5], deck[6] and
// deck[7]. A fatal assertion in here leaves this helper alone, and the calling test carries on.
void expect_events_point_into_deck(const Prepared& w) {
  for (const Event& e : w.hero_events) {
    // The bounds are checked first because the positions are unsigned, and a value below 3 would
    // wrap in the subtraction that follows.
    ASSERT_GE(e.deck_pos, 3u);
    ASSERT_LE(e.deck_pos, w.deck.size());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(e.cards[i], w.deck[e.deck_pos - 3 + i]);
    // The street policy's look-ahead finds three cards for every street to come.
    EXPECT_GE(w.deck.size() - e.deck_pos, 3u * static_cast<size_t>(e.streets_left));
  }
}

// Two generators with one seed must stay in step for 1000 draws, which shows that js_seed returns
// the full 32-bit draw and also consumes exactly one. An extra draw inside it would shift every
// seed taken later from the same generator.
TEST(JsSeed, IsTheRawDrawOfTheGenerator) {
  for (uint32_t s : {0u, 1u, 12345u, 0xFFFFFFFFu, 0x9E3779B1u}) {
    jscompat::Mulberry32 a(s), b(s);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(js_seed(a), b.next_u32());
  }
}

TEST(PrepareShared, HeadsUpOpeningGeometry) {
  const Rules rules = rules_of(Mode::Pineapple);
  const std::vector<uint8_t> tray = cards("As Kd 9c 6h 2s");
  jscompat::Mulberry32 gen(42);
  const Prepared w =
      prepare_shared(rules, Board{}, tray, 4, 1, TableSettings{.policy = Policy::v1}, gen);
  // The five tray cards leave 47. The opponent opens with deck[0] to deck[4], the hero's first
  // street is 5 to 7 and ends at 8, and then each side takes three in turn, so hero streets end
  // six cards apart.
  EXPECT_EQ(w.deck.size(), 47u);
  ASSERT_EQ(w.hero_events.size(), 4u);
  const size_t pos[] = {8, 14, 20, 26};
  for (size_t s = 0; s < 4; ++s) {
    EXPECT_EQ(w.hero_events[s].deck_pos, pos[s]);
    EXPECT_EQ(w.hero_events[s].streets_left, static_cast<int32_t>(3 - s));
  }
  expect_events_point_into_deck(w);
  ASSERT_EQ(w.opponents.size(), 1u);
  for (uint8_t c : tray) EXPECT_EQ(std::count(w.deck.begin(), w.deck.end(), c), 0);
}

// The draw order, rebuilt from the generator and the policies alone: the
// shuffle, the opponent's opening seed, the hero's draw, then the
// opponent's play seed.
TEST(PrepareShared, DrawOrder) {
  // Upj27 covers the joker deck, where the shuffle runs over 49 cards instead of 47.
  for (Mode m : {Mode::Pineapple, Mode::Upj27}) {
    const Rules rules = rules_of(m);
    const std::vector<uint8_t> tray = cards("As Kd 9c 6h 2s");
    for (uint32_t seed : {1u, 77u, 0xFFFFFFFFu}) {
      jscompat::Mulberry32 gen(seed);
      const Prepared w = prepare_shared(rules, Board{}, tray, 4, 1,
                                        TableSettings{.fl = 3.5, .policy = Policy::v1}, gen);

      // The replay starts from the same seed and has to make the same calls in the same order as
      // the world builder, since one draw too many or too few changes everything after it.
      jscompat::Mulberry32 g(seed);
      std::vector<uint8_t> deck = unmarked_deck(rules, tray);
      jscompat::shuffle_in_place(deck, g);
      EXPECT_EQ(deck, w.deck);
      // All three seeds can be drawn here before a policy runs, because each policy call works
      // from its own seed. Its choices cannot move the main generator.
      const uint32_t opening_seed = g.next_u32();
      const uint32_t x = g.next_u32();
      const uint32_t play_seed = g.next_u32();
      EXPECT_EQ(w.hero_seed, x);
      jscompat::Mulberry32 og(opening_seed);
      // The opening uses the first five deck cards. The 3.5 here and in play repeats the fl of the
      // settings above; a different value could lead the policy to another board.
      Board opp = policy_initial(rules, Policy::v1, std::span<const uint8_t>(deck).subspan(0, 5),
                                 3.5, deck, og, 5, false);
      std::vector<Event> events;
      for (int s = 0; s < 4; ++s) {
        // p is the first card of an opponent street. The hero's first street ends at 8, so the
        // opponent takes 8 to 10, then 14, 20 and 26 onward, while the event stores the end, p +
        // 3.
        const size_t p = 8 + 6 * s;
        events.push_back(Event{p + 3, 3 - s, {deck[p], deck[p + 1], deck[p + 2]}});
      }
      opp = play(rules, Policy::v1, opp, events, 3.5, deck, play_seed);
      // The world keeps the analysis of the finished opponent rather than its board, so the
      // rebuilt board is analysed before comparing.
      EXPECT_EQ(w.opponents[0], analyze_board(rules, opp));
    }
  }
}

TEST(PrepareShared, ExtraHeroStreetsComeAfterTheOpponentsFour) {
  const Rules rules = rules_of(Mode::Pineapple);
  jscompat::Mulberry32 gen(3);
  const Prepared w = prepare_shared(rules, Board{}, cards("As Kd 9c 6h 2s"), 5, 1,
                                    TableSettings{.policy = Policy::v1}, gen);
  ASSERT_EQ(w.hero_events.size(), 5u);
  // The hero's fourth street ends at 26, the opponent's last one takes 26 to 28, and the fifth
  // hero street is 29 to 31, ending at 32.
  EXPECT_EQ(w.hero_events[4].deck_pos, 32u);
  EXPECT_EQ(w.hero_events[4].streets_left, 0);
  expect_events_point_into_deck(w);
}

// known gives, by opponent index, how many of that seat's discards are already visible; a list
// shorter than the opponents counts as zero for the rest. deck_size is what remains once the cards
// on the boards and in the tray are out.
struct PositionCase {
  const char* name;
  std::vector<Board> opponents;
  std::vector<uint32_t> known;
  uint32_t unknown;
  std::vector<size_t> hero_pos;  // deck_pos of the hero's two streets
  size_t deck_size;
};

// Hero with 7 cards, a 3-card tray and two streets after it.
TEST(PreparePosition, CountsTable) {
  const Rules rules = rules_of(Mode::Pineapple);
  // The hero's seven cards and the tray take ten, leaving 42. Each opponent board then comes off:
  // nine cards leave 33, thirteen leave 29, five leave 37.
  const Board hero = board("2c", "3c 4c 5c", "6c 7c 8c");
  const std::vector<uint8_t> tray = cards("9c Tc Jc");
  const Board nine = board("2d 3d", "4d 5d 6d", "7d 8d 9d Td");
  const Board thirteen = board("2h 3h 4h", "5h 6h 7h 8h 9h", "Th Jh Qh Kh Ah");
  const Board five = board("2s", "3s 4s", "5s 6s");
  // A seat with nine cards opened with five and played two streets, placing two cards and
  // discarding one each time, so it has two discards. Those not known are burned before the hero
  // draws. With one known, one card is burned, the hero takes 1 to 3 and ends at 4, the opponent
  // takes 4 to 6, and the next hero street ends at 10. Three known against two made leaves zero
  // hidden, not a negative count.
  const std::vector<PositionCase> cases = {
      {"9 cards, 1 known: 1 hidden, 2 streets", {nine}, {1}, 0, {4, 10}, 33},
      {"9 cards, 3 known: none hidden", {nine}, {3}, 0, {3, 9}, 33},
      {"9 cards, list short: 2 hidden", {nine}, {}, 0, {5, 11}, 33},
      {"13 cards: 4 hidden, no streets", {thirteen}, {}, 0, {7, 10}, 29},
      {"5 cards: 4 streets", {five}, {}, 0, {3, 9}, 37},
      {"3 unknown discards burn first", {five}, {}, 3, {6, 12}, 37},
      {"empty opponent opens first", {Board{}}, {}, 0, {8, 14}, 42},
      {"no opponents", {}, {}, 0, {3, 6}, 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected numbers are the same for both seeds, because positions follow from the counts
    // and not from the shuffle.
    for (uint32_t seed : {0u, 9u}) {
      jscompat::Mulberry32 gen(seed);
      const auto w = prepare_position(rules,
                                      Position{.hero = hero,
                                               .tray = tray,
                                               .opponents = c.opponents,
                                               .unknown_discards = c.unknown,
                                               .known_discards = c.known,
                                               .hero_streets = 2},
                                      TableSettings{.policy = Policy::v1}, std::nullopt, gen);
      ASSERT_TRUE(w.has_value());
      EXPECT_EQ(w->deck.size(), c.deck_size);
      ASSERT_EQ(w->hero_events.size(), 2u);
      EXPECT_EQ(w->hero_events[0].deck_pos, c.hero_pos[0]);
      EXPECT_EQ(w->hero_events[1].deck_pos, c.hero_pos[1]);
      EXPECT_EQ(w->hero_events[0].streets_left, 1);
      EXPECT_EQ(w->hero_events[1].streets_left, 0);
      EXPECT_EQ(w->opponents.size(), c.opponents.size());
      expect_events_point_into_deck(*w);
    }
  }
}

TEST(PreparePosition, DeadCardsLeaveTheDeckAndOddCodesAreIgnored) {
  const Rules rules = rules_of(Mode::Pineapple);
  // The ace is listed twice but leaves the deck once, and 52 and 200 name no card in a 52-card
  // format. Three tray cards and one ace give 52 - 4 = 48.
  const std::vector<uint8_t> dead = {card("Ah"), card("Ah"), 52, 200};
  jscompat::Mulberry32 gen(1);
  const auto w = prepare_position(
      rules, Position{.hero = Board{}, .tray = cards("2c 3c 4c"), .dead = dead, .hero_streets = 1},
      TableSettings{.policy = Policy::v1}, std::nullopt, gen);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->deck.size(), 48u);
  EXPECT_EQ(std::count(w->deck.begin(), w->deck.end(), card("Ah")), 0);
}

TEST(PreparePosition, ShortDeckGivesNoWorldForAnySeed) {
  const Rules rules = rules_of(Mode::Pineapple);
  const Board hero = board("2c", "3c 4c 5c", "6c 7c 8c");
  for (uint32_t seed = 0; seed < 20; ++seed) {
    jscompat::Mulberry32 gen(seed * 7919u);
    // Of the 42 cards left, 40 unknown discards leave two, while the empty opponent needs five
    // just to open. Varying the seed shows that the refusal rests on the count and not on the card
    // order.
    EXPECT_FALSE(prepare_position(rules,
                                  Position{.hero = hero,
                                           .tray = cards("9c Tc Jc"),
                                           .opponents = std::vector<Board>(1),
                                           .unknown_discards = 40,
                                           .hero_streets = 2},
                                  TableSettings{.policy = Policy::v1}, std::nullopt, gen));
    jscompat::Mulberry32 gen2(seed);
    // 42 cards: 7 burned and 12 hero streets of 3 need 43.
    EXPECT_FALSE(prepare_position(
        rules,
        Position{
            .hero = hero, .tray = cards("9c Tc Jc"), .unknown_discards = 7, .hero_streets = 12},
        TableSettings{.policy = Policy::v1}, std::nullopt, gen2));
  }
}

// position_deals says in one sum what build_position finds card by card: every shape of seat
// (empty, partly set, past its discards, in Fantasyland) is walked over the hidden discards until
// the deck runs short, and the two must agree at every count, the boundary included.
TEST(PositionDeals, AgreesWithTheWorldBuilderAtEveryCount) {
  // fl_counts holds the Fantasyland hand size by seat, with 0 for a seat playing normally. It may
  // be shorter or longer than the list of opponents.
  struct Shape {
    const char* name;
    Mode mode;
    std::vector<Board> opponents;
    std::vector<int32_t> fl_counts;
    std::vector<uint32_t> known;
    int32_t hero_streets;
  };
  const Board nine = board("2d 3d", "4d 5d 6d", "7d 8d 9d Td");
  const Board five = board("2s", "3s 4s", "5s 6s");
  const std::vector<Shape> shapes = {
      {"heads-up, empty seat", Mode::Pineapple, {Board{}}, {}, {}, 2},
      {"no seat: one empty seat dealt", Mode::Pineapple, {}, {}, {}, 2},
      {"three-handed, 9 and 5 cards", Mode::Pineapple, {nine, five}, {}, {1}, 2},
      {"three-handed, one to open", Mode::Pineapple, {five, Board{}}, {}, {}, 2},
      {"a Fantasyland seat of 14", Mode::Pineapple, {Board{}, five}, {14, 0}, {}, 2},
      {"counts longer than the seats", Mode::Pineapple, {five}, {0, 15}, {}, 2},
      {"last street", Mode::Pineapple, {nine, Board{}}, {}, {}, 0},
      {"jokers, two Fantasyland seats", Mode::Upj27, {Board{}, Board{}}, {14, 15}, {}, 3},
  };
  const Board hero = board("2c", "3c 4c 5c", "6c 7c 8c");
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const Rules rules = rules_of(shape.mode);
    // The builder is handed the seats already filled in: one empty board when there are none, and
    // one more for each count without a board. Counts of 0 and 15 beside a single board thus add a
    // second seat that is dealt 15 cards.
    std::vector<Board> seats = shape.opponents;
    if (seats.empty()) seats.emplace_back();
    while (seats.size() < shape.fl_counts.size()) seats.emplace_back();
    // Both flags must end up set, so a shape that deals at every count, or at none, cannot pass
    // without crossing the boundary.
    bool dealt_once = false, short_once = false;
    // Forty is enough to exhaust each shape. Even the joker format has 44 cards after the hero's
    // ten, and there the seats need 14 + 15 and the hero 9.
    for (uint32_t unknown = 0; unknown <= 40; ++unknown) {
      SCOPED_TRACE(unknown);
      Position position{.hero = hero,
                        .tray = cards("9c Tc Jc"),
                        .opponents = shape.opponents,
                        .unknown_discards = unknown,
                        .known_discards = shape.known,
                        .hero_streets = shape.hero_streets};
      // Asked before the padded seats replace the opponents, so that position_deals has to account
      // for missing seats itself.
      const bool deals = position_deals(rules, position, shape.fl_counts);
      position.opponents = seats;
      jscompat::Mulberry32 gen(unknown * 31u + 7u);
      const bool built =
          prepare_position(rules, position,
                           TableSettings{.policy = Policy::v1, .fl_counts = shape.fl_counts},
                           std::nullopt, gen)
              .has_value();
      ASSERT_EQ(deals, built);
      (deals ? dealt_once : short_once) = true;
    }
    EXPECT_TRUE(dealt_once && short_once);
  }
}

// A Fantasyland opponent takes its whole hand in its turn, keeps its current
// rows in the deck, has no streets, and still draws a seed after the hero.
TEST(PreparePosition, FantasylandOpponent) {
  const Rules rules = rules_of(Mode::Pineapple);
  const Board hero = board("2c", "3c 4c 5c", "6c 7c 8c");
  const std::vector<uint8_t> tray = cards("9c Tc Jc");
  const Board old_rows = board("As Ah", "", "");  // ignored while in Fantasyland
  const Board five = board("2s", "3s 4s", "5s 6s");
  const std::vector<Board> opps = {old_rows, five};
  const std::vector<int32_t> counts = {14, 0};
  const std::vector<double> stacks = {100, 100, 100};
  const Calibration cal = build_calibration(rules, 24, 5, 3);
  const uint32_t seed = 31;
  jscompat::Mulberry32 gen(seed);
  const auto w = prepare_position(
      rules, Position{.hero = hero, .tray = tray, .opponents = opps, .hero_streets = 2},
      TableSettings{.policy = Policy::v1, .seat_stacks = stacks, .fl_counts = counts}, cal, gen);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->deck.size(), 52u - 10u - 5u);
  EXPECT_EQ(std::count(w->deck.begin(), w->deck.end(), card("As")), 1);
  ASSERT_EQ(w->hero_events.size(), 2u);
  EXPECT_EQ(w->hero_events[0].deck_pos, 17u);  // after the 14 Fantasyland cards
  EXPECT_EQ(w->hero_events[1].deck_pos, 23u);  // the 5-card opponent played 17..19

  // Rebuild: the arranged rows, then the second opponent with the third draw
  // after the shuffle (hero, Fantasyland seat, this seat).
  jscompat::Mulberry32 g(seed);
  std::vector<uint8_t> deck = w->deck;
  // As and Ah are left out of this list on purpose: the Fantasyland seat's old rows go back into
  // the deck.
  std::vector<uint8_t> used = cards("2c 3c 4c 5c 6c 7c 8c 9c Tc Jc 2s 3s 4s 5s 6s");
  std::vector<uint8_t> fresh = unmarked_deck(rules, used);
  jscompat::shuffle_in_place(fresh, g);
  // Fatal on a mismatch, because everything below picks cards from the deck by position.
  ASSERT_EQ(fresh, deck);
  const uint32_t x = g.next_u32();
  // The Fantasyland seat's draw is taken and dropped. Arranging its hand needs no seed in this
  // rebuild, but without the draw the next opponent would get the wrong one.
  g.next_u32();
  const uint32_t second = g.next_u32();
  EXPECT_EQ(w->hero_seed, x);
  const RolloutFantasyland fl = arrange_rollout_fantasyland(
      rules, std::span<const uint8_t>(deck).subspan(0, 14), 0.0, 3, 1, stacks, cal);
  Board arranged;
  arranged.top = fl.top;
  arranged.mid = fl.mid;
  arranged.bot = fl.bot;
  EXPECT_EQ(w->opponents[0], analyze_board(rules, arranged));
  std::vector<Event> ev;
  // Rounds: hero 14, opp 17, hero 20, opp 23, opp 26, opp 29.
  for (size_t p : {size_t{17}, size_t{23}, size_t{26}, size_t{29}})
    ev.push_back(Event{p + 3, 0, {deck[p], deck[p + 1], deck[p + 2]}});
  // The opponent has four streets against the hero's two, so its last two are dealt back to back.
  // The countdown 3, 2, 1, 0 follows the opponent's own streets.
  for (int i = 0; i < 4; ++i) ev[i].streets_left = 3 - i;
  const Board second_board = play(rules, Policy::v1, five, ev, 0.0, deck, second);
  EXPECT_EQ(w->opponents[1], analyze_board(rules, second_board));
}

// Counts without a calibration are a caller's slip: the hand is still
// arranged (against an empty opponent model) and the world is dealt.
TEST(PreparePosition, FantasylandWithoutCalibrationStillDeals) {
  const Rules rules = rules_of(Mode::Progressive);
  const Board hero = board("2c", "3c 4c 5c", "6c 7c 8c");
  // The hand size is taken as given, even 5, which is below the format's minimum of 14. The hand
  // comes off the deck first: with 5 it is deck[0] to deck[4], and the hero's first street ends at
  // 8.
  for (int32_t count : {14, 17, 5}) {
    jscompat::Mulberry32 gen(3);
    const auto w = prepare_position(
        rules,
        Position{.hero = hero,
                 .tray = cards("9c Tc Jc"),
                 .opponents = std::vector<Board>(1),
                 .hero_streets = 2},
        TableSettings{.fl = 10.0, .policy = Policy::v1, .fl_counts = std::vector<int32_t>{count}},
        std::nullopt, gen);
    ASSERT_TRUE(w) << count;
    EXPECT_EQ(w->hero_events[0].deck_pos, static_cast<size_t>(count) + 3);
    ASSERT_EQ(w->opponents.size(), 1u);
  }
  // A hand larger than the deck cannot be dealt.
  jscompat::Mulberry32 gen(3);
  EXPECT_FALSE(prepare_position(
      rules,
      Position{.hero = hero,
               .tray = cards("9c Tc Jc"),
               .opponents = std::vector<Board>(1),
               .hero_streets = 2},
      TableSettings{.fl = 10.0, .policy = Policy::v1, .fl_counts = std::vector<int32_t>{1000}},
      std::nullopt, gen));
}

TEST(PreparePosition, SameInputsGiveTheSameWorldOnEveryThread) {
  const Rules rules = rules_of(Mode::Progressive);
  const Board hero = board("Qs", "3c 4c 5c", "6c 7c 8c");
  const std::vector<Board> opps = {board("2d 3d", "4d 5d 6d", "7d 8d 9d Td"), Board{}};
  // Each call owns its generator, and the captured inputs are only read, so the threads share
  // nothing that they also change.
  auto build = [&](uint32_t seed) {
    jscompat::Mulberry32 gen(seed);
    return prepare_position(rules,
                            Position{.hero = hero,
                                     .tray = cards("9c Tc Jc"),
                                     .opponents = opps,
                                     .dead = cards("Ah"),
                                     .unknown_discards = 1,
                                     .known_discards = std::vector<uint32_t>{1},
                                     .hero_streets = 2},
                            TableSettings{.fl = 2.0, .policy = Policy::v5}, std::nullopt, gen);
  };
  std::vector<std::optional<Prepared>> want;
  for (uint32_t s = 0; s < 8; ++s) want.push_back(build(s));
  // Sized before the threads start. Each thread writes its own element, and the vector is not
  // resized while they run.
  std::vector<std::optional<Prepared>> got(8);
  {
    // The block ends the threads' lifetime: jthread joins in its destructor, so all results are
    // complete before the comparison. The index is captured by copy because the loop goes on
    // changing it.
    std::vector<std::jthread> threads;
    for (uint32_t s = 0; s < 8; ++s) threads.emplace_back([&, s] { got[s] = build(s); });
  }
  for (uint32_t s = 0; s < 8; ++s) {
    ASSERT_TRUE(want[s] && got[s]);
    EXPECT_EQ(got[s]->deck, want[s]->deck);
    EXPECT_EQ(got[s]->opponents, want[s]->opponents);
    EXPECT_EQ(got[s]->hero_seed, want[s]->hero_seed);
    ASSERT_EQ(got[s]->hero_events.size(), want[s]->hero_events.size());
    for (size_t e = 0; e < got[s]->hero_events.size(); ++e) {
      EXPECT_EQ(got[s]->hero_events[e].deck_pos, want[s]->hero_events[e].deck_pos);
      EXPECT_EQ(got[s]->hero_events[e].cards, want[s]->hero_events[e].cards);
    }
  }
}

TEST(Play, NoEventsLeavesTheBoard) {
  const Rules rules = rules_of(Mode::Pineapple);
  const Board b = board("2c", "3c", "");
  // The board holds two cards and the deck is empty; with no events, neither stops play from
  // handing the board back unchanged.
  EXPECT_EQ(play(rules, Policy::v1, b, {}, 0.0, {}, 7), b);
}

}  // namespace
}  // namespace rollout_test
