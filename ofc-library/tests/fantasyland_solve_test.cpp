// The solve endpoint over a fake engine: checks before any file, the cache and its key, refresh,
// the forced foul, the closed connection during the solve, and failed saves.
#include <chrono>

#include <gtest/gtest.h>

#include "fl_fixtures.hpp"
#include "ofc_library/fantasyland.hpp"
#include "ofc_library/library_file.hpp"
#include "temp_folder.hpp"

namespace ofc_library::api {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ofc_library_test::FakeFlEngine;
using ofc_library_test::kHandCards;
using ofc_library_test::kHandText;
using ofc_library_test::sample_solution;
using ofc_library_test::TempFolder;

// Sorted by name, because nlohmann's default json keeps object keys in order and keys_of returns
// them that way. A new answer field must go in at its sorted place: "cardCount" comes before
// "cards" since an upper-case C sorts below a lower-case s.
const std::vector<std::string> kAnswerKeys = {
    "cached",     "calibrationHands", "cardCount", "cards",        "continuationValue",
    "discard",    "elapsedMs",        "exact",     "expectedRowPoints", "forcedFoul",
    "format",     "maxRefantasy",     "mode",      "precision",    "rows",
    "royalties",  "saved",            "score",     "search",       "stackDepth",
    "stay",       "stayReason"};

// Walks the object without adding to it. Reading a missing key with a non-const operator[] inserts
// a null, so the tests that compare key lists call this before they look at single fields.
std::vector<std::string> keys_of(const json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

// GoogleTest builds a new fixture object for each test, so the temporary folder, the library and
// the engine's recorded calls start fresh. A test sets engine.answer or engine.during_solve, sends
// bodies through solve or solved, then reads the row back over a connection of its own.
class FlSolve : public ::testing::Test {
 protected:
  // Must stay above folder, whose initialiser reads it: members are initialised in declaration
  // order. It is also destroyed after the members below it.
  TempFolder tmp;
  fs::path folder = tmp / "Corvane";
  FakeFlEngine engine;

  // The default is a legal board. A test that needs another result, or no board, changes the
  // answer before it solves.
  void SetUp() override { engine.answer = sample_solution(); }

  // Returns the raw result, for tests that expect a failure. Tests that expect success go through
  // solved.
  Result<json> solve(json body) { return solve_fl(folder, "Library", body, engine); }
  // Uses EXPECT because ASSERT needs a function returning void. On failure it records the error
  // and hands back a null json, so the caller's own comparisons still run and fail without reading
  // a missing result.
  json solved(json body) {
    auto a = solve(std::move(body));
    EXPECT_TRUE(a) << a.error();
    return a ? *a : json();
  }
  // Each call opens a separate connection, which closes when the caller's variable leaves scope.
  // Tests put it in an inner block when the next solve must find the library closed.
  db::Connection library() { return open_database(folder / "Library.sqlite").value(); }
  int64_t count_rows() {
    auto c = library();
    db::Statement st(c, "SELECT COUNT(*) FROM fantasyland_solutions");
    // The step result needs no check: COUNT without GROUP BY gives one row even for an empty
    // table.
    st.step();
    return st.integer(0);
  }
  json pineapple(json extra = json::object()) {
    json body = {{"mode", "pineapple"}, {"cards", kHandText}};
    // Keys in extra overwrite the base body, and anything left out takes the pineapple defaults:
    // stay value 15, stack 100, no re-entries and high precision. Those defaults are also the
    // cache key of a plain pineapple().
    body.update(extra);
    return body;
  }
};

TEST_F(FlSolve, BadRequestsTouchNoFile) {
  // Each body fails a different check: no cards for the default format, a mode in the wrong case,
  // text that is no card, a fifteenth card where 14 are required, and a joker in a format without
  // jokers. The added 3c is not in the hand, so that body fails on its count and not as a
  // duplicate; the joker hand has 14 cards, so it gets past the count.
  const json bodies[] = {
      json::object(),
      {{"mode", "Pineapple"}},
      {{"mode", "pineapple"}, {"cards", "As Xx"}},
      {{"mode", "pineapple"}, {"cards", std::string(kHandText) + " 3c"}},
      {{"mode", "ultimate"}, {"cards", "J1 Ad Ac 4c 5d 6h 7h 8d Ks Qs Js Ts 9s 2c"}},
  };
  for (const json& body : bodies) {
    auto a = solve(body);
    EXPECT_FALSE(a) << body.dump();
    EXPECT_EQ(failure_code(a.error()), "invalid_input") << a.error();
  }
  // Even the folder must not be created, so validation has to come before the library is opened.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(engine.calibrations.empty());
}

TEST_F(FlSolve, FreshAnswerAndSavedRow) {
  // The values are picked to show the normalising: "18" is text, 4294967301 is 2^32 + 5, the stack
  // 0 is raised to 1 and the 500 re-entries are cut to 100.
  json a = solved(pineapple({{"stayValue", "18"}, {"seed", json::parse("4294967301")},
                             {"stackDepth", 0}, {"maxRefantasy", 500}}));
  EXPECT_EQ(keys_of(a), kAnswerKeys);
  EXPECT_EQ(a["mode"], "pineapple");
  EXPECT_EQ(a["format"], "Pineapple OFC");
  EXPECT_EQ(a["cards"], json(kHandCards));
  EXPECT_EQ(a["cardCount"], 14);
  // A code is suit times 13 plus rank, with suits in the order s, h, c, d and the deuce as rank 0.
  // Ah is 13 + 12 = 25 and 4c is 26 + 2 = 28.
  EXPECT_EQ(a["rows"], json::parse(R"({"top":[25,51,38],"mid":[28,42,17,18,45],"bot":[11,10,9,8,7]})"));
  // The discard is what the three rows leave over: 14 cards less 13 placed leaves 26, the 2c.
  EXPECT_EQ(a["discard"], json::array({26}));
  EXPECT_EQ(a["stay"], true);
  EXPECT_EQ(a["forcedFoul"], false);
  EXPECT_EQ(a["score"], 60.5);
  ASSERT_TRUE(a["royalties"].is_number_integer()) << "a fresh answer's royalties are an integer";
  EXPECT_EQ(a["royalties"], ofc_library_test::kSampleRoyalties);
  EXPECT_EQ(a["stayReason"], "Trips on top and quads-or-better on bottom");
  EXPECT_EQ(a["continuationValue"], 18.0);
  // Score less royalties less the stay value, 60.5 - 41 - 18 = 1.5. These numbers are exact in
  // binary, so plain equality is enough.
  EXPECT_EQ(a["expectedRowPoints"], 60.5 - 41 - 18);
  EXPECT_EQ(a["exact"], false);
  EXPECT_EQ(a["search"], "Best-found beam search (100 bottom \u00D7 35 middle finalists)");
  EXPECT_EQ(a["stackDepth"], 1.0);
  EXPECT_EQ(a["maxRefantasy"], 100);
  EXPECT_EQ(a["precision"], "high");
  EXPECT_EQ(a["calibrationHands"], 8000);
  EXPECT_EQ(a["cached"], false);
  EXPECT_EQ(a["saved"], true);

  // ASSERT and not EXPECT, because indexing an empty vector below would be undefined.
  ASSERT_EQ(engine.calibrations.size(), 1u);
  EXPECT_EQ(engine.calibrations[0].hands, 8000u);
  EXPECT_EQ(engine.calibrations[0].seed, 5u) << "the seed keeps its low 32 bits";
  EXPECT_EQ(engine.calibrations[0].players, 2u);
  ASSERT_EQ(engine.solves.size(), 1u);
  EXPECT_EQ(engine.solves[0].cards, kHandCards) << "the engine sees the request order";
  EXPECT_EQ(engine.solves[0].stay_value, 18.0);
  EXPECT_EQ(engine.solves[0].bottoms, 100u);
  EXPECT_EQ(engine.solves[0].mids, 35u);

  auto c = library();
  // The columns are read by position, so the numbers below follow this list. A column added in the
  // middle shifts all the checks after it.
  db::Statement st(c,
                   "SELECT mode, card_key, cards_text, cards_json, card_count, stay_value, "
                   "effective_stack, max_refantasy, precision, exact, forced_foul, top_json, "
                   "mid_json, bot_json, discard_json, score, royalties, typeof(royalties), "
                   "expected_row_points, stay, stay_reason, continuation_value, "
                   "calibration_hands, calibration_foul_rate, search, elapsed_ms, "
                   "created_at = updated_at FROM fantasyland_solutions");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "pineapple");
  // The codes in ascending numeric order, which makes the key independent of the order in the
  // request. The cards_text and cards_json columns keep the request order.
  EXPECT_EQ(st.text(1), "7,8,9,10,11,17,18,25,26,28,38,42,45,51");
  EXPECT_EQ(st.text(2), "Ah Ad Ac 4c 5d 6h 7h 8d Ks Qs Js Ts 9s 2c");
  EXPECT_EQ(st.text(3), "[25,51,38,28,42,17,18,45,11,10,9,8,7,26]");
  EXPECT_EQ(st.integer(4), 14);
  EXPECT_EQ(st.real(5), 18.0);
  EXPECT_EQ(st.real(6), 1.0);
  EXPECT_EQ(st.integer(7), 100);
  EXPECT_EQ(st.text(8), "high");
  EXPECT_EQ(st.integer(9), 0);
  EXPECT_EQ(st.integer(10), 0);
  EXPECT_EQ(st.text(11), "[25,51,38]");
  EXPECT_EQ(st.text(12), "[28,42,17,18,45]");
  EXPECT_EQ(st.text(13), "[11,10,9,8,7]");
  EXPECT_EQ(st.text(14), "[26]");
  EXPECT_EQ(st.real(15), 60.5);
  EXPECT_EQ(st.real(16), 41.0);
  // Saved as a float although the fresh answer carries an integer. That is why a cached answer
  // gives 41.0 where the first one gave 41.
  EXPECT_EQ(st.text(17), "real");
  EXPECT_EQ(st.real(18), 60.5 - 41 - 18);
  EXPECT_EQ(st.integer(19), 1);
  EXPECT_EQ(st.text(20), "Trips on top and quads-or-better on bottom");
  EXPECT_EQ(st.real(21), 18.0);
  EXPECT_EQ(st.integer(22), 8000);
  // The foul rate lives in the row alone; the answer has no key for it.
  EXPECT_EQ(st.real(23), 0.25);
  EXPECT_EQ(st.text(24), "Best-found beam search (100 bottom \u00D7 35 middle finalists)");
  EXPECT_GE(st.integer(25), 0);
  // A first insert gives both timestamps the same value; a refresh later moves updated_at and
  // leaves created_at.
  EXPECT_EQ(st.integer(26), 1);
}

TEST_F(FlSolve, ElapsedTimeIsMeasuredAroundTheSolveAndAgainAfterTheSave) {
  // Spins on the monotonic clock for at least 3 ms inside the engine call, so a timer that runs
  // around the solve has to read 3 or more.
  engine.during_solve = [] {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
    while (std::chrono::steady_clock::now() < until) {
    }
  };
  json a = solved(pineapple());
  auto c = library();
  db::Statement st(c, "SELECT elapsed_ms FROM fantasyland_solutions");
  ASSERT_TRUE(st.step());
  int64_t stored = st.integer(0);
  EXPECT_GE(stored, 3);
  // The row is written before the final reading, so the answer's figure includes the save and
  // can't be lower than the stored one.
  EXPECT_GE(a["elapsedMs"].get<int64_t>(), stored);
}

TEST_F(FlSolve, SameKeyIsAnsweredFromTheLibrary) {
  json first = solved(pineapple({{"seed", 1}}));
  // The same cards in another order, another seed: the key holds neither.
  json again = solved({{"mode", "pineapple"},
                       {"cards", "2c 9s Ts Js Qs Ks 8d 7h 6h 5d 4c Ac Ad Ah"},
                       {"seed", 2}});
  // The reversed card text sorts to the same key, so the second request is answered without the
  // engine.
  EXPECT_EQ(engine.solves.size(), 1u);
  EXPECT_EQ(keys_of(again), kAnswerKeys);
  EXPECT_EQ(again["cached"], true);
  EXPECT_EQ(again["elapsedMs"], 0);
  EXPECT_EQ(again["cards"], first["cards"]) << "in the order of the first request";
  EXPECT_EQ(again["discard"], first["discard"]);
  EXPECT_EQ(again["rows"], first["rows"]);
  // Nlohmann compares 41 and 41.0 as equal, so the type needs its own check. For the same reason
  // royalties are left out of the loop below.
  ASSERT_TRUE(again["royalties"].is_number_float()) << "the stored float";
  EXPECT_EQ(again["royalties"].get<double>(), 41.0);
  EXPECT_EQ(again["cardCount"], 14);
  EXPECT_EQ(again["calibrationHands"], 8000);
  // Fields that must survive the trip through the row unchanged. Those that differ by design,
  // cached and elapsedMs, are checked above.
  for (const char* key : {"mode", "format", "stay", "forcedFoul", "score", "stayReason",
                          "continuationValue", "expectedRowPoints", "exact", "search",
                          "stackDepth", "maxRefantasy", "precision", "saved"}) {
    EXPECT_EQ(again[key], first[key]) << key;
  }
  EXPECT_EQ(count_rows(), 1);

  // Every column of the key separates: the stay value (as a number), the stack, the re-entries,
  // the precision, the format.
  const json others[] = {
      pineapple({{"stayValue", 15.5}}),
      pineapple({{"stackDepth", 50}}),
      pineapple({{"maxRefantasy", 1}}),
      pineapple({{"precision", "standard"}}),
      {{"mode", "progressive"}, {"cards", kHandText}},
  };
  for (const json& body : others) {
    json a = solved(body);
    EXPECT_EQ(a["cached"], false) << body.dump();
  }
  // The first row plus one for each of the five variants, since each variant misses on a single
  // changed column.
  EXPECT_EQ(count_rows(), 6);
  // 15 written as text, as an integer and as a float is the same stay value.
  EXPECT_EQ(solved(pineapple({{"stayValue", "15.0"}}))["cached"], true);
  // Matches the first row, which was saved with the default 15. The stay value is compared as a
  // number and not by its spelling.
  EXPECT_EQ(solved(pineapple({{"stayValue", 15}}))["cached"], true);
  EXPECT_EQ(solved(pineapple({{"stackDepth", 50.0}}))["cached"], true);
  // Stack 0 becomes 1 and no row has that stack with standard precision, so this misses although a
  // standard row with stack 100 exists.
  EXPECT_EQ(solved(pineapple({{"stackDepth", 0}, {"precision", "standard"}}))["cached"], false);
}

TEST_F(FlSolve, RefreshSolvesAgainAndReplacesOnlyTheSolution) {
  solved(pineapple());
  {
    auto c = library();
    // Plants values that a solve would not write by itself. A plain rewrite within the same second
    // could leave the timestamps equal and hide whether the refresh touched them.
    c.execute("UPDATE fantasyland_solutions SET created_at='2000-01-01 00:00:00', "
              "updated_at='2000-01-01 00:00:00', calibration_foul_rate=0.5");
  }
  // The 2c takes the place of Ah in the top row. The discard must then change from 26 to 25, which
  // shows it is worked out again from the hand and the new board.
  engine.answer = ofc_engine::FlSolution{{26, 51, 38}, {28, 42, 17, 18, 45}, {11, 10, 9, 8, 7},
                                         12.0, false};
  json a = solved({{"mode", "pineapple"},
                   {"cards", "2c 9s Ts Js Qs Ks 8d 7h 6h 5d 4c Ac Ad Ah"},
                   {"refresh", true}});
  EXPECT_EQ(a["cached"], false);
  EXPECT_EQ(engine.solves.size(), 2u);
  EXPECT_EQ(a["discard"], json::array({25}));
  EXPECT_EQ(count_rows(), 1);
  auto c = library();
  db::Statement st(c, "SELECT created_at, updated_at, cards_json, forced_foul, top_json, score, "
                      "stay, discard_json, calibration_foul_rate FROM fantasyland_solutions");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "2000-01-01 00:00:00");
  EXPECT_NE(st.text(1), "2000-01-01 00:00:00");
  EXPECT_EQ(st.text(2), "[25,51,38,28,42,17,18,45,11,10,9,8,7,26]") << "the first order stays";
  EXPECT_EQ(st.integer(3), 0);
  EXPECT_EQ(st.text(4), "[26,51,38]");
  EXPECT_EQ(st.real(5), 12.0);
  EXPECT_EQ(st.integer(6), 0);
  EXPECT_EQ(st.text(7), "[25]");
  EXPECT_EQ(st.real(8), 0.5) << "the calibration figures are the first solve's";

