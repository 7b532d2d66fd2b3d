/*
 * Sends requests through the router and compares replies and error texts: path matching, ids and
 * query strings, the summary, the list of library files, and creating or loading one. Tests that
 * need data first build library files in the fixture's folder, then use active, which names the
 * file the router opens. Creating or loading a library changes active in turn, so the order of
 * calls within a test matters. The generation status belongs to the process, not to a library, and
 * the tests rely on no job having run.
 */
#include "ofc_library/router.hpp"

#include "library_site.hpp"
#include "ofc_library/generation.hpp"
#include "ofc_library/library_file.hpp"

namespace ofc_library::api {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class Router : public ofc_library_test::LibrarySite {};

TEST(QueryParam, ReadsTheFirstMatchingPiece) {
  const std::string fffd = "\xEF\xBF\xBD";
  // A piece without an equals sign is passed over, so scenario&scenario=after gives after, while
  // q= gives an empty string, not nullopt. The first equals sign splits, so q=a=b gives a=b. A
  // broken escape stays as text: in %%41 the first percent is kept and %41 becomes A. The bytes of
  // %E2%82 begin a longer character and turn into one U+FFFD. The zero-byte case passes its
  // length, since a plain literal would end there.
  struct Case {
    std::string query, name;
    std::optional<std::string> value;
  } cases[] = {
      {"a=1&&scenario=after&scenario=blind", "scenario", "after"},
      {"scenario&scenario=after", "scenario", "after"},
      {"scenario", "scenario", std::nullopt},
      {"Scenario=after", "scenario", std::nullopt},
      {"", "q", std::nullopt},
      {"q=", "q", ""},
      {"q=%41s%20Kd", "q", "As Kd"},
      {"q=a+b", "q", "a+b"},
      {"q=a=b", "q", "a=b"},
      {"q=%", "q", "%"},
      {"q=%4", "q", "%4"},
      {"q=%zz%4x", "q", "%zz%4x"},
      {"q=%%41", "q", "%A"},
      {"q=%c3%a9", "q", "\xC3\xA9"},
      {"q=%FF%41", "q", fffd + "A"},
      {"q=%E2%82", "q", fffd},
      {"q=%00x", "q", std::string("\0x", 2)},
      {"q=high-card%20heavy&limit=5", "limit", "5"},
      {"x=1&q", "q", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(query_param(c.query, c.name), c.value) << c.query;
}

TEST(ThreadHints, FromTheProcessorCount) {
  // Each row is processors, maximum, recommended. The maximum is the processor count but at least
  // 1. The recommended number leaves one processor free and stays between 1 and 8: 4 gives 3, 9
  // gives 8, 10 would give 9 and is cut to 8, and 0 gives 1.
  const std::array<std::array<uint32_t, 3>, 7> cases = {{
      {0, 1, 1}, {1, 1, 1}, {2, 2, 1}, {4, 4, 3}, {9, 9, 8}, {10, 10, 8}, {32, 32, 8}}};
  for (auto [processors, max, recommended] : cases) {
    ThreadHints h = thread_hints(processors);
    EXPECT_EQ(h.max_worker_threads, max) << processors;
    EXPECT_EQ(h.recommended_worker_threads, recommended) << processors;
  }
}

TEST_F(Router, MatchesMethodAndPathExactly) {
  EXPECT_TRUE(call("GET", "/api/summary?x=1"));
  for (auto [method, url] : std::initializer_list<std::pair<const char*, const char*>>{
           {"GET", "/api/summary/"},
           {"get", "/api/summary"},
           {"PUT", "/api/summary"},
           {"", "/api/summary"},
           {"POST", "/api/summary"},
           {"GET", "/api/solutions/"},
           {"GET", "/API/summary"},
           {"GET", "api/summary"},
           {"GET", "/api/databases/new"},
           {"GET", "/api/practice/5"},
           {"POST", "/api/databases"},
           {"GET", "/api/fantasyland/solutions/"},
           {"POST", "/api/fantasyland/solutions"},
           {"POST", "/api/fantasyland/solution/1"},
           {"GET", "/api/fantasyland/solve"},
           {"POST", "/api/fantasyland/solve/"},
           {"GET", "/api/fantasyland/solution"},
           {"GET", "/api/generate"},
           {"POST", "/api/generate/"},
           {"GET", "/api/generate/stop"},
           {"POST", "/api/generate/status"},
       }) {
    // A wrong method on an existing path, such as PUT on the summary, gets the same text as an
    // unknown path.
    EXPECT_EQ(error(method, url), kNotAvailableMessage) << method << " " << url;
  }
}

TEST_F(Router, StatusRouteAnswersTheStatus) {
  EXPECT_EQ(get("/api/generate/status"), generate::generation_status());
  // The dumped text is stable because the json library keeps object keys sorted. This is the idle
  // state, so a job run earlier in the same process would break the check.
  EXPECT_EQ(get("/api/generate/status").dump(),
            R"({"canPause":false,"canRestart":false,"canResume":false,"canStop":false,)"
            R"("completed":0,"completedAfter":0,"completedBlind":0,"database":null,"error":null,)"
            R"("exitCode":null,"finishedAt":null,"paused":false,"policy":null,"restarting":false,)"
            R"("running":false,"stopping":false,"tail":[]})");
}

TEST_F(Router, GenerationRoutesReachTheGenerator) {
  // No job has run in this process: the body is checked (an absent body is an empty one), and
  // the control actions find nothing to act on.
  EXPECT_EQ(error("POST", "/api/generate"), kBadNameMessage);
  // The name is acceptable here, so the check gets as far as the policy. These requests must be
  // refused: a started job would change the status that other tests expect to be idle.
  EXPECT_EQ(error("POST", "/api/generate", json{{"name", "x"}, {"policy", "v9"}}),
            "Solution policy must be v3 or v5.");
  for (const char* action : {"stop", "pause", "resume"}) {
    EXPECT_EQ(error("POST", std::string("/api/generate/") + action), "Generation is not running.");
  }
  EXPECT_EQ(error("POST", "/api/generate/restart"), "No generation to restart.");
  // The thread limit is the site's processor count (4).
  EXPECT_EQ(error("POST", "/api/generate", json{{"name", "x"}, {"threads", 5}}),
            "Threads must be between 1 and 4.");
}

TEST_F(Router, IdsAreTheLastSegment) {
  library({{"solutions",
            {{{"id", 7}, {"hero", "As Kd Qh 7c 2s"}}, {{"id", 12}, {"hero", "2c 3c 4d 5h 7s"}}}}});
  EXPECT_EQ(get("/api/solution/7")["id"], 7);
  EXPECT_EQ(get("/api/solution/+12")["id"], 12);
  // Earlier segments are ignored, so 1/7 is id 7, unlike the position routes, which refuse extra
  // segments.
  EXPECT_EQ(get("/api/solution/1/7")["id"], 7);
  EXPECT_EQ(get("/api/solution/007?x=1")["id"], 7);
  EXPECT_EQ(error("GET", "/api/solution/-3"), "Solution not found.");
  EXPECT_EQ(error("GET", "/api/solution/0"), "Solution not found.");
  EXPECT_EQ(error("GET", "/api/solution/-0"), "Solution not found.");

  // Ids that do not read answer before the library is opened: a library that cannot be opened
  // tells them apart from ids that read but find nothing.
  build(json::array({{{"name", "broken.sqlite"}, {"text", "not a database, just some notes"}}}));
  active = "broken";
  // 7 is readable, so the router opens the file and reports the damage. The ids below answer
  // "Solution not found." with the same file active, which shows they are turned down first.
  EXPECT_EQ(error("GET", "/api/solution/7"),
            ofc_library_test::described(db::kDamagedLead, "file is not a database",
                                        folder / "broken.sqlite"));
  // The last entry ends in a slash, so its last segment is empty. 9223372036854775808 is one past
  // the largest signed 64-bit integer and counts as unreadable instead of wrapping round.
  for (const char* bad : {"/api/solution/", "/api/solution/+", "/api/solution/-", "/api/solution/x",
                          "/api/solution/1.0", "/api/solution/ 1", "/api/solution/+-1",
                          "/api/solution/9223372036854775808", "/api/solution/7/"}) {
    EXPECT_EQ(error("GET", bad), "Solution not found.") << bad;
  }
  // The result close is valid, so the refusal comes from the id next. The call after it has no
  // body at all and still complains of the id, so the id is read before the body is checked.
  EXPECT_EQ(error("POST", "/api/practice/next", json{{"result", "close"}}), "Solution not found.");
  EXPECT_EQ(error("POST", "/api/practice/x"), "Solution not found.");
}

TEST_F(Router, PracticeRecordBodyDefaultsToAnEmptyObject) {
  library({{"solutions", {{{"id", 5}, {"hero", "As Kd Qh 7c 2s"}}}}});
  EXPECT_EQ(error("POST", "/api/practice/5"), "Invalid practice result.");
  EXPECT_TRUE(call("POST", "/api/practice/5", json{{"result", "close"}}));
}

TEST_F(Router, SummaryOfAFreshFolder) {
  json summary = get("/api/summary");
  EXPECT_TRUE(fs::is_regular_file(folder / "Library.sqlite")) << "the summary creates the file";
  // The whole reply is compared, so an extra member would fail. Metadata that was not stored
  // appears as null rather than being left out, and the site's 4 processors give 4 and 3 threads.
  json expected = {
      {"counts", {{"after", 0}, {"blind", 0}}},
      {"metadata", {{"mode", nullptr}, {"format", nullptr}, {"generator_options", nullptr}}},
      {"database", (folder / "Library.sqlite").string()},
      {"databaseName", "Library.sqlite"},
      {"generation", generate::generation_status()},
      {"maxWorkerThreads", 4},
      {"recommendedWorkerThreads", 3}};
  EXPECT_EQ(summary, expected);
}

TEST_F(Router, SummaryMetadataAndCounts) {
  // A mode stored with JSON quotes is shown without them. A stored format wins; without one the
  // label comes from the mode, and omaha, which is unknown, gives null. generator_options is
  // parsed, arrays included, and unreadable text becomes null. generation_run differs: it appears
  // when it holds an object and is left out otherwise, as with [false].
  struct Case {
    json metadata;
    json expected;
  } cases[] = {
      {json::object(), {{"mode", nullptr}, {"format", nullptr}, {"generator_options", nullptr}}},
      {{{"mode", "\"pineapple\""}},
       {{"mode", "pineapple"}, {"format", "Pineapple OFC"}, {"generator_options", nullptr}}},
      {{{"mode", "ultimate"}, {"format", "Stored label"}, {"generator_options", "{\"blind\":12}"}},
       {{"mode", "ultimate"}, {"format", "Stored label"}, {"generator_options", {{"blind", 12}}}}},
      {{{"mode", "omaha"}, {"generator_options", "{not json"}},
       {{"mode", "omaha"}, {"format", nullptr}, {"generator_options", nullptr}}},
      {{{"format", "Only a label"}, {"generator_options", "[1,2]"}},
       {{"mode", nullptr}, {"format", "Only a label"}, {"generator_options", {1, 2}}}},
      // The generation's state, when stored as an object.
      {{{"mode", "pineapple"}, {"generation_run", R"({"finished":false,"scope":"blind"})"}},
       {{"mode", "pineapple"}, {"format", "Pineapple OFC"}, {"generator_options", nullptr},
        {"generation_run", {{"finished", false}, {"scope", "blind"}}}}},
      {{{"mode", "pineapple"}, {"generation_run", "[false]"}},
       {{"mode", "pineapple"}, {"format", "Pineapple OFC"}, {"generator_options", nullptr}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    active = "lib" + std::to_string(n++);
    library({{"metadata", c.metadata},
             {"solutions",
              {{{"hero", "As Kd Qh 7c 2s"}},
               {{"hero", "2c 3c 4d 5h 7s"}},
               {{"hero", "As Kd Qh 7c 2s"}, {"scenario_type", "after"}, {"opponent", "Ah Ad"}}}}},
            active + ".sqlite");
    json s = get("/api/summary");
    EXPECT_EQ(s["metadata"], c.expected) << c.metadata.dump();
    // Two of the three hands name no scenario and count as blind. The third repeats the first hero
    // but is an after hand, so it is counted there.
    EXPECT_EQ(s["counts"], json({{"after", 1}, {"blind", 2}}));
    EXPECT_EQ(s["databaseName"], active + ".sqlite");
  }
}

// A library from before runs kept their state: its summary shows the state its settings and hands
// imply when they show a run cut off in its blind phase, and nothing when they do not.
TEST_F(Router, SummaryOfALibraryFromBeforeTheRunState) {
  const json options = {{"after", 6},      {"blind", 6},          {"flValue", 15.0},
                        {"maxRefantasy", 0}, {"mode", "pineapple"}, {"policy", "v5"},
                        {"removalAttempts", 60}, {"samples", 5000}, {"screenSamples", 80},
                        {"stackDepth", 100.0}, {"stageSamples", 300}, {"threads", 1}};
  // The first two hands such a run makes, in its order.
  const json first = {{"hero", "2h Jh 2c Jc Jd"}}, second = {{"hero", "3h 4h 9h 5c 7d"}};
  const json implied = {{"excludeTypes", json::array()}, {"finished", false}, {"implied", true},
                        {"includeTypes", json::array()}, {"scope", "both"}};
  json without_threads = options;
  without_threads.erase("threads");
  // The hand first alone, or first then second, follows the run's order and implies the state. The
  // reverse order, second alone, no hands, or an after hand already present imply nothing; nor do
  // settings without threads or settings that do not parse. A stored generation_run takes
  // precedence: even the unreadable [false] keeps the implied state from being shown.
  struct Case {
    json metadata, solutions;
    json expected;  // the generation_run member, null when none
  } cases[] = {
      {{{"generator_options", options.dump()}}, {first, second}, implied},
      {{{"generator_options", options.dump()}}, {first}, implied},
      // A stored state is shown as it is, an unreadable one not at all.
      {{{"generator_options", options.dump()}, {"generation_run", R"({"finished":true})"}},
       {first}, {{"finished", true}}},
      {{{"generator_options", options.dump()}, {"generation_run", "[false]"}}, {first}, nullptr},
      {{{"generator_options", options.dump()}}, {second, first}, nullptr},
      {{{"generator_options", options.dump()}}, {second}, nullptr},
      {{{"generator_options", options.dump()}},
       {first, {{"hero", "2h Jh 2c Jc Jd"}, {"scenario_type", "after"}, {"opponent", "Ah Ad"}}},
       nullptr},
      {{{"generator_options", options.dump()}}, json::array(), nullptr},
      {{{"generator_options", without_threads.dump()}}, {first}, nullptr},
      {{{"generator_options", "{not json"}}, {first}, nullptr},
      {json::object(), {first}, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    active = "old" + std::to_string(n++);
    json metadata = c.metadata;
    metadata["mode"] = "pineapple";
    library({{"metadata", metadata}, {"solutions", c.solutions}}, active + ".sqlite");
    json m = get("/api/summary")["metadata"];
    EXPECT_EQ(m.contains("generation_run") ? m["generation_run"] : json(nullptr), c.expected)
        << active << " " << c.metadata.dump() << " " << c.solutions.dump();
  }
}

TEST_F(Router, SummaryOfForeignFiles) {
  // The tables have the names a library uses but not its usual columns, mode holds a blob and
  // format a NULL. The summary still answers, with zero counts and null metadata, instead of
  // failing.
  build(json::array(
      {{{"name", "foreign.sqlite"},
        {"sql", {"CREATE TABLE solutions(id INTEGER PRIMARY KEY, kind TEXT)",
                 "CREATE TABLE metadata(key TEXT, value BLOB)",
                 "INSERT INTO metadata VALUES ('mode', x'00'), ('format', NULL)"}}}}));
  active = "foreign";
  json s = get("/api/summary");
  EXPECT_EQ(s["counts"], json({{"after", 0}, {"blind", 0}}));
  EXPECT_EQ(s["metadata"], json({{"mode", nullptr}, {"format", nullptr}, {"generator_options", nullptr}}));

  // A file where the folder should be.
  ofc_library_test::write_file(tmp / "file", "x");
  // The folder lies beneath a regular file, so it cannot be created. The system reports error 20,
  // not a directory, and both routes must pass that on.
  fs::path blocked = tmp / "file" / "Corvane";
  Site elsewhere{blocked, active, 4};
  auto r = dispatch(elsewhere, "GET", "/api/summary", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  EXPECT_EQ(failure_code(r.error()), "storage");
  auto list = dispatch(elsewhere, "GET", "/api/databases", std::nullopt);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "Not a directory (os error 20)");
}

TEST_F(Router, DatabasesListsAndOpensEveryLibraryFile) {
  build(json::array({
      {{"name", "c.sqlite"}, {"library", {{"metadata", {{"mode", "\"upj27\""}}}}}},
      {{"name", "B.sqlite"},
       {"library", {{"metadata", {{"mode", "pineapple27"}}},
                    {"solutions", {{{"hero", "As Kd Qh 7c 2s"}}}}}}},
      {{"name", "a.sqlite"}, {"library", {{"metadata", {{"mode", "Omaha"}}}}}},
      {{"name", "d.SQLITE"}, {"library", json::object()}},
      {{"name", "e.sqlite-wal"}, {"text", ""}},
      {{"name", "notes.txt"}, {"text", "x"}},
      {{"name", "webview"}, {"directory", true}},
      {{"name", "x.sqlite"}, {"text", "These are notes, not a library. Long enough for a header."}},
      {{"name", "dir.sqlite"}, {"directory", true}},
      {{"name", "Library.sqlite.sqlite"}, {"library", json::object()}},
      {{"name_hex", "6E6FFF2E73716C697465"}, {"library", json::object()}},  // "no\xFF.sqlite"
      {{"name", "foreign.sqlite"}, {"sql", {"CREATE TABLE t(x)"}}},
  }));
  json reply = get("/api/databases");
  json names = json::array();
  for (const json& item : reply["databases"]) names.push_back(item["name"]);
  // Names are sorted by byte, so capitals come before small letters. The suffix must match in case
  // and end the name, which drops d.SQLITE and e.sqlite-wal. A directory with the suffix stays in
  // the list and is shown as unreadable. The byte FF is not valid UTF-8 and appears as U+FFFD,
  // since JSON text cannot carry it.
  EXPECT_EQ(names, json({"B.sqlite", "Library.sqlite.sqlite", "a.sqlite", "c.sqlite",
                         "dir.sqlite", "foreign.sqlite", "no\xEF\xBF\xBD.sqlite", "x.sqlite"}));
  auto item = [&](const std::string& name) {
    for (const json& i : reply["databases"]) {
      if (i["name"] == name) return i;
    }
    return json();
  };
  EXPECT_EQ(item("B.sqlite"), json({{"name", "B.sqlite"}, {"active", false},
                                    {"format", "2-7 Pineapple OFC"},
                                    {"counts", {{"after", 0}, {"blind", 1}}}}));
  EXPECT_EQ(item("c.sqlite")["format"], "Ultimate + Progressive + Jokers");
  EXPECT_EQ(item("a.sqlite")["format"], "Empty database");
  EXPECT_EQ(item("foreign.sqlite")["format"], "Empty database");
  EXPECT_EQ(item("x.sqlite")["format"], "Unreadable database");
  EXPECT_EQ(item("x.sqlite")["counts"], json({{"after", 0}, {"blind", 0}}));
  EXPECT_EQ(item("dir.sqlite")["format"], "Unreadable database");
  EXPECT_EQ(item("Library.sqlite.sqlite")["active"], true);
  EXPECT_EQ(reply["active"], "Library.sqlite");
  EXPECT_EQ(reply["maxWorkerThreads"], 4);
  EXPECT_EQ(reply["recommendedWorkerThreads"], 3);
  EXPECT_EQ(reply["generation"], generate::generation_status());
  // Opening a foreign SQLite file brings it up to the schema.
  auto opened = open_database(folder / "foreign.sqlite");
  ASSERT_TRUE(opened);
  db::Statement tables(*opened, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
  tables.step();
  // Counts the tables in the whole file, so a table added to the schema changes this number.
  EXPECT_EQ(tables.integer(0), 8);
}

TEST_F(Router, ListingAndSummaryNeverFollowALinkOutOfTheFolder) {
  library({{"mode", "pineapple"}}, "Kept.sqlite");
  fs::create_directories(tmp / "outside");
  // The target does not exist. Opening such a link with permission to create would make a file
  // outside the folder, which the checks for made.sqlite would catch.
  fs::create_symlink(tmp / "outside" / "made.sqlite", folder / "Dangling.sqlite");
  ofc_library_test::write_file(tmp / "outside" / "empty", "");
  // SQLite takes an empty file for a new database, so an open that followed this link could write
  // tables into it. The size of 0 checked after the listing shows that this did not happen.
  fs::create_symlink(tmp / "outside" / "empty", folder / "Linked.sqlite");
  json reply = get("/api/databases");
  json listed = json::object();
  for (const json& item : reply["databases"]) listed[item["name"].get<std::string>()] = item;
  EXPECT_EQ(listed.size(), 3u) << reply.dump();
  for (const char* name : {"Dangling.sqlite", "Linked.sqlite"}) {
    EXPECT_EQ(listed[name]["format"], "Unreadable database") << name;
    EXPECT_EQ(listed[name]["counts"], json({{"after", 0}, {"blind", 0}})) << name;
  }
  EXPECT_EQ(listed["Kept.sqlite"]["format"], "Empty database");
  EXPECT_FALSE(fs::exists(tmp / "outside" / "made.sqlite"));
  EXPECT_EQ(fs::file_size(tmp / "outside" / "empty"), 0u);

  // The active library a link: the summary answers an error and leaves the target alone.
  active = "Dangling";
  std::string refused = error("GET", "/api/summary");
  EXPECT_EQ(refused.rfind(std::string(kLinkedFileMessage), 0), 0u) << refused;
  EXPECT_EQ(failure_code(refused), "storage");
  EXPECT_FALSE(fs::exists(tmp / "outside" / "made.sqlite"));
  // Creating a library over a dangling link makes nothing either.
  std::string created = error("POST", "/api/databases/new", json{{"name", "Dangling"}});
  EXPECT_EQ(created.rfind(std::string(kLinkedFileMessage), 0), 0u) << created;
  EXPECT_FALSE(fs::exists(tmp / "outside" / "made.sqlite"));
}

TEST_F(Router, DatabasesCreatesTheFolder) {
  json reply = get("/api/databases");
  EXPECT_TRUE(fs::is_directory(folder));
  // Listing makes the folder but no library file, whereas the summary creates the active one.
  EXPECT_EQ(reply["databases"], json::array());
}

TEST_F(Router, NewAndLoad) {
  library({{"solutions", {{{"hero", "As Kd Qh 7c 2s"}}}}});
  json created = {{"ok", true}, {"active", "Fresh lib.sqlite"}, {"counts", {{"after", 0}, {"blind", 0}}}};
  // Surrounding blanks and the suffix are taken off: active becomes Fresh lib, while the reply and
  // the file name carry .sqlite.
  auto r = call("POST", "/api/databases/new", json{{"name", "  Fresh lib.sqlite "}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, created);
  EXPECT_EQ(active, "Fresh lib");
  EXPECT_TRUE(fs::is_regular_file(folder / "Fresh lib.sqlite"));
  json summary = get("/api/summary");
  EXPECT_EQ(summary["counts"], json({{"after", 0}, {"blind", 0}}));
  EXPECT_EQ(summary["metadata"]["format"], nullptr);

  EXPECT_EQ(error("POST", "/api/databases/new", json{{"name", "Library"}}),
            "A database with that name already exists.");
  EXPECT_EQ(active, "Fresh lib");
  auto loaded = call("POST", "/api/databases/load", json{{"name", " Library.sqlite "}});
  ASSERT_TRUE(loaded);
  // The library holds one blind hand, but the reply says 0; the summary call below opens it and
  // finds 1.
  EXPECT_EQ(*loaded, json({{"ok", true}, {"active", "Library.sqlite"},
                           {"counts", {{"after", 0}, {"blind", 0}}}}))
      << "the counts are not read";
  EXPECT_EQ(active, "Library");
  EXPECT_EQ(get("/api/summary")["counts"]["blind"], 1);

  EXPECT_EQ(error("POST", "/api/databases/load", json{{"name", "Missing"}}), "Database not found.");
  EXPECT_FALSE(fs::exists(folder / "Missing.sqlite"));
  // No body, no name, a number, a path that climbs out of the folder, and an array get one message
  // from both routes. None of them may change active, as the check after the loop shows.
  for (const std::optional<json>& body :
       {std::optional<json>(), std::optional<json>(json::object()), std::optional<json>(json{{"name", 5}}),
        std::optional<json>(json{{"name", "../up"}}), std::optional<json>(json::array({"Library"}))}) {
    EXPECT_EQ(error("POST", "/api/databases/new", body), kBadNameMessage);
    EXPECT_EQ(error("POST", "/api/databases/load", body), kBadNameMessage);
  }
  EXPECT_EQ(active, "Library");

  // A directory named like a library exists; a library cannot be created in its place.
  build(json::array({{{"name", "taken.sqlite"}, {"directory", true}}}));
  EXPECT_EQ(error("POST", "/api/databases/new", json{{"name", "taken"}}),
            "A database with that name already exists.");
  // Loading accepts a name that exists without opening it, so a directory passes here and the
  // failure appears in the next summary.
  EXPECT_TRUE(call("POST", "/api/databases/load", json{{"name", "taken"}}));
  EXPECT_EQ(error("GET", "/api/summary"),
            "unable to open database file: " + (folder / "taken.sqlite").string());
}

// The active name may change only once the file has been created; otherwise a failed create would
// leave the site pointing at a library that does not exist.
TEST_F(Router, NewFailsWithoutChangingTheActiveName) {
  ofc_library_test::write_file(tmp / "file", "x");
  std::filesystem::path blocked = tmp / "file" / "Corvane";
  Site elsewhere{blocked, active, 4};
  auto r = dispatch(elsewhere, "POST", "/api/databases/new", json{{"name", "Fresh"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  EXPECT_EQ(active, "Library");
}

}  // namespace
}  // namespace ofc_library::api
