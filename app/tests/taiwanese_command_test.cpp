#include "taiwanese_command.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "blocking_pool.hpp"
#include "corvane_lib/commands.hpp"
#include "corvane_lib/json_text.hpp"
#include "fakes.hpp"

namespace corvane_lib {
namespace {

using corvane_test::Answers;
using corvane_test::ManualExecutor;
using corvane_test::RecordingHost;
using corvane_test::TestResponder;
using Kind = Reply::Kind;
namespace te = taiwanese_engine;

const std::string kCancelledRecord = R"({"code":"cancelled","message":"The solve was cancelled."})";

// Ah Kd Qs Jc 7h 7d 2c, the screen's worked example.
constexpr const char* kHero = "[25,50,10,35,18,44,26]";

// The extra text goes in after the seed, so it must start with a comma. It may repeat an earlier
// key, and the later value has to win: the 52-card case below sends jokerCount 0 after the 2
// written here.
std::string body(const std::string& more, const char* hero = kHero) {
  return std::string(R"({"body":{"heroCards":)") + hero +
         R"(,"playerCount":3,"jokerCount":2,"policy":"balanced","seed":73021)" + more + "}}";
}

TaiwaneseBody read_body(const std::string& args) {
  auto read = read_record<TaiwaneseBody>(nlohmann::json::parse(args).at("body"));
  // A failed EXPECT does not stop the test, but std::get on the next line throws for a body that
  // was refused, so no test carries on with a half-read request.
  EXPECT_TRUE(std::holds_alternative<TaiwaneseBody>(read));
  return std::get<TaiwaneseBody>(read);
}

// The plan does not judge the request: three cards, nine players and five jokers pass through
// unchanged. The sample count and the seed are above 2147483647, so a signed 32-bit step anywhere
// on the way would spoil them.
TEST(TaiwanesePlan, RequestValuesGoToTheEngineAsSent) {
  TaiwaneseBody b = read_body(
      R"({"body":{"heroCards":[53,0,7],"playerCount":9,"jokerCount":5,"samples":4000000000,"policy":"random","seed":4294967295}})");
  TaiwanesePlan plan = plan_taiwanese(b, 8);
  EXPECT_EQ(plan.config.hero, (std::vector<uint8_t>{53, 0, 7}));
  EXPECT_EQ(plan.config.players, 9);
  EXPECT_EQ(plan.config.jokers, 5);
  EXPECT_EQ(plan.config.samples, 4000000000u);
  EXPECT_EQ(plan.config.seed, 4294967295u);
  EXPECT_EQ(plan.config.policy, te::Policy::Random);
  EXPECT_EQ(plan.threads, 8u);
}

TEST(TaiwanesePlan, PolicyWordsAndThreadCounts) {
  // Policy words match exactly, and a different case, a trailing space or an empty word gives
  // Balanced. Threads are held between 1 and the processor count: 0 becomes 1 and 64 on 8
  // processors becomes 8, while a null or absent value takes all processors. The largest 64-bit
  // value must come out as 4, so it has to be limited before it is narrowed.
  struct Case {
    const char* more;
    uint32_t processors;
    te::Policy policy;
    uint32_t threads;
  };
  const Case cases[] = {
      {R"(,"policy":"homerun")", 8, te::Policy::HomeRun, 8},
      {R"(,"policy":"Homerun")", 8, te::Policy::Balanced, 8},
      {R"(,"policy":"bottom","threads":3)", 8, te::Policy::Bottom, 3},
      {R"(,"policy":"random","threads":0)", 8, te::Policy::Random, 1},
      {R"(,"policy":"","threads":64)", 8, te::Policy::Balanced, 8},
      {R"(,"policy":"balanced","threads":null)", 2, te::Policy::Balanced, 2},
      {R"(,"policy":"random ","threads":18446744073709551615)", 4, te::Policy::Balanced, 4},
  };
  for (const auto& c : cases) {
    std::string args =
        std::string(R"({"body":{"heroCards":[],"playerCount":2,"jokerCount":0,"samples":1,"seed":1)") +
        c.more + "}}";
    TaiwanesePlan plan = plan_taiwanese(read_body(args), c.processors);
    EXPECT_EQ(plan.config.policy, c.policy) << c.more;
    EXPECT_EQ(plan.threads, c.threads) << c.more;
  }
}

// A solve that answers what it is told to, and notes how it was called.
struct FakeSolve {
  te::Result<std::vector<te::CandidateView>> outcome;
  // Stays empty until the solver runs, so comparing it with an expected count also fails when the
  // solve was not reached.
  std::shared_ptr<std::optional<size_t>> threads = std::make_shared<std::optional<size_t>>();
  int gate_calls = 0;
  bool throws = false;

