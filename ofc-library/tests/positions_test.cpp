// Saved positions through the router: save, list, detail and delete, what a save refuses, and an
// older library file that gains the table on open.
#include "library_site.hpp"
#include "ofc_library/fantasyland.hpp"
#include "ofc_library/library_file.hpp"
#include "routes_detail.hpp"

namespace ofc_library::api {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Both job and worker are present because a save drops them, and the tests check that. The
// argument lets a test change the mode and nothing else.
json opening_request(std::string mode = "pineapple") {
  return {{"mode", std::move(mode)},
          {"tray", {0, 13, 26, 39, 12}},
          {"hero", {{"top", json::array()}, {"mid", json::array()}, {"bot", json::array()}}},
          {"street", 0},
          {"fl", 8.0},
          {"seed", 1},
          {"samples", 40},
          {"workers", 2},
          {"worker", 1},
          {"job", 77}};
}

// Places the tray's five cards: 0 on top, 13 and 26 in the middle, 39 and 12 at the bottom. The
// figures agree, since sum 60 over n 40 gives ev 1.5. The refusal cases alter one member at a
// time, so the unchanged line has to pass.
json line(int discard = -1) {
  return {{"top", {0}},       {"mid", {13, 26}}, {"bot", {39, 12}}, {"discard", discard},
          {"ev", 1.5},        {"n", 40},         {"sum", 60.0},     {"sum2", 410.25},
          {"foul", 2.0},      {"oppFoul", 4.0},  {"flq", 0.0},      {"roy", 12.0},
          {"rowPts", 3.0},    {"royNet", 1.0},   {"flNet", 0.0},    {"winT", 20.0},
          {"winM", 18.0},     {"winB", 22.0},    {"dead", false}};
}

json lines_result() { return {{"samples", 40}, {"lines", {line(), line(0)}}, {"pruned", {1}}}; }

class Positions : public ofc_library_test::LibrarySite {
 protected:
  // A refused save records a test failure and returns 0, so r->at does not run on an error. Ids in
  // these tests start at 1, so a check on the returned id fails as well.
  int64_t save(json body) {
    auto r = call("POST", "/api/positions/save", std::move(body));
    EXPECT_TRUE(r) << r.error();
    return r ? r->at("id").get<int64_t>() : 0;
  }
  int64_t save_labelled(std::string label, json request = opening_request()) {
    return save(json{{"label", std::move(label)}, {"request", std::move(request)},
                     {"result", lines_result()}});
  }
  std::vector<int64_t> listed(std::string_view url = "/api/positions") {
    std::vector<int64_t> ids;
    for (const json& item : get(url)) ids.push_back(item["id"].get<int64_t>());
    return ids;
  }
};

TEST_F(Positions, SavedPositionComesBackWithoutTheWorkersShare) {
  int64_t id = save_labelled("Aces up");
  EXPECT_EQ(id, 1);
  json detail = get("/api/positions/1");
  // job and worker come off the expected request, while workers stays. Comparing whole objects
  // also shows that the save changed no other member.
  json expected_request = opening_request();
  expected_request.erase("job");
  expected_request.erase("worker");
  EXPECT_EQ(detail["request"], expected_request);
  EXPECT_EQ(detail["result"], lines_result());
  EXPECT_EQ(detail["label"], "Aces up");
  EXPECT_EQ(detail["mode"], "pineapple");
  EXPECT_EQ(detail["id"], 1);
  EXPECT_EQ(detail["createdAt"].get<std::string>().size(), 19u);  // "YYYY-MM-DD HH:MM:SS"

  json list = get("/api/positions");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], json({{"id", 1}, {"label", "Aces up"}, {"mode", "pineapple"},
                           {"createdAt", detail["createdAt"]}}));

  // No label, or a null one, is the empty label.
  EXPECT_EQ(save(json{{"request", opening_request()}, {"result", lines_result()}}), 2);
  EXPECT_EQ(get("/api/positions/2")["label"], "");
  EXPECT_EQ(save(json{{"label", nullptr}, {"request", opening_request()}, {"result", lines_result()}}),
            3);
  EXPECT_EQ(get("/api/positions/3")["label"], "");
}

