// The command core's per-sample and per-batch costs: the sample gate runs before every sample of
// a solve, a snapshot payload is written after every batch of a pruned solve.
#include <benchmark/benchmark.h>

#include <atomic>

#include "progress.hpp"
#include "requests.hpp"

namespace {

// Counts the bytes it is handed, so the payloads are really built.
class CountingHost final : public corvane_lib::Host {
 public:
  void emit(std::string_view, std::string payload) noexcept override {
    bytes.fetch_add(payload.size(), std::memory_order_relaxed);
  }
  std::atomic<uint64_t> bytes{0};
};

void BM_SampleGate(benchmark::State& state) {
  CountingHost host;
  corvane_lib::CancelGate token;
  token.claim(7);
  auto gate = corvane_lib::sample_gate(host, token, "trainer", 7, 0, 1);
  uint64_t go_on = 0;
  for (auto _ : state) go_on += gate();
  benchmark::DoNotOptimize(go_on);
  // The checksum: the bytes a fresh gate emits over its first 1000 samples.
  CountingHost fixed;
  auto check = corvane_lib::sample_gate(fixed, token, "trainer", 7, 1000, 1);
  for (int i = 0; i < 1000; ++i) check();
  state.counters["checksum"] = static_cast<double>(fixed.bytes.load());
}
BENCHMARK(BM_SampleGate);

// A pineapple opening has 232 placements of its five cards.
void BM_SnapshotPayload(benchmark::State& state) {
  std::vector<corvane_lib::LineSnap> lines(232);
  for (size_t i = 0; i < lines.size(); ++i) {
    auto& l = lines[i];
    l.board = {{static_cast<uint8_t>(i % 52)},
               {static_cast<uint8_t>((i + 1) % 52), static_cast<uint8_t>((i + 2) % 52)},
               {static_cast<uint8_t>((i + 3) % 52), static_cast<uint8_t>((i + 4) % 52)}};
    l.sum = 0.1 * static_cast<double>(i) - 7.3;
    l.sum2 = 1.7 * static_cast<double>(i) + 0.25;
    l.discard = -1;
    l.n = static_cast<uint32_t>(1000 + i);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    std::string payload = corvane_lib::line_snapshot_payload(3, 0, 1000, 50000, lines);
    bytes = payload.size();
    benchmark::DoNotOptimize(payload.data());
  }
  state.counters["checksum"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotPayload);

void BM_ReadLinesBody(benchmark::State& state) {
  const auto value = nlohmann::json::parse(
      R"({"mode":"pineapple","tray":[3,17,29,41,50],"hero":{"top":[1],"mid":[2,3],"bot":[4,5]},)"
      R"("opponents":[{"top":[6],"mid":[7,8],"bot":[9,10]}],"discards":[11],"street":2,"fl":8.5,)"
      R"("policy":"v5","seed":99,"samples":5000,"stack":100,"worker":1,"workers":4,)"
      R"("stacks":[100,100],"opponentDiscards":[[12]],"job":77,"crn":true,"pruning":false})");
  uint64_t seeds = 0;
  for (auto _ : state) {
    auto read = corvane_lib::read_record<corvane_lib::LinesBody>(value);
    seeds += std::get<corvane_lib::LinesBody>(read).seed;
  }
  state.counters["checksum"] = static_cast<double>(seeds / state.iterations());
}
BENCHMARK(BM_ReadLinesBody);

}  // namespace
