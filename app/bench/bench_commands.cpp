// The command layer against the engines it drives: what reading, checking and writing a line
// valuation cost beside a 5000-sample pruned opening; that opening's snapshot events; and the
// trainer action's street play and board analysis, which hold the window while they run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "command_areas.hpp"
#include "command_bodies.hpp"
#include "corvane_lib/commands.hpp"
#include "progress.hpp"
#include "ofc_engine/rollout_snapshot.hpp"

namespace {

using namespace corvane_lib;
using Clock = std::chrono::steady_clock;

uint64_t fnv(std::string_view text, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

class CountingHost final : public Host {
 public:
  void emit(std::string_view, std::string payload) noexcept override {
    ++events;
    bytes += payload.size();
  }
  uint64_t events = 0;
  uint64_t bytes = 0;
};

// Runs posted work at once, on the calling thread.
class InlineExecutor final : public Executor {
 public:
  void post(std::function<void()> work) override { work(); }
};

class KeepResponder final : public Responder {
 public:
  explicit KeepResponder(Reply& out) : out_(out) {}
  void answer(Reply reply) override { out_ = std::move(reply); }

 private:
  Reply& out_;
};

// The engines answer a stored result at once: what is left is the command layer.
class StoredEngines final : public EngineCalls {
 public:
  std::optional<ro::PrunedScores> score_opening_pruned_until(
      const Rules&, CardSpan, const ro::TableSettings&, const ro::SamplePlan&) const override {
    return result;
  }
  ro::PrunedScores result;
};

// A heads-up opening, As Kh 9c 6d 2s, as the solver screen sends it with pruning on.
const std::string kOpeningArgs =
    R"({"body":{"mode":"pineapple","tray":[12,24,33,43,0],"hero":{"top":[],"mid":[],"bot":[]},)"
    R"("opponents":[{"top":[],"mid":[],"bot":[]}],"discards":[],"street":0,"fl":15,)"
    R"("policy":"v4","seed":12345,"samples":5000,"stack":100,"worker":0,"workers":1,)"
    R"("stacks":[100,100],"unknownDiscards":0,"opponentDiscards":[],"opponentFlCounts":[0],)"
    R"("job":7,"crn":true,"pruning":true,"threads":1}})";

Reply run(const CommandTable& table, AppState& state, Host& host, const std::string& command,
          const std::string& args) {
  InlineExecutor pool;
  Reply reply;
  dispatch(table, state, host, pool, command, args, std::make_unique<KeepResponder>(reply));
  return reply;
}

// One real solve (timed once per iteration), then the command layer alone on its result.
void BM_LinesLayerShare(benchmark::State& state) {
  AppState app;
  CountingHost host;
  double solve_s = 0, layer_s = 0;
  uint64_t checksum = 0;
  constexpr int kLayerRuns = 200;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    Reply real = run(builtin_commands(), app, host, "solve_trainer_lines", kOpeningArgs);
    const auto t1 = Clock::now();
    solve_s = std::chrono::duration<double>(t1 - t0).count();

    // The same reply from stored engine results: read, claim, check, plan, write.
    StoredEngines stored;
    nlohmann::json reply = nlohmann::json::parse(real.text);
    for (const auto& line : reply["lines"]) {
      ro::CandidateScore s;
      s.top = line["top"].get<std::vector<uint8_t>>();
      s.mid = line["mid"].get<std::vector<uint8_t>>();
      s.bot = line["bot"].get<std::vector<uint8_t>>();
      for (auto [field, key] :
           {std::pair{&s.ev, "ev"}, {&s.sum, "sum"}, {&s.sum2, "sum2"}, {&s.foul, "foul"},
            {&s.oppFoul, "oppFoul"}, {&s.flq, "flq"}, {&s.roy, "roy"}, {&s.rowPts, "rowPts"},
            {&s.royNet, "royNet"}, {&s.flNet, "flNet"}, {&s.winT, "winT"}, {&s.winM, "winM"},
            {&s.winB, "winB"}}) {
        *field = line[key].is_null() ? 0.0 : line[key].get<double>();
      }
      s.n = line["n"];
      s.discard = line["discard"];
      stored.result.first.push_back(s);
    }
    for (const auto& p : reply["pruned"]) stored.result.second.push_back(p.get<size_t>());
    CommandTable table;
    add_trainer_commands(table, stored);
    const auto t2 = Clock::now();
    for (int i = 0; i < kLayerRuns; ++i) {
      Reply layer = run(table, app, host, "solve_trainer_lines", kOpeningArgs);
      benchmark::DoNotOptimize(layer.text.data());
    }
    const auto t3 = Clock::now();
    layer_s = std::chrono::duration<double>(t3 - t2).count() / kLayerRuns;
    checksum = fnv(real.text);
  }
  state.counters["solve_ms"] = solve_s * 1e3;
  state.counters["layer_us"] = layer_s * 1e6;
  state.counters["layer_pct"] = 100.0 * layer_s / solve_s;
  state.SetLabel("checksum " + std::to_string(checksum));
}
BENCHMARK(BM_LinesLayerShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The snapshot events of the same opening: how many, how large, and the time spent writing and
// handing them over, beside the solve's own time.
void BM_OpeningSnapshots(benchmark::State& state) {
  auto read = read_record<LinesBody>(nlohmann::json::parse(kOpeningArgs)["body"]);
  const LinesBody body = std::get<LinesBody>(read);
  const LinesShare share = lines_share(body);
  CountingHost host;
  double solve_s = 0, emit_s = 0;
  uint64_t events = 0, bytes = 0, checksum = 0;
  for (auto _ : state) {
    host.events = host.bytes = 0;
    double in_callback = 0;
    LineSnapshotCallback callback(host, 7, 0);
    ro::set_line_snapshot([&](uint32_t done, uint32_t total, std::span<const ro::LineSnap> l) {
      const auto t0 = Clock::now();
      callback(done, total, l);
      in_callback += std::chrono::duration<double>(Clock::now() - t0).count();
    });
    const auto t0 = Clock::now();
    BodyResult r = bodies::solve_trainer_lines(engine_calls(), body, share, ro::SampleGate{}, 1);
    solve_s = std::chrono::duration<double>(Clock::now() - t0).count();
    ro::set_line_snapshot(std::nullopt);
    emit_s = in_callback;
    events = host.events;
    bytes = host.bytes;
    checksum = fnv(std::get<JsonText>(r).text);
  }
  state.counters["events"] = static_cast<double>(events);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["emit_ms"] = emit_s * 1e3;
  state.counters["emit_pct"] = 100.0 * emit_s / solve_s;
  state.counters["solve_ms"] = solve_s * 1e3;
  state.SetLabel("checksum " + std::to_string(checksum));
}
BENCHMARK(BM_OpeningSnapshots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

const char* const kPolicies[] = {"v1", "v2", "v3", "v4", "v5"};

// One trainer action through the real table, on the calling thread as the window runs it.
void time_action(benchmark::State& state, const std::string& args, const char* policy) {
  AppState app;
  CountingHost host;
  uint64_t checksum = 0;
  for (auto _ : state) {
    Reply r = run(builtin_commands(), app, host, "trainer_act", args);
    checksum = fnv(r.text);
  }
  state.SetLabel(std::string(policy) + " checksum " + std::to_string(checksum));
}

// An opponent's third street of a pineapple hand: two rows started, 31 cards still unseen.
std::string street_args(const char* policy) {
  nlohmann::json unseen = nlohmann::json::array();
  for (int c = 0; c < 52; ++c) unseen.push_back(c);
  return nlohmann::json(
             {{"body",
               {{"kind", "street"},
                {"mode", "pineapple"},
                {"policy", policy},
                {"cards", {30, 44, 9}},
                {"rows", {{"top", {12}}, {"mid", {23, 36, 10}}, {"bot", {5, 18, 31}}}},
                {"unseen", unseen},
                {"unseenStart", 21},
                {"streetsLeft", 2},
                {"fl", 15},
                {"seed", 4242}}}})
      .dump();
}

void BM_ActStreet(benchmark::State& state) {
  const char* policy = kPolicies[state.range(0)];
  const std::string args = street_args(policy);
  time_action(state, args, policy);
}
BENCHMARK(BM_ActStreet)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_ActAnalyze(benchmark::State& state) {
  const std::string args = nlohmann::json(
      {{"body",
        {{"kind", "analyze"},
         {"mode", "upj27"},
         {"policy", kPolicies[state.range(0)]},
         {"cards", nlohmann::json::array()},
         {"rows", {{"top", {12, 25, 52}}, {"mid", {0, 14, 28, 42, 53}}, {"bot", {8, 9, 10, 11, 7}}}},
         {"unseen", nlohmann::json::array()},
         {"unseenStart", 0},
         {"streetsLeft", 0},
         {"fl", 15},
         {"seed", 1}}}}).dump();
  time_action(state, args, kPolicies[state.range(0)]);
}
BENCHMARK(BM_ActAnalyze)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
