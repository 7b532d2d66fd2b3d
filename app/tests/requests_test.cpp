/*
 * Feeds JSON request texts to read_record and checks either the values of the record or the
 * message of the fault. read_record returns a variant of record and ReadError, which read_ok and
 * read_error unwrap for the tests. A table of texts, partly joined from macro fragments, covers
 * accepted and refused requests through one parameterised test. Separate tests then look at
 * values, defaults and optional keys. The last test covers rows_of, which turns rows that were
 * read into engine boards.
 */
#include "requests.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace corvane_lib {
namespace {

using nlohmann::json;

// A fault is recorded as a test failure together with the text, and a default T is returned, so
// the calling test carries on instead of throwing from std::get.
template <class T>
T read_ok(const char* text) {
  auto r = read_record<T>(json::parse(text));
  if (auto* e = std::get_if<ReadError>(&r)) {
    ADD_FAILURE() << text << " -> " << e->message;
    return T{};
  }
  return std::get<T>(r);
}

// Drops the record and keeps only the outcome: the fault's message, or an empty string when the
// value reads. This gives every record type the same signature, which the table below relies on.
template <class T>
std::string read_error(const json& value) {
  auto r = read_record<T>(value);
  if (auto* e = std::get_if<ReadError>(&r)) return e->message;
  return "";
}

// A record kind, a request text and a word the reader's message must hold ("" = reads).
struct ReadCase {
  // Becomes part of the gtest name, so it must be unique in the table and use only letters, digits
  // and underscores.
  const char* name;
  std::function<std::string(const json&)> read;
  const char* text;
  const char* message_has;
};

// Each constant fixes the record type of read_error, so that a table row can pick its reader by a
// plain value.
const auto kOpening = read_error<OpeningBody>;
const auto kLines = read_error<LinesBody>;
const auto kTaiwanese = read_error<TaiwaneseBody>;
const auto kAct = read_error<ActBody>;
const auto kGrade = read_error<GradeBody>;
const auto kFlValue = read_error<FlValueBody>;
const auto kLibrary = read_error<LibraryRequest>;
const auto kText = read_error<std::string>;

// These are macros because adjacent string literals join only at compile time. They carry no
// braces, and a tail starts with a comma. OPENING lacks the required seed, so a row must add it. A
// tail may also repeat a key to replace its value, as the row with "fl":"8" does.
#define OPENING R"("mode":"pineapple","cards":[0,1,2,3,4],"fl":8,"policy":"")"
// Complete by itself: with braces around it this reads without a tail.
#define LINES R"("mode":"pineapple","tray":[0,1,2,3,4],"hero":{"top":[],"mid":[],"bot":[]},"street":0,"fl":0,"seed":1)"
// Leaves out playerCount and jokerCount, which each row supplies.
#define TAIWANESE R"("heroCards":[0,1,2,3,4,5,6],"samples":10,"policy":"","seed":3)"

// The parameterised cases are registered as Cases/ReadRecords, so the plain tests further down can
// use the same suite name.
class ReadRecords : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRecords, ReadsOrNamesTheFault) {
  const ReadCase& c = GetParam();
  std::string message = c.read(json::parse(c.text));
  // message_has is a char pointer, so it is wrapped in a string to compare the text and not the
  // address.
  if (std::string(c.message_has).empty()) {
    EXPECT_EQ(message, "") << c.text;
  } else {
    EXPECT_NE(message.find(c.message_has), std::string::npos)
        << c.text << " -> \"" << message << "\"";
  }
}

