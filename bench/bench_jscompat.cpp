/*
 * Times one generator step and one 54-card shuffle, both from seed 1. The generator runs on across
 * iterations, so checksums compare only between runs of equal iteration count.
 */
#include "jscompat/jscompat.hpp"

#include <benchmark/benchmark.h>

#include <numeric>

static void BM_Mulberry32Next(benchmark::State& state) {
  jscompat::Mulberry32 rng(1);
  double acc = 0;
  for (auto _ : state) {
    acc += rng.next_f64();
  }
  benchmark::DoNotOptimize(acc);
  state.counters["checksum"] = static_cast<double>(rng.state);
}
BENCHMARK(BM_Mulberry32Next);

static void BM_ShuffleDeck54(benchmark::State& state) {
  jscompat::Mulberry32 rng(1);
  std::vector<uint8_t> deck(54);
  for (auto _ : state) {
    // Restores sorted order so each shuffle starts from the same deck; the refill is timed too.
    std::iota(deck.begin(), deck.end(), uint8_t{0});
    jscompat::shuffle_in_place(deck, rng);
    benchmark::DoNotOptimize(deck.data());
  }
  state.counters["checksum"] = static_cast<double>(jscompat::card_hash({deck.data(), 13}));
}
BENCHMARK(BM_ShuffleDeck54);
