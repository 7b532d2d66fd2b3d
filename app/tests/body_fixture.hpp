// Sends commands through the real table, readers and writers to bodies on fake engines.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command_areas.hpp"
#include "corvane_lib/commands.hpp"
#include "fakes.hpp"

namespace corvane_test {

class BodyTest : public ::testing::Test {
 protected:
  BodyTest() {
    corvane_lib::add_trainer_commands(table, engines);
    state.processor_count = kProcessors;
  }
  // The processors the program reads at start, pinned.
  static constexpr uint32_t kProcessors = 4;

  // Dispatches `{"body": body}` (or `{"panel"...}` etc. when `key` says), runs what the command
  // queued, and returns its one answer.
  corvane_lib::Reply send(const std::string& command, const nlohmann::json& body,
                          const std::string& key = "body") {
    auto answers = std::make_shared<Answers>();
    nlohmann::json args = {{key, body}};
    corvane_lib::dispatch(table, state, host, pool, command, args.dump(),
                          std::make_unique<TestResponder>(answers));
    pool.run_all();
    EXPECT_EQ(answers->count(), 1u) << command;
    auto reply = answers->wait(std::chrono::milliseconds(0));
    return reply ? *reply : corvane_lib::Reply{corvane_lib::Reply::Kind::PlainText, "<none>"};
  }
  // The reply text of a command expected to succeed.
  std::string ok(const std::string& command, const nlohmann::json& body) {
    corvane_lib::Reply r = send(command, body);
    EXPECT_EQ(r.kind, corvane_lib::Reply::Kind::Ok) << r.text;
    return r.text;
  }
  // The error record of a command expected to fail with one.
  std::string error(const std::string& command, const nlohmann::json& body) {
    corvane_lib::Reply r = send(command, body);
    EXPECT_EQ(r.kind, corvane_lib::Reply::Kind::ApiError) << r.text;
    return r.text;
  }
  static std::string api_error_text(std::string_view code, std::string_view message) {
    return nlohmann::json({{"code", code}, {"message", message}}).dump();
  }
  static std::string invalid(std::string_view message) {
    return api_error_text("invalid_input", message);
  }

  FakeEngines engines;
  corvane_lib::CommandTable table;
  corvane_lib::AppState state;
  RecordingHost host;
  ManualExecutor pool;
};

inline const std::string kCancelledText =
    R"({"code":"cancelled","message":"The solve was cancelled."})";
inline const std::string kThreadStoppedText =
    R"({"code":"internal","message":"The solver thread stopped."})";
inline const std::string kWindowPanicText =
    R"({"code":"internal","message":"The solver hit an unexpected error."})";

// Three empty rows, and three given rows, as a page sends them.
inline const nlohmann::json kEmptyRows = {
    {"top", nlohmann::json::array()}, {"mid", nlohmann::json::array()},
    {"bot", nlohmann::json::array()}};
inline nlohmann::json rows(nlohmann::json top, nlohmann::json mid, nlohmann::json bot) {
  return {{"top", std::move(top)}, {"mid", std::move(mid)}, {"bot", std::move(bot)}};
}

// A JSON object with `extra`'s members added to (or replacing) `base`'s.
inline nlohmann::json with(nlohmann::json base, const nlohmann::json& extra) {
  base.update(extra);
  return base;
}

// A line valuation of five tray cards on empty rows at street 0, with `extra`'s members.
inline nlohmann::json lines_request(const nlohmann::json& extra = nlohmann::json::object()) {
  return with({{"mode", "pineapple"},
               {"tray", {0, 1, 2, 3, 4}},
               {"hero", kEmptyRows},
               {"street", 0},
               {"fl", 8},
               {"seed", 7}},
              extra);
}

}  // namespace corvane_test
