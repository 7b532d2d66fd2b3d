// The list and the detail of saved Fantasyland solutions, over rows written by direct SQL.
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
using ofc_library_test::FlRow;
using ofc_library_test::insert_fl_row;
using ofc_library_test::TempFolder;

// nlohmann's default object iterates in key order, so expected lists are written alphabetically,
// and comparing whole lists catches an extra key as well as a missing one.
std::vector<std::string> keys_of(const json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Zero padding makes text order equal time order, which the newest-first checks rely on: 149 gives
// 02:29:00, 50 gives 00:50:00. Minutes must stay within one day, 0 to 1439.
std::string stamp(int minute) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "2024-01-01 %02d:%02d:00", minute / 60, minute % 60);
  return buf;
}

// Each member is initialized from the one before it, so their order matters. Rows go in through
// db, while list and detail get only the folder and the library name, as a caller of the API
// would.
class FlSaved : public ::testing::Test {
 protected:
  TempFolder tmp;
  fs::path folder = tmp / "Corvane";
  db::Connection db = open_database(folder / "Library.sqlite").value();

  int64_t add(FlRow row) { return insert_fl_row(db, row); }
  json list(std::string_view query = "") {
    auto l = list_fl(folder, "Library", query);
    EXPECT_TRUE(l) << l.error();
    // A gtest ASSERT cannot be used in a function that returns a value, so a failure is recorded
    // and a null json lets the test run on.
    return l ? *l : json();
  }
  json detail(int64_t id) {
    auto d = load_fl(folder, "Library", id);
    EXPECT_TRUE(d) << d.error();
    return d ? *d : json();
  }
};

TEST_F(FlSaved, EmptyLibraryListsNothing) { EXPECT_EQ(list(), json::array()); }

TEST_F(FlSaved, TheNewestHundredFirst) {
  for (int i = 0; i < 150; ++i) {
    FlRow r;
    r.card_key = std::to_string(i);
    // Written out of time order, so the order comes from updated_at alone.
    r.updated_at = stamp((i * 37) % 150);
    add(r);
  }
  json items = list();
  ASSERT_EQ(items.size(), 100u);
  EXPECT_EQ(items[0]["updatedAt"], stamp(149));
  EXPECT_EQ(items[99]["updatedAt"], stamp(50));
  for (size_t i = 1; i < items.size(); ++i) {
    // Strictly greater, since no two rows share a minute.
    EXPECT_GT(items[i - 1]["updatedAt"].get<std::string>(), items[i]["updatedAt"].get<std::string>());
  }
}

