/*
 * Drives the library_api command through dispatch against a temporary folder and checks the reply
 * text, the saved state and the files. send wraps a request object, dispatches it and returns the
 * single answer, which must be there when dispatch returns because send never runs the manual
 * executor. Tests normally use the real routes of builtin_commands; two of them register a route
 * of their own to force an error or look at the lock. The active database name and its lock live
 * in AppState, so successive requests within a test affect each other.
 */
#include "library_command.hpp"

#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "corvane_lib/commands.hpp"
#include "fakes.hpp"
#include "ofc_library/library_file.hpp"

namespace corvane_lib {
namespace {

namespace fs = std::filesystem;
using corvane_test::Answers;
using corvane_test::ManualExecutor;
using corvane_test::RecordingHost;
using corvane_test::TestResponder;
using Kind = Reply::Kind;
using nlohmann::json;

class LibraryCommand : public ::testing::Test {
 protected:
  // The process id and test name keep parallel runs apart, and remove_all clears what an aborted
  // run may have left. The library folder itself is not created here, so a test can tell from its
  // existence whether a request reached the library.
  LibraryCommand() {
    root = fs::temp_directory_path() / ("corvane-library-command-" + std::to_string(::getpid()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    state.library_folder = root / "Corvane";
    state.processor_count = 6;
  }
  ~LibraryCommand() override { fs::remove_all(root); }

  // The answers are shared because the responder is moved into dispatch, while the test still
  // reads them afterwards. A non-void function cannot use ASSERT, so a missing answer is reported
  // and a placeholder returned instead of calling wait.
  Reply send(const json& request, const CommandTable& table = builtin_commands()) {
    auto answers = std::make_shared<Answers>();
    dispatch(table, state, host, manual, "library_api", json{{"request", request}}.dump(),
             std::make_unique<TestResponder>(answers));
    EXPECT_EQ(answers->count(), 1u) << "library_api answers on the window thread";
    return answers->count() ? *answers->wait() : Reply{Kind::PlainText, "<no answer>"};
  }

  fs::path root;
  AppState state;
  RecordingHost host;
  ManualExecutor manual;
};

TEST_F(LibraryCommand, AnswersTheRoutesReply) {
  Reply reply = send({{"url", "/api/summary"}});
  ASSERT_EQ(reply.kind, Kind::Ok) << reply.text;
  json summary = json::parse(reply.text);
  EXPECT_EQ(summary["databaseName"], "Library.sqlite");
  EXPECT_EQ(summary["maxWorkerThreads"], 6) << "the processor count comes from the state";
  EXPECT_EQ(summary["recommendedWorkerThreads"], 5);
  // This searches string values too, so it also relies on the summary holding no value with a
  // space in it.
  EXPECT_EQ(reply.text.find(' '), std::string::npos) << "compact JSON";
  // The folder did not exist before, so even this GET creates the folder and the database.
  EXPECT_TRUE(fs::is_regular_file(state.library_folder / "Library.sqlite"));
}

TEST_F(LibraryCommand, ErrorTextsBecomeCodes) {
  // The rows try an unknown path, a method in lower case, a name that climbs out of the folder and
  // a null body. All share one code, while the message keeps the route's own text.
  struct Case {
    json request;
    std::string code, message;
  } cases[] = {
      {{{"url", "/api/nope"}}, "invalid_input", "That library action is not available."},
      {{{"url", "/api/summary"}, {"method", "get"}}, "invalid_input",
       "That library action is not available."},
      {{{"url", "/api/databases/new"}, {"method", "POST"}, {"body", {{"name", "../x"}}}},
       "invalid_input", std::string(ofc_library::kBadNameMessage)},
      {{{"url", "/api/practice/next"}, {"method", "POST"}, {"body", nullptr}}, "invalid_input",
       "Solution not found."},
  };
  for (const auto& c : cases) {
    Reply reply = send(c.request);
    EXPECT_EQ(reply.kind, Kind::ApiError) << c.request.dump();
    EXPECT_EQ(reply.text, json({{"code", c.code}, {"message", c.message}}).dump()) << c.request.dump();
  }
  // A file where the library folder should be: the system's text, a storage failure.
  fs::create_directories(root);
  std::ofstream(root / "file") << "x";
  // root/file is a regular file, so using it as a directory fails with ENOTDIR, which is 20 on
  // Linux.
  state.library_folder = root / "file" / "Corvane";
  EXPECT_EQ(send({{"url", "/api/summary"}}).text,
            R"x({"code":"storage","message":"Not a directory (os error 20)"})x");
}

TEST_F(LibraryCommand, BusyFromTheGenerator) {
  CommandTable table;
  add_library_command(table, [](const ofc_library::api::Site&, std::string_view, std::string_view,
                                const std::optional<json>&) -> ofc_library::Result<json> {
    // The route hands back a message and no code, so "busy" has to be worked out from the text
    // outside the route.
    return ofc_library::fail(std::string(ofc_library::kGenerationRunningMessage));
  });
  EXPECT_EQ(send({{"url", "/api/generate"}, {"method", "POST"}}, table).text,
            R"({"code":"busy","message":"A database generation is already running."})");
}

TEST_F(LibraryCommand, TheActiveNameCarriesOverBetweenRequests) {
  // The spaces around the name are trimmed. The reply shows the file name with its extension,
  // while the state keeps the bare "Study", which the next request picks up without naming a
  // database.
  ASSERT_EQ(send({{"url", "/api/databases/new"}, {"method", "POST"}, {"body", {{"name", " Study "}}}}).text,
            R"({"active":"Study.sqlite","counts":{"after":0,"blind":0},"ok":true})");
  EXPECT_EQ(state.active_database, "Study");
  EXPECT_EQ(json::parse(send({{"url", "/api/summary"}}).text)["databaseName"], "Study.sqlite");
  // A failed switch changes nothing.
  EXPECT_EQ(send({{"url", "/api/databases/load"}, {"method", "POST"}, {"body", {{"name", "Gone"}}}}).kind,
            Kind::ApiError);
  EXPECT_EQ(state.active_database, "Study");
}

TEST_F(LibraryCommand, HoldsTheLockForTheRequestAndAlwaysLetsGo) {
  std::string seen_method;
  bool locked_inside = false;
  bool fail_next = false;
  CommandTable table;
  add_library_command(table, [&](const ofc_library::api::Site& site, std::string_view method,
                                 std::string_view, const std::optional<json>&) -> ofc_library::Result<json> {
    // Another thread cannot take the lock while the route runs.
    locked_inside = !std::async(std::launch::async, [&] {
                       // A second thread is needed because try_lock on a std::mutex its own thread
                       // already holds is undefined. If the lock is obtained, the same thread must
                       // also release it.
                       bool got = state.active_database_lock.try_lock();
                       if (got) state.active_database_lock.unlock();
                       return got;
                     }).get();
    seen_method = method;
    // The exception leaves the route while the lock is held. Its text must not appear in the
    // reply, which carries a general message instead.
    if (fail_next) throw std::runtime_error("a route failed unexpectedly");
    return json{{"active", site.active}};
  });
  EXPECT_EQ(send({{"url", "/api/summary"}}, table).text, R"({"active":"Library"})");
  EXPECT_TRUE(locked_inside);
  EXPECT_EQ(seen_method, "GET") << "no method is a GET";

  fail_next = true;
  Reply failed = send({{"url", "/api/summary"}}, table);
  EXPECT_EQ(failed.text, R"({"code":"internal","message":"The solver hit an unexpected error."})");
  // ASSERT rather than EXPECT: the unlock below is valid only if this try_lock succeeded, and
  // without that unlock the next send could not take the lock.
  ASSERT_TRUE(state.active_database_lock.try_lock()) << "the lock was left held";
  state.active_database_lock.unlock();
  fail_next = false;
  EXPECT_EQ(send({{"url", "/api/summary"}}, table).kind, Kind::Ok) << "the next request works";
}

TEST_F(LibraryCommand, StopRouteStopsEverySolveFirst) {
  // Jobs start at 1 because 0 is the value checked for a stopped panel. The query string must not
  // keep the route from matching, and the panels are cleared even though the route itself answers
  // with an error.
  for (size_t i = 0; i < 6; ++i) state.panels[i].claim(i + 1);
  Reply reply = send({{"url", "/api/generate/stop?now=1"}, {"method", "POST"}});
  EXPECT_EQ(reply.kind, Kind::ApiError) << "no generator is running yet";
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(state.panels[i].value(), 0u);
}

TEST_F(LibraryCommand, StoredBytesThatAreNotUtf8AreReplacedInTheReply) {
  {
    auto db = ofc_library::open_database(state.library_folder / "Library.sqlite");
    ASSERT_TRUE(db) << db.error();
    // CAST turns raw bytes into TEXT without checking them: x'41FF42' is A, a bad byte, B, and
    // x'70E28261' is p, a sequence cut short after two bytes, a. That gives one and two
    // replacement characters below. 9e999 overflows to infinity.
    db->execute(
        "INSERT INTO solutions(id, scenario_type, hero_key, hero_cards_json, archetype,"
        " features_json, samples, screen_samples, seed, best_set_key, best_ev, best_ci95,"
        " foul_pct, fantasyland_pct, avg_royalties) VALUES (1, 'blind', CAST(x'41FF42' AS TEXT),"
        " '[1]', CAST(x'70E28261' AS TEXT), '{}', 1, 1, 1, 's', 9e999, 0, 0, 0, 0)");
  }
  Reply reply = send({{"url", "/api/solutions"}});
  ASSERT_EQ(reply.kind, Kind::Ok) << reply.text;
  // json_text replaces each byte that is not part of a valid sequence; an infinity is null.
  EXPECT_EQ(reply.text,
            "[{\"archetype\":\"p\xEF\xBF\xBD\xEF\xBF\xBD" "a\",\"bestEv\":null,\"heroCards\":[1],"
            "\"heroKey\":\"A\xEF\xBF\xBD" "B\",\"id\":1,\"removal\":null,\"samples\":1,"
            "\"scenarioType\":\"blind\",\"seed\":1}]");
}

TEST_F(LibraryCommand, UnreadableRequestNeverReachesTheLibrary) {
  auto answers = std::make_shared<Answers>();
  dispatch(builtin_commands(), state, host, manual, "library_api", R"({"request":{"method":"GET"}})",
           std::make_unique<TestResponder>(answers));
  ASSERT_EQ(answers->count(), 1u);
  EXPECT_EQ(answers->wait()->kind, Kind::PlainText);
  EXPECT_NE(answers->wait()->text.find("url"), std::string::npos) << answers->wait()->text;
  // A summary request would have created the folder, so its absence shows that no route ran.
  EXPECT_FALSE(fs::exists(state.library_folder));
}

// A saved position's request is refused with the very message the line valuation gives the same
// body, whether the reader, the format or the input checks refuse it.
TEST_F(LibraryCommand, SavedPositionRequestIsCheckedAsTheLineValuation) {
  const json lines = {{"samples", 10},
                      {"lines", {{{"top", {0}}, {"mid", json::array()}, {"bot", json::array()},
                                  {"discard", -1}, {"n", 10}, {"sum", 1.0}, {"sum2", 1.0}}}}};
  auto valuation = [&](const json& body) {
    auto answers = std::make_shared<Answers>();
    dispatch(builtin_commands(), state, host, manual, "solve_trainer_lines",
             json{{"body", body}}.dump(), std::make_unique<TestResponder>(answers));
    manual.run_all();  // a refusal by the checks answers from the pool
    EXPECT_EQ(answers->count(), 1u);
    Reply reply = answers->count() ? *answers->wait() : Reply{Kind::PlainText, "<no answer>"};
    // Refusals come in two shapes: an ApiError holds JSON with a message, other replies are bare
    // text. Both are reduced to the message so they can be compared.
    if (reply.kind == Kind::ApiError) return json::parse(reply.text)["message"].get<std::string>();
    return reply.text;
  };
  const json good = json::parse(
      R"({"mode":"pineapple","tray":[0,1,2,3,4],"hero":{"top":[],"mid":[],"bot":[]},"street":0,"fl":8,"seed":1})");
  auto changed = [&](const char* key, json value) {
    json body = good;
    // A discarded value is the marker for erasing the key. Null cannot serve, since a null "crn"
    // is itself one of the cases.
    if (value.is_discarded()) {
      body.erase(key);
    } else {
      body[key] = std::move(value);
    }
    return body;
  };
  const json gone(json::value_t::discarded);
  // Each row breaks one member of the good body, except the last two, which are not objects at
  // all.
  const json cases[] = {
      changed("mode", "Pineapple"),
      changed("tray", {0, 1, 2, 3, 60}),
      changed("hero", {{"top", {5, 6, 7, 8}}, {"mid", json::array()}, {"bot", json::array()}}),
      changed("seed", -1),
      changed("seed", 1.5),
      changed("street", gone),
      changed("crn", nullptr),
      changed("opponents", json::array({good["hero"], good["hero"], good["hero"]})),
      json::array({1, 2}),
      json(nullptr),
  };
  for (const json& request : cases) {
    std::string expected = valuation(request);
    Reply saved = send({{"url", "/api/positions/save"},
                        {"method", "POST"},
                        {"body", {{"request", request}, {"result", lines}}}});
    ASSERT_EQ(saved.kind, Kind::ApiError) << request.dump();
    json error = json::parse(saved.text);
    EXPECT_EQ(error["code"], "invalid_input") << request.dump();
    EXPECT_EQ(error["message"], expected) << request.dump();
  }
  // The unchanged body with the same result is accepted, so the refusals above came from the
  // request. Id 1 shows that none of them left a row behind.
  Reply saved = send({{"url", "/api/positions/save"},
                      {"method", "POST"},
                      {"body", {{"request", good}, {"result", lines}}}});
  ASSERT_EQ(saved.kind, Kind::Ok) << saved.text;
  EXPECT_EQ(saved.text, R"({"id":1})");
}

}  // namespace
}  // namespace corvane_lib