TEST_F(Positions, ListIsNewestFirstAndFiltersByFormat) {
  // Rows written at known times: two share a second, so the later id comes first.
  library({{"sql",
            {"INSERT INTO saved_positions(id, label, mode, request_json, result_json, created_at) "
             "VALUES (1, 'a', 'pineapple', '{}', '{}', '2026-01-02 00:00:00'), "
             "(2, 'b', 'upj27', '{}', '{}', '2026-01-03 00:00:00'), "
             "(3, 'c', 'pineapple', '{}', '{}', '2026-01-01 00:00:00'), "
             "(4, 'd', 'pineapple', '{}', '{}', '2026-01-02 00:00:00')"}}});
  // Row 2 has the latest day. Rows 4 and 1 share 2026-01-02 00:00:00, so the higher id leads, and
  // row 3 comes last although its id is above 1 and 2.
  EXPECT_EQ(listed(), (std::vector<int64_t>{2, 4, 1, 3}));
  EXPECT_EQ(listed("/api/positions?mode=pineapple"), (std::vector<int64_t>{4, 1, 3}));
  EXPECT_EQ(listed("/api/positions?mode=upj27"), (std::vector<int64_t>{2}));
  EXPECT_EQ(listed("/api/positions?mode="), (std::vector<int64_t>{2, 4, 1, 3}));
  // An unknown mode is no error in the list: it matches no row and gives an empty array.
  EXPECT_EQ(listed("/api/positions?mode=omaha"), std::vector<int64_t>{});
  // A stored column that is not JSON reads as null; the rest of the record stays.
  library({{"sql",
            {"INSERT INTO saved_positions(id, mode, request_json, result_json) "
             "VALUES (9, 'pineapple', 'not json', '[1,')"}}},
          "Other.sqlite");
  active = "Other";
  json broken = get("/api/positions/9");
  EXPECT_TRUE(broken["request"].is_null());
  EXPECT_TRUE(broken["result"].is_null());
  EXPECT_EQ(broken["label"], "");
}

TEST_F(Positions, DeleteRemovesOnlyThatPosition) {
  save_labelled("one");
  save_labelled("two");
  auto deleted = call("POST", "/api/positions/1/delete");
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(*deleted, json({{"deleted", true}}));
  EXPECT_EQ(listed(), std::vector<int64_t>{2});
  // A delete cannot be repeated: the second try finds no row and answers the same message as
  // reading the deleted id.
  EXPECT_EQ(error("GET", "/api/positions/1"), kPositionNotFoundMessage);
  EXPECT_EQ(error("POST", "/api/positions/1/delete"), kPositionNotFoundMessage);
}

TEST_F(Positions, IdsReadAsTheOtherIdRoutesAndOnlyInTheRoutesShapes) {
  save_labelled("one");
  // These have the shape of a route, so the id decides. Empty and non-numeric ids, 2 and -1, which
  // have no row, and 9223372036854775808, one past the largest signed 64-bit integer, get the same
  // answer. save is read as an id here too.
  for (auto [method, url] : std::initializer_list<std::pair<const char*, const char*>>{
           {"GET", "/api/positions/"},
           {"GET", "/api/positions/x"},
           {"GET", "/api/positions/2"},
           {"GET", "/api/positions/-1"},
           {"GET", "/api/positions/9223372036854775808"},
           {"GET", "/api/positions/save"},
           {"POST", "/api/positions/x/delete"},
           {"POST", "/api/positions//delete"},
           {"POST", "/api/positions/save/delete"},
           {"POST", "/api/positions/2/delete"},
       }) {
    EXPECT_EQ(error(method, url), kPositionNotFoundMessage) << method << " " << url;
  }
  EXPECT_EQ(error("POST", "/api/positions"), kNotAvailableMessage);
  EXPECT_EQ(error("POST", "/api/positions/1"), kNotAvailableMessage);
  EXPECT_EQ(error("POST", "/api/positions/1/delete/"), kNotAvailableMessage);
  EXPECT_EQ(error("POST", "/api/positions/delete"), kNotAvailableMessage);
  // Only the routes' own shapes: one id segment, and for a delete "/delete" after it.
  for (auto [method, url] : std::initializer_list<std::pair<const char*, const char*>>{
           {"GET", "/api/positions/1/delete"},
           {"GET", "/api/positions/x/y/1"},
           {"GET", "/api/positions/../1"},
           {"GET", "/api/positions//1"},
           {"POST", "/api/positions/zz/2/delete"},
           {"POST", "/api/positions/../1/delete"},
       }) {
    // Several of these end in an id that exists. A route that looked just at the last segment
    // would answer /api/positions/x/y/1 with position 1.
    EXPECT_EQ(error(method, url), kNotAvailableMessage) << method << " " << url;
  }
  EXPECT_EQ(get("/api/positions").size(), 1u) << "nothing was deleted";
  EXPECT_EQ(error("GET", "/api/positions/"), kPositionNotFoundMessage);
  EXPECT_EQ(get("/api/positions?").size(), 1u) << "an empty query is still the list";
  EXPECT_EQ(get("/api/positions/+1")["id"], 1);
}