  // Without refresh the new solution is what the library answers.
  json cached = solved(pineapple());
  EXPECT_EQ(cached["cached"], true);
  EXPECT_EQ(cached["score"], 12.0);
  // The refresh sent the cards reversed, yet a later hit still shows the order of the first
  // request, because the row keeps its cards_json.
  EXPECT_EQ(cached["cards"], json(kHandCards));
}

TEST_F(FlSolve, ForcedFoulIsSavedAndCachedLikeAnyResult) {
  // An empty optional is the engine's way of saying it found no legal board.
  engine.answer.reset();
  json a = solved(pineapple());
  // Runs before the null checks on purpose: a missing key read through operator[] also compares
  // equal to nullptr, so this line proves that the null fields are really in the answer.
  EXPECT_EQ(keys_of(a), kAnswerKeys);
  EXPECT_EQ(a["forcedFoul"], true);
  EXPECT_EQ(a["rows"], nullptr);
  EXPECT_EQ(a["score"], nullptr);
  EXPECT_EQ(a["royalties"], nullptr);
  EXPECT_EQ(a["stay"], false);
  EXPECT_EQ(a["stayReason"], nullptr);
  EXPECT_EQ(a["continuationValue"], 0.0);
  EXPECT_EQ(a["expectedRowPoints"], 0.0);
  // With no rows placed, the whole hand is left over, so all 14 cards are discards.
  EXPECT_EQ(a["discard"], json(kHandCards));
  {
    auto c = library();
    db::Statement st(c, "SELECT forced_foul, top_json IS NULL AND mid_json IS NULL AND bot_json "
                        "IS NULL, score IS NULL, royalties IS NULL, stay, stay_reason IS NULL "
                        "FROM fantasyland_solutions");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 1);
    EXPECT_EQ(st.integer(1), 1);
    EXPECT_EQ(st.integer(2), 1);
    EXPECT_EQ(st.integer(3), 1);
    EXPECT_EQ(st.integer(4), 0);
    EXPECT_EQ(st.integer(5), 1);
  }
  json again = solved(pineapple());
  // A foul has to count as a cache hit. If a null board were taken for a miss, such a hand would
  // be solved again on each request.
  EXPECT_EQ(engine.solves.size(), 1u);
  EXPECT_EQ(again["cached"], true);
  for (const char* key : {"forcedFoul", "rows", "score", "royalties", "stay", "stayReason",
                          "continuationValue", "expectedRowPoints", "discard", "cards"}) {
    EXPECT_EQ(again[key], a[key]) << key;
  }

}

