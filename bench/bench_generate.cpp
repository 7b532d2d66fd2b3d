// The generator's own costs around its searches: the control gate every sample passes, how fast
// a pause parks the scoring threads, the canonical key of every drawn hand, and the selection of
// the blind targets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "jscompat/jscompat.hpp"
#include "ofc_library/generation.hpp"
#include "ofc_library/hand_pool.hpp"
#include "ofc_library/keys.hpp"

namespace {

using ofc_library::Card;
using namespace ofc_library::generate;

// ---- the gate

// One Control shared by every benchmark thread, nothing pending: the atomic fast path.
void BM_CheckpointOpen(benchmark::State& state) {
  static Control control;
  uint64_t stops = 0;
  for (auto _ : state) stops += control.checkpoint() ? 1 : 0;
  // The share of calls that answered stop: 0 for an open gate, 1 for a stopped one.
  state.counters["checksum"] = benchmark::Counter(
      static_cast<double>(stops) / static_cast<double>(state.iterations()), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_CheckpointOpen)->ThreadRange(1, 8)->UseRealTime();

// A stopped gate: every call takes the gate's lock (what each call would cost without the fast
// path), and every caller contends for it.
Control& stopped_control() {
  static Control control;
  control.request_stop();
  return control;
}

void BM_CheckpointLocked(benchmark::State& state) {
  static Control& control = stopped_control();
  uint64_t stops = 0;
  for (auto _ : state) stops += control.checkpoint() ? 1 : 0;
  // The share of calls that answered stop: 0 for an open gate, 1 for a stopped one.
  state.counters["checksum"] = benchmark::Counter(
      static_cast<double>(stops) / static_cast<double>(state.iterations()), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_CheckpointLocked)->ThreadRange(1, 8)->UseRealTime();

// From pause() until every one of N scoring threads has reached the gate that parks it. Each
// thread's "sample" is a short spin, and each notes the time just before it asks the gate, so
// the figure does not include how late the observing thread sees them parked.
void BM_PauseUntilParked(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int n = static_cast<int>(state.range(0));
  const auto sample = std::chrono::microseconds(state.range(1));
  Control control;
  std::atomic<bool> quit{false};
  std::vector<std::atomic<int64_t>> asked(static_cast<size_t>(n));
  std::vector<std::thread> threads;
  for (int t = 0; t < n; ++t) {
    threads.emplace_back([&, t] {
      while (!quit) {
        asked[t].store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        if (control.checkpoint()) return;
        auto end = Clock::now() + sample;
        while (Clock::now() < end) {
        }
      }
    });
  }
  int parked = 0;
  for (auto _ : state) {
    control.resume();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    int64_t start = Clock::now().time_since_epoch().count();
    control.pause();
    while ((parked = control.parked()) < n) std::this_thread::yield();
    int64_t last = start;
    for (const auto& a : asked) last = std::max(last, a.load(std::memory_order_relaxed));
    state.SetIterationTime(std::chrono::duration<double>(Clock::duration(last - start)).count());
  }
  quit = true;
  control.request_stop();
  for (auto& t : threads) t.join();
  state.counters["checksum"] = parked;  // every thread parked
}
BENCHMARK(BM_PauseUntilParked)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 20}})
    ->ArgNames({"threads", "sample_us"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ---- keys

std::vector<std::array<Card, 5>> dealt_hands(size_t count) {
  jscompat::Mulberry32 rng(20260803);
  std::vector<std::array<Card, 5>> hands(count);
  std::vector<uint8_t> deck(54);
  for (auto& hand : hands) {
    for (int i = 0; i < 54; ++i) deck[i] = static_cast<uint8_t>(i);
    jscompat::shuffle_in_place(deck, rng);
    std::copy_n(deck.begin(), 5, hand.begin());
  }
  return hands;
}

// Checksums over the dealt hands once, so that they do not depend on the iteration count.
void BM_CanonicalText(benchmark::State& state) {
  auto hands = dealt_hands(4096);
  size_t i = 0;
  for (auto _ : state) {
    auto h = ofc_library::canonical_hand(hands[i++ & 4095]);
    benchmark::DoNotOptimize(h.key.data());
  }
  uint64_t sum = 0;
  for (const auto& hand : hands) {
    for (char c : ofc_library::canonical_hand(hand).key) sum = (sum * 131 + static_cast<uint8_t>(c)) % 1000003;
  }
  state.counters["checksum"] = static_cast<double>(sum);
}
BENCHMARK(BM_CanonicalText);

void BM_CanonicalPacked(benchmark::State& state) {
  auto hands = dealt_hands(4096);
  size_t i = 0;
  for (auto _ : state) {
    auto h = ofc_library::canonical_packed(hands[i++ & 4095]);
    benchmark::DoNotOptimize(h->key);
  }
  uint64_t sum = 0;
  for (const auto& hand : hands) sum = (sum * 131 + ofc_library::canonical_packed(hand)->key) % 1000003;
  state.counters["checksum"] = static_cast<double>(sum);
}
BENCHMARK(BM_CanonicalPacked);

// The key as first written: all 24 relabellings written out as label texts and compared. Only
// for the ratio.
void BM_CanonicalEveryText(benchmark::State& state) {
  auto hands = dealt_hands(4096);
  auto key_of = [](const std::array<Card, 5>& hand) {
    std::array<uint8_t, 4> p = {0, 1, 2, 3};
    std::string best;
    do {
      std::array<Card, 5> r{};
      for (size_t i = 0; i < 5; ++i) {
        Card c = hand[i];
        r[i] = c < 52 ? static_cast<Card>(c % 13 + 13 * p[c / 13]) : c;
      }
      std::sort(r.begin(), r.end());
      std::string text;
      for (Card c : r) {
        if (!text.empty()) text += ' ';
        text += ofc_library::card_label(c);
      }
      if (best.empty() || text < best) best = std::move(text);
    } while (std::next_permutation(p.begin(), p.end()));
    return best;
  };
  size_t i = 0;
  for (auto _ : state) {
    auto key = key_of(hands[i++ & 4095]);
    benchmark::DoNotOptimize(key.data());
  }
  uint64_t sum = 0;
  for (const auto& hand : hands) {
    for (char c : key_of(hand)) sum = (sum * 131 + static_cast<uint8_t>(c)) % 1000003;
  }
  state.counters["checksum"] = static_cast<double>(sum);
}
BENCHMARK(BM_CanonicalEveryText);

// ---- selection

// The largest blind pool: 7500 distinct hands of the 54-card deck, as the generator draws them.
std::vector<PoolEntry> big_pool() {
  jscompat::Mulberry32 rng(20260803);
  std::vector<PoolEntry> pool;
  std::set<std::string> keys;
  std::vector<uint8_t> deck(54);
  while (pool.size() < 7500) {
    for (int i = 0; i < 54; ++i) deck[i] = static_cast<uint8_t>(i);
    jscompat::shuffle_in_place(deck, rng);
    auto h = ofc_library::canonical_hand(std::span<const Card>(deck.data(), 5));
    if (!keys.insert(h.key).second) continue;
    pool.push_back(PoolEntry{h.key, h.cards, hand_vector(h.cards)});
  }
  return pool;
}

uint64_t checksum(const std::vector<Target>& targets) {
  uint64_t sum = 0;
  for (const auto& t : targets) sum = sum * 31 + t.cards[0] + t.cards[4] * 7u;
  return sum % 1000003;
}

void BM_SelectHands(benchmark::State& state) {
  auto pool = big_pool();
  std::vector<Target> targets;
  for (auto _ : state) targets = select_hands(pool, 250, 20260803);
  state.counters["checksum"] = static_cast<double>(checksum(targets));
}
BENCHMARK(BM_SelectHands)->Unit(benchmark::kMillisecond);

// The selection as first written: each round measures every remaining entry against every
// chosen hand. Only for the ratio.
void BM_SelectHandsEveryPair(benchmark::State& state) {
  auto pool = big_pool();
  std::vector<Target> targets;
  for (auto _ : state) {
    std::vector<size_t> order(pool.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      const auto& a = pool[x];
      const auto& b = pool[y];
      if (a.features[0] != b.features[0]) return a.features[0] > b.features[0];
      if (a.features[2] != b.features[2]) return a.features[2] > b.features[2];
      return a.key < b.key;
    });
    std::vector<size_t> chosen = {order[0]};
    order.erase(order.begin());
    while (chosen.size() < 250) {
      size_t best = 0;
      double best_score = -1;
      for (size_t i = 0; i < order.size(); ++i) {
        double score = INFINITY;
        for (size_t c : chosen) {
          score = std::min(score, feature_distance(pool[order[i]].features, pool[c].features));
        }
        if (score > best_score) {
          best_score = score;
          best = i;
        }
      }
      chosen.push_back(order[best]);
      order.erase(order.begin() + static_cast<std::ptrdiff_t>(best));
    }
    targets.clear();
    for (size_t i = 0; i < chosen.size(); ++i) {
      targets.push_back(Target{pool[chosen[i]].cards, 20260803u + 104729u * static_cast<uint32_t>(i + 1)});
    }
  }
  state.counters["checksum"] = static_cast<double>(checksum(targets));
}
BENCHMARK(BM_SelectHandsEveryPair)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