TEST_F(Positions, SaveRefusesWhatItCannotShowAgain) {
  auto with = [](const char* key, json value) {
    json body = {{"label", "x"}, {"request", opening_request()}, {"result", lines_result()}};
    body[key] = std::move(value);
    return body;
  };
  // Wraps one altered line in a result without samples or pruned, which are optional: the full
  // board further down passes in this form. A discarded value removes the key instead of setting
  // it.
  auto result_with_line = [](const char* key, json value) {
    json l = line();
    if (value.is_discarded()) {
      l.erase(key);
    } else {
      l[key] = std::move(value);
    }
    return json{{"lines", {l}}};
  };
  // null cannot mark a key for removal, because null is itself a value under test: ev may be null.
  // A discarded json value is not valid content, so it can serve as the mark.
  const json gone(json::value_t::discarded);
  // 200 bytes but 100 characters. With one more letter it is refused and alone it passes, so the
  // label limit counts characters, not bytes.
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "\xC3\xA9";  // é, two bytes each
  // Several cases sit just outside a limit: a label of 101, n of 4294967296, one more than 32
  // unsigned bits hold, and card 256, one more than a byte holds. Rows of 4, 6 and 6 cards are one
  // above the 3, 5 and 5 that pass below. Pineapple fails on its capital letter, so modes match by
  // case.
  struct Case {
    const char* name;
    json body;
    std::string_view message;
  } cases[] = {
      {"label_101", with("label", std::string(101, 'a')), kPositionLabelMessage},
      {"label_101_wide", with("label", hundred + "a"), kPositionLabelMessage},
      {"label_number", with("label", 5), kPositionLabelMessage},
      {"no_request", json{{"result", lines_result()}}, kUnknownFormatMessage},
      {"request_not_object", with("request", json::array({1})), kUnknownFormatMessage},
      {"request_unknown_mode", with("request", opening_request("Pineapple")),
       kUnknownFormatMessage},
      {"no_result", json{{"request", opening_request()}}, kPositionResultMessage},
      {"result_array", with("result", json::array({line()})), kPositionResultMessage},
      {"lines_not_array", with("result", {{"lines", line()}}), kPositionResultMessage},
      {"line_not_object", with("result", {{"lines", {5}}}), kPositionResultMessage},
      {"line_without_sum", with("result", result_with_line("sum", gone)), kPositionResultMessage},
      {"line_without_sum2", with("result", result_with_line("sum2", gone)),
       kPositionResultMessage},
      {"line_without_n", with("result", result_with_line("n", gone)), kPositionResultMessage},
      {"line_without_top", with("result", result_with_line("top", gone)),
       kPositionResultMessage},
      {"line_without_discard", with("result", result_with_line("discard", gone)),
       kPositionResultMessage},
      {"negative_n", with("result", result_with_line("n", -1)), kPositionResultMessage},
      {"fraction_n", with("result", result_with_line("n", 2.5)), kPositionResultMessage},
      {"n_over_uint32", with("result", result_with_line("n", 4294967296LL)),
       kPositionResultMessage},
      {"card_256", with("result", result_with_line("mid", {256})), kPositionResultMessage},
      {"top_of_four", with("result", result_with_line("top", {0, 1, 2, 3})),
       kPositionResultMessage},
      {"top_of_seven", with("result", result_with_line("top", {0, 1, 2, 3, 4, 5, 6})),
       kPositionResultMessage},
      {"mid_of_six", with("result", result_with_line("mid", {0, 1, 2, 3, 4, 5})),
       kPositionResultMessage},
      {"bot_of_six", with("result", result_with_line("bot", {0, 1, 2, 3, 4, 5})),
       kPositionResultMessage},
      {"card_text", with("result", result_with_line("bot", {"As"})), kPositionResultMessage},
      {"discard_fraction", with("result", result_with_line("discard", 0.5)),
       kPositionResultMessage},
      {"sum_text", with("result", result_with_line("sum", "1")), kPositionResultMessage},
      {"ev_text", with("result", result_with_line("ev", "1")), kPositionResultMessage},
      {"dead_number", with("result", result_with_line("dead", 1)), kPositionResultMessage},
      {"no_lines", with("result", {{"lines", json::array()}, {"samples", 40}}),
       kPositionResultMessage},
      {"pruned_negative", with("result", {{"lines", {line()}}, {"pruned", {-1}}}),
       kPositionResultMessage},
      {"samples_text", with("result", {{"lines", {line()}}, {"samples", "40"}}),
       kPositionResultMessage},
      {"over_1_mb", with("result", {{"lines", {line()}}, {"note", std::string(1 << 20, 'x')}}),
       kPositionTooLargeMessage},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error("POST", "/api/positions/save", c.body), c.message) << c.name;
  }
  // Checked once after the loop: a single refusal that still stored its row would show here.
  EXPECT_EQ(get("/api/positions"), json::array()) << "nothing was written";
  // The edges that pass: 100 characters of two bytes, a null statistic, a result just under 1 MB.
  EXPECT_GT(save(with("label", hundred)), 0);
  EXPECT_GT(save(with("result", result_with_line("ev", nullptr))), 0);
  json full = result_with_line("top", {1, 2, 3});
  full["lines"][0]["mid"] = {4, 5, 6, 7, 8};
  full["lines"][0]["bot"] = {9, 10, 11, 14, 15};
  EXPECT_GT(save(with("result", full)), 0);
  json near = {{"lines", {line()}}, {"note", ""}};
  // The size check covers the request as stored, without job and worker, so they are dropped
  // before measuring. Leaving them in would make room too small, and the text one byte longer
  // would still pass.
  std::string request_text = [] {
    json r = opening_request();
    r.erase("job");
    r.erase("worker");
    return r.dump();
  }();
  // Each x adds one byte to the dumped text. With room of them, request and result together come
  // to kMaxPositionBytes - 1.
  size_t room = kMaxPositionBytes - 1 - request_text.size() - near.dump().size();
  near["note"] = std::string(room, 'x');
  EXPECT_GT(save(with("result", near)), 0);
  // One byte more reaches kMaxPositionBytes itself and is refused, so the two texts together must
  // stay below it.
  near["note"] = std::string(room + 1, 'x');
  EXPECT_EQ(error("POST", "/api/positions/save", with("result", near)), kPositionTooLargeMessage);
}