  TaiwaneseSolver solver() {
    // The closure keeps a pointer to this object, so the FakeSolve must stay alive and in place
    // until the queued solve has run.
    return [this](const te::SolveConfig&, size_t threads, const te::SampleGate& gate)
               -> te::Result<std::vector<te::CandidateView>> {
      *this->threads = threads;
      for (int i = 0; i < gate_calls; ++i) {
        // Gives up at the first refusal with the exact word that the command layer turns into its
        // cancelled record.
        if (!gate()) return te::EngineError{"cancelled"};
      }
      if (throws) throw std::runtime_error("boom");
      return outcome;
    };
  }
};

// Just the exact text "cancelled" becomes the cancelled code with a full sentence. Anything else,
// even an empty text or one that differs by a capital or a space, is passed on unchanged as
// invalid_input.
TEST(TaiwaneseBody, EngineErrorsBecomeErrorRecords) {
  struct Case {
    const char* engine_text;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"cancelled", "cancelled", "The solve was cancelled."},
      {"Cancelled", "invalid_input", "Cancelled"},
      {"cancelled ", "invalid_input", "cancelled "},
      {"worker thread panicked", "invalid_input", "worker thread panicked"},
      {"no samples were run", "invalid_input", "no samples were run"},
      {"Exactly seven cards are required", "invalid_input", "Exactly seven cards are required"},
      {"", "invalid_input", ""},
  };
  TaiwaneseBody b = read_body(body(R"(,"samples":10)"));
  for (const auto& c : cases) {
    FakeSolve fake;
    fake.outcome = te::EngineError{c.engine_text};
    BodyResult r = solve_taiwanese(b, 4, nullptr, fake.solver());
    ASSERT_TRUE(std::holds_alternative<ApiError>(r)) << c.engine_text;
    EXPECT_EQ(std::get<ApiError>(r).code, c.code) << c.engine_text;
    EXPECT_EQ(std::get<ApiError>(r).message, c.message) << c.engine_text;
  }
}

// The row with ev -13.9 is put ahead of the one with 3, so sorting on the way out would show. The
// text also fixes the number format: a whole value keeps its decimal, as 3 becomes 3.0, and NaN
// becomes null.
TEST(TaiwaneseBody, RowsAreWrittenInTheEnginesOrderWithTheShellsNumbers) {
  FakeSolve fake;
  te::CandidateView second;
  second.top = {26};
  second.mid = {25, 50};
  second.bot = {10, 35, 18, 44};
  second.ev = 3;
  second.ci = std::numeric_limits<double>::quiet_NaN();
  second.winPct = {52.5, 0, 100};
  te::CandidateView first = second;
  first.ev = -13.9;
  fake.outcome = std::vector<te::CandidateView>{first, second};
  BodyResult r = solve_taiwanese(read_body(body(R"(,"samples":10)")), 4, nullptr, fake.solver());
  ASSERT_TRUE(std::holds_alternative<JsonText>(r));
  const std::string rest =
      R"(,"ci":null,"evPerOpponent":0.0,"winPct":[52.5,0.0,100.0],"tiePct":[0.0,0.0,0.0],)"
      R"("homeRunPct":0.0,"homeRunAgainstPct":0.0})";
  const std::string cards = R"({"top":[26],"mid":[25,50],"bot":[10,35,18,44],"ev":)";
  std::string expected = "[";
  expected.append(cards).append("-13.9").append(rest).append(",");
  expected.append(cards).append("3.0").append(rest).append("]");
  EXPECT_EQ(std::get<JsonText>(r).text, expected);
}

class TaiwaneseCommand : public ::testing::Test {
 protected:
  std::shared_ptr<Answers> send(std::string_view command, std::string_view args,
                                Executor* pool = nullptr) {
    // Shared between the test and the responder, so the answer can still be read after the
    // dispatcher has finished with the responder.
    auto answers = std::make_shared<Answers>();
    dispatch(table, state, host, pool ? *pool : manual, command, args,
             std::make_unique<TestResponder>(answers));
    return answers;
  }
  Reply answer_of(const std::shared_ptr<Answers>& answers) {
    auto r = answers->wait(std::chrono::seconds(60));
    // A timeout turns into a reply that matches no expected value, so the test fails with a
    // readable text and does not read a missing answer.
    return r ? *r : Reply{Kind::PlainText, "<no answer>"};
  }
  uint64_t taiwanese_token() { return state.panel(Panel::Taiwanese).value(); }

  CommandTable table = builtin_commands();
  AppState state;
  RecordingHost host;
  ManualExecutor manual;
};

TEST_F(TaiwaneseCommand, IsALongCommandOfTheBuiltinTable) {
  const CommandEntry* entry = builtin_commands().find("solve_taiwanese");
  // ASSERT ends the test here, since the lines below read through the pointer.
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->runs_on, RunsOn::Long);
  EXPECT_EQ(entry->argument_key, "body");
}