// Integer keys refuse a fraction or exponent even when the value is whole, such as 7.0 or 1e3, and
// refuse values outside their type: seed ends at 4294967295, and card 60 reads while 256 does not.
// Unknown keys are ignored and key names are case-sensitive. A null counts as absent for optional
// keys such as job, but is a fault for keys with a default, such as crn. Names in flMultipliers
// must be plain 32-bit integers, so "14.0" and " 14" are refused. Messages must name the key or
// the offending value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRecords,
    ::testing::Values(
        ReadCase{"opening", kOpening, "{" OPENING R"(,"seed":7})", ""},
        ReadCase{"opening_no_seed", kOpening, "{" OPENING "}", "seed"},
        ReadCase{"opening_seed_float", kOpening, "{" OPENING R"(,"seed":7.0})", "fraction"},
        ReadCase{"opening_seed_exponent", kOpening, "{" OPENING R"(,"seed":1e3})", "fraction"},
        ReadCase{"opening_seed_negative", kOpening, "{" OPENING R"(,"seed":-1})", "-1"},
        ReadCase{"opening_seed_too_big", kOpening, "{" OPENING R"(,"seed":4294967296})",
                 "4294967296"},
        ReadCase{"opening_seed_max", kOpening, "{" OPENING R"(,"seed":4294967295})", ""},
        ReadCase{"opening_seed_text", kOpening, "{" OPENING R"(,"seed":"7"})", "string"},
        ReadCase{"opening_seed_null", kOpening, "{" OPENING R"(,"seed":null})", "null"},
        ReadCase{"opening_unknown_key", kOpening, "{" OPENING R"(,"seed":7,"zzz":[1]})", ""},
        ReadCase{"opening_mode_case", kOpening, "{" OPENING R"(,"seed":7,"Mode":1})", ""},
        ReadCase{"opening_fl_text", kOpening, "{" OPENING R"(,"seed":7,"fl":"8"})", "fl"},
        ReadCase{"opening_card_60", kOpening,
                 R"({"mode":"p","cards":[60],"fl":1,"policy":"","seed":7})", ""},
        ReadCase{"opening_card_256", kOpening,
                 R"({"mode":"p","cards":[256],"fl":1,"policy":"","seed":7})", "256"},
        ReadCase{"opening_card_negative", kOpening,
                 R"({"mode":"p","cards":[-1],"fl":1,"policy":"","seed":7})", "-1"},
        ReadCase{"opening_card_float", kOpening,
                 R"({"mode":"p","cards":[1.0],"fl":1,"policy":"","seed":7})", "fraction"},
        ReadCase{"opening_cards_number", kOpening,
                 R"({"mode":"p","cards":5,"fl":1,"policy":"","seed":7})", "array"},
        // A misfit is reported before a key that is missing.
        ReadCase{"misfit_before_missing", kOpening, R"({"seed":"x"})", "seed"},
        ReadCase{"record_is_string", kOpening, R"("text")", "object"},
        ReadCase{"record_is_number", kOpening, "5", "object"},
        ReadCase{"record_is_array", kOpening, "[]", "object"},
        ReadCase{"record_is_null", kOpening, "null", "object"},
        ReadCase{"taiwanese_players_300", kTaiwanese,
                 "{" TAIWANESE R"(,"playerCount":300,"jokerCount":0})", "300"},
        ReadCase{"taiwanese_threads_null", kTaiwanese,
                 "{" TAIWANESE R"(,"playerCount":2,"jokerCount":2,"threads":null})", ""},
        ReadCase{"lines", kLines, "{" LINES "}", ""},
        ReadCase{"lines_crn_null", kLines, "{" LINES R"(,"crn":null})", "crn"},
        ReadCase{"lines_pruning_null", kLines, "{" LINES R"(,"pruning":null})", "pruning"},
        ReadCase{"lines_threads_null", kLines, "{" LINES R"(,"threads":null})", "threads"},
        ReadCase{"lines_unknown_discards_null", kLines, "{" LINES R"(,"unknownDiscards":null})",
                 "unknownDiscards"},
        ReadCase{"lines_opponent_discards_null", kLines,
                 "{" LINES R"(,"opponentDiscards":null})", "opponentDiscards"},
        ReadCase{"lines_job_null_is_absent", kLines, "{" LINES R"(,"job":null})", ""},
        ReadCase{"lines_street_2147483648", kLines,
                 R"({"mode":"p","tray":[],"hero":{"top":[],"mid":[],"bot":[]},"street":2147483648,"fl":0,"seed":1})",
                 "2147483648"},
        ReadCase{"lines_street_negative", kLines,
                 R"({"mode":"p","tray":[],"hero":{"top":[],"mid":[],"bot":[]},"street":-2147483648,"fl":0,"seed":1})",
                 ""},
        ReadCase{"lines_hero_row_missing", kLines,
                 R"({"mode":"p","tray":[],"hero":{"top":[],"mid":[]},"street":0,"fl":0,"seed":1})",
                 "bot"},
        ReadCase{"lines_hero_bad_card", kLines,
                 R"({"mode":"p","tray":[],"hero":{"top":[],"mid":[300],"bot":[]},"street":0,"fl":0,"seed":1})",
                 "hero"},
        ReadCase{"lines_opponent_not_rows", kLines, "{" LINES R"(,"opponents":[5]})", "opponents"},
        ReadCase{"lines_multiplier_name", kLines, "{" LINES R"(,"flMultipliers":{"x":1}})", "\"x\""},
        ReadCase{"lines_multiplier_fraction_name", kLines,
                 "{" LINES R"(,"flMultipliers":{"14.0":1}})", "14.0"},
        ReadCase{"lines_multiplier_space_name", kLines,
                 "{" LINES R"(,"flMultipliers":{" 14":1}})", " 14"},
        ReadCase{"lines_multiplier_out_of_range", kLines,
                 "{" LINES R"(,"flMultipliers":{"2147483648":1}})", "2147483648"},
        ReadCase{"lines_multiplier_null_value", kLines, "{" LINES R"(,"flMultipliers":{"14":null}})",
                 "14"},
        ReadCase{"lines_fl_counts_float", kLines, "{" LINES R"(,"opponentFlCounts":[0.5]})",
                 "opponentFlCounts"},
        ReadCase{"flvalue_only_mode", kFlValue, R"({"mode":"upj27"})", ""},
        ReadCase{"flvalue_no_mode", kFlValue, R"({"players":2})", "mode"},
        ReadCase{"flvalue_bottoms_u64", kFlValue, R"({"mode":"x","bottoms":18446744073709551615})",
                 ""},
        ReadCase{"flvalue_players_256", kFlValue, R"({"mode":"x","players":256})", "256"},
        ReadCase{"grade_rows_required", kGrade, R"({"mode":"x","cards":[],"fl":0,"seed":1})",
                 "rows"},
        ReadCase{"act_unseen_start_u64", kAct,
                 R"({"kind":"score","mode":"x","policy":"","cards":[],"unseen":[],"unseenStart":18446744073709551615,"streetsLeft":-3,"fl":0,"seed":0})",
                 ""},
        ReadCase{"act_players_negative", kAct,
                 R"({"kind":"score","mode":"x","policy":"","cards":[],"unseen":[],"unseenStart":0,"streetsLeft":0,"fl":0,"seed":0,"players":-1})",
                 "players"},
        ReadCase{"library_url_only", kLibrary, R"({"url":"/api/summary"})", ""},
        ReadCase{"library_no_url", kLibrary, R"({"method":"GET"})", "url"},
        ReadCase{"library_method_number", kLibrary, R"({"url":"/","method":1})", "method"},
        ReadCase{"panel_text", kText, R"("trainer")", ""},
        ReadCase{"panel_number", kText, "5", "string"},
        ReadCase{"panel_null", kText, "null", "null"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadRecords, OpeningValues) {
  auto r = read_ok<OpeningBody>("{" OPENING R"(,"seed":7})");
  EXPECT_EQ(r.mode, "pineapple");
  EXPECT_EQ(r.cards, (CardList{0, 1, 2, 3, 4}));
  EXPECT_EQ(r.fl, 8.0);
  EXPECT_EQ(r.policy, "");
  EXPECT_EQ(r.seed, 7u);
}

// json::parse already keeps just the last of two equal keys, so the reader meets only the 7.
TEST(ReadRecords, RepeatedKeyKeepsTheLastValue) {
  auto r = read_ok<OpeningBody>("{" OPENING R"(,"seed":1,"seed":7})");
  EXPECT_EQ(r.seed, 7u);
}

// Two kinds of missing key are told apart here: crn, pruning, threads and the discards fall back
// to a fixed default, while opponents, job and samples stay unset so that the caller can see they
// were not sent.
TEST(ReadRecords, LinesDefaultsFromTheReader) {
  auto r = read_ok<LinesBody>("{" LINES "}");
  EXPECT_TRUE(r.crn);
  EXPECT_FALSE(r.pruning);
  EXPECT_EQ(r.unknown_discards, 0u);
  EXPECT_EQ(r.threads, 0u);
  EXPECT_TRUE(r.opponent_discards.empty());
  EXPECT_FALSE(r.opponents);
  EXPECT_FALSE(r.job);
  EXPECT_FALSE(r.samples);

  // Values unlike the defaults make a key that the reader skipped show up. The job is the largest
  // 64-bit value and must arrive unrounded.
  auto set = read_ok<LinesBody>(
      "{" LINES
      R"(,"crn":false,"pruning":true,"threads":4,"unknownDiscards":2,"opponentDiscards":[[1,2],[]],"job":18446744073709551615,"opponents":[{"top":[1],"mid":[],"bot":[]}]})");
  EXPECT_FALSE(set.crn);
  EXPECT_TRUE(set.pruning);
  EXPECT_EQ(set.threads, 4u);
  EXPECT_EQ(set.unknown_discards, 2u);
  EXPECT_EQ(set.opponent_discards, (std::vector<CardList>{{1, 2}, {}}));
  EXPECT_EQ(set.job, std::optional<uint64_t>(18446744073709551615ull));
  ASSERT_TRUE(set.opponents);
  // The size is asserted before at(0), which would throw on an empty list.
  ASSERT_EQ(set.opponents->size(), 1u);
  EXPECT_EQ(set.opponents->at(0).top, (CardList{1}));
}

// The names become int32 counts, so the entries come out as -3, 14, 15 although the text starts
// with 15.
TEST(ReadRecords, MultiplierMapIsOrderedByCount) {
  auto r = read_ok<LinesBody>("{" LINES R"(,"flMultipliers":{"15":1.5,"14":1.2,"-3":2}})");
  ASSERT_TRUE(r.fl_multipliers);
  // Copied into a vector so that the comparison covers the order as well as the content.
  std::vector<std::pair<int32_t, double>> pairs(r.fl_multipliers->begin(),
                                                r.fl_multipliers->end());
  EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, double>>{{-3, 2.0}, {14, 1.2}, {15, 1.5}}));
}

