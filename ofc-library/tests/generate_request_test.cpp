/*
 * Checks how a JSON body becomes a validated generation request. Reading comes first and is
 * lenient: GenerateRequest::from_json treats values it cannot use as absent and reports no error.
 * prepare_generation then applies the rules in a fixed order: policy, hand types and name, then
 * the state of the library file, then the numeric ranges. Many cases send a body with several
 * faults to pin which message wins. The file tests build real SQLite libraries in a temporary
 * folder, because preparing a request opens the file and creates it when it is new.
 */
#include "ofc_library/generate_request.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "ofc_library/db.hpp"
#include "temp_folder.hpp"

namespace ofc_library::generate {
namespace {

using nlohmann::json;
using ofc_library_test::TempFolder;
namespace fs = std::filesystem;

// A library file with `blind` and `after` solutions and, when given, a stored "mode".
void make_library(const fs::path& path, int blind, int after, const char* mode = nullptr) {
  // Opening a path with no file creates the library and its tables, so the inserts below need no
  // schema of their own.
  auto db = open_database(path);
  ASSERT_TRUE(db) << db.error();
  int n = 0;
  // The counter runs across both kinds, so no two rows share a hero key: two blind and one after
  // solution get "hand 0", "hand 1" and "hand 2".
  auto add = [&](const char* type) {
    db::Statement st(*db,
                     "INSERT INTO solutions(scenario_type, hero_key, hero_cards_json, opponent_key, "
                     "archetype, features_json, samples, screen_samples, seed, best_set_key, "
                     "best_ev, best_ci95, foul_pct, fantasyland_pct, avg_royalties) VALUES (?1, "
                     "?2, '[]', '', 'x', '[]', 1, 1, 1, 'k', 0, 0, 0, 0, 0)");
    st.bind(1, type);
    st.bind(2, "hand " + std::to_string(n++));
    st.run();
  };
  for (int i = 0; i < blind; ++i) add("blind");
  for (int i = 0; i < after; ++i) add("after");
  if (mode) {
    // The mode is stored exactly as given. Callers use this to store both a JSON string with its
    // quotes and a bare word.
    db::Statement st(*db, "INSERT INTO metadata(key, value) VALUES ('mode', ?1)");
    st.bind(1, mode);
    st.run();
  }
}

class Prepare : public ::testing::Test {
 protected:
  TempFolder tmp;

