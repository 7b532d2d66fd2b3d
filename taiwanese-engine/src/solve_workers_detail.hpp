// The solve's worker threads and their merge, with the way threads are started left to
// the caller (the tests start them through a starter that can fail).
#pragma once

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "sample_detail.hpp"
#include "taiwanese_engine/solver.hpp"

namespace taiwanese_engine::detail {

inline constexpr const char* kPanicked = "worker thread panicked";

using RangeResult = Result<std::pair<std::vector<Set>, std::vector<Stat>>>;

void add_stat(Stat& into, const Stat& from) noexcept;

// The hero's hand is checked before anything else: the count, then the deck.
std::optional<EngineError> solve_input_error(const SolveConfig& config);

// `start(f)` returns a std::thread running f, or throws when it cannot.
template <class Start>
Result<std::vector<CandidateView>> solve_with(const SolveConfig& config, size_t threads,
                                              const SampleGate& gate, Start&& start) {
  try {
    if (auto e = solve_input_error(config)) return *e;
    const uint32_t workers =
        static_cast<uint32_t>(std::min<size_t>(std::max<uint32_t>(config.samples, 1u), std::max<size_t>(threads, 1)));
    std::vector<std::optional<RangeResult>> results(workers);
    std::vector<char> panicked(workers, 0);
    auto run = [&](uint32_t w) noexcept {
      try {
        results[w] = simulate_range_until(config, w, config.samples, workers, gate);
      } catch (...) {
        panicked[w] = 1;
      }
    };
    if (workers == 1) {
      run(0);
    } else {
      std::vector<std::thread> pool;
      pool.reserve(workers);
      bool started = true;
      for (uint32_t w = 0; w < workers && started; ++w) {
        try {
          pool.push_back(start([&run, w] { run(w); }));
        } catch (...) {
          started = false;
        }
      }
      for (std::thread& t : pool) t.join();
      if (!started) return EngineError{kPanicked};
    }
    // In worker order: the lowest-numbered failing worker's error is the answer.
    std::optional<std::pair<std::vector<Set>, std::vector<Stat>>> total;
    for (uint32_t w = 0; w < workers; ++w) {
      if (panicked[w]) return EngineError{kPanicked};
      if (!results[w]) continue;
      if (auto* e = std::get_if<EngineError>(&*results[w])) return *e;
      auto& part = std::get<0>(*results[w]);
      if (!total) {
        total = std::move(part);
        continue;
      }
      for (size_t s = 0; s < total->second.size(); ++s) add_stat(total->second[s], part.second[s]);
    }
    if (!total) return EngineError{"no samples were run"};
    return views(total->first, total->second, opponents_of(config.players));
  } catch (...) {
    return EngineError{kPanicked};
  }
}

}  // namespace taiwanese_engine::detail
