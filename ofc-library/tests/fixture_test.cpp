// The fixture builder writes what later tests and the page tests rely on.
#include "fixture.hpp"

#include <gtest/gtest.h>

#include "ofc_library/library_file.hpp"
#include "temp_folder.hpp"

namespace ofc_library_fixture {
namespace {

namespace db = ofc_library::db;
using nlohmann::json;

// Times count in seconds from the start of 2026. For example, 59 days reach past January (31) and
// February (28) to March 1, and 3661 seconds add 01:01:01. The last case crosses two common years
// and lands on the leap day of 2028.
TEST(Fixture, Timestamps) {
  EXPECT_EQ(timestamp(0), "2026-01-01 00:00:00");
  EXPECT_EQ(timestamp(59 * 86400 + 3661), "2026-03-01 01:01:01");
  EXPECT_EQ(timestamp(365 * 86400 - 1), "2026-12-31 23:59:59");
  EXPECT_EQ(timestamp(365 * 86400), "2027-01-01 00:00:00");
  EXPECT_EQ(timestamp((365 + 365 + 59) * 86400), "2028-02-29 00:00:00");
}

TEST(Fixture, FantasylandRowsAndExplicitTimes) {
  ofc_library_test::TempFolder tmp;
  build_folder(tmp.path(),
               json::array({{{"name", "Library.sqlite"},
                             {"library",
                              {{"fantasyland",
                                {{{"mode", "upj27"},
                                  {"cards", "As Kd Qh J1 2c 3c 4c 5c 6c 7c 8c 9c Tc Jc"},
                                  {"top", "As Kd Qh"},
                                  {"forced_foul", 0},
                                  {"score", 12.5},
                                  {"updated_at", "2026-02-03 04:05:06"}}}}}}}}));
  auto opened = ofc_library::open_database(tmp / "Library.sqlite");
  ASSERT_TRUE(opened);
  db::Statement st(*opened,
                   "SELECT mode, card_key, cards_text, card_count, top_json, mid_json, score, "
                   "created_at, updated_at FROM fantasyland_solutions");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "upj27");
  // The key holds the card numbers in ascending order, whatever order the text gave: As is 12, Qh
  // 23, the ten clubs 26 to 35, Kd 50 and J1 52. The top row below keeps the order it was written
  // in.
  EXPECT_EQ(st.text(1), "12,23,26,27,28,29,30,31,32,33,34,35,50,52");
  EXPECT_EQ(st.text(2), "As Kd Qh J1 2c 3c 4c 5c 6c 7c 8c 9c Tc Jc");
  EXPECT_EQ(st.integer(3), 14);
  EXPECT_EQ(st.text(4), "[12,50,23]");
  // The description has no middle row, so the column must be NULL rather than an empty list.
  EXPECT_EQ(st.optional_text(5), std::nullopt);
  EXPECT_EQ(st.real(6), 12.5);
  // Only updated_at was described, so created_at keeps the builder's own time, the same text as
  // timestamp(0).
  EXPECT_EQ(st.text(7), "2026-01-01 00:00:00");
  EXPECT_EQ(st.text(8), "2026-02-03 04:05:06");
}

TEST(Fixture, GeneratedLibrariesAreComplete) {
  ofc_library_test::TempFolder tmp;
  Generated g;
  g.blind = 40;
  g.candidates = 8;
  g.after = 10;
  g.practice = 25;
  g.fantasyland = 30;
  generate_library(tmp / "Big.sqlite", g);
  auto opened = ofc_library::open_database(tmp / "Big.sqlite");
  ASSERT_TRUE(opened);
  // A COUNT query yields one row even over an empty table, so the result of step is not looked at.
  auto count = [&](const char* sql) {
    db::Statement st(*opened, sql);
    st.step();
    return st.integer(0);
  };
  EXPECT_EQ(count("SELECT COUNT(*) FROM solutions WHERE scenario_type = 'blind'"), 40);
  EXPECT_EQ(count("SELECT COUNT(*) FROM solutions WHERE scenario_type = 'after'"), 10);
  // Blind and after solutions each carry candidates: (40 + 10) * 8 = 400 rows.
  EXPECT_EQ(count("SELECT COUNT(*) FROM candidates"), 50 * 8);
  EXPECT_EQ(count("SELECT COUNT(*) FROM removal_effects"), 10);
  EXPECT_EQ(count("SELECT COUNT(*) FROM practice_log"), 25);
  // Every best set is the rank 1 candidate's.
  EXPECT_EQ(count("SELECT COUNT(*) FROM solutions s JOIN candidates c ON c.solution_id = s.id "
                  "AND c.rank = 1 WHERE c.set_key = s.best_set_key AND c.ev = s.best_ev"),
            50);
  // Saved Fantasyland solutions: every format, distinct keys, 3/5/5 rows and one discard.
  EXPECT_EQ(count("SELECT COUNT(DISTINCT mode || card_key) FROM fantasyland_solutions"), 30);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT mode) FROM fantasyland_solutions"), 5);
  // The row lengths add up to the card count: 3 + 5 + 5 + 1 = 14.
  EXPECT_EQ(count("SELECT COUNT(*) FROM fantasyland_solutions WHERE card_count = 14 AND "
                  "json_array_length(top_json) = 3 AND json_array_length(mid_json) = 5 AND "
                  "json_array_length(bot_json) = 5 AND json_array_length(discard_json) = 1"),
            30);
  // SQLite comparisons give 0 or 1, so this checks both directions: exact is 1 for pineapple27 and
  // 0 for the other formats.
  EXPECT_EQ(count("SELECT COUNT(*) FROM fantasyland_solutions WHERE exact = (mode = "
                  "'pineapple27')"),
            30);
}

TEST(Fixture, BadDescriptionsSayWhy) {
  ofc_library_test::TempFolder tmp;
  // Three ways to be wrong: an entry with nothing but a name, a column that solutions does not
  // have, and a card text that names no card.
  EXPECT_THROW(build_folder(tmp.path(), json::array({{{"name", "x.sqlite"}}})), std::runtime_error);
  EXPECT_THROW(build_folder(tmp.path(), json::array({{{"name", "y.sqlite"},
                                                      {"library", {{"solutions", {{{"nope", 1}}}}}}}})),
               std::runtime_error);
  EXPECT_THROW(build_folder(tmp.path(), json::array({{{"name", "z.sqlite"},
                                                      {"library", {{"solutions", {{{"hero", "Zz"}}}}}}}})),
               std::runtime_error);
}

}  // namespace
}  // namespace ofc_library_fixture
