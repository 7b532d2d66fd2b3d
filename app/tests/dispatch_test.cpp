#include "corvane_lib/commands.hpp"

#include <array>
#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "blocking_pool.hpp"
#include "command_steps.hpp"
#include "command_table.hpp"
#include "progress.hpp"
#include "fakes.hpp"

namespace corvane_lib {
namespace {

using corvane_test::Answers;
using corvane_test::ManualExecutor;
using corvane_test::RecordingHost;
using corvane_test::TestResponder;
using Kind = Reply::Kind;

const std::string kUnknownPanel = R"({"code":"invalid_input","message":"Unknown solver panel."})";
const std::string kWindowPanic =
    R"({"code":"internal","message":"The solver hit an unexpected error."})";
const std::string kThreadPanic = R"({"code":"internal","message":"The solver thread stopped."})";
const std::string kCancelled = R"({"code":"cancelled","message":"The solve was cancelled."})";

class Dispatch : public ::testing::Test {
 protected:
  // Dispatches and returns the answer given before dispatch returned, if any.
  std::shared_ptr<Answers> send(std::string_view command, std::string_view args,
                                Executor* pool = nullptr) {
    auto answers = std::make_shared<Answers>();
    dispatch(table, state, host, pool ? *pool : manual, command, args,
             std::make_unique<TestResponder>(answers));
    return answers;
  }
  Reply send_now(std::string_view command, std::string_view args) {
    auto answers = send(command, args);
    EXPECT_EQ(answers->count(), 1u) << command << " must answer before dispatch returns";
    return answers->count() ? *answers->wait() : Reply{Kind::PlainText, "<no answer>"};
  }
  std::array<uint64_t, 6> tokens() const {
    std::array<uint64_t, 6> out{};
    for (size_t i = 0; i < 6; ++i) out[i] = state.panels[i].value();
    return out;
  }
  void preset_tokens() {
    for (size_t i = 0; i < 6; ++i) state.panels[i].claim(i + 1);
  }