TEST_F(FlSaved, ListItems) {
  FlRow ultimate;
  ultimate.mode = "ultimate";
  // The list passes this text through, while the detail replaces a precision it does not know with
  // "high".
  ultimate.precision = "weird";
  ultimate.updated_at = stamp(3);
  int64_t u = add(ultimate);
  FlRow foul;
  foul.card_key = "foul";
  foul.forced_foul = 1;
  // An empty optional stores NULL, as a forced foul has no rows to keep.
  foul.top_json.reset();
  foul.mid_json.reset();
  foul.bot_json.reset();
  // These fields hold SQL literals, not values, so a test can store NULL or a value of the wrong
  // type.
  foul.score = foul.royalties = "NULL";
  foul.stay = "NULL";
  foul.updated_at = stamp(2);
  int64_t f = add(foul);
  FlRow low;
  low.mode = "pineapple27";
  low.exact = 1;
  // An unreadable card text costs only the cards, which come back as an empty array; the row
  // itself stays in the list.
  low.cards_json = "not json";
  low.stay_value = "10";  // an integer in the REAL column's place still reads as a number
  low.updated_at = stamp(1);
  add(low);
  FlRow stranger;
  stranger.mode = "omaha";
  stranger.updated_at = stamp(0);
  int64_t o = add(stranger);

  json items = list();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(keys_of(items[0]),
            (std::vector<std::string>{"cardCount", "cards", "exact", "forcedFoul", "format", "id",
                                      "mode", "precision", "royalties", "score", "stay",
                                      "stayValue", "updatedAt"}));
  EXPECT_EQ(items[0]["id"], u);
  EXPECT_EQ(items[0]["mode"], "ultimate");
  EXPECT_EQ(items[0]["format"], "Ultimate Progressive OFC");
  EXPECT_EQ(items[0]["cards"], json::parse("[25,51,38,28,42,17,18,45,11,10,9,8,7,26]"));
  EXPECT_EQ(items[0]["cardCount"], 14);
  EXPECT_EQ(items[0]["stayValue"], 15.0);
  EXPECT_EQ(items[0]["precision"], "weird") << "the stored text as it stands";
  EXPECT_EQ(items[0]["score"], 60.5);
  EXPECT_EQ(items[0]["royalties"], 41.0);
  EXPECT_EQ(items[0]["stay"], true);
  EXPECT_EQ(items[0]["forcedFoul"], false);
  EXPECT_EQ(items[0]["exact"], false);
  EXPECT_EQ(items[0]["updatedAt"], stamp(3));

  EXPECT_EQ(items[1]["id"], f);
  // In the list a missing score stays null; the detail of a forced foul reports 0.0 instead.
  EXPECT_EQ(items[1]["score"], nullptr);
  EXPECT_EQ(items[1]["royalties"], nullptr);
  EXPECT_EQ(items[1]["stay"], false);
  EXPECT_EQ(items[1]["forcedFoul"], true);

  EXPECT_EQ(items[2]["cards"], json::array());
  EXPECT_EQ(items[2]["exact"], true);
  EXPECT_EQ(items[2]["stayValue"], 10.0);
  EXPECT_EQ(items[2]["format"], "2-7 Pineapple OFC");

  EXPECT_EQ(items[3]["id"], o);
  EXPECT_EQ(items[3]["format"], nullptr) << "a stored mode that names no format";
  // The list tolerates the unknown mode with a null format, but the detail of the same row is
  // refused.
  auto unknown = load_fl(folder, "Library", o);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Unknown OFC format.");
}

TEST_F(FlSaved, FormatFilter) {
  const char* modes[] = {"ultimate", "ultimate", "upj27", "pineapple", "upj27"};
  int i = 0;
  for (const char* m : modes) {
    FlRow r;
    r.mode = m;
    r.card_key = std::to_string(1000 + i);
    // The increment comes last, so the key and the stamp of a row use the same i.
    r.updated_at = stamp(i++);
    add(r);
  }
  // An empty or valueless mode means no filter, so all five rows return. Of two modes the first
  // wins, which only the mode check can show, since both have two rows. Values are percent-decoded
  // (%75 is "u") and then compared as plain data, so the quoted SQL text matches nothing. A limit
  // of 1 still returns both upj27 rows.
  struct Case {
    const char* query;
    const char* mode;  // every item's, or nullptr
    size_t count;
  } cases[] = {
      {"mode=ultimate", "ultimate", 2},
      {"mode=upj27&count=14&q=As&limit=1", "upj27", 2},
      {"count=14&mode=upj27&mode=ultimate", "upj27", 2},
      {"mode=", nullptr, 5},
      {"", nullptr, 5},
      {"mode", nullptr, 5},
      {"mode=Ultimate", nullptr, 0},
      {"mode=%27%20OR%201%3D1%20--", nullptr, 0},
      {"mode=%75ltimate", "ultimate", 2},
  };
  for (const auto& c : cases) {
    json items = list(c.query);
    EXPECT_EQ(items.size(), c.count) << c.query;
    for (const json& item : items) {
      if (c.mode) {
        EXPECT_EQ(item["mode"], c.mode) << c.query;
      }
    }
  }
}

// Unlike a bad card text, a wrongly typed number is not tolerated: 'x' cannot become a REAL, so
// SQLite keeps it as text and the typed read throws. The good row is not returned in part; the
// caller gets the error with column and file.
TEST_F(FlSaved, OneBadRowFailsTheWholeList) {
  add(FlRow{});
  FlRow bad;
  bad.card_key = "bad";
  bad.stay_value = "'x'";
  add(bad);
  auto l = list_fl(folder, "Library", "");
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error(), ofc_library_test::described(
                           db::kUnreadableLead, "Invalid column type Text at index 4, name stay_value.",
                           folder / "Library.sqlite"));
}

