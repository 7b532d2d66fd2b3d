/*
 * Deals sample indices out to shards in strides and turns running sums into a mean and a 95%
 * half-width.
 */
#include "ofc_engine/rollout_sampling.hpp"

#include <algorithm>
#include <cmath>

namespace ofc_engine::rollout {

// Rounds (samples - start) / k up: 10 samples on 3 shards give 4, 3 and 3. A shard number of
// `shards` or more wraps and repeats another shard's indices.
uint32_t shard_sample_count(uint32_t samples, uint32_t shard, uint32_t shards) {
  const uint64_t k = shards == 0 ? 1 : shards;
  const uint64_t start = shard % k;
  if (start >= samples) return 0;
  return static_cast<uint32_t>((samples - start + k - 1) / k);
}

std::vector<uint32_t> shard_samples(uint32_t samples, uint32_t shard, uint32_t shards) {
  const uint64_t k = shards == 0 ? 1 : shards;
  std::vector<uint32_t> out;
  out.reserve(shard_sample_count(samples, shard, shards));
  // 64-bit stepping: near 2^32 a 32-bit index would wrap and never end.
  for (uint64_t i = shard % k; i < samples; i += k) out.push_back(static_cast<uint32_t>(i));
  return out;
}

double mean_of(double sum, uint64_t n) noexcept {
  return n == 0 ? 0.0 : sum / static_cast<double>(n);
}

double half_width_95(double sum, double sum2, uint64_t n) noexcept {
  if (n <= 1) return 0.0;
  const double dn = static_cast<double>(n);
  // Rounding can push this variance just below zero, hence the clamp before the root.
  const double v = (sum2 - sum * sum / dn) / (dn - 1.0);
  return 1.96 * std::sqrt(std::max(v, 0.0) / dn);
}

}  // namespace ofc_engine::rollout