TEST_F(TaiwaneseCommand, SolvesOnTheEngineWithProgressFromTheGate) {
  state.processor_count = 2;
  auto answers = send("solve_taiwanese", body(R"(,"samples":50,"job":7)"));
  EXPECT_EQ(answers->count(), 0u) << "the solve answers from the pool";
  EXPECT_EQ(taiwanese_token(), 7u) << "claimed on the window thread";
  manual.run_all();
  Reply reply = answer_of(answers);
  ASSERT_EQ(reply.kind, Kind::Ok) << reply.text;
  auto rows = nlohmann::json::parse(reply.text);
  // Seven cards split into rows of 1, 2 and 4 in 7 * 15 = 105 ways: seven choices for the top,
  // then 15 pairs from the remaining six for the middle.
  ASSERT_EQ(rows.size(), 105u);
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_GE(rows[i - 1]["ev"].get<double>(), rows[i]["ev"].get<double>()) << i;
  }
  // The same request on the engine directly, on one thread: the same rows, the same text.
  auto direct = te::solve(plan_taiwanese(read_body(body(R"(,"samples":50)")), 1).config, 1);
  EXPECT_EQ(reply.text, json_text(te::to_json(std::get<std::vector<te::CandidateView>>(direct))));
  // Events for the first sample, every 24th and the last; the workers may report out of order.
  auto done = host.done_values();
  std::sort(done.begin(), done.end());
  EXPECT_EQ(done, (std::vector<uint64_t>{1, 24, 48, 50}));
  for (const auto& e : host.events()) {
    EXPECT_EQ(e.name, "solver-progress");
    auto p = nlohmann::json::parse(e.payload);
    EXPECT_EQ(p["panel"], "taiwanese");
    EXPECT_EQ(p["job"], 7);
    EXPECT_EQ(p["total"], 50);
    EXPECT_EQ(p["worker"], 0);
  }
  EXPECT_EQ(taiwanese_token(), 7u) << "the token is left as the solve found it";
}

// One gate call per solve gives one progress event, whose total must equal the sample count in the
// request, including 0 and 4000000000. The thread counts follow the same limits as in the plan
// test, now read from the state's processor count.
TEST_F(TaiwaneseCommand, GateTotalIsTheSamplesAsSentAndThreadsComeFromTheProcessorCount) {
  struct Case {
    const char* more;
    uint32_t processors;
    size_t threads;
    uint64_t total;
  };
  const Case cases[] = {
      {R"(,"samples":4000000000)", 3, 3, 4000000000},
      {R"(,"samples":0,"threads":0)", 3, 1, 0},
      {R"(,"samples":60000,"threads":64)", 8, 8, 60000},
      {R"(,"samples":5,"threads":2)", 8, 2, 5},
  };
  for (const auto& c : cases) {
    FakeSolve fake;
    fake.gate_calls = 1;
    fake.outcome = std::vector<te::CandidateView>{};
    // A fresh table replaces the builtin one, so the command runs the fake and not the engine.
    table = CommandTable();
    add_taiwanese_command(table, fake.solver());
    state.processor_count = c.processors;
    // A host of its own for each case keeps the event count at one, which is why this calls
    // dispatch directly and not send.
    RecordingHost events;
    auto answers = std::make_shared<Answers>();
    dispatch(table, state, events, manual, "solve_taiwanese", body(c.more),
             std::make_unique<TestResponder>(answers));
    manual.run_all();
    EXPECT_EQ(answer_of(answers).text, "[]") << c.more;
    EXPECT_EQ(*fake.threads, c.threads) << c.more;
    ASSERT_EQ(events.events().size(), 1u) << c.more;
    EXPECT_EQ(nlohmann::json::parse(events.events()[0].payload)["total"], c.total) << c.more;
  }
}