  CommandTable table = builtin_commands();
  AppState state;
  RecordingHost host;
  ManualExecutor manual;
};

struct CancelCase {
  const char* name;
  const char* args;
  Kind kind;
  std::string text_or_part;  // the exact text, or for plain text a part of it
  std::array<uint64_t, 6> tokens_after;
};

class CancelSolve : public Dispatch, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelSolve, ZeroesTheNamedPanelOnly) {
  const CancelCase& c = GetParam();
  preset_tokens();
  Reply reply = send_now("cancel_solve", c.args);
  EXPECT_EQ(reply.kind, c.kind) << reply.text;
  if (c.kind == Kind::PlainText) {
    EXPECT_NE(reply.text.find("cancel_solve"), std::string::npos) << reply.text;
    EXPECT_NE(reply.text.find(c.text_or_part), std::string::npos) << reply.text;
  } else {
    EXPECT_EQ(reply.text, c.text_or_part);
  }
  EXPECT_EQ(tokens(), c.tokens_after);
}

using T6 = std::array<uint64_t, 6>;
INSTANTIATE_TEST_SUITE_P(
    Cases, CancelSolve,
    ::testing::Values(
        CancelCase{"trainer", R"({"panel":"trainer"})", Kind::Ok, "null", T6{0, 2, 3, 4, 5, 6}},
        CancelCase{"taiwanese", R"({"panel":"taiwanese"})", Kind::Ok, "null", T6{1, 0, 3, 4, 5, 6}},
        CancelCase{"stats", R"({"panel":"stats"})", Kind::Ok, "null", T6{1, 2, 0, 4, 5, 6}},
        CancelCase{"variance", R"({"panel":"variance"})", Kind::Ok, "null", T6{1, 2, 3, 0, 5, 6}},
        CancelCase{"flvalue", R"({"panel":"flvalue"})", Kind::Ok, "null", T6{1, 2, 3, 4, 0, 6}},
        CancelCase{"grade", R"({"panel":"grade"})", Kind::Ok, "null", T6{1, 2, 3, 4, 5, 0}},
        CancelCase{"generation", R"({"panel":"generation"})", Kind::Ok, "null", T6{}},
        CancelCase{"capital", R"({"panel":"Trainer"})", Kind::ApiError, kUnknownPanel,
                   T6{1, 2, 3, 4, 5, 6}},
        CancelCase{"empty_name", R"({"panel":""})", Kind::ApiError, kUnknownPanel,
                   T6{1, 2, 3, 4, 5, 6}},
        CancelCase{"repeated_key_last_wins", R"({"panel":"Trainer","panel":"grade"})", Kind::Ok,
                   "null", T6{1, 2, 3, 4, 5, 0}},
        CancelCase{"extra_keys_ignored", R"({"panel":"stats","job":3})", Kind::Ok, "null",
                   T6{1, 2, 0, 4, 5, 6}},
        CancelCase{"number", R"({"panel":5})", Kind::PlainText, "panel", T6{1, 2, 3, 4, 5, 6}},
        CancelCase{"null", R"({"panel":null})", Kind::PlainText, "panel", T6{1, 2, 3, 4, 5, 6}},
        CancelCase{"missing", R"({})", Kind::PlainText, "the argument panel is missing",
                   T6{1, 2, 3, 4, 5, 6}},
        CancelCase{"not_an_object", R"(["trainer"])", Kind::PlainText,
                   "must be a JSON object (with the key panel)", T6{1, 2, 3, 4, 5, 6}},
        CancelCase{"a_text", R"("trainer")", Kind::PlainText, "must be a JSON object",
                   T6{1, 2, 3, 4, 5, 6}},
        CancelCase{"top_level_null", "null", Kind::PlainText, "must be a JSON object",
                   T6{1, 2, 3, 4, 5, 6}},
        CancelCase{"not_json", R"({"panel":)", Kind::PlainText, "JSON", T6{1, 2, 3, 4, 5, 6}},
        CancelCase{"empty_text", "", Kind::PlainText, "JSON", T6{1, 2, 3, 4, 5, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatch, UnknownNamesAreRejectedWithTheirName) {
  for (const char* name : {"solve_trainer_line", "Cancel_solve", "cancel_solve ", "", "eval"}) {
    auto answers = std::make_shared<Answers>();
    EXPECT_FALSE(dispatch(table, state, host, manual, name, R"({"panel":"trainer"})",
                          std::make_unique<TestResponder>(answers)));
    ASSERT_EQ(answers->count(), 1u);
    Reply reply = *answers->wait();
    EXPECT_EQ(reply.kind, Kind::PlainText);
    EXPECT_NE(reply.text.find(std::string("Command ") + name + " "), std::string::npos)
        << reply.text;
  }
  EXPECT_EQ(manual.pending(), 0u);
}

TEST_F(Dispatch, TheBuiltinTableHoldsEveryCommand) {
  const CommandTable& builtin = builtin_commands();
  // Every name the pages may invoke has its body, with the argument and thread of its row.
  for (const auto& info : kCommands) {
    const CommandEntry* entry = builtin.find(info.name);
    ASSERT_NE(entry, nullptr) << info.name;
    EXPECT_EQ(entry->argument_key, info.argument_key) << info.name;
    EXPECT_EQ(entry->runs_on, info.runs_on) << info.name;
    EXPECT_TRUE(entry->start) << info.name;
  }
  ASSERT_NE(builtin.find("cancel_solve"), nullptr);
  EXPECT_EQ(builtin.find("cancel_solve")->runs_on, RunsOn::WindowThreadUncaptured);
  EXPECT_EQ(builtin.find("cancel_solve")->argument_key, "panel");
  ASSERT_NE(builtin.find("solve_trainer_lines"), nullptr);
  EXPECT_EQ(builtin.find("solve_trainer_lines")->runs_on, RunsOn::Long);
}

TEST_F(Dispatch, EveryCommandRunsWhereTheTableSays) {
  // Stand-in bodies for all eleven names: each reads its argument as any JSON and echoes it.
  CommandTable all;
  for (const auto& info : kCommands) {
    all.add_body(info.name, [](AppState&, Host&, const nlohmann::json& arg)
                                -> std::variant<ArgumentError, Work> {
      std::string text = arg.dump();
      return Work([text] { return BodyResult{JsonText{text}}; });
    });
  }
  size_t long_count = 0;
  for (const auto& info : kCommands) {
    std::string args = "{\"" + std::string(info.argument_key) + "\":1}";
    auto answers = std::make_shared<Answers>();
    EXPECT_TRUE(dispatch(all, state, host, manual, info.name, args,
                         std::make_unique<TestResponder>(answers)));
    bool is_long = info.runs_on == RunsOn::Long;
    long_count += is_long;
    EXPECT_EQ(answers->count(), is_long ? 0u : 1u) << info.name;
    EXPECT_EQ(manual.pending(), is_long ? 1u : 0u) << info.name;
    manual.run_all();
    ASSERT_EQ(answers->count(), 1u) << info.name;
    EXPECT_EQ(answers->wait()->text, "1") << info.name;
    // The same name without its argument key is refused at once and queues nothing.
    auto missing = std::make_shared<Answers>();
    dispatch(all, state, host, manual, info.name, R"({"other":1})",
             std::make_unique<TestResponder>(missing));
    ASSERT_EQ(missing->count(), 1u) << info.name;
    EXPECT_EQ(missing->wait()->kind, Kind::PlainText) << info.name;
    EXPECT_NE(missing->wait()->text.find(std::string(info.argument_key)), std::string::npos);
    EXPECT_EQ(manual.pending(), 0u) << info.name;
  }
  EXPECT_EQ(long_count, 5u);
  EXPECT_THROW(all.add_body("solve_trainer_line", nullptr), std::invalid_argument);
  EXPECT_EQ(command_info("Solve_opening"), nullptr);
}

TEST_F(Dispatch, ArgumentsNestedTooDeeplyAreRefused) {
  std::string deep = R"({"panel":"trainer","x":)" + std::string(100000, '[') +
                     std::string(100000, ']') + "}";
  Reply reply = send_now("cancel_solve", deep);
  EXPECT_EQ(reply.kind, Kind::PlainText);
  EXPECT_NE(reply.text.find("deeply"), std::string::npos) << reply.text;

  std::string fine = R"({"panel":"trainer","x":)" + std::string(100, '[') +
                     std::string(100, ']') + "}";
  EXPECT_EQ(send_now("cancel_solve", fine).kind, Kind::Ok);
}

// An over-long argument text (a save of 150,000 candidate lines, say) is refused before it is
// parsed, so the body never runs; one just inside the limit is read as usual.
TEST_F(Dispatch, ArgumentsLongerThanTheLimitAreRefusedUnread) {
  auto reads = std::make_shared<std::atomic<int>>(0);
  table.add_body("library_api", [reads](AppState&, Host&, const nlohmann::json&)
                                    -> std::variant<ArgumentError, Work> {
    ++*reads;
    return Work([]() -> BodyResult { return JsonText{"{}"}; });
  });
  const size_t limit = size_t{2} << 20;
  auto request_of = [](size_t bytes) {
    std::string head = R"({"request":{"url":"/api/positions/save","method":"POST","body":")";
    std::string tail = "\"}}";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
  };
  Reply refused = send_now("library_api", request_of(limit + 1));
  EXPECT_EQ(refused.kind, Kind::PlainText);
  EXPECT_EQ(refused.text, "Command library_api: its arguments are longer than 2 MB.");
  EXPECT_EQ(*reads, 0);
  Reply read = send_now("library_api", request_of(limit));
  EXPECT_EQ(read.kind, Kind::Ok) << read.text;
  EXPECT_EQ(*reads, 1);
}

// A window-thread command whose body fails on request, and counts its runs.
struct FlakyBody {
  std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
  Start start() const {
    auto runs_ = runs;
    return reading<OpeningBody>([runs_](AppState&, Host&, OpeningBody body) -> Work {
      return [runs_, body]() -> BodyResult {
        ++*runs_;
        if (body.policy == "throw") throw std::runtime_error("engine failure");
        if (body.policy == "throw-int") throw 5;
        if (body.policy == "error") return api_error(kInvalidInput, "Unknown OFC format.");
        return JsonText{R"({"seed":)" + std::to_string(body.seed) + "}"};
      };
    });
  }
};

TEST_F(Dispatch, WindowThreadFailuresBecomeInternalAndTheNextCallWorks) {
  FlakyBody flaky;
  table.add("solve_opening", CommandEntry{RunsOn::WindowThread, "body", flaky.start()});
  const std::string good = R"({"body":{"mode":"p","cards":[],"fl":0,"policy":"","seed":4}})";
  const std::string fail = R"({"body":{"mode":"p","cards":[],"fl":0,"policy":"throw","seed":4}})";
  const std::string fail_int =
      R"({"body":{"mode":"p","cards":[],"fl":0,"policy":"throw-int","seed":4}})";
  const std::string error = R"({"body":{"mode":"p","cards":[],"fl":0,"policy":"error","seed":4}})";

  Reply r1 = send_now("solve_opening", fail);
  EXPECT_EQ(r1.kind, Kind::ApiError);
  EXPECT_EQ(r1.text, kWindowPanic);
  Reply r2 = send_now("solve_opening", fail_int);
  EXPECT_EQ(r2.text, kWindowPanic);
  Reply r3 = send_now("solve_opening", good);
  EXPECT_EQ(r3.kind, Kind::Ok);
  EXPECT_EQ(r3.text, R"({"seed":4})");
  Reply r4 = send_now("solve_opening", error);
  EXPECT_EQ(r4.kind, Kind::ApiError);
  EXPECT_EQ(r4.text, R"({"code":"invalid_input","message":"Unknown OFC format."})");
  EXPECT_EQ(*flaky.runs, 4);
}

TEST_F(Dispatch, UnreadableBodyNeverReachesTheBody) {
  FlakyBody flaky;
  table.add("solve_opening", CommandEntry{RunsOn::WindowThread, "body", flaky.start()});
  struct Case {
    const char* args;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {R"({"body":{"mode":"pineapple","cards":[0,1,2,3,4],"fl":8,"policy":""}})",
       {"solve_opening", "body", "seed"}},
      {R"({"body":{"mode":"pineapple","cards":[0,1,2,3,4],"fl":8,"policy":"","seed":7.0}})",
       {"solve_opening", "body", "seed"}},
      {R"({"body":"text"})", {"solve_opening", "body", "object"}},
      {R"({"body":null})", {"solve_opening", "body"}},
      {R"({"bodies":{}})", {"solve_opening", "body", "missing"}},
      // Valid JSON, but no double holds it.
      {R"({"body":{"mode":"pineapple","cards":[0,1,2,3,4],"fl":1e999,"policy":"","seed":7}})",
       {"solve_opening", "out of range"}},
      {R"({"body":{"mode":"pineapple","cards":[0],"fl":-1e400,"policy":"","seed":7}})",
       {"solve_opening", "out of range"}},
  };
  for (const auto& c : cases) {
    Reply reply = send_now("solve_opening", c.args);
    EXPECT_EQ(reply.kind, Kind::PlainText);
    for (const auto& part : c.parts) {
      EXPECT_NE(reply.text.find(part), std::string::npos) << c.args << " -> " << reply.text;
    }
  }
  EXPECT_EQ(*flaky.runs, 0);
}

// A long command built from the core's own steps, with a stand-in engine that calls the gate once
// per sample and can be held at its first sample.
struct FakeLines {
  std::shared_ptr<std::promise<void>> release;  // when set, the engine waits here first
  std::shared_future<void> released;

  Start start() const {
    std::shared_future<void> wait = released;
    return reading<LinesBody>([wait](AppState& state, Host& host, LinesBody body) -> Work {
      LinesShare share = lines_share(body);
      PanelClaim claim = claim_panel(state, Panel::Trainer, body.job);
      SampleGate gate = sample_gate(host, claim.token, "trainer", claim.job, share.total,
                                    share.worker);
      std::string policy = body.policy.value_or("v5");
      return [wait, gate, share, policy]() -> BodyResult {
        if (wait.valid()) wait.wait();
        if (policy == "panic") throw std::runtime_error("engine failure");
        for (uint32_t i = 0; i < share.total; ++i) {
          if (!gate()) return cancelled();
        }
        return JsonText{std::to_string(gate.done())};
      };
    });
  }
};

std::string lines_args(const std::string& extra) {
  return R"({"body":{"mode":"pineapple","tray":[0,1,2,3,4],"hero":{"top":[],"mid":[],"bot":[]},)"
         R"("street":0,"fl":0,"seed":1)" +
         extra + "}}";
}

TEST_F(Dispatch, LongCommandClaimsBeforeItsWorkIsQueued) {
  table.add("solve_trainer_lines", CommandEntry{RunsOn::Long, "body", FakeLines{}.start()});
  auto answers = send("solve_trainer_lines", lines_args(R"(,"job":7,"samples":10)"));
  EXPECT_EQ(answers->count(), 0u) << "a long command answers from the pool";
  EXPECT_EQ(manual.pending(), 1u);
  EXPECT_EQ(state.panel(Panel::Trainer).value(), 7u) << "claimed on the dispatching thread";

  // The stop arrives before the pool has started the body: it must not be lost.
  EXPECT_EQ(send_now("cancel_solve", R"({"panel":"trainer"})").kind, Kind::Ok);
  manual.run_all();
  ASSERT_EQ(answers->count(), 1u);
  EXPECT_EQ(answers->wait()->text, kCancelled);
  EXPECT_TRUE(host.events().empty());
}

TEST_F(Dispatch, LongCommandOutcomes) {
  table.add("solve_trainer_lines", CommandEntry{RunsOn::Long, "body", FakeLines{}.start()});
  struct Case {
    const char* name;
    std::string extra;
    std::function<void(AppState&)> before_run;
    Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {"runs", R"(,"job":7,"samples":30)", nullptr, Kind::Ok, "30"},
      {"job0_not_cancellable", R"(,"samples":30)",
       [](AppState& s) { s.panel(Panel::Trainer).cancel(); }, Kind::Ok, "30"},
      {"cancelled", R"(,"job":7,"samples":30)",
       [](AppState& s) { s.panel(Panel::Trainer).cancel(); }, Kind::ApiError, kCancelled},
      {"superseded", R"(,"job":7,"samples":30)",
       [](AppState& s) { s.panel(Panel::Trainer).claim(8); }, Kind::ApiError, kCancelled},
      {"other_panel_goes_on", R"(,"job":7,"samples":30)",
       [](AppState& s) { s.panel(Panel::Stats).cancel(); }, Kind::Ok, "30"},
      {"library_stop_cancels", R"(,"job":7,"samples":30)",
       [](AppState& s) {
         begin_library_request(s, LibraryRequest{"/api/generate/stop", "POST", std::nullopt});
       },
       Kind::ApiError, kCancelled},
      {"panic", R"(,"job":7,"policy":"panic")", nullptr, Kind::ApiError, kThreadPanic},
  };
  for (const auto& c : cases) {
    state.cancel_solvers();
    auto answers = send("solve_trainer_lines", lines_args(c.extra));
    if (c.before_run) c.before_run(state);
    manual.run_all();
    ASSERT_EQ(answers->count(), 1u) << c.name;
    Reply reply = *answers->wait();
    EXPECT_EQ(reply.kind, c.kind) << c.name;
    EXPECT_EQ(reply.text, c.text) << c.name;
  }
}

TEST_F(Dispatch, LongCommandWithUnreadableBodyTouchesNoToken) {
  table.add("solve_trainer_lines", CommandEntry{RunsOn::Long, "body", FakeLines{}.start()});
  state.panel(Panel::Trainer).claim(3);
  Reply reply = send_now("solve_trainer_lines", R"({"body":{"job":9,"mode":"pineapple"}})");
  EXPECT_EQ(reply.kind, Kind::PlainText);
  EXPECT_NE(reply.text.find("tray"), std::string::npos) << reply.text;
  EXPECT_EQ(state.panel(Panel::Trainer).value(), 3u);
  EXPECT_EQ(manual.pending(), 0u);
}

TEST_F(Dispatch, LongCommandProgressFollowsTheWorkersShare) {
  table.add("solve_trainer_lines", CommandEntry{RunsOn::Long, "body", FakeLines{}.start()});
  auto answers = send("solve_trainer_lines",
                      lines_args(R"(,"job":4,"samples":1000,"workers":3,"worker":5)"));
  manual.run_all();
  EXPECT_EQ(answers->wait()->text, "333");
  auto events = host.events();
  ASSERT_EQ(events.size(), 15u);
  EXPECT_EQ(events.front().payload,
            R"({"done":1,"job":4,"panel":"trainer","total":333,"worker":5})");
  EXPECT_EQ(events.back().payload,
            R"({"done":333,"job":4,"panel":"trainer","total":333,"worker":5})");
}

TEST_F(Dispatch, PoolThatRefusesWorkAnswersInternal) {
  table.add("solve_trainer_lines", CommandEntry{RunsOn::Long, "body", FakeLines{}.start()});
  corvane_test::RefusingExecutor refusing;
  auto answers = send("solve_trainer_lines", lines_args(R"(,"job":7)"), &refusing);
  ASSERT_EQ(answers->count(), 1u);
  EXPECT_EQ(answers->wait()->text, kThreadPanic);
}

TEST_F(Dispatch, WorkDroppedWithoutRunningStillAnswers) {
  table.add("solve_trainer_lines", CommandEntry{RunsOn::Long, "body", FakeLines{}.start()});
  std::shared_ptr<Answers> answers;
  {
    ManualExecutor dropped;
    answers = send("solve_trainer_lines", lines_args(""), &dropped);
    EXPECT_EQ(answers->count(), 0u);
  }
  ASSERT_EQ(answers->count(), 1u);
  EXPECT_EQ(answers->wait()->kind, Kind::PlainText);
}

TEST_F(Dispatch, CancelReachesARunningLongCommandOnThePool) {
  BlockingPool pool(4);
  FakeLines lines;
  lines.release = std::make_shared<std::promise<void>>();
  lines.released = lines.release->get_future().share();
  table.add("solve_trainer_lines", CommandEntry{RunsOn::Long, "body", lines.start()});

  auto running = send("solve_trainer_lines", lines_args(R"(,"job":11,"samples":50000)"), &pool);
  auto other = send("solve_trainer_lines", lines_args(R"(,"job":0,"samples":100)"), &pool);
  // The window thread is free while the solve waits: cancel_solve answers at once.
  Reply cancel = send_now("cancel_solve", R"({"panel":"trainer"})");
  EXPECT_EQ(cancel.kind, Kind::Ok);
  lines.release->set_value();
  auto r1 = running->wait();
  auto r2 = other->wait();
  ASSERT_TRUE(r1 && r2);
  EXPECT_EQ(r1->text, kCancelled);
  EXPECT_EQ(r2->text, "100");
}

TEST_F(Dispatch, BaselinePanelChoice) {
  // The baseline's claim, exercised the way its body will make it.
  table.add("solve_baseline",
            CommandEntry{RunsOn::Long, "body",
                        reading<BaselineBody>([](AppState& s, Host&, BaselineBody b) -> Work {
                          claim_panel(s, baseline_panel(b.panel), b.job);
                          return [] { return BodyResult{JsonText{"null"}}; };
                        })});
  struct Case {
    const char* panel;
    Panel claimed;
  };
  const Case cases[] = {{R"(,"panel":"variance")", Panel::Variance},
                        {R"(,"panel":"Variance")", Panel::Stats},
                        {R"(,"panel":"stats")", Panel::Stats},
                        {R"(,"panel":null)", Panel::Stats},
                        {"", Panel::Stats}};
  for (const auto& c : cases) {
    state.cancel_solvers();
    send("solve_baseline",
         std::string(R"({"body":{"mode":"pineapple","fl":0,"seed":1,"job":21)") + c.panel + "}}");
    manual.run_all();
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(state.panels[i].value(), i == static_cast<size_t>(c.claimed) ? 21u : 0u)
          << c.panel << " panel " << i;
    }
  }
}

TEST(LinesShare, ClampsAndShares) {
  struct Case {
    std::optional<uint32_t> samples, worker, workers;
    LinesShare expected;
  };
  const Case cases[] = {
      {1000, 1, 3, {1000, 1, 3, 333}},
      {1000, 0, 3, {1000, 0, 3, 334}},
      {1000, 5, 3, {1000, 5, 3, 333}},
      {std::nullopt, std::nullopt, std::nullopt, {1, 0, 1, 1}},
      {0, 0, 0, {1, 0, 1, 1}},
      {60000, 0, 1, {50000, 0, 1, 50000}},
      {50000, 0, 2, {50000, 0, 2, 25000}},
      {1, 1, 3, {1, 1, 3, 0}},
  };
  for (const auto& c : cases) {
    LinesBody body;
    body.samples = c.samples;
    body.worker = c.worker;
    body.workers = c.workers;
    LinesShare s = lines_share(body);
    EXPECT_EQ(s.samples, c.expected.samples);
    EXPECT_EQ(s.worker, c.expected.worker);
    EXPECT_EQ(s.workers, c.expected.workers);
    EXPECT_EQ(s.total, c.expected.total);
  }
}

TEST(LibraryEntry, MethodAndStopRoute) {
  struct Case {
    const char* url;
    std::optional<std::string> method;
    std::string expected_method;
    bool zeroes;
  };
  const Case cases[] = {
      {"/api/generate/stop", "POST", "POST", true},
      {"/api/generate/stop?x=1", "POST", "POST", true},
      {"/api/generate/stop?", "POST", "POST", true},
      {"/api/generate/stop", "post", "post", false},
      {"/api/generate/stop/", "POST", "POST", false},
      {"/api/generate/stop#x", "POST", "POST", false},
      {"/api/generate", "POST", "POST", false},
      {"/api/generate/stop", std::nullopt, "GET", false},
      {"/api/generate/stop", "GET", "GET", false},
      {"/api/summary", std::nullopt, "GET", false},
  };
  for (const auto& c : cases) {
    AppState state;
    for (size_t i = 0; i < 6; ++i) state.panels[i].claim(i + 1);
    std::string method = begin_library_request(state, LibraryRequest{c.url, c.method, {}});
    EXPECT_EQ(method, c.expected_method) << c.url;
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(state.panels[i].value(), c.zeroes ? 0u : i + 1) << c.url;
    }
  }
}

TEST(BlockingPoolTest, GrowsToItsCapThenQueues) {
  BlockingPool pool(2);
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::atomic<int> finished{0};
  for (int i = 0; i < 5; ++i) {
    pool.post([open, &finished] {
      open.wait();
      ++finished;
    });
  }
  EXPECT_EQ(pool.thread_count(), 2u);
  gate.set_value();
  std::promise<void> last;
  pool.post([&] { last.set_value(); });
  last.get_future().wait();
  while (finished.load() < 5) std::this_thread::yield();
  EXPECT_EQ(pool.thread_count(), 2u);
}

// wait_idle returns only after every queued and running closure has finished, including work
// that running work posts, and at once on a pool with nothing to do.
TEST(BlockingPoolTest, WaitIdleWaitsForQueuedRunningAndChainedWork) {
  BlockingPool pool(2);
  pool.wait_idle();
  std::atomic<int> finished{0};
  for (int i = 0; i < 6; ++i) {
    pool.post([&pool, &finished, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (i == 5) {
        pool.post([&finished] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          ++finished;
        });
      }
      ++finished;
    });
  }
  pool.wait_idle();
  EXPECT_EQ(finished.load(), 7);
}

TEST(BlockingPoolTest, ThrowingWorkDoesNotEndItsThread) {
  BlockingPool pool(1);
  pool.post([] { throw std::runtime_error("stray"); });
  pool.post([] { throw 3; });
  std::promise<void> after;
  pool.post([&] { after.set_value(); });
  EXPECT_EQ(after.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(pool.thread_count(), 1u);
}

}  // namespace
}  // namespace corvane_lib