  // The body with "name": "lib" unless it names one.
  Result<ValidatedGenerate> prepare(json body, int32_t parallelism = 8) {
    // A missing name would fail the name rule and hide the rule a test is about. A test of the
    // name rule itself passes its own name or calls prepare_generation directly.
    if (!body.contains("name")) body["name"] = "lib";
    return prepare_generation(tmp.path(), GenerateRequest::from_json(body, parallelism));
  }
  // Success answers a marker text that matches no message, so a wrongly accepted body shows up as
  // a readable mismatch instead of a read of an error that is not there.
  std::string error_of(json body, int32_t parallelism = 8) {
    auto r = prepare(std::move(body), parallelism);
    return r ? std::string("(accepted)") : r.error();
  }
};

TEST(GenerateRequest, ReadsLeniently) {
  // One body mixes usable and unusable values. Numbers may come as text, but the whole text must
  // parse: "12" gives 12, while "12 " and the empty text count as absent. Values of another type
  // also count as absent.
  json body = {{"name", "x"},
               {"mode", 5},
               {"policy", nullptr},
               {"includeTypes", {"pair", 3, "Pair", true, "two pair"}},
               {"excludeTypes", "pair"},
               {"restart", "true"},
               {"blind", "12"},
               {"after", 7},
               {"samples", "12 "},
               {"screenSamples", ""},
               {"stageSamples", true},
               {"removalAttempts", "1e2"},
               {"threads", "-inf"},
               {"flValue", 22.5},
               {"stackDepth", json::array()},
               {"unknown", 1}};
  GenerateRequest r = GenerateRequest::from_json(body, 4);
  EXPECT_EQ(r.name, "x");
  EXPECT_EQ(r.mode, "");
  EXPECT_EQ(r.policy, "");
  // Entries that are not text are dropped here, but unknown type names stay: "Pair" and "two pair"
  // are filtered out later, during preparation.
  EXPECT_EQ(r.include_types, (std::vector<std::string>{"pair", "Pair", "two pair"}));
  EXPECT_TRUE(r.exclude_types.empty());
  // The text "true" does not switch restart on; the boolean does, as checked further down. A
  // loosely typed body therefore cannot start over by accident.
  EXPECT_FALSE(r.restart);
  EXPECT_EQ(r.blind, 12);
  EXPECT_EQ(r.after, 7);
  EXPECT_FALSE(r.samples);
  EXPECT_FALSE(r.screen_samples);
  EXPECT_FALSE(r.stage_samples);
  EXPECT_EQ(r.removal_attempts, 100);
  // An infinite value is kept as a number, not treated as absent, so that the range rule can
  // reject it later instead of a default quietly taking its place.
  EXPECT_EQ(r.threads, -INFINITY);
  EXPECT_EQ(r.fl_value, 22.5);
  EXPECT_FALSE(r.stack_depth);
  EXPECT_FALSE(r.max_refantasy);
  EXPECT_EQ(r.parallelism, 4);

  EXPECT_TRUE(GenerateRequest::from_json(json{{"restart", true}}, 1).restart);
  // A body that is not an object has every key absent.
  for (const json& odd : {json(nullptr), json("name"), json::array({"a"}), json(3)}) {
    // Reading must not throw on null, text, an array or a number, since the body comes in as any
    // JSON value.
    GenerateRequest e = GenerateRequest::from_json(odd, 2);
    EXPECT_EQ(e.name, "");
    EXPECT_FALSE(e.blind);
    EXPECT_FALSE(e.restart);
  }
}

TEST(GenerateRequest, Scopes) {
  EXPECT_EQ(parse_scope("blind"), Scope::Blind);
  EXPECT_EQ(parse_scope("after"), Scope::After);
  // Matching is exact, with no trimming or case folding, and whatever is not recognised means
  // both.
  for (const char* both : {"both", "", "Blind", "AFTER", " after"}) {
    EXPECT_EQ(parse_scope(both), Scope::Both) << both;
  }
}

TEST(RangeHelpers, TestBeforeRounding) {
  // The value is tested as given, so a fraction past either bound is out of range even where it
  // would round into it.
  EXPECT_EQ(*numeric(249.6, 12, 1, 250, "Blind hands"), 250);
  // 1.4 lies inside 1 to 250 and rounds down to 1, whereas 0.6 below would also round to 1 but is
  // refused because it lies under the bound before rounding.
  EXPECT_EQ(*numeric(1.4, 12, 1, 250, "Blind hands"), 1);
  EXPECT_EQ(numeric(250.4, 12, 1, 250, "Blind hands").error(),
            "Blind hands must be between 1 and 250.");
  EXPECT_EQ(numeric(0.6, 12, 1, 250, "Blind hands").error(), "Blind hands must be between 1 and 250.");
  EXPECT_EQ(*numeric(0.5, 6, 0, 100, "x"), 1);  // halves away from zero
  EXPECT_EQ(*numeric(2.5, 6, 0, 100, "x"), 3);
  // Halves move away from zero on the negative side too: -0.5 becomes -1, which the lower bound of
  // -1 admits.
  EXPECT_EQ(*numeric(-0.5, 6, -1, 100, "x"), -1);
  EXPECT_FALSE(numeric(100.5, 6, 0, 100, "x"));
  // An absent value takes the default, here 12.
  EXPECT_EQ(*numeric(std::nullopt, 12, 1, 250, "x"), 12);
  // NaN compares false with both bounds, so the check has to be written so that it still ends in
  // the range message.
  EXPECT_EQ(numeric(NAN, 12, 1, 250, "N").error(), "N must be between 1 and 250.");
  // decimal applies the same kind of bounds but keeps the fraction.
  EXPECT_EQ(*decimal(22.5, 1, 0, 1000, "x"), 22.5);
  EXPECT_EQ(decimal(INFINITY, 1, 0, 1000, "F").error(), "F must be between 0 and 1000.");
  EXPECT_EQ(decimal(-1, 1, 0.5, 100000, "F").error(), "F must be between 0.5 and 100000.");
}

TEST_F(Prepare, EmptyObjectTakesEveryDefaultThenFailsTheNameRule) {
  // This bypasses the fixture's helper, which would fill in a name. The name is the one field
  // without a default.
  auto r = prepare_generation(tmp.path(), GenerateRequest::from_json(json::object(), 8));
  EXPECT_EQ(r.error(), kBadNameMessage);

  auto ok = prepare(json::object());
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->path, tmp / "lib.sqlite");
  EXPECT_EQ(ok->format, Format::Upj27);
  EXPECT_EQ(ok->policy, "v5");
  EXPECT_EQ(ok->scope, Scope::Both);
  EXPECT_TRUE(ok->include_types.empty());
  EXPECT_TRUE(ok->exclude_types.empty());
  EXPECT_EQ(ok->blind, 12);
  EXPECT_EQ(ok->after, 6);
  EXPECT_EQ(ok->samples, 5000);
  EXPECT_EQ(ok->screen_samples, 80);
  EXPECT_EQ(ok->stage_samples, 300);
  EXPECT_EQ(ok->removal_attempts, 60);
  EXPECT_EQ(ok->threads, 1);
  // This default and the re-Fantasyland limit below depend on the format; these are the values for
  // upj27.
  EXPECT_EQ(ok->fl_value, 22);
  EXPECT_EQ(ok->stack_depth, 100);
  EXPECT_EQ(ok->max_refantasy, 3);
}

TEST_F(Prepare, PolicyAndMode) {
  struct Case {
    json policy;
    const char* result;  // null: rejected
  } cases[] = {{"V5", "v5"}, {"v3", "v3"}, {"V3", "v3"}, {"", "v5"},     {5, "v5"},
               {" v5", nullptr}, {"v4", nullptr}, {"v55", nullptr}, {"v5 ", nullptr}};
  // Case is ignored but spaces are not trimmed. An empty text or a number falls back to v5, while
  // a text that names another policy is an error.
  for (const auto& c : cases) {
    auto r = prepare({{"policy", c.policy}});
    if (c.result) {
      ASSERT_TRUE(r) << c.policy;
      EXPECT_EQ(r->policy, c.result);
    } else {
      EXPECT_EQ(r.error(), kBadPolicyMessage) << c.policy;
    }
  }
  EXPECT_EQ(prepare(json::object())->policy, "v5");  // no key at all

  struct ModeCase {
    const char* mode;
    Format format;
    double fl_value;
    int max_refantasy;
  } modes[] = {{"UPJ27", Format::Upj27, 22, 3},         {"omaha", Format::Upj27, 22, 3},
               {"pineapple", Format::Pineapple, 15, 0}, {"pineapple27", Format::Pineapple27, 10, 0},
               {"progressive", Format::Progressive, 15, 0}, {"ultimate", Format::Ultimate, 15, 3}};
  // An unknown mode falls back to upj27 without an error, unlike an unknown policy. The
  // Fantasyland value and the re-Fantasyland limit then follow the chosen format when the body
  // leaves them out.
  for (const auto& m : modes) {
    auto r = prepare({{"mode", m.mode}});
    ASSERT_TRUE(r) << m.mode;
    EXPECT_EQ(r->format, m.format) << m.mode;
    EXPECT_EQ(r->fl_value, m.fl_value) << m.mode;
    EXPECT_EQ(r->max_refantasy, m.max_refantasy) << m.mode;
  }
}

TEST_F(Prepare, HandTypeLists) {
  auto r = prepare({{"includeTypes", {"pair", "Pair", "two pair", 3}},
                    {"excludeTypes", {"low-card heavy", "joker", "joker", "bogus"}}});
  ASSERT_TRUE(r);
  // Names outside the known hand types are dropped silently, and the match is case sensitive.
  // Repeats survive: "joker" stays twice in the exclude list.
  EXPECT_EQ(r->include_types, (std::vector<std::string>{"pair"}));
  EXPECT_EQ(r->exclude_types, (std::vector<std::string>{"low-card heavy", "joker", "joker"}));
  EXPECT_EQ(error_of({{"includeTypes", {"trips", "pair"}}, {"excludeTypes", {"pair"}}}),
            kTypeConflictMessage);
  // Only kept entries can conflict.
  EXPECT_TRUE(prepare({{"includeTypes", {"Pair"}}, {"excludeTypes", {"Pair"}}}));
  // A plain text in place of the list reads as an empty list, so there is nothing left to conflict
  // with.
  EXPECT_TRUE(prepare({{"includeTypes", "pair"}, {"excludeTypes", {"pair"}}}));
}

TEST_F(Prepare, RulesThatNeverTouchTheFile) {
  EXPECT_EQ(error_of({{"policy", "v4"}, {"name", "a"}}), kBadPolicyMessage);
  EXPECT_EQ(error_of({{"includeTypes", {"pair"}}, {"excludeTypes", {"pair"}}, {"name", "b"}}),
            kTypeConflictMessage);
  EXPECT_EQ(error_of({{"name", "../x"}}), kBadNameMessage);
  // Opening a new library leaves a file behind, so its absence shows that these rules were decided
  // before the file was touched.
  EXPECT_FALSE(fs::exists(tmp / "a.sqlite"));
  EXPECT_FALSE(fs::exists(tmp / "b.sqlite"));
}

TEST_F(Prepare, BlindNumbers) {
  struct Case {
    json value;
    int blind;  // 0: the range message
  } cases[] = {{"12", 12},   {12, 12},    {"12 ", 12}, {"abc", 12}, {"", 12}, {true, 12},
               {nullptr, 12}, {0, 0},     {"0", 0},    {250.4, 0}, {"249.5", 250}, {"1e2", 100},
               {"inf", 0},   {"nan", 0},  {"1e400", 0}, {"+7", 7},   {251, 0}};
  // Two outcomes to tell apart: text that does not parse counts as absent and gives 12, while text
  // that parses to a value out of range, such as "inf" or "1e400", gives the message. Zero can
  // mark the rejected cases because it is itself out of range.
  for (const auto& c : cases) {
    auto r = prepare({{"blind", c.value}});
    if (c.blind) {
      ASSERT_TRUE(r) << c.value;
      EXPECT_EQ(r->blind, c.blind) << c.value;
    } else {
      EXPECT_EQ(r.error(), "Blind hands must be between 1 and 250.") << c.value;
    }
  }
}

TEST_F(Prepare, EveryRangeInTableOrder) {
  struct Case {
    const char* key;
    json value;
    const char* message;
  } cases[] = {
      {"after", 101, "After-opponent cases must be between 0 and 100."},
      {"samples", 49, "Final samples must be between 50 and 100000."},
      {"screenSamples", 5001, "Screen samples must be between 10 and 5000."},
      {"stageSamples", "19", "Stage samples must be between 20 and 20000."},
      {"removalAttempts", 0, "Removal attempts must be between 1 and 5000."},
      {"threads", 9, "Threads must be between 1 and 8."},
      {"flValue", -1, "Fantasyland value must be between 0 and 1000."},
      {"stackDepth", 0.5, "Effective stack must be between 1 and 100000."},
      {"maxRefantasy", 101, "Maximum re-Fantasylands must be between 0 and 100."},
  };
  // Each value lies just outside one bound. The thread limit of 8 is not fixed: it is the
  // parallelism the helper passes in.
  for (const auto& c : cases) EXPECT_EQ(error_of({{c.key, c.value}}), c.message) << c.key;
  // The first broken rule in table order wins, and an after count is checked for a blind scope.
  EXPECT_EQ(error_of({{"maxRefantasy", 101}, {"samples", 1}, {"scope", "blind"}}),
            "Final samples must be between 50 and 100000.");
  EXPECT_EQ(error_of({{"after", -1}, {"scope", "blind"}}),
            "After-opponent cases must be between 0 and 100.");

  // Numbers given as text work for these fields too, and the upper bounds are inclusive: 1e5 and 8
  // are accepted as they stand.
  auto r = prepare({{"flValue", "22.5"}, {"stackDepth", "1e5"}, {"threads", "8"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->fl_value, 22.5);
  EXPECT_EQ(r->stack_depth, 100000);
  EXPECT_EQ(r->threads, 8);
  // Without a processor count only one thread is allowed.
  EXPECT_EQ(error_of({{"threads", 2}}, 0), "Threads must be between 1 and 1.");
  // A count of zero still leaves room for one thread, so generation stays possible.
  EXPECT_TRUE(prepare({{"threads", 1}}, 0));
}

TEST_F(Prepare, FileRules) {
  // A new name with scope "after": rejected, and the new empty file stays.
  EXPECT_EQ(error_of({{"name", "fresh"}, {"scope", "after"}}), kAfterNeedsBlindMessage);
  EXPECT_TRUE(fs::exists(tmp / "fresh.sqlite"));

  // The mode is stored here with its JSON quotes; the "empty" library below stores the bare word.
  // Both must be read as Pineapple.
  make_library(tmp / "full.sqlite", 2, 1, "\"pineapple\"");
  EXPECT_EQ(error_of({{"name", "full"}, {"scope", "blind"}}), kHasSolutionsMessage);
  EXPECT_EQ(error_of({{"name", "full"}}), kHasSolutionsMessage);
  // Restart lifts the rule against existing solutions, so the next rule decides: the body names no
  // mode, which means upj27, and that differs from the stored format.
  EXPECT_EQ(error_of({{"name", "full"}, {"restart", true}}),
            "That database uses Pineapple OFC; choose the matching format.");
  EXPECT_EQ(error_of({{"name", "full"}, {"scope", "after"}, {"mode", "upj27"}}),
            "That database uses Pineapple OFC; choose the matching format.");
  auto same = prepare({{"name", "full"}, {"restart", true}, {"mode", "pineapple"}});
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(same->format, Format::Pineapple);
  EXPECT_TRUE(prepare({{"name", "full"}, {"scope", "after"}, {"mode", "pineapple"}}));

  // After-opponent solutions alone do not make an after scope possible.
  make_library(tmp / "afters.sqlite", 0, 2);
  EXPECT_EQ(error_of({{"name", "afters"}, {"scope", "after"}}), kAfterNeedsBlindMessage);
  // After solutions still count as content for a fresh run, even though they cannot serve as the
  // base for an after scope.
  EXPECT_EQ(error_of({{"name", "afters"}}), kHasSolutionsMessage);

  // No solutions: the stored format is not looked at without restart or an after scope.
  make_library(tmp / "empty.sqlite", 0, 0, "pineapple");
  // Nothing in the file ties it to the old format yet, so a plain start may use another one.
  EXPECT_TRUE(prepare({{"name", "empty"}, {"mode", "upj27"}}));
  EXPECT_EQ(error_of({{"name", "empty"}, {"restart", true}}),
            "That database uses Pineapple OFC; choose the matching format.");

  // A stored key that is not a format is passed over.
  make_library(tmp / "odd.sqlite", 1, 0, "omaha");
  EXPECT_TRUE(prepare({{"name", "odd"}, {"restart", true}}));
}

TEST_F(Prepare, FileRulesComeBeforeNumbers) {
  make_library(tmp / "full.sqlite", 1, 0);
  // An after count of 101 breaks its range, yet the file's message is the one answered. Moving the
  // numeric checks earlier would change both answers here.
  EXPECT_EQ(error_of({{"name", "full"}, {"after", 101}}), kHasSolutionsMessage);
  EXPECT_EQ(error_of({{"name", "new"}, {"scope", "after"}, {"after", 101}}),
            kAfterNeedsBlindMessage);
}

TEST_F(Prepare, StorageFailuresAnswerTheirText) {
  // A file that is not a database: setting it up fails with SQLite's own text.
  ofc_library_test::write_file(tmp / "junk.sqlite", std::string(4096, 'x'));
  EXPECT_EQ(error_of({{"name", "junk"}}),
            ofc_library_test::described(db::kDamagedLead, "file is not a database", tmp / "junk.sqlite"));

  // A solutions table of another shape: the count query fails with SQLite's message.
  {
    // The inner block closes this connection before prepare opens the same file.
    db::Connection c(tmp / "other.sqlite", db::library_open_flags(), 0);
    c.execute("CREATE TABLE solutions(id INTEGER PRIMARY KEY)");
  }
  EXPECT_EQ(error_of({{"name", "other"}}),
            ofc_library_test::described(db::kUnreadableLead, "no such column: scenario_type",
                                        tmp / "other.sqlite"));
}

}  // namespace
}  // namespace ofc_library::generate
