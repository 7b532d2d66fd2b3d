// The Fantasyland request as read, the figures derived from a result, and rows read back.
#include "ofc_library/fantasyland.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fl_fixtures.hpp"
#include "ofc_engine/score.hpp"

namespace ofc_library::api {
namespace {

using nlohmann::json;
using ofc_engine::FlPrecision;
using ofc_engine::Mode;
using ofc_engine::Rules;

// Walks the ranks within a suit before going to the next, so cards_of(14) is 2s to As and then 2h.
// With joker set, J1 replaces the 2s and the count stays n. Valid up to n = 52, where the four
// suits run out.
std::string cards_of(int n, bool joker = false) {
  // n distinct spades and hearts, in code order.
  std::string text;
  const char* ranks = "23456789TJQKA";
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ' ';
    if (joker && i == 0) {
      text += "J1";
      continue;
    }
    text += ranks[i % 13];
    text += "shcd"[i / 13];
  }
  return text;
}

TEST(FlHand, ChecksInOrder) {
  // Each body holds what is needed to reach one check. Where a body breaks two rules, the expected
  // message shows which check comes first: an unknown format wins over unreadable cards, and a
  // wrong count wins over a joker. A mode that is not text falls back to upj27, while an unknown
  // text is refused. Cards that are not text count as none, and "As as" is a duplicate because
  // case is ignored.
  struct Case {
    json body;
    const char* error;  // nullptr: accepted
    const char* mode;
  } cases[] = {
      {json::object(),
       "Ultimate + Progressive + Jokers Fantasyland requires 14 or 15 or 16 or 17 cards; "
       "received 0.",
       nullptr},
      {{{"mode", "Pineapple"}, {"cards", "nonsense"}}, "Unknown OFC format.", nullptr},
      {{{"mode", 5}, {"cards", cards_of(14)}}, nullptr, "upj27"},
      {{{"mode", nullptr}, {"cards", cards_of(15)}}, nullptr, "upj27"},
      {{{"mode", "pineapple"}, {"cards", cards_of(14)}}, nullptr, "pineapple"},
      {{{"mode", "pineapple"}, {"cards", cards_of(15)}},
       "Pineapple OFC Fantasyland requires 14 cards; received 15.", nullptr},
      {{{"mode", "pineapple"}, {"cards", cards_of(13)}},
       "Pineapple OFC Fantasyland requires 14 cards; received 13.", nullptr},
      {{{"mode", "ultimate"}, {"cards", cards_of(18)}},
       "Ultimate Progressive OFC Fantasyland requires 14 or 15 or 16 or 17 cards; received 18.",
       nullptr},
      {{{"mode", "pineapple27"}, {"cards", cards_of(13)}},
       "2-7 Pineapple OFC Fantasyland requires 14 or 15 cards; received 13.", nullptr},
      {{{"mode", "pineapple27"}, {"cards", cards_of(16)}},
       "2-7 Pineapple OFC Fantasyland requires 14 or 15 cards; received 16.", nullptr},
      {{{"mode", "progressive"}, {"cards", cards_of(17)}}, nullptr, "progressive"},
      {{{"mode", "ultimate"}, {"cards", cards_of(14, true)}},
       "Ultimate Progressive OFC does not use jokers.", nullptr},
      {{{"mode", "pineapple27"}, {"cards", cards_of(15, true)}},
       "2-7 Pineapple OFC does not use jokers.", nullptr},
      {{{"mode", "upj27"}, {"cards", cards_of(14, true)}}, nullptr, "upj27"},
      // The count is checked before the jokers, the card text before the count.
      {{{"mode", "ultimate"}, {"cards", cards_of(13, true)}},
       "Ultimate Progressive OFC Fantasyland requires 14 or 15 or 16 or 17 cards; received 13.",
       nullptr},
      {{{"mode", "pineapple"}, {"cards", "As Xx"}}, "Invalid card: Xx", nullptr},
      {{{"mode", "pineapple"}, {"cards", "As as"}}, "Duplicate cards are not allowed.", nullptr},
      {{{"mode", "pineapple"}, {"cards", json::array({"As"})}},
       "Pineapple OFC Fantasyland requires 14 cards; received 0.", nullptr},
      {json::array({1, 2}),
       "Ultimate + Progressive + Jokers Fantasyland requires 14 or 15 or 16 or 17 cards; "
       "received 0.",
       nullptr},
  };
  for (const auto& c : cases) {
    auto hand = read_fl_hand(c.body);
    if (c.error) {
      // ASSERT ends the test here, because the next line reads an error that an accepted hand
      // would not have.
      ASSERT_FALSE(hand) << c.body.dump();
      EXPECT_EQ(hand.error(), c.error) << c.body.dump();
    } else {
      ASSERT_TRUE(hand) << c.body.dump() << ": " << hand.error();
      EXPECT_EQ(hand->rules.id, c.mode);
    }
  }
  // The joker plus 13 cards makes the 14 that the format accepts. Its code 52 lies just past the
  // 52 ordinary cards, 0 to 51.
  auto joker = read_fl_hand({{"mode", "upj27"}, {"cards", "J1 " + cards_of(13)}});
  ASSERT_TRUE(joker);
  EXPECT_EQ(joker->cards.front(), 52) << "a wild card in upj27";
  auto order = read_fl_hand({{"mode", "pineapple"}, {"cards", ofc_library_test::kHandText}});
  ASSERT_TRUE(order);
  EXPECT_EQ(order->cards, ofc_library_test::kHandCards) << "cards stay in request order";
}

TEST(FlRequest, ReadsLeniently) {
  // Pineapple's defaults are the fallback in the table below: stay value 15, stack 100 and no
  // re-entries.
  const Rules pineapple = Rules::for_mode(Mode::Pineapple);
  const double inf = std::numeric_limits<double>::infinity();
  // Each case sends a body with a single key, so the one field under test is the only one that can
  // move from its default.
  struct Case {
    const char* key;
    json value;
    // A std::function lets checks on fields of different types share one table.
    std::function<void(const FlRequest&)> check;
    const char* what;
  };
  // These helpers return a check that keeps the expected value. The capture is by copy, because
  // the returned lambda outlives the parameter.
  auto stay = [](double v) {
    return [v](const FlRequest& r) { EXPECT_EQ(r.stay_value, v); };
  };
  auto stack = [](double v) {
    return [v](const FlRequest& r) { EXPECT_EQ(r.stack_depth, v); };
  };
  auto refantasy = [](int64_t v) {
    return [v](const FlRequest& r) { EXPECT_EQ(r.max_refantasy, v); };
  };
  auto seed = [](uint32_t v) {
    return [v](const FlRequest& r) { EXPECT_EQ(r.seed, v); };
  };
  auto precision = [](FlPrecision p) {
    return [p](const FlRequest& r) { EXPECT_EQ(r.precision, p); };
  };
  auto refresh = [](bool v) {
    return [v](const FlRequest& r) { EXPECT_EQ(r.refresh, v); };
  };
  // Two rules meet here: a value of the wrong kind gives the default, while a number out of range
  // is clamped. For the stack, text "50" gives 100 but 250000 gives 100000. The stay value is the
  // field that also takes numeric text, without blanks, and it has no clamp: infinity or overflow
  // gives 15, while 1e-400 underflows to 0. Re-entries must be integers that fit 64 signed bits,
  // so 2^63 - 1 is clamped to 100 and 2^63 falls back to 0. The seed keeps its low 32 bits, so
  // 2^32 + 5 becomes 5.
  const Case cases[] = {
      {"stayValue", 18, stay(18), "integer"},
      {"stayValue", 18.25, stay(18.25), "float"},
      {"stayValue", "18", stay(18), "text"},
      {"stayValue", "1.8e1", stay(18), "exponent"},
      {"stayValue", "+18", stay(18), "one plus sign"},
      {"stayValue", "-2.5", stay(-2.5), "negative"},
      {"stayValue", ".5", stay(0.5), "no integer digits"},
      {"stayValue", "5.", stay(5), "no fraction digits"},
      {"stayValue", "1e-400", stay(0), "underflow"},
      {"stayValue", "18 ", stay(15), "trailing blank"},
      {"stayValue", " 18", stay(15), "leading blank"},
      {"stayValue", "", stay(15), "empty"},
      {"stayValue", true, stay(15), "boolean"},
      {"stayValue", nullptr, stay(15), "null"},
      {"stayValue", "inf", stay(15), "infinity"},
      {"stayValue", "nan", stay(15), "not a number"},
      {"stayValue", "1e400", stay(15), "overflow"},
      {"stayValue", "0x10", stay(15), "hexadecimal"},
      {"stayValue", inf, stay(15), "an infinite number"},
      {"stackDepth", 0, stack(1), "below the floor"},
      {"stackDepth", -5.5, stack(1), "negative"},
      {"stackDepth", 250000, stack(100000), "above the ceiling"},
      {"stackDepth", 7.5, stack(7.5), "fraction"},
      {"stackDepth", "50", stack(100), "text"},
      {"stackDepth", inf, stack(100000), "infinite"},
      {"maxRefantasy", 7, refantasy(7), "in range"},
      {"maxRefantasy", 500, refantasy(100), "above 100"},
      {"maxRefantasy", -2, refantasy(0), "negative"},
      {"maxRefantasy", 3.0, refantasy(0), "written with a point"},
      {"maxRefantasy", "3", refantasy(0), "text"},
      {"maxRefantasy", json::parse("9223372036854775807"), refantasy(100), "i64 max"},
      {"maxRefantasy", json::parse("9223372036854775808"), refantasy(0), "above i64"},
      {"maxRefantasy", json::parse("-9223372036854775808"), refantasy(0), "i64 min"},
      {"seed", json::parse("4294967301"), seed(5), "low 32 bits"},
      {"seed", json::parse("18446744073709551615"), seed(4294967295u), "u64 max"},
      {"seed", 0, seed(0), "zero"},
      {"seed", -1, seed(2654435769u), "negative"},
      {"seed", 1.0, seed(2654435769u), "written with a point"},
      {"seed", "7", seed(2654435769u), "text"},
      {"precision", "standard", precision(FlPrecision::Standard), "standard"},
      {"precision", "maximum", precision(FlPrecision::Maximum), "maximum"},
      {"precision", "high", precision(FlPrecision::High), "high"},
      {"precision", "Maximum", precision(FlPrecision::High), "capital M"},
      {"precision", "exact", precision(FlPrecision::Exact), "exact"},
      {"precision", "Exact", precision(FlPrecision::High), "capital E"},
      {"precision", 2, precision(FlPrecision::High), "a number"},
      {"refresh", true, refresh(true), "true"},
      {"refresh", "true", refresh(false), "text"},
      {"refresh", 1, refresh(false), "one"},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, since the checks themselves report just the lambda's
    // line.
    SCOPED_TRACE(std::string(c.key) + ": " + c.what);
    // The nested braces build an object with one member, because the inner pair starts with a
    // string.
    c.check(read_fl_request({{c.key, c.value}}, pineapple));
  }

  // Defaults follow the format.
  struct Defaults {
    Mode mode;
    double stay;
    int64_t refantasy;
  } defaults[] = {{Mode::Pineapple, 15, 0},  {Mode::Pineapple27, 10, 0}, {Mode::Progressive, 15, 0},
                  {Mode::Ultimate, 15, 3},   {Mode::Upj27, 22, 3}};
  // An empty body for each format. The stay value and the re-entries depend on the format; the
  // other fields are the same for all of them.
  for (const auto& d : defaults) {
    FlRequest r = read_fl_request(json::object(), Rules::for_mode(d.mode));
    EXPECT_EQ(r.stay_value, d.stay) << Mode(d.mode).key();
    EXPECT_EQ(r.max_refantasy, d.refantasy) << Mode(d.mode).key();
    EXPECT_EQ(r.stack_depth, 100.0);
    EXPECT_EQ(r.precision, FlPrecision::High);
    // The same number as 2654435769 in the table above, where a negative, fractional or textual
    // seed falls back to it.
    EXPECT_EQ(r.seed, 0x9E3779B9u);
    EXPECT_FALSE(r.refresh);
  }
  // Upj27 defaults to 3 re-entries. With pineapple the same 3.0 gave 0, so the two results
  // together show that the value is ignored and the format's default is used.
  EXPECT_EQ(read_fl_request({{"maxRefantasy", 3.0}}, Rules::for_mode(Mode::Upj27)).max_refantasy, 3);
}

TEST(FlEffort, ByPrecisionAndMiddleRow) {
  // Precision sets the calibration hands in all formats, and the finalist limits in those without
  // the two-seven middle. Pineapple27 keeps 0 and 0 at each precision listed, while its hands
  // still go from 4000 to 15000.
  struct Case {
    Mode mode;
    FlPrecision precision;
    uint32_t hands, bottoms, mids;
  } cases[] = {
      {Mode::Pineapple, FlPrecision::Standard, 4000, 60, 20},
      {Mode::Upj27, FlPrecision::High, 8000, 100, 35},
      {Mode::Ultimate, FlPrecision::Maximum, 15000, 160, 55},
      {Mode::Pineapple27, FlPrecision::Standard, 4000, 0, 0},
      {Mode::Pineapple27, FlPrecision::Maximum, 15000, 0, 0},
  };
  for (const auto& c : cases) {
    auto e = fl_search_effort(Rules::for_mode(c.mode), c.precision);
    // The parentheses around the braces keep the macro from splitting its arguments at the inner
    // commas. The fourth member, the exact flag, is left at its default.
    EXPECT_EQ(e, (ofc_engine::FlEffort{c.hands, c.bottoms, c.mids})) << Mode(c.mode).key();
  }
  // The exact search with the calibration of "maximum".
  EXPECT_EQ(fl_search_effort(Rules::for_mode(Mode::Upj27), FlPrecision::Exact),
            (ofc_engine::FlEffort{15000, 160, 55, true}));
  // The zero limits stay as they are in this format; asking for exact just adds the flag and the
  // calibration of 15000 hands.
  EXPECT_EQ(fl_search_effort(Rules::for_mode(Mode::Pineapple27), FlPrecision::Exact),
            (ofc_engine::FlEffort{15000, 0, 0, true}));
}

// Gives the same shape as the "rows" of an answer, with each row as an array of card codes.
json rows_of(std::vector<Card> top, std::vector<Card> mid, std::vector<Card> bot) {
  return {{"top", top}, {"mid", mid}, {"bot", bot}};
}

TEST(FlPresentation, StayReasonSearchAndFigures) {
  // Top: trip threes (0, 13, 26); bottom: a spade straight flush 9-K (7..11); bottom quads of
  // fives (3, 16, 29, 42) with a kicker; middles that keep each board legal.
  const json trips_and_flush = rows_of({0, 13, 26}, {12, 25, 38, 51, 14}, {7, 8, 9, 10, 11});
  // Rank is the code mod 13, so 6, 19 and 32 are three eights and 2 and 15 a pair of fours. The
  // bottom is a full house, one step short of quads, and the top trips are the sole reason left.
  const json trips_only = rows_of({0, 13, 26}, {4, 17, 30, 5, 18}, {6, 19, 32, 2, 15});
  // The top holds 1 and 27, a pair, with 2 beside it, so it gives no reason; the four fives in the
  // bottom do.
  const json quads_only = rows_of({1, 2, 27}, {4, 17, 30, 5, 18}, {3, 16, 29, 42, 12});
  // Three different ranks on top and a full house at the bottom: neither row gives a reason.
  const json neither = rows_of({1, 15, 29}, {4, 17, 30, 5, 18}, {6, 19, 32, 7, 20});
  for (Mode m : Mode::all()) {
    Rules rules = Rules::for_mode(m);
    // The stay flag is false although the board has both reasons, so no stay value is taken off:
    // 40 - 20 - 0 = 20.
    FlPresented p = fl_presentation(rules, &trips_and_flush, 40, 20, false, 15, 100, 35);
    EXPECT_EQ(p.stay_reason, "Trips on top and quads-or-better on bottom") << Mode(m).key();
    EXPECT_EQ(p.continuation_value, 0) << "the reason does not set the stay";
    EXPECT_EQ(p.expected_row_points, 20);
    // The 100 and 35 passed in do not make pineapple27 a beam search; exact follows from the
    // format here.
    EXPECT_EQ(p.exact, m == Mode::Pineapple27);
  }
  const Rules pineapple = Rules::for_mode(Mode::Pineapple);
  EXPECT_EQ(fl_presentation(pineapple, &trips_only, 0, 0, true, 15, 0, 0).stay_reason,
            "Trips on top");
  EXPECT_EQ(fl_presentation(pineapple, &quads_only, 0, 0, true, 15, 0, 0).stay_reason,
            "Quads-or-better on bottom");
  // The stay flag is true and there is still no reason, because the reason is read from the cards
  // and not from the flag.
  EXPECT_EQ(fl_presentation(pineapple, &neither, 0, 0, true, 15, 0, 0).stay_reason, std::nullopt);

  FlPresented stays = fl_presentation(pineapple, &trips_only, 40, 20, true, 15, 100, 35);
  EXPECT_EQ(stays.continuation_value, 15);
  // Now that the hand stays, the stay value counts as the continuation and comes off as well: 40 -
  // 20 - 15 = 5.
  EXPECT_EQ(stays.expected_row_points, 5);
  EXPECT_EQ(stays.search, "Best-found beam search (100 bottom \u00D7 35 middle finalists)");
  // The label is put together from the limits passed in, so it reports the effort of that solve.
  EXPECT_EQ(fl_presentation(pineapple, &neither, 1, 1, false, 15, 160, 55).search,
            "Best-found beam search (160 bottom \u00D7 55 middle finalists)");

  FlPresented low = fl_presentation(Rules::for_mode(Mode::Pineapple27), &neither, 1, 1, false, 10,
                                    0, 0);
  EXPECT_EQ(low.search, "Exact exhaustive search");
  EXPECT_TRUE(low.exact);

  // A forced foul has no rows, score or royalties. The figures come out as 0 and not as null,
  // while the reason stays empty.
  FlPresented foul = fl_presentation(pineapple, nullptr, std::nullopt, std::nullopt, false, 15,
                                     100, 35);
  EXPECT_EQ(foul.stay_reason, std::nullopt);
  EXPECT_EQ(foul.continuation_value, 0);
  EXPECT_EQ(foul.expected_row_points, 0);
  // Missing royalties count as 0 and the stay value still comes off, which gives -7.5. Each
  // missing part is handled by itself, not as a foul.
  EXPECT_EQ(fl_presentation(pineapple, nullptr, 7.5, std::nullopt, true, 15, 1, 1)
                .expected_row_points,
            7.5 - 15);
}

TEST(FlRows, JsonCardsKeepOnlyCardCodes) {
  // Keeps non-negative integers, reduces them mod 256 and then drops what is above 53. So 256
  // becomes 0, 300 becomes 44 and 309 becomes 53, while 310 becomes 54 and goes, as does the
  // largest 64-bit value, which becomes 255. Codes 52 and 53 stay because jokers are cards. A
  // float such as 2.0 is dropped even though it is whole, and anything but an array gives an empty
  // list.
  struct Case {
    const char* array;
    std::vector<Card> cards;
  } cases[] = {
      {"[12, 0, 8]", {12, 0, 8}},
      {"[1, -1, 2.0, \"3\", true, null, [4], {\"a\": 5}, 6]", {1, 6}},
      {"[52, 53, 54, 255]", {52, 53}},
      {"[256, 300, 309, 310, 18446744073709551615]", {0, 44, 53}},
      {"{\"top\": [1]}", {}},
      {"7", {}},
      {"[]", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_cards(json::parse(c.array)), c.cards) << c.array;
  }
}

TEST(FlRows, BoardFromRowsKeepsEachRowToItsSize) {
  // Surplus cards are cut from the end, to three on top and five in the middle, and a short row is
  // left short, so a board read back may have fewer than 13 cards.
  auto b = board_from_rows(json::parse(
      R"({"top": [1, 2, 3, 4], "mid": [5, 6, 7, 8, 9, 10, 11], "bot": [300, 12, 400]})"));
  EXPECT_EQ(b.top, (std::vector<Card>{1, 2, 3}));
  EXPECT_EQ(b.mid, (std::vector<Card>{5, 6, 7, 8, 9}));
  EXPECT_EQ(b.bot, (std::vector<Card>{44, 12})) << "300 is 44 after mod 256; 400 is 144, no card";
  // Text, null and an absent key all give an empty row without an error.
  auto missing = board_from_rows(json::parse(R"({"top": "1 2 3", "mid": null})"));
  EXPECT_TRUE(missing.top.empty() && missing.mid.empty() && missing.bot.empty());
  // The same holds one level up: a value that is not an object has no rows to read, so the board
  // is empty.
  auto not_object = board_from_rows(json::array({json::array({1, 2, 3})}));
  EXPECT_TRUE(not_object.top.empty());
}

}  // namespace
}  // namespace ofc_library::api
