// The plan's choices at their edges, and its memory: within 16 bytes a
// position from n = 10^8 to the largest n, a byte of it the sign string's,
// checked on a fine grid of n without running a count.
#include "count_plan.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "convolver.h"
#include "fast_count.h"

namespace naive_dp {
namespace {

constexpr std::size_t MAX_N = static_cast<std::size_t>(FAST_MAX_N);

TEST(CountPlan, ThreadsOnlyWhereProductsAreLarge) {
  EXPECT_EQ(plan_count(PARALLEL_MIN_N - 1, 8, ntt::MAX_SIZE).threads, 1);
  EXPECT_EQ(plan_count(PARALLEL_MIN_N, 8, ntt::MAX_SIZE).threads, 8);
  EXPECT_EQ(plan_count(PARALLEL_MIN_N, 0, ntt::MAX_SIZE).threads, 1);
}

TEST(CountPlan, TheWholeCountRunsInPartsUpToTheirLimit) {
  // Parts of 2^20 up to 32 of them: n below 32 x 2^20.
  const std::size_t part = std::size_t{1} << 20;
  EXPECT_EQ(plan_count(part - 1, 1, ntt::MAX_SIZE).top_part, 0u);  // one part: halved
  EXPECT_EQ(plan_count(part, 1, ntt::MAX_SIZE).top_part, part);
  EXPECT_EQ(plan_count(32 * part - 1, 1, ntt::MAX_SIZE).top_part, part);
  EXPECT_EQ(plan_count(32 * part, 1, ntt::MAX_SIZE).top_part, 0u);
  // A cap halves the part with the largest product.
  EXPECT_EQ(plan_count(1000, 1, 512).top_part, 256u);
}

TEST(CountPlan, ProductsGrowWithNUpToTheirCap) {
  EXPECT_EQ(plan_count(1000, 1, ntt::MAX_SIZE).largest_product, std::size_t{1} << 23);
  EXPECT_EQ(plan_count(100000000, 1, ntt::MAX_SIZE).largest_product, std::size_t{1} << 23);
  EXPECT_EQ(plan_count(MAX_N, 1, ntt::MAX_SIZE).largest_product, ntt::MAX_SIZE);
  EXPECT_EQ(plan_count(MAX_N, 1, 1024).largest_product, 1024u);
  std::size_t last = 0;
  for (std::size_t n = 1000000; n <= MAX_N; n += 1000000) {
    const std::size_t size = plan_count(n, 1, ntt::MAX_SIZE).largest_product;
    ASSERT_GE(size, last) << n;
    ASSERT_EQ(size & (size - 1), 0u) << n;
    last = size;
  }
}

TEST(CountPlan, TileGroupsGrowOnlyOnceTheProductIsAtItsCap) {
  EXPECT_EQ(plan_count(100000000, 1, ntt::MAX_SIZE).tile_group, 2u);
  EXPECT_EQ(plan_count(MAX_N, 1, ntt::MAX_SIZE).tile_group, 4u);
  // Pairs from n + 1 of 11 largest products, fours from 14.5; small caps
  // reach every group size at small n.
  EXPECT_EQ(plan_count(16 * 11 - 2, 1, 16).tile_group, 1u);
  EXPECT_EQ(plan_count(16 * 11 - 1, 1, 16).tile_group, 2u);
  EXPECT_EQ(plan_count(16 * 29 / 2 - 2, 1, 16).tile_group, 3u);
  EXPECT_EQ(plan_count(16 * 29 / 2 - 1, 1, 16).tile_group, 4u);
}

TEST(CountPlan, StaysWithinSixteenBytesAPositionFromTenToTheEight) {
  // The sign string takes one byte a position besides the plan's buffers.
  const double bound = 16.0 - 1.0;
  // Every millionth n, and the edges of every power of two, on any number
  // of threads (the plan's memory does not depend on them).
  const auto check = [bound](std::size_t n) {
    const CountPlan plan = plan_count(n, 15, ntt::MAX_SIZE);
    const double per_position = static_cast<double>(planned_bytes(n, plan)) / n;
    ASSERT_LE(per_position, bound) << "n=" << n;
  };
  for (std::size_t n = 100000000; n <= MAX_N; n += 999983) check(n);
  for (std::size_t power = std::size_t{1} << 27; power <= MAX_N; power *= 2) {
    for (std::size_t n : {power - 1, power, power + 1}) check(n);
  }
  check(MAX_N);
}

TEST(CountPlan, MemoryFollowsThePositionsBelowTenToTheEight) {
  // Below 2^25 the parts' transforms and spectra take most of it.
  for (std::size_t n : {1000000, 10000000, 30000000}) {
    const double per_position =
        static_cast<double>(planned_bytes(n, plan_count(n, 1, ntt::MAX_SIZE))) / n;
    EXPECT_GT(per_position, 40.0) << n;
    EXPECT_LT(per_position, 120.0) << n;
  }
}

}  // namespace
}  // namespace naive_dp
