// Slow, literal versions of the evaluator, the sets and policies, and one sample of the
// solver, written step by step with plain lists and maps. Only the tests and benchmarks
// use them, to check the engine's fast paths.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "taiwanese_engine/eval.hpp"
#include "taiwanese_engine/sets.hpp"
#include "taiwanese_engine/solver.hpp"

namespace taiwanese_engine::literal {

using taiwanese_engine::CandidateView;
using taiwanese_engine::EngineError;
using taiwanese_engine::HandValue;
using taiwanese_engine::Policy;
using taiwanese_engine::Result;
using taiwanese_engine::SampleTotal;
using taiwanese_engine::Set;
using taiwanese_engine::SolveConfig;
using taiwanese_engine::Stat;

Result<HandValue> eval5_natural(std::span<const uint8_t> cards);
Result<HandValue> eval5_wild(std::span<const uint8_t> cards);
Result<HandValue> eval5(std::span<const uint8_t> cards);
Result<HandValue> best_from(std::span<const uint8_t> cards);
Result<HandValue> best_holdem(std::span<const uint8_t> hole, std::span<const uint8_t> board);
Result<HandValue> best_omaha(std::span<const uint8_t> hole, std::span<const uint8_t> board);
std::vector<std::vector<size_t>> combinations(size_t n, size_t k);

Result<std::vector<Set>> enumerate_sets(std::span<const uint8_t> cards);
double top_strength(uint8_t card);
double holdem_potential(uint8_t c1, uint8_t c2);
double omaha_potential(const std::vector<uint8_t>& cards);
Result<Set> choose_opponent_set(std::span<const uint8_t> cards, Policy policy);

Result<std::vector<SampleTotal>> simulate_sample(const SolveConfig& config, const std::vector<Set>& sets,
                                                 uint32_t sample);
Result<std::pair<std::vector<Set>, std::vector<Stat>>> simulate_range(const SolveConfig& config,
                                                                      uint32_t start, uint32_t end,
                                                                      uint32_t step);
// Every sample on one thread, then the engine's result rows.
Result<std::vector<CandidateView>> solve(const SolveConfig& config);

}  // namespace taiwanese_engine::literal