TEST_F(FlSaved, Detail) {
  FlRow row;
  row.precision = "maximum";
  int64_t id = add(row);
  json d = detail(id);
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{
                            "cached", "calibrationHands", "cardCount", "cards",
                            "continuationValue", "discard", "elapsedMs", "exact",
                            "expectedRowPoints", "forcedFoul", "format", "id", "mode",
                            "precision", "rows", "royalties", "saved", "score", "search", "stay",
                            "stayReason", "stayValue"}));
  EXPECT_EQ(d["id"], id);
  EXPECT_EQ(d["mode"], "pineapple");
  EXPECT_EQ(d["format"], "Pineapple OFC");
  EXPECT_EQ(d["cards"], json::parse("[25,51,38,28,42,17,18,45,11,10,9,8,7,26]"));
  EXPECT_EQ(d["cardCount"], 14);
  EXPECT_EQ(d["stayValue"], 15.0);
  EXPECT_EQ(d["precision"], "maximum");
  EXPECT_EQ(d["rows"], json::parse(R"({"top":[25,51,38],"mid":[28,42,17,18,45],"bot":[11,10,9,8,7]})"));
  EXPECT_EQ(d["discard"], json::array({26}));
  EXPECT_EQ(d["score"], 60.5);
  EXPECT_EQ(d["royalties"], 41.0);
  EXPECT_EQ(d["stay"], true);
  EXPECT_EQ(d["forcedFoul"], false);
  // Worked out from the rows: 25, 51, 38 are three aces on top, and 11 down to 7 is a king-high
  // straight flush in spades, which ranks above quads.
  EXPECT_EQ(d["stayReason"], "Trips on top and quads-or-better on bottom");
  // The hand stays, so the continuation is worth the full stay value; a forced foul gets 0.
  EXPECT_EQ(d["continuationValue"], 15.0);
  // What remains of the score after royalties and continuation: 60.5 - 41 - 15 = 4.5.
  EXPECT_EQ(d["expectedRowPoints"], 60.5 - 41 - 15);
  EXPECT_EQ(d["search"], "Best-found beam search (160 bottom \u00D7 55 middle finalists)");
  EXPECT_EQ(d["exact"], false);
  EXPECT_EQ(d["calibrationHands"], 8000);
  EXPECT_EQ(d["elapsedMs"], 123);
  EXPECT_EQ(d["cached"], true);
  EXPECT_EQ(d["saved"], true);

  // The finalist counts follow the precision label: 60 and 20 for standard, 100 and 35 for high,
  // 160 and 55 for maximum. A text that is not an exact match, such as "Maximum" with a capital,
  // falls back to high. In pineapple27 the search is exact whatever the precision, and the exact
  // flag agrees.
  struct Case {
    const char* mode;
    const char* precision;
    const char* label;
    const char* search;
  } cases[] = {
      {"pineapple27", "maximum", "maximum", "Exact exhaustive search"},
      {"upj27", "standard", "standard", "Best-found beam search (60 bottom \u00D7 20 middle finalists)"},
      {"upj27", "weird", "high", "Best-found beam search (100 bottom \u00D7 35 middle finalists)"},
      {"progressive", "Maximum", "high", "Best-found beam search (100 bottom \u00D7 35 middle finalists)"},
  };
  int k = 0;
  for (const auto& c : cases) {
    FlRow r;
    r.mode = c.mode;
    r.precision = c.precision;
    r.card_key = std::to_string(2000 + k++);
    json dc = detail(add(r));
    EXPECT_EQ(dc["precision"], c.label) << c.mode << " " << c.precision;
    EXPECT_EQ(dc["search"], c.search) << c.mode << " " << c.precision;
    EXPECT_EQ(dc["exact"], std::string(c.mode) == "pineapple27");
  }
}