TEST_F(FlSolve, NoConnectionIsOpenWhileTheEngineRuns) {
  // A WAL library keeps its -wal file beside it while any connection is open, and removes it
  // when the last one closes.
  {
    auto c = library();
    // The read makes the connection use the file, so that the -wal file exists. The ASSERTs here
    // and after the block show that the file really tracks open connections; otherwise the check
    // inside the hook would prove nothing.
    c.execute("SELECT COUNT(*) FROM fantasyland_solutions");
    ASSERT_TRUE(fs::exists(folder / "Library.sqlite-wal"));
  }
  ASSERT_FALSE(fs::exists(folder / "Library.sqlite-wal"));
  // Counts the runs of the hook. Without it, a solve that skipped the engine would pass with none
  // of the checks inside made.
  int checked = 0;
  engine.during_solve = [&] {
    ++checked;
    EXPECT_FALSE(fs::exists(folder / "Library.sqlite-wal"));
    // Another writer (the generator) can take the file meanwhile.
    auto other = library();
    db::Transaction tx(other);
    // This commit needs the write lock, so it would fail if the solve held a write transaction
    // open while the engine runs.
    other.execute("INSERT INTO metadata (key, value) VALUES ('mode', 'pineapple')");
    tx.commit();
  };
  solved(pineapple());
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(count_rows(), 1);
}