// The site supplies a function that sees the request and may refuse it. Its text comes back
// unchanged as the error, and nullopt lets the save go on.
TEST_F(Positions, TheSitesRequestCheckDecides) {
  site.check_request = [](const json& request) -> std::optional<std::string> {
    if (request.value("samples", 0) > 50) return "checked: too many samples";
    return std::nullopt;
  };
  json body = {{"request", opening_request()}, {"result", lines_result()}};
  // 51 is the first count over the limit and is refused, while 50 passes. The save that follows
  // gets id 1, so the refused one took no row.
  body["request"]["samples"] = 51;
  EXPECT_EQ(error("POST", "/api/positions/save", body), "checked: too many samples");
  body["request"]["samples"] = 50;
  EXPECT_EQ(save(body), 1);
}

TEST_F(Positions, OlderLibraryFileGainsTheTableAndKeepsItsRows) {
  fs::create_directories(folder);
  fs::path file = folder / "Library.sqlite";
  {
    // A raw connection leaves the file with just what the two statements make; open_database would
    // add the missing tables and spoil the starting state. The inner scope closes the connection
    // before the router opens the same file.
    db::Connection raw(file, db::library_open_flags(), 0);
    raw.execute("CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    raw.execute("INSERT INTO metadata(key, value) VALUES ('mode', 'upj27')");
  }
  // This is the first call that opens the old file through the router. The save can succeed
  // because opening has added the table.
  EXPECT_EQ(save_labelled("kept"), 1);
  auto db = open_database(file);
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(read_metadata(*db, "mode"), "upj27");
  db::Statement columns(*db, "SELECT COUNT(*) FROM pragma_table_info('saved_positions')");
  ASSERT_TRUE(columns.step());
  // The columns are id, label, mode, request_json, result_json and created_at; adding one changes
  // this number.
  EXPECT_EQ(columns.integer(0), 6);
}

}  // namespace
}  // namespace ofc_library::api