TEST_F(FlSaved, ForcedFoulDetail) {
  FlRow foul;
  foul.forced_foul = 1;
  foul.top_json.reset();
  foul.mid_json.reset();
  foul.bot_json.reset();
  foul.score = foul.royalties = "NULL";
  foul.stay = "0";
  foul.discard_json = "[25,51,38,28,42,17,18,45,11,10,9,8,7,26]";
  json d = detail(add(foul));
  // With no rows stored the whole rows value is null, not an object of empty arrays, and the
  // numbers below become 0.0 so that a reader gets a number in each.
  EXPECT_EQ(d["rows"], nullptr);
  EXPECT_EQ(d["score"], 0.0);
  EXPECT_EQ(d["royalties"], 0.0);
  EXPECT_EQ(d["stayReason"], nullptr);
  EXPECT_EQ(d["expectedRowPoints"], 0.0);
  EXPECT_EQ(d["continuationValue"], 0.0);
  EXPECT_EQ(d["forcedFoul"], true);
  EXPECT_EQ(d["discard"].size(), 14u);
}

TEST_F(FlSaved, MissingIdsAreNotFound) {
  add(FlRow{});
  // The one row has id 1, so these are the values around it and the largest id that fits; none may
  // be mistaken for a row.
  for (int64_t id : {int64_t{0}, int64_t{-1}, int64_t{2}, std::numeric_limits<int64_t>::max()}) {
    auto d = load_fl(folder, "Library", id);
    ASSERT_FALSE(d) << id;
    EXPECT_EQ(d.error(), "Fantasyland solution not found.");
    // The code is looked up from the message text, so rewording the message can change how the
    // failure is classed.
    EXPECT_EQ(failure_code(d.error()), "invalid_input");
  }
}

TEST_F(FlSaved, CraftedRowsAreReadSafely) {
  // A 7-card middle, codes beyond the deck, texts that are not card lists: every reader (list,
  // detail, the solve's cached answer) answers, each from the cards it could read.
  FlRow crafted;
  crafted.top_json = "[300, 0, 13, 26, 39]";
  crafted.mid_json = "[1, 2, 3, 4, 5, 6, 7]";
  crafted.bot_json = "{\"top\": 1}";
  crafted.cards_json = "[300, -1, \"As\"]";
  // Five thousand unclosed brackets: the text must read as no cards without exhausting the parser.
  crafted.discard_json = std::string(5000, '[');
  int64_t id = add(crafted);
  json d = detail(id);
  EXPECT_EQ(d["rows"]["mid"].size(), 7u) << "the stored row as read";
  EXPECT_EQ(d["rows"]["bot"], json::array());
  EXPECT_EQ(d["discard"], json::array());
  // A text that parses as an array is returned as stored, with the out-of-range codes and the
  // string still in it.
  EXPECT_EQ(d["cards"], json::parse("[300, -1, \"As\"]"));
  // For the reason each row is cut to its size, three on top and five in the middle, and codes are
  // narrowed to a byte: 300 - 256 = 44. The empty bottom leaves nothing to judge.
  EXPECT_EQ(d["stayReason"], nullptr) << "the cut rows (44 0 13 | 1..5 | none) hold no reason";
  // Row texts that are NULL, not JSON, or nested far deeper than a card list read as [].
  FlRow unreadable;
  unreadable.card_key = "unreadable";
  unreadable.top_json.reset();
  unreadable.mid_json = "[1, 2";
  // Balanced and valid JSON, yet a hundred levels deep, so it is the depth that makes it read as
  // empty.
  unreadable.bot_json = std::string(100, '[') + std::string(100, ']');
  json u = detail(add(unreadable));
  EXPECT_EQ(u["rows"], json::parse(R"({"top": [], "mid": [], "bot": []})"));

  // Jokers beyond the deck's two, repeated, in the joker format.
  FlRow wild;
  wild.mode = "upj27";
  // 309 - 256 = 53, so this code too narrows to a joker. The point is that evaluating more jokers
  // than a deck holds still gives an answer.
  wild.top_json = "[53, 53, 309, 52]";
  wild.mid_json = "[52, 53, 52, 53, 52, 1, 2]";
  wild.bot_json = "[52, 52, 52, 52, 52]";
  json w = detail(add(wild));
  EXPECT_EQ(w["rows"]["top"].size(), 4u);
  EXPECT_EQ(w["format"], "Ultimate + Progressive + Jokers");
  EXPECT_EQ(list().size(), 3u);

  // The fake engine notes each solve, so an empty record proves that the answer came from the
  // saved row. That row's card text is garbage, so the match cannot rest on it.
  FakeFlEngine engine;
  json cached = *solve_fl(folder, "Library",
                          {{"mode", "pineapple"}, {"cards", ofc_library_test::kHandText}}, engine);
  EXPECT_EQ(cached["cached"], true);
  EXPECT_TRUE(engine.solves.empty());
  // The cached answer keeps all five stored codes of the top row, just as the detail does.
  EXPECT_EQ(cached["rows"]["top"].size(), 5u);
}