TEST_F(FlSolve, AFailedSaveLosesOnlyThatSolve) {
  solved(pineapple());
  // The save of the next solve fails inside SQLite.
  {
    auto c = library();
    // Fires on INSERT alone, so opening the library and looking up the key still work and the
    // failure falls on the save.
    c.execute("CREATE TRIGGER refuse BEFORE INSERT ON fantasyland_solutions "
              "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  }
  // Another precision means another key, so the lookup misses and the request gets as far as the
  // save.
  json other = pineapple({{"precision", "standard"}});
  auto failed = solve(other);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), ofc_library_test::described(db::kStorageLead, "database or disk is full",
                                                       folder / "Library.sqlite"));
  EXPECT_EQ(failure_code(failed.error()), "storage");
  EXPECT_EQ(count_rows(), 1);
  {
    auto c = library();
    c.execute("DROP TRIGGER refuse");
  }
  json retry = solved(other);
  EXPECT_EQ(retry["cached"], false) << "the lost solve is solved again";
  // The first solve, the one whose save failed and the retry. The failed result was not kept, so
  // the retry had to run the engine again.
  EXPECT_EQ(engine.solves.size(), 3u);
  EXPECT_EQ(solved(pineapple())["cached"], true) << "the earlier row is intact";

  // The library cannot be opened again after the solve: the answer is the open failure.
  engine.during_solve = [&] {
    // A directory in place of the database file can't be opened as one. The swap happens inside
    // the engine call, so the lookup before it succeeds and the reopening for the save fails.
    fs::remove(folder / "Library.sqlite");
    fs::create_directory(folder / "Library.sqlite");
  };
  // Maximum has no row yet, so the engine runs and the hook fires; a cached request would return
  // before it.
  auto lost = solve(pineapple({{"precision", "maximum"}}));
  ASSERT_FALSE(lost);
  EXPECT_EQ(failure_code(lost.error()), "storage") << lost.error();
}

