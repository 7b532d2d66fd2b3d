/*
 * Pins the arithmetic that splits a run of samples over shards, derives seeds from a base and an
 * index, and turns running sums into a mean and a 95% half width. Expected values are literals or
 * are rebuilt from the seed multipliers, so a changed constant or wrap shows up here. The tests
 * share no state and can run in any order.
 */
#include "ofc_engine/rollout_sampling.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "jscompat/jscompat.hpp"

namespace ofc_engine::rollout {
namespace {

struct ShardCase {
  uint32_t samples, shard, shards;
  std::vector<uint32_t> want;
};

TEST(ShardSamples, Table) {
  // The shard is taken modulo the shard count, so 5 of 4 gives the same indices as 1 of 4, and a
  // count of 0 acts as one shard holding the whole run.
  const std::vector<ShardCase> cases = {
      {10, 1, 4, {1, 5, 9}},
      {10, 5, 4, {1, 5, 9}},
      {3, 3, 4, {}},
      {3, 4, 4, {0}},
      {7, 2, 0, {0, 1, 2, 3, 4, 5, 6}},
      {10, 5, 3, {2, 5, 8}},
      {0, 0, 1, {}},
      {1, 0, 1, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.samples << " " << c.shard << "/" << c.shards);
    EXPECT_EQ(shard_samples(c.samples, c.shard, c.shards), c.want);
    EXPECT_EQ(shard_sample_count(c.samples, c.shard, c.shards), c.want.size());
  }
}

TEST(ShardSamples, ShardsPartitionTheRun) {
  jscompat::Mulberry32 rng(7);
  for (int round = 0; round < 200; ++round) {
    const uint32_t samples = rng.next_u32() % 1001;
    const uint32_t k = 1 + rng.next_u32() % 17;
    // One counter per index: 0 at the end would be a sample no shard runs, 2 a sample run twice.
    std::vector<int> seen(samples, 0);
    for (uint32_t s = 0; s < k; ++s)
      for (uint32_t i : shard_samples(samples, s, k)) {
        ASSERT_LT(i, samples);
        EXPECT_EQ(i % k, s);
        ++seen[i];
      }
    for (uint32_t i = 0; i < samples; ++i) ASSERT_EQ(seen[i], 1) << "index " << i;
  }
}

TEST(ShardSamples, CountNearTheTopOfTheRangeEnds) {
  // A 32-bit step would wrap past 2^32 and never stop.
  EXPECT_EQ(shard_sample_count(0xFFFFFFFFu, 0, 2), 0x80000000u);
  EXPECT_EQ(shard_sample_count(0xFFFFFFFFu, 1, 2), 0x7FFFFFFFu);
  EXPECT_EQ(shard_sample_count(0xFFFFFFFFu, 0, 0x80000000u), 2u);
  EXPECT_EQ(shard_samples(0xFFFFFFFFu, 0x7FFFFFFEu, 0x80000000u),
            (std::vector<uint32_t>{0x7FFFFFFEu, 0xFFFFFFFEu}));
  // The second index would be 0xFFFFFFFF, which equals the sample count and is therefore excluded.
  EXPECT_EQ(shard_samples(0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u),
            (std::vector<uint32_t>{0x7FFFFFFFu}));
}

TEST(SampleSeeds, WrapAtThirtyTwoBits) {
  EXPECT_EQ(sample_seed(0, 0), 0u);
  EXPECT_EQ(sample_seed(5, 1), 5u + 0x9E3779B1u);
  EXPECT_EQ(sample_seed(0xFFFFFFFFu, 1), 0x9E3779B0u);
  // Indices past 2^32 / 0x9E3779B1 wrap; a 64-bit index truncates exactly.
  const uint64_t i = 3;
  EXPECT_EQ(sample_seed(1, i), static_cast<uint32_t>(1u + 3u * 0x9E3779B1u));
  EXPECT_EQ(sample_seed(1, (uint64_t{1} << 32) + 3), sample_seed(1, 3));
  EXPECT_EQ(line_seed(0xFFFFFFF0u, 1), 0x9E27u);
  EXPECT_EQ(line_seed(10, 231), 10u + 231u * 0x9E37u);
  EXPECT_EQ(dead_seed(0xFFFFFFFFu), 0x2611500u);
}

TEST(Derivations, MeanAndHalfWidth) {
  EXPECT_EQ(mean_of(10.0, 0), 0.0);
  EXPECT_EQ(mean_of(10.0, 4), 2.5);
  // One sample leaves n - 1 = 0 to divide by, so the width is defined as 0.
  EXPECT_EQ(half_width_95(3.0, 9.0, 1), 0.0);
  EXPECT_EQ(half_width_95(0.0, 0.0, 0), 0.0);
  // nets 1, 3: mean 2, v = (10 - 16/2) / 1 = 2, hw = 1.96 * sqrt(2 / 2)
  EXPECT_DOUBLE_EQ(half_width_95(4.0, 10.0, 2), 1.96);
  // A rounding-negative variance is held at 0.
  EXPECT_EQ(half_width_95(1.0, 0.3333, 3), 0.0);
}

}  // namespace
}  // namespace ofc_engine::rollout