TEST(ReadRecords, TaiwaneseValues) {
  auto r = read_ok<TaiwaneseBody>("{" TAIWANESE R"(,"playerCount":2,"jokerCount":2,"threads":null})");
  EXPECT_EQ(r.joker_count, 2);
  EXPECT_EQ(r.player_count, 2);
  // Here threads is optional and null leaves it unset, whereas LinesBody has a default for threads
  // and refuses null.
  EXPECT_FALSE(r.threads);
}

TEST(ReadRecords, FlValueOnlyModeLeavesEverythingElseUnset) {
  auto r = read_ok<FlValueBody>(R"({"mode":"upj27"})");
  EXPECT_EQ(r.mode, "upj27");
  // The chain asks whether each optional is set, not what it holds, so even a default of 0 would
  // fail the test.
  EXPECT_FALSE(r.players || r.stacks || r.max_refantasy || r.calib || r.hands || r.iters ||
               r.bottoms || r.mids || r.fl || r.opponent_counts || r.job || r.fl_multipliers);
}

TEST(ReadRecords, NumberKeysTakeIntegers) {
  auto r = read_ok<OpeningBody>(
      R"({"mode":"p","cards":[],"fl":18446744073709551615,"policy":"","seed":0})");
  // A double cannot hold this integer exactly. The value read and the literal both round to 2 to
  // the power of 64, so they compare equal.
  EXPECT_EQ(r.fl, 18446744073709551615.0);
  auto neg = read_ok<OpeningBody>(R"({"mode":"p","cards":[],"fl":-3,"policy":"","seed":0})");
  EXPECT_EQ(neg.fl, -3.0);
}