TEST_F(FlSolve, LookupFailuresAreSqlitesMessage) {
  {
    auto c = library();
    // The key columns hold what a plain pineapple() looks up: the sorted codes, 15, 100, 0 and
    // high. SQLite keeps a blob as a blob even in a text column, so the lookup finds the row and
    // fails on reading cards_json.
    c.execute("INSERT INTO fantasyland_solutions (mode, card_key, cards_text, cards_json, "
              "card_count, stay_value, effective_stack, max_refantasy, precision, exact, "
              "forced_foul, discard_json, calibration_hands, search, elapsed_ms) VALUES "
              "('pineapple', '7,8,9,10,11,17,18,25,26,28,38,42,45,51', '', X'00', 14, 15.0, "
              "100.0, 0, 'high', 0, 0, '[]', 8000, '', 0)");
  }
  auto a = solve(pineapple());
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), ofc_library_test::described(
                           db::kUnreadableLead, "Invalid column type Blob at index 0, name cards_json.",
                           folder / "Library.sqlite"));
  // A row that can't be read is an error and not a miss, so no solve is started to cover it.
  EXPECT_TRUE(engine.solves.empty());
}

TEST_F(FlSolve, PrecisionAndTheTwoSevenMiddle) {
  // In this format the finalist limits are 0 and 0 and the search is exact, whatever the
  // precision. Precision still sets the calibration, here 15000 hands.
  json low = solved({{"mode", "pineapple27"}, {"cards", kHandText}, {"precision", "maximum"}});
  EXPECT_EQ(low["search"], "Exact exhaustive search");
  EXPECT_EQ(low["exact"], true);
  EXPECT_EQ(low["calibrationHands"], 15000);
  EXPECT_EQ(engine.solves.back().bottoms, 0u);
  EXPECT_EQ(engine.solves.back().mids, 0u);
  EXPECT_EQ(engine.solves.back().stay_value, 10.0);
  json standard = solved(pineapple({{"precision", "standard"}}));
  EXPECT_EQ(standard["precision"], "standard");
  EXPECT_EQ(standard["search"], "Best-found beam search (60 bottom \u00D7 20 middle finalists)");
  EXPECT_EQ(engine.calibrations.back().hands, 4000u);
  // Precision names are matched with their case, so "Maximum" falls back to high and is saved
  // under that key.
  json capital = solved(pineapple({{"precision", "Maximum"}}));
  EXPECT_EQ(capital["precision"], "high");
  {
    auto c = library();
    db::Statement st(c, "SELECT exact FROM fantasyland_solutions WHERE mode='pineapple27'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 1);
  }
}

// "exact" runs the exact search on the calibration of "maximum" and is saved under its own
// label, flagged exact, beside a beam solve of the same hand.
TEST_F(FlSolve, ExactPrecisionIsItsOwnSolve) {
  json beam = solved(pineapple({{"precision", "maximum"}}));
  // Maximum uses the largest finalist limits but is still a beam search, so the flag handed to the
  // engine stays false.
  EXPECT_FALSE(engine.solves.back().exact);
  json exact = solved(pineapple({{"precision", "exact"}}));
  EXPECT_EQ(exact["cached"], false) << "not the maximum row";
  EXPECT_TRUE(engine.solves.back().exact);
  EXPECT_EQ(exact["precision"], "exact");
  EXPECT_EQ(exact["exact"], true);
  EXPECT_EQ(exact["search"], "Exact exhaustive search");
  EXPECT_EQ(exact["calibrationHands"], 15000);
  EXPECT_EQ(engine.calibrations.back().hands, 15000u);
  EXPECT_EQ(beam["exact"], false);
  json again = solved(pineapple({{"precision", "exact"}}));
  EXPECT_EQ(again["cached"], true);
  EXPECT_EQ(again["search"], "Exact exhaustive search");
  EXPECT_EQ(again["exact"], true);
  // The two first requests ran the engine; the repeated exact request came from its own row and
  // not from the maximum one.
  EXPECT_EQ(engine.solves.size(), 2u);
  auto c = library();
  // Ordered by id so that the rows come in the order they were saved, the beam solve first.
  db::Statement st(c, "SELECT precision, exact, search FROM fantasyland_solutions ORDER BY id");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "maximum");
  EXPECT_EQ(st.integer(1), 0);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "exact");
  EXPECT_EQ(st.integer(1), 1);
  EXPECT_EQ(st.text(2), "Exact exhaustive search");
}

}  // namespace
}  // namespace ofc_library::api