TEST_F(FlSaved, DetailMatchesTheSolveAnswer) {
  FakeFlEngine engine;
  engine.answer = ofc_library_test::sample_solution(33.25);
  // The stay value is sent as a string on purpose; it must be read as the number 30, which the
  // saved row confirms below.
  json solved = *solve_fl(folder, "Library",
                          {{"mode", "upj27"},
                           {"cards", ofc_library_test::kHandText},
                           {"stayValue", "30"},
                           {"precision", "standard"}},
                          engine);
  json items = list();
  ASSERT_EQ(items.size(), 1u);
  json d = detail(items[0]["id"]);
  // A saved answer must read the same as the fresh one in these fields. The id, the cached and
  // saved flags and the timing are left out, as they can rightly differ.
  for (const char* key : {"mode", "format", "cards", "cardCount", "precision", "rows", "discard",
                          "score", "stay", "forcedFoul", "calibrationHands", "stayReason",
                          "continuationValue", "expectedRowPoints", "exact", "search"}) {
    EXPECT_EQ(d[key], solved[key]) << key;
  }
  EXPECT_EQ(d["royalties"], solved["royalties"].get<double>());
  EXPECT_EQ(d["stayValue"], 30.0);
  // The stored time is taken no later than the one in the answer, so it may be smaller but not
  // larger.
  EXPECT_LE(d["elapsedMs"].get<int64_t>(), solved["elapsedMs"].get<int64_t>());
}

TEST_F(FlSaved, RefreshMovesTheRowToTheTop) {
  FakeFlEngine engine;
  engine.answer = ofc_library_test::sample_solution();
  json body = {{"mode", "pineapple"}, {"cards", ofc_library_test::kHandText}};
  ASSERT_TRUE(solve_fl(folder, "Library", body, engine));
  const json solved_id = list()[0]["id"];
  FlRow newer;
  newer.card_key = "newer";
  newer.updated_at = "2999-01-01 00:00:00";
  add(newer);
  // The solve stamped its row with the present time. Both stamps are moved into the past, the
  // solved row a year behind, so that it starts in second place and a new stamp is sure to pass
  // 2001.
  db.execute("UPDATE fantasyland_solutions SET updated_at='2000-01-01 00:00:00' WHERE card_key "
             "<> 'newer'");
  db.execute("UPDATE fantasyland_solutions SET updated_at='2001-01-01 00:00:00' WHERE card_key "
             "= 'newer'");
  EXPECT_NE(list()[0]["id"], solved_id);
  // Without refresh the saved row would answer and nothing would be written.
  body["refresh"] = true;
  ASSERT_TRUE(solve_fl(folder, "Library", body, engine));
  json items = list();
  // The same id at the top shows that the row was updated in place, not added a second time; the
  // other row's stamp is untouched.
  EXPECT_EQ(items[0]["id"], solved_id);
  EXPECT_EQ(items[1]["updatedAt"], "2001-01-01 00:00:00");
}

}  // namespace
}  // namespace ofc_library::api