// A null body is dropped, but any other JSON value is kept as it came, be it an object or the bare
// number 3.
TEST(ReadRecords, LibraryBodyNullCountsAsAbsent) {
  EXPECT_FALSE(read_ok<LibraryRequest>(R"({"url":"/api/x","body":null})").body);
  auto r = read_ok<LibraryRequest>(R"({"url":"/api/x","body":{"a":[1]}})");
  ASSERT_TRUE(r.body);
  EXPECT_EQ(*r.body, json::parse(R"({"a":[1]})"));
  auto scalar = read_ok<LibraryRequest>(R"({"url":"/api/x","body":3})");
  ASSERT_TRUE(scalar.body);
  EXPECT_EQ(*scalar.body, json(3));
}

// Nothing here checks row length, card range or duplicates, so code that needs a legal board
// cannot rely on rows_of for it.
TEST(RowsOf, CopiesRowsUnchecked) {
  ofc_engine::Board b = rows_of(RowsIn{{}, {5}, {}});
  EXPECT_TRUE(b.top.empty());
  EXPECT_EQ(b.mid, (std::vector<uint8_t>{5}));
  EXPECT_TRUE(b.bot.empty());
  // Overfull rows and codes outside every deck pass through as they are.
  ofc_engine::Board odd = rows_of(RowsIn{{1, 2, 3, 4}, {200, 0}, {9, 9}});
  EXPECT_EQ(odd.top, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(odd.mid, (std::vector<uint8_t>{200, 0}));
  EXPECT_EQ(odd.bot, (std::vector<uint8_t>{9, 9}));
  // The list overload converts element by element and keeps the order.
  auto list = rows_of(std::vector<RowsIn>{{{1}, {}, {}}, {{}, {}, {2}}});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].top, (std::vector<uint8_t>{1}));
  EXPECT_EQ(list[1].bot, (std::vector<uint8_t>{2}));
}

}  // namespace
}  // namespace corvane_lib
