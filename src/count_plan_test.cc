// The plan's choices at their edges, and its memory: what a count takes
// at its peak against the model, on hand-set plans that reach every path
// at small n and on the plans of larger ones; and within 16 bytes a
// position from n = 10^8 to the largest n, a byte of it the sign string's,
// checked on a fine grid of n without running a count.
#include "count_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convolver.h"
#include "count_cases.h"
#include "fast_count.h"
#include "heap.h"

namespace naive_dp {
namespace {

constexpr std::size_t MAX_N = static_cast<std::size_t>(FAST_MAX_N);
// Budgets: none fits (the leanest plan); any fits (the fastest) is
// ANY_MEMORY.
constexpr std::size_t LEANEST = 0;

TEST(CountPlan, ThreadsOnlyWhereProductsAreLargeAndAThreadForEveryFewPositions) {
  EXPECT_EQ(plan_count(PARALLEL_MIN_N - 1, 8, ntt::MAX_SIZE, ANY_MEMORY).threads, 1);
  EXPECT_EQ(plan_count(PARALLEL_MIN_N, 8, ntt::MAX_SIZE, ANY_MEMORY).threads, 8);
  EXPECT_EQ(plan_count(PARALLEL_MIN_N, 15, ntt::MAX_SIZE, ANY_MEMORY).threads, 8);
  EXPECT_EQ(plan_count(PARALLEL_MIN_N, 0, ntt::MAX_SIZE, ANY_MEMORY).threads, 1);
  EXPECT_EQ(plan_count(12 * POSITIONS_PER_THREAD - 1, 15, ntt::MAX_SIZE, ANY_MEMORY).threads, 11);
  EXPECT_EQ(plan_count(12 * POSITIONS_PER_THREAD, 15, ntt::MAX_SIZE, ANY_MEMORY).threads, 12);
  EXPECT_EQ(plan_count(MAX_N, 8, ntt::MAX_SIZE, ANY_MEMORY).threads, 8);
}

TEST(CountPlan, TheWholeCountRunsInTheSmallestPartsOfWhichThereAreFew) {
  // Parts of 2^20 up to 32 of them, then of 2^21 and up to 2^24 where the
  // memory allows; past that, or where it does not, the top is halved.
  const std::size_t part = std::size_t{1} << 20;
  EXPECT_EQ(plan_count(part - 1, 1, ntt::MAX_SIZE, ANY_MEMORY).top_part, 0u);  // one part
  EXPECT_EQ(plan_count(part, 1, ntt::MAX_SIZE, ANY_MEMORY).top_part, part);
  EXPECT_EQ(plan_count(32 * part - 1, 1, ntt::MAX_SIZE, ANY_MEMORY).top_part, part);
  const CountPlan past = plan_count(32 * part, 1, ntt::MAX_SIZE, ANY_MEMORY);
  EXPECT_EQ(past.top_part, 2 * part);
  EXPECT_EQ(past.parts_max_block, 2 * part);
  EXPECT_GE(past.largest_product, 4 * part);
  EXPECT_EQ(plan_count(100000000, 1, ntt::MAX_SIZE, ANY_MEMORY).top_part, 4 * part);
  EXPECT_EQ(plan_count(32 * 16 * part - 1, 1, ntt::MAX_SIZE, ANY_MEMORY).top_part, 16 * part);
  EXPECT_EQ(plan_count(32 * 16 * part, 1, ntt::MAX_SIZE, ANY_MEMORY).top_part, 0u);
  EXPECT_EQ(plan_count(32 * part, 1, ntt::MAX_SIZE, LEANEST).top_part, 0u);
  // A cap halves the part with the largest product, and bounds the parts.
  EXPECT_EQ(plan_count(1000, 1, 512, ANY_MEMORY).top_part, 256u);
  EXPECT_EQ(plan_count(8192, 1, 512, ANY_MEMORY).top_part, 0u);
}

TEST(CountPlan, TakesTheFastestPlanThatFitsTheBudgetOrTheLeanest) {
  for (std::size_t n : {1000000, 20000000, 40000000, 100000000, 300000000}) {
    const std::size_t leanest = planned_bytes(n, plan_count(n, 4, ntt::MAX_SIZE, LEANEST));
    const std::size_t fastest = planned_bytes(n, plan_count(n, 4, ntt::MAX_SIZE, ANY_MEMORY));
    EXPECT_LE(leanest, fastest) << n;
    for (std::size_t budget : {leanest - 1, leanest, (leanest + fastest) / 2, fastest}) {
      const std::size_t bytes = planned_bytes(n, plan_count(n, 4, ntt::MAX_SIZE, budget));
      EXPECT_TRUE(bytes <= budget || bytes == leanest) << "n=" << n << " budget=" << budget;
    }
    EXPECT_EQ(planned_bytes(n, plan_count(n, 4, ntt::MAX_SIZE, fastest)), fastest) << n;
  }
  // Twelve gigabytes keep the top in parts at 10^8.
  EXPECT_GT(plan_count(100000000, 15, ntt::MAX_SIZE, std::size_t{12} << 30).top_part, 0u);
}

TEST(CountPlan, TwoChainsMeetFromEnoughThreadsWhereTheMemoryAllows) {
  const std::size_t n = 10000000;
  const CountPlan two = plan_count(n, MEETING_CHAINS_MIN_THREADS, ntt::MAX_SIZE, ANY_MEMORY);
  ASSERT_GT(two.meet, 0u);
  EXPECT_EQ(two.meet, meeting_point(n, two));
  EXPECT_EQ(plan_count(n, 15, ntt::MAX_SIZE, ANY_MEMORY).meet, two.meet);
  // Fewer threads: one chain, at every n.
  EXPECT_EQ(plan_count(n, MEETING_CHAINS_MIN_THREADS - 1, ntt::MAX_SIZE, ANY_MEMORY).meet, 0u);
  const std::size_t large = std::size_t{1} << 26;
  EXPECT_GT(plan_count(large, MEETING_CHAINS_MIN_THREADS, ntt::MAX_SIZE, ANY_MEMORY).meet, 0u);
  EXPECT_EQ(plan_count(large, MEETING_CHAINS_MIN_THREADS - 1, ntt::MAX_SIZE, ANY_MEMORY).meet, 0u);
  // Both chains' buffers at once: more than one chain's.
  CountPlan one = two;
  one.meet = 0;
  EXPECT_GT(planned_bytes(n, two), planned_bytes(n, one));
  // Two chains take their top parts smaller where they would be few.
  EXPECT_EQ(two.top_part, std::size_t{1} << 18);
  EXPECT_EQ(plan_count(n, 15, ntt::MAX_SIZE, LEANEST).meet, 0u);
  // A budget that holds one chain and not two keeps the one, in its own
  // top parts. (At 10^7 two chains plan less than one: their far spectra
  // share two slots.)
  const std::size_t larger = 100000000;
  const CountPlan both = plan_count(larger, 15, ntt::MAX_SIZE, ANY_MEMORY);
  ASSERT_GT(both.meet, 0u);
  EXPECT_EQ(both.top_part, std::size_t{1} << 21);
  const CountPlan within = plan_count(larger, 15, ntt::MAX_SIZE, planned_bytes(larger, both) - 1);
  EXPECT_EQ(within.meet, 0u);
  EXPECT_EQ(within.top_part, std::size_t{1} << 22);
}

TEST(CountPlan, TwoChainsOnAHalvedTopAreTriedLeanerBeforeOneChain) {
  // From the fastest: both chains' products the count's; the second's
  // sized for its own positions; both tiling in groups of at most two
  // (within a budget of 16 GiB at the largest n); both tiling one piece at
  // a time; then one chain, which at the largest n tiles in groups of four
  // and holds more than that.
  const std::size_t n = MAX_N;
  const CountPlan full = plan_count(n, 15, ntt::MAX_SIZE, ANY_MEMORY);
  ASSERT_GT(full.meet, 0u);
  EXPECT_EQ(full.top_part, 0u);
  EXPECT_EQ(full.second_largest_product, 0u);
  EXPECT_EQ(second_chain_plan(n, full).largest_product, ntt::MAX_SIZE);
  const CountPlan own = plan_count(n, 15, ntt::MAX_SIZE, planned_bytes(n, full) - 1);
  EXPECT_EQ(own.meet, full.meet);
  EXPECT_EQ(own.tile_group, 4u);
  const CountPlan second = second_chain_plan(n, own);
  EXPECT_EQ(second.largest_product, ntt::MAX_SIZE / 2);
  EXPECT_EQ(second.tile_group, 2u);
  EXPECT_EQ(second.top_block, top_block(n - own.meet));
  EXPECT_EQ(second.meet, 0u);
  const CountPlan pairs = plan_count(n, 15, ntt::MAX_SIZE, planned_bytes(n, own) - 1);
  EXPECT_EQ(pairs.meet, full.meet);
  EXPECT_EQ(pairs.tile_group, 2u);
  EXPECT_EQ(second_chain_plan(n, pairs).largest_product, ntt::MAX_SIZE / 2);
  EXPECT_LE(planned_bytes(n, pairs), std::size_t{16} << 30);  // --memory 16G
  // Its gather after both chains, one prime at a time, takes wider groups
  // in what they held, as even as they can be: 14 pieces in two groups.
  ASSERT_TRUE(gather_dots(n, pairs));
  EXPECT_EQ(pairs.gather_group, 7u);
  CountPlan narrow = pairs;
  narrow.gather_group = 0;
  EXPECT_EQ(planned_bytes(n, pairs), planned_bytes(n, narrow));
  narrow.gather_group = 9;
  EXPECT_GT(planned_bytes(n, narrow), planned_bytes(n, pairs));
  const CountPlan single = plan_count(n, 15, ntt::MAX_SIZE, planned_bytes(n, pairs) - 1);
  EXPECT_EQ(single.meet, full.meet);
  EXPECT_EQ(single.tile_group, 1u);
  EXPECT_EQ(second_chain_plan(n, single).largest_product, ntt::MAX_SIZE / 2);
  EXPECT_EQ(second_chain_plan(n, single).tile_group, 1u);
  EXPECT_EQ(single.gather_group, 5u);
  EXPECT_LT(planned_bytes(n, single), std::size_t{12} << 30);
  // So it is the leanest there. On fewer than eight threads it is not
  // tried, and below the pairs one chain runs.
  EXPECT_EQ(plan_count(n, 8, ntt::MAX_SIZE, planned_bytes(n, pairs) - 1).tile_group, 1u);
  const CountPlan few = plan_count(n, 7, ntt::MAX_SIZE, ANY_MEMORY);
  ASSERT_GT(few.meet, 0u);
  EXPECT_EQ(plan_count(n, 7, ntt::MAX_SIZE, planned_bytes(n, pairs) - 1).meet, 0u);
  EXPECT_EQ(plan_count(n, 7, ntt::MAX_SIZE, LEANEST).meet, 0u);
  const CountPlan one = plan_count(n, MEETING_CHAINS_MIN_THREADS - 1, ntt::MAX_SIZE, LEANEST);
  EXPECT_EQ(one.meet, 0u);
  EXPECT_EQ(one.tile_group, 4u);
  EXPECT_LT(planned_bytes(n, single), planned_bytes(n, one));
  EXPECT_EQ(plan_count(n, 15, ntt::MAX_SIZE, LEANEST).meet, full.meet);
  // Where one chain tiles in pairs, both chains one piece at a time would
  // hold more than it, and are not tried: a budget below the two chains'
  // plans keeps one chain.
  const std::size_t m = 800000000;
  const CountPlan lean = plan_count(m, 15, ntt::MAX_SIZE, LEANEST);
  EXPECT_EQ(lean.meet, 0u);
  EXPECT_EQ(lean.tile_group, 2u);
  // The last two chains in the list, stepping down it a budget at a time.
  CountPlan last_two = plan_count(m, 15, ntt::MAX_SIZE, ANY_MEMORY);
  for (;;) {
    const CountPlan leaner = plan_count(m, 15, ntt::MAX_SIZE, planned_bytes(m, last_two) - 1);
    if (leaner.meet == 0 || planned_bytes(m, leaner) >= planned_bytes(m, last_two)) break;
    last_two = leaner;
  }
  EXPECT_EQ(last_two.tile_group, 2u);
  EXPECT_GT(planned_bytes(m, last_two), planned_bytes(m, lean));
  EXPECT_EQ(plan_count(m, 15, ntt::MAX_SIZE, planned_bytes(m, last_two) - 1).meet, 0u);
  CountPlan one_at_a_time = last_two;
  one_at_a_time.tile_group = one_at_a_time.second_tile_group = 1;
  one_at_a_time.gather_group = 0;
  EXPECT_GT(planned_bytes(m, one_at_a_time), planned_bytes(m, lean));
  // The second chain's own products are planned for: leaner, not the same.
  CountPlan as_first = own;
  as_first.second_largest_product = as_first.second_tile_group = 0;
  EXPECT_LT(planned_bytes(n, own), planned_bytes(n, as_first));
  // Where its own would be no leaner, there is no such plan.
  EXPECT_EQ(plan_count(500000000, 15, ntt::MAX_SIZE, ANY_MEMORY).second_largest_product, 0u);
}

TEST(CountPlan, ChainsMeetAfterHalfTheTopsParts) {
  // In the plan's top parts, in sixteen parts of the top block, or at the
  // middle of a halved top; never at n itself.
  CountPlan plan = plan_count(10000000, 1, ntt::MAX_SIZE, ANY_MEMORY);
  ASSERT_EQ(plan.top_part, std::size_t{1} << 20);
  EXPECT_EQ(meeting_point(10000000, plan), 5 * plan.top_part);  // of 10 parts
  // The plan comes with its top resolved for its n.
  EXPECT_EQ(plan.top_block, std::size_t{1} << 24);
  EXPECT_EQ(plan.top_part_size, plan.top_part);
  plan = plan_count(150000, 1, ntt::MAX_SIZE, ANY_MEMORY);
  EXPECT_EQ(plan.top_block, std::size_t{1} << 18);
  EXPECT_EQ(plan.top_part_size, std::size_t{1} << 14);
  ASSERT_EQ(with_top(150000, plan).top_part_size, std::size_t{1} << 14);
  EXPECT_EQ(meeting_point(150000, plan), 5 * (std::size_t{1} << 14));  // of 10 parts
  plan.parts_max_block = std::size_t{1} << 16;
  ASSERT_EQ(with_top(150000, plan).top_part_size, 0u);
  // A halved top meets at a power of two: from five sixths of the top
  // block (2^17 here) at its middle, below them at its quarter.
  EXPECT_EQ(meeting_point(150000, plan), std::size_t{1} << 16);
  EXPECT_EQ(meeting_point(std::size_t{1} << 17, plan), std::size_t{1} << 16);
  EXPECT_EQ(meeting_point((std::size_t{1} << 17) - 1, plan), std::size_t{1} << 16);
  EXPECT_EQ(meeting_point(109227, plan), std::size_t{1} << 16);
  EXPECT_EQ(meeting_point(109226, plan), std::size_t{1} << 15);
  EXPECT_EQ(meeting_point((std::size_t{1} << 16) + 1, plan), std::size_t{1} << 15);
  EXPECT_EQ(meeting_point(3, plan), 1u);
  EXPECT_EQ(meeting_point(2, plan), 1u);
  EXPECT_EQ(meeting_point(1, plan), 0u);
  // Top parts too few to halve evenly are made smaller for two chains:
  // 2^20 positions in 17 parts of 2^16, not two of 2^20.
  const CountPlan two = plan_count(std::size_t{1} << 20, 15, ntt::MAX_SIZE, ANY_MEMORY);
  EXPECT_EQ(two.top_part, std::size_t{1} << 16);
  EXPECT_EQ(two.meet, std::size_t{1} << 19);
  // Parts from 2^18 are halved again where that leaves at most 48: 10^8
  // in 48 parts of 2^21, 3 x 10^7 in 29 of 2^20 (not 58 of 2^19), 2^22 in
  // 33 of 2^17, while 2^21 keeps 17 of 2^17.
  const auto two_chains_part = [](std::size_t count) {
    return plan_count(count, 15, ntt::MAX_SIZE, ANY_MEMORY).top_part;
  };
  EXPECT_EQ(two_chains_part(100000000), std::size_t{1} << 21);
  EXPECT_EQ(two_chains_part(30000000), std::size_t{1} << 20);
  EXPECT_EQ(two_chains_part(std::size_t{1} << 22), std::size_t{1} << 17);
  EXPECT_EQ(two_chains_part(std::size_t{1} << 21), std::size_t{1} << 17);
}

TEST(CountPlan, ProductsGrowWithNUpToTheirCap) {
  EXPECT_EQ(plan_count(1000, 1, ntt::MAX_SIZE, LEANEST).largest_product, std::size_t{1} << 23);
  EXPECT_EQ(plan_count(100000000, 1, ntt::MAX_SIZE, LEANEST).largest_product, std::size_t{1} << 23);
  EXPECT_EQ(plan_count(MAX_N, 1, ntt::MAX_SIZE, LEANEST).largest_product, ntt::MAX_SIZE);
  EXPECT_EQ(plan_count(MAX_N, 1, 1024, LEANEST).largest_product, 1024u);
  std::size_t last = 0;
  for (std::size_t n = 1000000; n <= MAX_N; n += 1000000) {
    const std::size_t size = plan_count(n, 1, ntt::MAX_SIZE, LEANEST).largest_product;
    ASSERT_GE(size, last) << n;
    ASSERT_EQ(size & (size - 1), 0u) << n;
    last = size;
  }
}

TEST(CountPlan, TileGroupsGrowOnlyOnceTheProductIsAtItsCap) {
  EXPECT_EQ(plan_count(100000000, 1, ntt::MAX_SIZE, LEANEST).tile_group, 2u);
  EXPECT_EQ(plan_count(MAX_N, 1, ntt::MAX_SIZE, LEANEST).tile_group, 4u);
  // Pairs from n + 1 of 11 largest products, fours from 14.5; small caps
  // reach every group size at small n.
  EXPECT_EQ(plan_count(16 * 11 - 2, 1, 16, LEANEST).tile_group, 1u);
  EXPECT_EQ(plan_count(16 * 11 - 1, 1, 16, LEANEST).tile_group, 2u);
  EXPECT_EQ(plan_count(16 * 29 / 2 - 2, 1, 16, LEANEST).tile_group, 3u);
  EXPECT_EQ(plan_count(16 * 29 / 2 - 1, 1, 16, LEANEST).tile_group, 4u);
}

TEST(CountPlan, StaysWithinSixteenBytesAPositionFromTenToTheEight) {
  // The sign string takes one byte a position besides the plan's buffers.
  const double bound = 16.0 - 1.0;
  // Every millionth n, and the edges of every power of two, on any number
  // of threads (the plan's memory does not depend on them).
  const auto check = [bound](std::size_t n) {
    const CountPlan plan = plan_count(n, 15, ntt::MAX_SIZE, LEANEST);
    const double per_position = static_cast<double>(planned_bytes(n, plan)) / n;
    ASSERT_LE(per_position, bound) << "n=" << n;
  };
  for (std::size_t n = 100000000; n <= MAX_N; n += 999983) check(n);
  for (std::size_t power = std::size_t{1} << 27; power <= MAX_N; power *= 2) {
    for (std::size_t n : {power - 1, power, power + 1}) check(n);
  }
  check(MAX_N);
}

// The most bytes a count under `plan` has mapped at once: every large block
// it has, the stored 1/k! among them.
std::size_t peak_of_count(std::int64_t count, const std::string& signs, const CountPlan& plan) {
  FastCountOptions options = with(Method::divide_and_conquer);
  options.plan = plan;
  reset_mapped_peak();
  const std::size_t before = mapped_peak_bytes();
  count_fast(count, signs, options);
  return mapped_peak_bytes() - before;
}

// What a count holds at its peak is at most what its plan models, on every
// shape of plan; from 10^6 up the model is also within 1.3 times of it,
// so that it never makes the plan leaner than the budget allows.
TEST(CountPlan, TheMemoryModelHoldsWhatTheCountTakes) {
  {
    reset_mapped_peak();
    const std::size_t before = mapped_peak_bytes();
    const std::vector<std::uint32_t> probe(std::size_t{1} << 20);
    if (mapped_peak_bytes() == before) GTEST_SKIP() << "the sanitizers' builds count no blocks";
  }
  std::mt19937_64 random(31);
  const std::string signs = random_signs(random, HAND_PLAN_N);
  std::vector<CountPlan> plans;
  for (const HandPlan& hand : HAND_PLANS) {
    for (int threads : {1, 8}) {
      CountPlan plan = by_hand(plan_count(HAND_PLAN_N, threads, ntt::MAX_SIZE, ANY_MEMORY), hand);
      plan.threads = threads;
      plans.push_back(plan);
      plan = meeting(HAND_PLAN_N, plan, threads);
      if (plan.meet > 0) plans.push_back(plan);
    }
  }
  // Small products plan the count as a large one: the top halved and
  // tiled, in groups; and by hand, two chains on such a top whose second
  // has smaller products, in groups or not.
  for (std::size_t cap : {std::size_t{1} << 13, std::size_t{1} << 15}) {
    plans.push_back(plan_count(HAND_PLAN_N, 1, cap, LEANEST));
    plans.push_back(plan_count(HAND_PLAN_N, 8, cap, ANY_MEMORY));
  }
  CountPlan two = meeting(HAND_PLAN_N, by_hand(plans[0], HALVED_TOP), 8);
  two.tile_group = 2;
  const std::size_t on_the_first_products = peak_of_count(HAND_PLAN_N, signs, two);
  for (std::size_t group : {1, 2}) {
    two.second_largest_product = HALVED_TOP.largest_product / 4;
    two.second_tile_group = group;
    plans.push_back(two);
    EXPECT_LT(peak_of_count(HAND_PLAN_N, signs, two), on_the_first_products)
        << "the second chain on products of its own, in groups of " << group;
  }
  // The gather after both chains in wider groups than theirs, up to all of
  // its 11 pieces at once, once the second chain's buffers are handed back.
  for (std::size_t group : {5, 11}) {
    two.gather_group = group;
    plans.push_back(two);
  }
  // Both chains tiling one piece at a time, and the gather in wider groups.
  two.tile_group = two.second_tile_group = 1;
  for (std::size_t group : {1, 4}) {
    two.gather_group = group;
    plans.push_back(two);
  }
  for (const CountPlan& plan : plans) {
    const std::size_t held = peak_of_count(HAND_PLAN_N, signs, plan);
    EXPECT_LE(held, planned_bytes(HAND_PLAN_N, plan))
        << "top part " << plan.top_part << ", parts up to " << plan.parts_max_block
        << ", products of " << plan.largest_product << ", groups of " << plan.tile_group
        << ", meet " << plan.meet << ", gather's groups of " << gather_tile_group(plan)
        << ", threads " << plan.threads;
  }
  for (const std::int64_t count : {1000000, 3000001}) {
    const std::string large = random_signs(random, count);
    for (int threads : {1, 8}) {
      for (std::size_t budget : {LEANEST, ANY_MEMORY}) {
        const CountPlan plan =
            plan_count(static_cast<std::size_t>(count), threads, ntt::MAX_SIZE, budget);
        const std::size_t held = peak_of_count(count, large, plan);
        const std::size_t planned = planned_bytes(static_cast<std::size_t>(count), plan);
        EXPECT_LE(held, planned) << count << " on " << threads << ", budget " << budget;
        EXPECT_LE(static_cast<double>(planned), 1.3 * static_cast<double>(held))
            << count << " on " << threads << ", budget " << budget;
      }
    }
  }
}

TEST(CountPlan, MemoryFollowsThePositionsBelowTenToTheEight) {
  // Below 2^25 the parts' transforms and spectra take most of it.
  for (std::size_t n : {1000000, 10000000, 30000000}) {
    const double per_position =
        static_cast<double>(planned_bytes(n, plan_count(n, 1, ntt::MAX_SIZE, ANY_MEMORY))) / n;
    EXPECT_GT(per_position, 40.0) << n;
    EXPECT_LT(per_position, 120.0) << n;
  }
}

}  // namespace
}  // namespace naive_dp