// A solve with a job claims the panel's token when it is sent and is cancelled if the token has
// changed by the time it runs. Job 8 is cancelled because job 9 claimed the token after it, and 9
// finishes. A job of 0, or none, leaves nothing to compare, so such a solve finishes even when a
// stop for its panel follows it.
TEST_F(TaiwaneseCommand, StoppedByItsPanelOrANewerSolveButNotWithoutAJob) {
  // Queued, not yet started: the claims and the stops all happen first.
  auto stopped = send("solve_taiwanese", body(R"(,"samples":30,"job":7)"));
  send("cancel_solve", R"({"panel":"taiwanese"})");
  auto no_job = send("solve_taiwanese", body(R"(,"samples":30,"job":0)"));
  manual.run_all();
  EXPECT_EQ(answer_of(stopped).text, kCancelledRecord);
  EXPECT_EQ(answer_of(no_job).kind, Kind::Ok);

  auto older = send("solve_taiwanese", body(R"(,"samples":30,"job":8)"));
  auto newer = send("solve_taiwanese", body(R"(,"samples":30,"job":9)"));
  send("cancel_solve", R"({"panel":"trainer"})");
  manual.run_all();
  EXPECT_EQ(answer_of(older).text, kCancelledRecord);
  EXPECT_EQ(answer_of(newer).kind, Kind::Ok) << "another panel's stop leaves it running";

  auto all_stopped = send("solve_taiwanese", body(R"(,"samples":30,"job":10)"));
  send("cancel_solve", R"({"panel":"generation"})");
  auto unstoppable = send("solve_taiwanese", body(R"(,"samples":30)"));
  send("cancel_solve", R"({"panel":"taiwanese"})");
  manual.run_all();
  EXPECT_EQ(answer_of(all_stopped).text, kCancelledRecord);
  EXPECT_EQ(answer_of(unstoppable).kind, Kind::Ok);
  EXPECT_EQ(taiwanese_token(), 0u);
}

TEST_F(TaiwaneseCommand, EngineErrorsAnswerWithTheEnginesText) {
  struct Case {
    const char* more;
    const char* hero;
    const char* reply;
  };
  // The cases are six cards, a repeated 44, and 53 with no jokers, where the deck ends at 51. The
  // last one also asks for 0 samples, and the complaint about the hand must still be the answer.
  const Case cases[] = {
      {R"(,"samples":10)", "[25,50,10,35,18,44]",
       R"({"code":"invalid_input","message":"Exactly seven cards are required"})"},
      {R"(,"samples":10)", "[25,50,10,35,18,44,44]",
       R"({"code":"invalid_input","message":"Hero cards must be seven unique cards from the 54-card deck"})"},
      {R"(,"samples":0,"jokerCount":0)", "[25,50,10,35,18,44,53]",
       R"({"code":"invalid_input","message":"Hero cards must be seven unique cards from the 52-card deck"})"},
  };
  for (const auto& c : cases) {
    auto answers = send("solve_taiwanese", body(c.more, c.hero));
    manual.run_all();
    Reply reply = answer_of(answers);
    EXPECT_EQ(reply.kind, Kind::ApiError) << c.hero;
    EXPECT_EQ(reply.text, c.reply) << c.hero;
  }
  EXPECT_TRUE(host.events().empty()) << "the hand is checked before the first sample";
}

TEST_F(TaiwaneseCommand, UnreadableRequestsTouchNoTokenAndFailuresAreInternal) {
  // Stands for a solve already in progress. A request that cannot be read must leave this value
  // alone, or it would cancel that solve without starting another.
  state.panel(Panel::Taiwanese).claim(5);
  for (const char* more : {R"(,"samples":10,"job":6,"playerCount":300)", R"(,"job":6)",
                           R"(,"samples":1.5,"job":6)", R"(,"samples":-1,"job":6)"}) {
    auto answers = send("solve_taiwanese", body(more));
    // The refusal has to arrive during send, before run_all, so the request was turned down ahead
    // of the executor. This also guards the unchecked read of the answer on the next line.
    ASSERT_EQ(answers->count(), 1u) << more;
    EXPECT_EQ(answers->wait()->kind, Kind::PlainText) << more;
    EXPECT_EQ(taiwanese_token(), 5u) << more;
  }
  EXPECT_EQ(manual.pending(), 0u);

  FakeSolve fake;
  // An exception out of the solver must become an answer, and the reply hides its text "boom"
  // behind a fixed message.
  fake.throws = true;
  table = CommandTable();
  add_taiwanese_command(table, fake.solver());
  auto answers = send("solve_taiwanese", body(R"(,"samples":10)"));
  manual.run_all();
  EXPECT_EQ(answer_of(answers).text, R"({"code":"internal","message":"The solver thread stopped."})");
}

TEST_F(TaiwaneseCommand, CancelReachesASolveRunningOnThePool) {
  BlockingPool pool(4);
  state.processor_count = 2;
  // The sample count is far too large to finish in the time allowed, so the solve can end in time
  // just by being cancelled.
  auto running = send("solve_taiwanese", body(R"(,"samples":4000000000,"job":11)"), &pool);
  // Wait until its workers are past the first sample, then stop it from the window thread.
  for (int i = 0; i < 2000 && host.events().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(host.events().empty());
  // This goes out with the manual executor, which is not run in this test, so the answer must come
  // straight from the dispatch.
  auto cancel = send("cancel_solve", R"({"panel":"taiwanese"})");
  EXPECT_EQ(answer_of(cancel).text, "null");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(answer_of(running).text, kCancelledRecord);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace corvane_lib
