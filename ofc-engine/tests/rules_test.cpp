/*
 * Pins the rule tables and the settings arithmetic to literal values. Mode::parse turns a key into
 * a mode, Rules::for_mode turns the mode into a rule set, and with_fl_multipliers lays a caller's
 * multipliers over that set's defaults. Settings::apply merges optional inputs into existing
 * settings, with the rules supplying the refantasy default, and clip bounds a result by the stack
 * depth. A deliberate change to a rule therefore has to be made here as well.
 */
#include "ofc_engine/rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ofc_engine;

// Keys are matched whole: no case folding, no trimming and no prefix match. A key that parses must
// also come back unchanged from key().
TEST(ModeParse, AcceptsOnlyTheExactKeys) {
  struct Case {
    const char* key;
    std::optional<Mode::Value> want;
  };
  const Case cases[] = {
      {"pineapple", Mode::Pineapple},     {"pineapple27", Mode::Pineapple27},
      {"progressive", Mode::Progressive}, {"ultimate", Mode::Ultimate},
      {"upj27", Mode::Upj27},             {"UPJ27", std::nullopt},
      {"upj27 ", std::nullopt},           {" upj27", std::nullopt},
      {"upj2", std::nullopt},             {"", std::nullopt},
      {"Pineapple", std::nullopt},        {"pineapple 27", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = Mode::parse(c.key);
    // Fatal, so that the expected mode is known to be present wherever it is dereferenced below.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.key;
    if (got) {
      EXPECT_EQ(got->value, *c.want) << c.key;
      EXPECT_EQ(got->key(), c.key);
    }
  }
  // A key with an embedded NUL is not the key before the NUL.
  EXPECT_FALSE(Mode::parse(std::string_view("upj27\0x", 7)));
  // Pins the number behind the enumerator; adding a mode ahead of it or reordering the list would
  // fail here.
  EXPECT_EQ(static_cast<int>(Mode::Upj27), 4);
}

// Holds the columns that vary between modes; values shared by all five are written as literals in
// the loop. min_pair is a rank counted from 0 for a two, so 10 is a queen and 11 a king.
struct FormatRow {
  Mode::Value mode;
  const char* full_name;
  int deck, jokers, mid_high, progressive, min_pair, trips, bonus, max_cards, rf_default, rf_limit,
      kept;
  std::vector<FlMultiplier> mult;
};

TEST(RulesForMode, MatchesTheFormatTable) {
  const FormatRow rows[] = {
      {Mode::Pineapple, "Pineapple OFC", 52, 0, 1, 0, 10, 14, 0, 14, 0, 0, 0, {{14, 1.0}}},
      {Mode::Pineapple27, "2-7 Pineapple OFC", 52, 0, 0, 0, 11, 14, 1, 15, 0, 0, 0,
       {{14, 1.0}, {15, 1.5}}},
      {Mode::Progressive, "Progressive Pineapple OFC", 52, 0, 1, 1, 10, 17, 1, 17, 0, 0, 0,
       {{14, 1.0}, {15, 1.4}, {16, 1.85}, {17, 2.23}}},
      {Mode::Ultimate, "Ultimate Progressive OFC", 52, 0, 1, 1, 10, 17, 1, 17, 3, 3, 1,
       {{14, 1.0}, {15, 1.47}, {16, 2.2}, {17, 3.1}}},
      {Mode::Upj27, "Ultimate + Progressive + Jokers", 54, 2, 1, 1, 10, 17, 1, 17, 3, 3, 1,
       {{14, 1.0}, {15, 1.55}, {16, 2.2}, {17, 3.4}}},
  };
  for (const FormatRow& f : rows) {
    Rules r = Rules::for_mode(f.mode);
    SCOPED_TRACE(r.id);
    // The id has to parse back to the mode that the rules were built from.
    EXPECT_EQ(Mode::parse(r.id)->value, f.mode);
    EXPECT_EQ(r.mode.value, f.mode);
    EXPECT_EQ(r.full_name, f.full_name);
    EXPECT_EQ(r.deck_size, f.deck);
    EXPECT_EQ(r.jokers, f.jokers);
    EXPECT_EQ(r.mid_high, f.mid_high);
    EXPECT_EQ(r.foul_points, 6);
    EXPECT_EQ(r.progressive, f.progressive);
    // The ladder is the same in each mode, including those with progressive at 0. There it does
    // not raise the hand: kings on top give 14 cards in Pineapple but 15 in Progressive.
    EXPECT_EQ(r.fl_ladder, (std::array<int32_t, 3>{14, 15, 16}));
    EXPECT_EQ(r.fl_min_pair, f.min_pair);
    EXPECT_EQ(r.fl_pair_cards, 14);
    EXPECT_EQ(r.fl_trips_cards, f.trips);
    EXPECT_EQ(r.fl_mid_cards, 14);
    EXPECT_EQ(r.fl_double_bonus, f.bonus);
    EXPECT_EQ(r.fl_min_cards, 14);
    EXPECT_EQ(r.fl_max_cards, f.max_cards);
    EXPECT_LE(r.fl_min_cards, r.fl_max_cards);
    EXPECT_EQ(r.max_refantasy_default, f.rf_default);
    EXPECT_EQ(r.max_refantasy_limit, f.rf_limit);
    EXPECT_EQ(r.fl_count_kept, f.kept);
    EXPECT_EQ(r.default_fl_multipliers, f.mult);
    // fl_counts must list the same sizes, in the same order, as the default multipliers, so a size
    // added to one table has to be added to the other.
    std::vector<int32_t> counts;
    for (const auto& m : f.mult) counts.push_back(m.cards);
    EXPECT_EQ(r.fl_counts, counts);
    // An unset override means that the defaults are in force.
    EXPECT_FALSE(r.fl_multipliers.has_value());
  }
}

TEST(RulesWithFlMultipliers, BuildsFromTheDefaults) {
  struct Case {
    Mode::Value mode;
    std::vector<FlMultiplier> first, second;  // second applied to the result of first
    std::vector<FlMultiplier> want;
  };
  const Case cases[] = {
      // Replaces in place, appends a new size, sorts by size.
      {Mode::Upj27, {{18, 4.0}, {15, 1.6}}, {}, {{14, 1.0}, {15, 1.6}, {16, 2.2}, {17, 3.4}, {18, 4.0}}},
      // A size given twice keeps its last value.
      {Mode::Upj27, {{15, 1.1}, {15, 1.2}}, {}, {{14, 1.0}, {15, 1.2}, {16, 2.2}, {17, 3.4}}},
      // A second table starts again from the defaults: 15 is back to 1.55.
      {Mode::Upj27, {{15, 9.0}}, {{16, 2.5}}, {{14, 1.0}, {15, 1.55}, {16, 2.5}, {17, 3.4}}},
      // An empty second table leaves the first in force.
      {Mode::Upj27, {{15, 9.0}}, {}, {{14, 1.0}, {15, 9.0}, {16, 2.2}, {17, 3.4}}},
      // Appended sizes below the table sort to the front; values are not checked.
      {Mode::Pineapple, {{13, -2.0}, {12, 0.0}}, {}, {{12, 0.0}, {13, -2.0}, {14, 1.0}}},
  };
  for (const Case& c : cases) {
    // The second table goes onto rules that already carry the first, which shows whether it builds
    // on the defaults or on the earlier override. In the first case 15 changes from 1.55 to 1.6 in
    // place, and 18 ends up last although it was given first.
    Rules r = Rules::with_fl_multipliers(Rules::for_mode(c.mode), c.first);
    r = r.with_fl_multipliers(c.second);
    ASSERT_TRUE(r.fl_multipliers.has_value());
    EXPECT_EQ(*r.fl_multipliers, c.want);
    // The defaults must survive an override, since the next table starts from them.
    EXPECT_EQ(r.default_fl_multipliers, Rules::for_mode(c.mode).default_fl_multipliers);
  }
  Rules plain = Rules::for_mode(Mode::Progressive);
  // An empty table on plain rules leaves the override unset instead of filling it with a copy of
  // the defaults.
  EXPECT_FALSE(plain.with_fl_multipliers({}).fl_multipliers.has_value());
}

TEST(SettingsApply, FollowsTheOrderOfItsSteps) {
  struct Case {
    const char* name;
    Mode::Value mode;
    Settings start;
    std::optional<int32_t> depth;
    std::optional<std::vector<int32_t>> stacks;
    std::optional<int32_t> refantasy;
    Settings want;
  };
  // The starting refantasy of 2 matches no mode's default (0, 1 or 3), so a kept value can be told
  // from a reset one.
  const Settings seeded{std::vector<int32_t>{50, 60}, 40, 2};
  // A depth given alone drops the seat stacks, but stacks given with it survive, so the drop has
  // to come before the new stacks are stored. The mode's refantasy default is taken when all three
  // inputs are absent: with a depth alone, 2 stays 2 although Pineapple's default is 0. Negative
  // numbers rise to 0, yet refantasy has no upper cap, and 7 stays 7 in a mode whose limit is 3.
  // An empty stack list is stored as a list, not treated as absent.
  const Case cases[] = {
      {"depth only, negative", Mode::Pineapple, seeded, -5, std::nullopt, std::nullopt,
       {std::nullopt, 0, 2}},
      {"depth only, positive", Mode::Pineapple, seeded, 120, std::nullopt, std::nullopt,
       {std::nullopt, 120, 2}},
      {"depth 1 is kept", Mode::Pineapple, seeded, 1, std::nullopt, std::nullopt, {std::nullopt, 1, 2}},
      {"nothing: ultimate default", Mode::Ultimate, seeded, std::nullopt, std::nullopt, std::nullopt,
       {std::vector<int32_t>{50, 60}, 40, 3}},
      {"nothing: upj27 default", Mode::Upj27, seeded, std::nullopt, std::nullopt, std::nullopt,
       {std::vector<int32_t>{50, 60}, 40, 3}},
      {"nothing: pineapple default", Mode::Pineapple, seeded, std::nullopt, std::nullopt,
       std::nullopt, {std::vector<int32_t>{50, 60}, 40, 0}},
      {"stacks: first three, raised to 0", Mode::Pineapple, seeded, std::nullopt,
       std::vector<int32_t>{120, -4, 80, 50}, std::nullopt, {std::vector<int32_t>{120, 0, 80}, 40, 2}},
      {"depth with stacks keeps the stacks", Mode::Pineapple, seeded, 30, std::vector<int32_t>{0, 1},
       std::nullopt, {std::vector<int32_t>{0, 1}, 30, 2}},
      {"refantasy below 1", Mode::Ultimate, seeded, std::nullopt, std::nullopt, -3,
       {std::vector<int32_t>{50, 60}, 40, 0}},
      {"refantasy beyond the limit is kept", Mode::Ultimate, seeded, std::nullopt, std::nullopt, 7,
       {std::vector<int32_t>{50, 60}, 40, 7}},
      {"empty stack list", Mode::Pineapple, seeded, std::nullopt, std::vector<int32_t>{},
       std::nullopt, {std::vector<int32_t>{}, 40, 2}},
  };
  for (const Case& c : cases) {
    // apply changes the settings in place, so each case works on its own copy.
    Settings s = c.start;
    s.apply(c.depth, c.stacks, c.refantasy, Rules::for_mode(c.mode));
    EXPECT_EQ(s.seat_stacks, c.want.seat_stacks) << c.name;
    EXPECT_EQ(s.stack_depth, c.want.stack_depth) << c.name;
    EXPECT_EQ(s.max_refantasy, c.want.max_refantasy) << c.name;
  }
}

TEST(SettingsClip, BoundsByTheStackDepth) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int32_t depth;
    double x, want;
  };
  // A depth of 100 bounds results to the range from -100 to 100, while a depth of 0 means no
  // bound, so 130.5 passes through. Infinities land on the bound.
  const Case cases[] = {
      {100, 130.5, 100.0}, {100, -250.0, -100.0}, {100, 99.5, 99.5}, {100, -100.0, -100.0},
      {0, 130.5, 130.5},   {0, -1e9, -1e9},       {7, inf, 7.0},     {7, -inf, -7.0},
  };
  for (const Case& c : cases) {
    Settings s;
    s.stack_depth = c.depth;
    EXPECT_EQ(s.clip(c.x), c.want) << c.depth << " " << c.x;
  }
  // NaN is tested apart from the table because it compares unequal to itself. It must come through
  // as NaN; turning it into a bound would hide a bad input behind a plausible score.
  Settings s;
  s.stack_depth = 100;
  EXPECT_TRUE(std::isnan(s.clip(std::numeric_limits<double>::quiet_NaN())));
}
