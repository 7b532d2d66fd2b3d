/*
 * Runs the browsing and practice endpoints on small SQLite libraries and compares the JSON
 * answers, the error texts and the rows left behind. Each test first builds its library from a
 * JSON spec with library() or build(), then sends requests or opens the file itself through
 * connect(). Both routes use the fixture's folder and active name, so a test that changes active
 * moves its later calls to another file. Much of the expected data follows from browse_library(),
 * so a change to its hands, archetypes or order reaches several tests at once.
 */
#include <set>

#include "library_site.hpp"
#include "connect_detail.hpp"
#include "ofc_library/library_file.hpp"
#include "routes_detail.hpp"

namespace ofc_library::api {
namespace {

using nlohmann::json;

// Shortens the two checks used throughout: which solutions a list holds, in order, and what number
// an SQL query gives once the requests are done.
class Browse : public ofc_library_test::LibrarySite {
 protected:
  // Keeps the order of the answer, so comparing the result checks the sorting as well as the
  // membership.
  std::vector<int64_t> ids(const json& list) {
    std::vector<int64_t> out;
    for (const json& item : list) out.push_back(item["id"].get<int64_t>());
    return out;
  }
  // The query goes into the URL unchanged, so callers percent-encode it themselves: q=As%20Kd for
  // "As Kd". An empty query leaves a bare question mark and gives the default list.
  std::vector<int64_t> list_ids(const std::string& query) {
    return ids(get("/api/solutions?" + query));
  }
  // Reads the active file past the API, over a connection of its own. Pass a statement that always
  // yields a row with an integer in its first column, such as SELECT COUNT(*).
  int64_t count(const std::string& sql) {
    // Declared before the statement so that it is destroyed after it; the statement needs the open
    // database for its whole life.
    auto library = connect(folder, active);
    db::Statement st(library->db, sql);
    st.step();
    return st.integer(0);
  }
};

// Ten solutions with known archetypes and hands, an "after" section with removal rows.
json browse_library() {
  // Six blind solutions come first, then four "after" ones, so id 20 sits at index 6, where
  // DetailShape edits it. Ids 20 and 21 share the hero of blind solution 1 and differ in the
  // opponent. Id 22 has no removal row, id 21 names no opponent policy and id 23 leaves out the
  // gain, which covers the different ways a removal can be filled in.
  return {
      {"metadata", {{"mode", "\"pineapple\""}}},
      {"solutions",
       {
           {{"id", 1}, {"hero", "As Kd Qh 7c 2s"}, {"archetype", "unpaired · high-card heavy"}},
           {{"id", 2}, {"hero", "Kh Ks 7h 7s 2d"}, {"archetype", "two pair"}},
           {{"id", 3}, {"hero", "2c 3c 4d 5h 7s"}, {"archetype", "unpaired · low-card heavy · connected"}},
           {{"id", 4}, {"hero", "Ah Ad 9c 5s 3h"}, {"archetype", "pair · three-flush"}},
           {{"id", 5}, {"hero", "Th Td 9h 8h 2c"}, {"archetype", "PAIR · three-flush"}},
           {{"id", 6}, {"hero", "Ah Kh 9s 5d 3c"}, {"archetype", "unpaired · high-card heavy"}},
           {{"id", 20},
            {"scenario_type", "after"},
            {"hero", "As Kd Qh 7c 2s"},
            {"opponent", "Ac Ad 2h 3h 4h"},
            {"archetype", "unpaired · high-card heavy"},
            {"opponent_policy", "v5"},
            {"opponent_samples", 1234567},
            {"opponent_best_ev", 1.23456},
            {"opponent_best_ci95", 0.0004},
            {"removal",
             {{"blind_solution_id", 1}, {"knowledge_gain", 0.75}, {"gain_ci95", 0.125},
              {"significance_score", 6.0}, {"significance_reason", "The best set changes."}}}},
           {{"id", 21},
            {"scenario_type", "after"},
            {"hero", "As Kd Qh 7c 2s"},
            {"opponent", "Kc Kh 5h 6h 8h"},
            {"archetype", "unpaired · high-card heavy"},
            {"removal",
             {{"blind_solution_id", 1}, {"knowledge_gain", 0.5}, {"gain_ci95", 0.25},
              {"significance_score", 2.0}, {"significance_reason", "Small gain."}}}},
           {{"id", 22},
            {"scenario_type", "after"},
            {"hero", "2c 3c 4d 5h 7s"},
            {"opponent", "Ac Kc Qc Jc Tc"},
            {"archetype", "unpaired · connected"}},
           {{"id", 23},
            {"scenario_type", "after"},
            {"hero", "Kh Ks 7h 7s 2d"},
            {"opponent", "Ac Ad 2h 3h 4h"},
            {"archetype", "two pair"},
            {"removal", {{"blind_solution_id", 2}, {"significance_score", 9.5},
                         {"significance_reason", "Big."}}}},
       }}};
}

TEST_F(Browse, BlindListOrderAndItemShape) {
  library(browse_library());
  json list = get("/api/solutions");
  // Ordered by archetype, then hero key (SQLite's byte order: upper case first).
  EXPECT_EQ(ids(list), (std::vector<int64_t>{5, 4, 2, 1, 6, 3}));
  // heroCards keeps the hand as given, with codes counted 13 to a suit in the order s, h, c, d: Kd
  // is 39 + 11 = 50. heroKey is the canonical form with the suits renamed: here spades stay, clubs
  // become hearts, diamonds become clubs and hearts become diamonds, which turns 7c, Kd and Qh
  // into 7h, Kc and Qd.
  EXPECT_EQ(list[3], json({{"id", 1},
                           {"scenarioType", "blind"},
                           {"heroKey", "2s As 7h Kc Qd"},
                           {"heroCards", {12, 50, 23, 31, 0}},
                           {"archetype", "unpaired · high-card heavy"},
                           {"bestEv", 0.0},
                           {"samples", 5000},
                           {"seed", 20365532},
                           {"removal", nullptr}}));
  // The section is chosen by the exact lower-case word "after". Other case, a trailing space or a
  // missing value gives the blind list, not an error.
  for (const char* scenario : {"scenario=After", "scenario=after%20", "scenario=AFTER", "scenario"}) {
    EXPECT_EQ(list_ids(scenario), ids(list)) << scenario;
  }
}

TEST_F(Browse, AfterListBySignificanceWithFallbackLast) {
  library(browse_library());
  json list = get("/api/solutions?scenario=after");
  // Scores 9.5, 6.0 and 2.0 put 23, 20 and 21 in falling order; 22 has no score and comes last.
  EXPECT_EQ(ids(list), (std::vector<int64_t>{23, 20, 21, 22}));
  // The sentence about the opponent is put together from the solution's policy, samples and best
  // EV, and the stored reason follows it. Samples get thousands separators, and the other numbers
  // are rounded to three decimals: 1.23456 becomes 1.235 and 0.0004 becomes 0.000. The string
  // literal is split after \xB1 because a hex escape would otherwise take in the digit that
  // follows.
  EXPECT_EQ(list[1]["removal"],
            json({{"knowledgeGain", 0.75}, {"gainCi95", 0.125},
                  {"reason", "Opponent opening independently solved blind with V5 (1,234,567 "
                             "samples, EV 1.235 \xC2\xB1" "0.000). The best set changes."}}));
  EXPECT_EQ(list[2]["removal"]["reason"], "Small gain.");
  EXPECT_EQ(list[3]["removal"], json({{"knowledgeGain", 0}, {"gainCi95", 0},
                                      {"reason", "This after-opponent line did not store a removal effect."}}));
}

// Calls removal_record() on an open library instead of going through a request, so each form of
// the text is checked alone.
TEST_F(Browse, RemovalReasonForms) {
  library({{"solutions",
            {{{"id", 1}, {"hero", "As Kd Qh 7c 2s"}},
             {{"id", 2}, {"scenario_type", "after"}, {"hero", "As Kd Qh 7c 2s"},
              {"opponent", "2h"}, {"opponent_policy", "v3"}, {"opponent_samples", -1500},
              {"removal", {{"blind_solution_id", 1}, {"significance_reason", "R"}}}},
             {{"id", 3}, {"scenario_type", "after"}, {"hero", "As Kd Qh 7c 2s"},
              {"opponent", "3h"}, {"opponent_policy", ""},
              {"removal", {{"blind_solution_id", 1}, {"significance_reason", "Only R"}}}},
             {{"id", 4}, {"scenario_type", "after"}, {"hero", "As Kd Qh 7c 2s"},
              {"opponent", "4h"}, {"opponent_policy", "v5"},
              {"removal", {{"blind_solution_id", 1}, {"knowledge_gain", "high"}}}}}}});
  auto library = connect(folder, active);
  ASSERT_TRUE(library);
  // The minus sign stays outside the digit grouping: -1500 reads -1,500, not -,1,500 or a bare
  // 1,500. The best EV and its interval are not given for this solution and print as 0.000.
  EXPECT_EQ(removal_record(library->db, 2)["reason"],
            "Opponent opening independently solved blind with V3 (-1,500 samples, EV 0.000 "
            "\xC2\xB1" "0.000). R");
  EXPECT_EQ(removal_record(library->db, 3)["reason"], "Only R");
  // A removal row that cannot be read is the fallback too.
  EXPECT_EQ(removal_record(library->db, 4)["knowledgeGain"], 0);
  // No solution has id 99, and the answer is still the fallback record, not a null or an error.
  EXPECT_EQ(removal_record(library->db, 99)["knowledgeGain"], 0);
}

// A whole number is clamped to 1 through 250: -5 gives 1 and 1000 gives 250. Text that does not
// read as a 64-bit integer gives the default of 100 instead, so 7.5 is not cut to 7 and the
// twenty-digit number is not clamped to 250. The lowest 64-bit value still is a number, and so
// gives 1.
TEST_F(Browse, Limit) {
  // More than 250 solutions are needed here; with fewer, the end of the data would look the same
  // as the cap.
  build(json::array({{{"name", "Library.sqlite"}, {"generated", {{"blind", 260}, {"candidates", 1}}}}}));
  struct Case {
    const char* query;
    size_t size;
  } cases[] = {
      {"", 100},          {"limit=0", 1},      {"limit=-5", 1},
      {"limit=1000", 250}, {"limit=abc", 100},  {"limit=", 100},
      {"limit=+7", 7},     {"limit=7.5", 100},  {"limit=99999999999999999999", 100},
      {"limit=250", 250},  {"limit=251", 250},  {"limit=-9223372036854775808", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(list_ids(c.query).size(), c.size) << c.query;
}

// Five different readable cards are turned into a canonical key and compared with the stored key,
// so "Ah,Kc,Qs,7d,2h" finds "As Kd Qh 7c 2s": ace and deuce share a suit and the other three cards
// have one each. Other text is looked for as a substring, without regard to ASCII case. When q and
// archetype are both given, a solution has to match both, which is why flush with ten finds
// nothing.
TEST_F(Browse, Search) {
  library(browse_library());
  struct Case {
    std::string query;
    std::vector<int64_t> ids;
  } cases[] = {
      // Five cards: the canonical key, whatever the order and the suit names.
      {"q=As%20Kd%20Qh%207c%202s", {1}},
      {"q=2s%207c%20Qh%20Kd%20As", {1}},
      {"q=Ah,Kc,Qs,7d,2h", {1}},
      {"q=%20%20Kh%20Ks%207h%207s%202d%09", {2}},
      {"scenario=after&q=As%20Kd%20Qh%207c%202s", {20, 21}},
      {"q=Ad%20Ac%20Kd%20Qd%20Jd", {}},
      // Anything else searches the archetype and the stored card text.
      {"q=As%20Kd%20Qh%207c", {}},       // four cards: no archetype or card list holds the text
      {"q=As%20As%20Kd%20Qh%207c", {}},  // a repeated card: the same
      {"q=pair", {5, 4, 2, 1, 6, 3}},    // "unpaired" holds "pair" too
      {"q=PAIR%20%C2%B7%20", {5, 4}},
      {"q=Two", {2}},
      {"q=%20%20", {5, 4, 2, 1, 6, 3}},
      {"q=12,50", {1}},                  // inside hero_cards_json: [12,50,23,31,0]
      {"q=,51,", {4}},                   // [25,51,33,3,14]
      {"archetype=high-card%20heavy", {1, 6}},
      {"archetype=flush&q=ten", {}},
      {"archetype=flush&q=pair", {5, 4}},
      // LIKE wildcards typed by the user stay wildcards.
      {"q=%25", {5, 4, 2, 1, 6, 3}},
      {"q=tw_%20pair", {2}},
      {"archetype=%25", {5, 4, 2, 1, 6, 3}},
  };
  // The lists are compared in order, so this also checks that a search keeps the sorting of the
  // full list.
  for (const auto& c : cases) EXPECT_EQ(list_ids(c.query), c.ids) << c.query;
}

// The two jokers are one card to the search: a hand is found whichever joker it was typed or
// stored with; the stored keys stay as they are.
TEST_F(Browse, SearchTakesTheJokersAsOneCard) {
  // Covers a hand stored with J1, one with J2, one with both and one with none, so that each way
  // of typing a joker can be tried against each way of storing it.
  library({{"metadata", {{"mode", "upj27"}}},
           {"solutions",
            {{{"id", 1}, {"hero", "As Kd Qh 7c J1"}},
             {{"id", 2}, {"hero", "Ah Kh 9s 5d J2"}},
             {{"id", 3}, {"hero", "J1 J2 As Kd 7c"}},
             {{"id", 4}, {"hero", "2s 3s 4s 5s 6s"}}}}});
  // A joker matches a joker and does not stand for another card: "2h 3h 4h 5h J1" does not find
  // the straight 2s to 6s, though the renamed suits alone would match.
  struct Case {
    const char* query;
    std::vector<int64_t> ids;
  } cases[] = {
      {"q=As%20Kd%20Qh%207c%20J1", {1}},
      {"q=As%20Kd%20Qh%207c%20J2", {1}},
      {"q=J2%20Ah%20Kh%209s%205d", {2}},
      {"q=J1%20Ah%20Kh%209s%205d", {2}},
      {"q=J2%20J1%20Ac%20Kh%207s", {3}},
      {"q=2h%203h%204h%205h%206h", {4}},
      {"q=2h%203h%204h%205h%20J1", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(list_ids(c.query), c.ids) << c.query;
  auto stored = get("/api/solutions?q=As%20Kd%20Qh%207c%20J2");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["heroKey"], get("/api/solutions?q=As%20Kd%20Qh%207c%20J1")[0]["heroKey"]);
}

// Text shaped like SQL has to be matched as plain text in q and archetype. In scenario it is
// simply not the word "after", so the six blind solutions are listed.
TEST_F(Browse, InjectionShapedSearchFindsNothing) {
  library(browse_library());
  for (const char* text :
       {"x' OR '1'='1", "x%' OR 1=1 --", "'; DROP TABLE solutions; --", "\") OR 1=1 --",
        "x' UNION SELECT id, scenario_type, hero_key, hero_cards_json, archetype, best_ev, "
        "samples, seed FROM solutions --",
        "?1", "x' OR s.id > 0 OR 'a' LIKE 'a"}) {
    std::string encoded;
    // Encodes every byte, so quotes, semicolons and percent signs arrive as part of the value and
    // are not taken for URL syntax: the apostrophe, 0x27, becomes %27. The unsigned type keeps
    // both table indexes within 0 to 15.
    for (unsigned char c : std::string(text)) {
      const char* hex = "0123456789ABCDEF";
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
    EXPECT_EQ(list_ids("q=" + encoded), std::vector<int64_t>{}) << text;
    EXPECT_EQ(list_ids("archetype=" + encoded), std::vector<int64_t>{}) << text;
    EXPECT_EQ(list_ids("scenario=" + encoded).size(), 6u) << text;
  }
  // The row count is read from the file at the end, since an empty search result alone would not
  // show that the table is intact.
  EXPECT_EQ(count("SELECT COUNT(*) FROM solutions"), 10) << "nothing was changed";
}

TEST_F(Browse, DetailShape) {
  json spec = browse_library();
  // Index 6 is id 20. The rows divide the same five opponent cards: 38 on top, 51 and 13 in the
  // middle, 14 and 15 at the bottom.
  spec["solutions"][6]["opponent_rows"] = {{"top", "Ac"}, {"mid", "Ad 2h"}, {"bot", "3h 4h"}};
  // The second candidate leaves out statistics that the first one gives, so the expected answer
  // also shows what a candidate gets without them: zeros, and 5000 samples.
  spec["solutions"][6]["candidates"] = {
      {{"top", "As"}, {"mid", "Kd Qh"}, {"bot", "7c 2s"}, {"ev", 1.5}, {"ci95", 0.25},
       {"samples", 4000}, {"foul_pct", 12.5}, {"opponent_foul_pct", 20.0},
       {"fantasyland_pct", 3.0}, {"avg_royalties", 1.25}, {"row_points", 0.5},
       {"royalty_net", 0.75}, {"fantasyland_net", -0.25}},
      {{"top", "2s"}, {"mid", "Kd Qh"}, {"bot", "As 7c"}, {"ev", 1.0}, {"ev_loss", 0.5},
       {"loss_ci95", 0.125}, {"rank", 2}}};
  spec["solutions"][6]["policy"] = "v3";
  spec["solutions"][6]["fl_value"] = 15;
  spec["solutions"][6]["max_refantasy"] = 0;
  library(spec);
  json detail = get("/api/solution/20");
  // The rows keep the cards as given, while setKey sorts the codes within each row: "Kd Qh" is
  // [50, 23] in rows but 23,50 in the key, so one placement has one key. D:-1 stands for no
  // discard. The spec sets no best EV for this solution, and bestEv and bestCi95 equal the first
  // candidate's 1.5 and 0.25.
  json expected = {
      {"id", 20},
      {"scenarioType", "after"},
      {"heroKey", "2s As 7h Kc Qd"},
      {"heroCards", {12, 50, 23, 31, 0}},
      {"opponentCards", {38, 51, 13, 14, 15}},
      {"opponentRows", {{"top", {38}}, {"mid", {51, 13}}, {"bot", {14, 15}}}},
      {"archetype", "unpaired · high-card heavy"},
      {"policy", "v3"},
      {"samples", 5000},
      {"seed", 20365532},
      {"bestEv", 1.5},
      {"bestCi95", 0.25},
      {"flValue", 15.0},
      {"effectiveStack", 100.0},
      {"maxRefantasy", 0},
      {"mode", "pineapple"},
      {"databaseName", "Library"},
      {"candidates",
       {{{"rank", 1}, {"setKey", "T:12|M:23,50|B:0,31|D:-1"},
         {"rows", {{"top", {12}}, {"mid", {50, 23}}, {"bot", {31, 0}}}}, {"ev", 1.5},
         {"ci95", 0.25}, {"evLoss", 0.0}, {"lossCi95", 0.0}, {"samples", 4000},
         {"foulPct", 12.5}, {"opponentFoulPct", 20.0}, {"fantasylandPct", 3.0},
         {"avgRoyalties", 1.25}, {"rowPoints", 0.5}, {"royaltyNet", 0.75},
         {"fantasylandNet", -0.25}},
        {{"rank", 2}, {"setKey", "T:0|M:23,50|B:12,31|D:-1"},
         {"rows", {{"top", {0}}, {"mid", {50, 23}}, {"bot", {12, 31}}}}, {"ev", 1.0},
         {"ci95", 0.0}, {"evLoss", 0.5}, {"lossCi95", 0.125}, {"samples", 5000},
         {"foulPct", 0.0}, {"opponentFoulPct", 0.0}, {"fantasylandPct", 0.0},
         {"avgRoyalties", 0.0}, {"rowPoints", 0.0}, {"royaltyNet", 0.0},
         {"fantasylandNet", 0.0}}}},
      {"removal",
       {{"knowledgeGain", 0.75}, {"gainCi95", 0.125},
        {"reason", "Opponent opening independently solved blind with V5 (1,234,567 samples, EV "
                   "1.235 \xC2\xB1" "0.000). The best set changes."}}}};
  EXPECT_EQ(detail, expected);

  json blind = get("/api/solution/1");
  EXPECT_EQ(blind["opponentCards"], nullptr);
  EXPECT_EQ(blind["opponentRows"], nullptr);
  EXPECT_EQ(blind["removal"], nullptr);
  EXPECT_EQ(blind["candidates"], json::array());
  // A blind solution has the same number of fields as an "after" one: those that do not apply are
  // sent as null, not left out.
  EXPECT_EQ(blind.size(), expected.size());
  EXPECT_EQ(get("/api/solution/22")["removal"]["reason"],
            "This after-opponent line did not store a removal effect.");
  EXPECT_EQ(error("GET", "/api/solution/99"), "Solution not found.");
}

TEST_F(Browse, StoredTextThatIsNotACardList) {
  // A hundred nested arrays are well-formed JSON, yet such a column is expected to read as an
  // empty list, like one that does not parse.
  std::string deep(100, '[');
  deep += std::string(100, ']');
  // The columns hold a different kind of bad text each: no JSON at all, an object, a bare number
  // and an array without its end. The last statement goes through a cast from a blob because
  // SQLite does not check that the bytes are valid UTF-8, which a JSON spec could not carry.
  library({{"solutions",
            {{{"id", 1}, {"hero_cards_json", "not json"}, {"hero_key", "a"},
              {"opponent_cards_json", "{\"a\":1}"}, {"opponent_top_json", "[1,\"x\",{\"k\":null}]"},
              {"candidates", {{{"top_json", deep}, {"mid_json", "7"}, {"bot_json", "[1,2"}}}}},
             {{"id", 2}, {"hero_cards_json", deep}, {"hero_key", "b"}}}},
           {"sql", {"UPDATE solutions SET hero_cards_json = CAST(x'5B31FF5D' AS TEXT) WHERE id = 2"}}});
  json detail = get("/api/solution/1");
  EXPECT_EQ(detail["heroCards"], json::array());
  EXPECT_EQ(detail["opponentCards"], json::array()) << "valid JSON that is not an array";
  // Only the outer array is required. Its elements are passed on as stored, even a string or an
  // object among the numbers.
  EXPECT_EQ(detail["opponentRows"],
            json({{"top", {1, "x", {{"k", nullptr}}}}, {"mid", json::array()}, {"bot", json::array()}}))
      << "missing middle and bottom rows read as []";
  EXPECT_EQ(detail["candidates"][0]["rows"],
            json({{"top", json::array()}, {"mid", json::array()}, {"bot", json::array()}}));
  EXPECT_EQ(get("/api/solution/2")["heroCards"], json::array()) << "invalid UTF-8 is not JSON";
  EXPECT_EQ(get("/api/solutions").size(), 2u);
}

TEST_F(Browse, UnreadableRowsFailTheRequest) {
  // SQLite keeps text that does not look like a number as text, even in a numeric column, so
  // "many" and "high" are stored and only fail when the row is read as a number.
  library({{"solutions", {{{"id", 1}, {"hero", "As Kd Qh 7c 2s"}, {"samples", "many"}},
                          {{"id", 2}, {"hero", "2c 3c 4d 5h 7s"}, {"best_ev", 1.0},
                           {"candidates", {{{"ev", "high"}}}}}}}});
  auto unreadable = [&](std::string_view text, const char* file = "Library.sqlite") {
    return ofc_library_test::described(db::kUnreadableLead, text, folder / file);
  };
  // One bad row fails the whole list; it is not skipped. The index is the column's zero-based
  // place in the query that failed, so samples is 6 in the list and 9 in the detail. Changing the
  // column order of either query changes these texts.
  EXPECT_EQ(error("GET", "/api/solutions"), unreadable("Invalid column type Text at index 6, name samples."));
  EXPECT_EQ(error("GET", "/api/solution/1"), unreadable("Invalid column type Text at index 9, name samples."));
  // Solution 2 itself reads well; the text in its candidate's ev is enough to fail the detail.
  EXPECT_EQ(error("GET", "/api/solution/2"), unreadable("Invalid column type Text at index 5, name ev."));
  EXPECT_EQ(failure_code(error("GET", "/api/solution/2")), "storage");

  // A foreign solutions table without the listed columns.
  build(json::array({{{"name", "foreign.sqlite"},
                      {"sql", {"CREATE TABLE solutions(id INTEGER PRIMARY KEY, scenario_type TEXT)",
                               "INSERT INTO solutions VALUES (1, 'blind')"}}}}));
  active = "foreign";
  EXPECT_EQ(error("GET", "/api/solutions"), unreadable("no such column: s.hero_key", "foreign.sqlite"));
  EXPECT_EQ(error("GET", "/api/solution/1"), unreadable("no such column: hero_key", "foreign.sqlite"));
  // The summary still answers for this table, as counting by section does not need the columns it
  // lacks.
  EXPECT_EQ(get("/api/summary")["counts"]["blind"], 1);
}

TEST_F(Browse, DeletedRows) {
  json spec = browse_library();
  // Solution 1 is the blind side of the removals of 20 and 21, while 23 is the "after" side of its
  // own, so the deletion reaches removal rows from both ends.
  spec["sql"] = {"DELETE FROM solutions WHERE id IN (1, 23)"};
  library(spec);
  EXPECT_EQ(error("GET", "/api/solution/1"), "Solution not found.");
  EXPECT_EQ(list_ids(""), (std::vector<int64_t>{5, 4, 2, 6, 3}));
  // The "after" solutions of the deleted blind one stay, but their removal rows went with it, so
  // they now sort with the one that never had any, by archetype.
  EXPECT_EQ(list_ids("scenario=after"), (std::vector<int64_t>{22, 20, 21}));
  EXPECT_EQ(get("/api/solution/20")["removal"]["knowledgeGain"], 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM removal_effects"), 0)
      << "removal rows go with either of their solutions";
}

TEST_F(Browse, PracticePicksTheLeastPractised) {
  library({{"solutions", {{{"id", 1}, {"hero", "As Kd Qh 7c 2s"}}, {{"id", 2}, {"hero", "2c 3c 4d 5h 7s"}}}},
           {"practice", {{{"solution_id", 1}, {"result", "correct"}},
                         {{"solution_id", 1}, {"result", "missed"}},
                         {{"solution_id", 77}, {"result", "missed"}}}},
           // Rows whose id can never be a solution's count for none.
           {"sql", {"INSERT INTO practice_log(solution_id, result) VALUES ('2x', 'close'), "
                    "(2.5, 'close'), (x'02', 'close')"}}});
  // Solution 1 has two practice rows and solution 2 has none that count. Were the three odd ids
  // read as 2, it would have three and solution 1 would be picked. The request is repeated because
  // the choice among equals is random, so a single right answer could be luck.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(get("/api/practice/next")["id"], 2);
  EXPECT_EQ(get("/api/trainer/random")["id"], 2);
  EXPECT_EQ(get("/api/practice/next?exclude=2")["id"], 1);
  ASSERT_TRUE(call("POST", "/api/practice/2", json{{"result", "close"}, {"chosenSetKey", "T:0|M:|B:|D:-1"}}));
  // A chosenSetKey that is not a string does not refuse the result; the row is stored with a NULL
  // key, which the count of one below checks. These two rows also bring solution 2 level with
  // solution 1.
  ASSERT_TRUE(call("POST", "/api/practice/2", json{{"result", "missed"}, {"chosenSetKey", 5}}));
  std::set<int64_t> seen;
  // With an even choice between the two, the chance that 64 draws show only one of them is 2 in
  // 2^64. The loop ends as soon as both have been seen.
  for (int i = 0; i < 64 && seen.size() < 2; ++i) seen.insert(get("/api/practice/next")["id"].get<int64_t>());
  EXPECT_EQ(seen, (std::set<int64_t>{1, 2})) << "equal counts: random order";
  EXPECT_EQ(count("SELECT COUNT(*) FROM practice_log WHERE solution_id = 2"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM practice_log WHERE chosen_set_key IS NULL AND solution_id = 2"), 1);
  // The answer is the full detail.
  EXPECT_EQ(get("/api/practice/next?exclude=1"), get("/api/solution/2"));
}

TEST_F(Browse, PracticeSections) {
  library({{"solutions", {{{"id", 4}, {"hero", "As Kd Qh 7c 2s"}}}}});
  // The exclusion is a preference: when it would leave nothing to practise, the excluded solution
  // is given again. An exclude value that is not a number excludes nothing.
  EXPECT_EQ(get("/api/practice/next?exclude=4")["id"], 4) << "the retry without the exclusion";
  EXPECT_EQ(get("/api/practice/next?exclude=abc")["id"], 4);
  EXPECT_EQ(get("/api/practice/next?exclude=")["id"], 4);
  EXPECT_EQ(get("/api/practice/next?scenario=AFTER")["id"], 4);
  // An empty section is an error with or without an exclusion; the retry does not fall back to the
  // blind solutions.
  EXPECT_EQ(error("GET", "/api/practice/next?scenario=after"),
            "No library solutions are available in this section.");
  EXPECT_EQ(error("GET", "/api/practice/next?scenario=after&exclude=4"),
            "No library solutions are available in this section.");
}

TEST_F(Browse, RecordPracticeChecksFirst) {
  library({{"solutions", {{{"id", 4}, {"hero", "As Kd Qh 7c 2s"}}}}});
  // The result has to be a string that is exactly one of the known words. Upper case, a trailing
  // space, a number or a body that is not an object is refused with the same message.
  for (const json& body : {json{{"result", "Correct"}}, json::object(), json{{"result", 1}},
                           json{{"result", "correct "}}, json::array({"correct"}), json("correct")}) {
    EXPECT_EQ(error("POST", "/api/practice/4", body), "Invalid practice result.") << body.dump();
  }
  EXPECT_EQ(error("POST", "/api/practice/5", json{{"result", "correct"}}), "Solution not found.");
  EXPECT_EQ(error("POST", "/api/practice/-4", json{{"result", "correct"}}), "Solution not found.");
  // None of the refused calls above left a row, so both the result and the solution are checked
  // before the insert.
  EXPECT_EQ(count("SELECT COUNT(*) FROM practice_log"), 0);
  // A plus sign before the id is accepted, and the row is stored under the plain number 4.
  auto ok = call("POST", "/api/practice/+4", json{{"result", "correct"}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, json({{"ok", true}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM practice_log WHERE solution_id = 4 AND result = 'correct'"), 1);
}

}  // namespace
}  // namespace ofc_library::api
