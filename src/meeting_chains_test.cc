// Two chains that meet against one chain and the quadratic count, on every
// shape of the top (in the plan's parts, in sixteen parts of the top block,
// halved) and on several thread counts, including plans where the sums of
// the unsolved parts run ahead of the chain by more than one part.
#include "meeting_chains.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ahead_sums.h"
#include "count_cases.h"
#include "reference.h"

namespace naive_dp {
namespace {

// How many parts of the top are taken ahead under a meeting plan.
std::size_t sums_ahead(std::int64_t count, const CountPlan& plan) {
  const std::size_t n = static_cast<std::size_t>(count), part = with_top(n, plan).top_part_size;
  return part == 0 ? 0 : AheadSums(plan.meet / part, n / part + 1).count();
}

TEST(MeetingChains, MeetAtTheQuadraticCountOnEveryShapeOfTheTop) {
  // Caps from 16 to the largest product: the top halved and tiled, the top
  // block in parts, the top in the plan's parts. Positions just past a
  // power of two leave the second chain only a few.
  std::mt19937_64 random(21);
  std::size_t most_ahead = 0;
  for (std::int64_t count : {300, 1000, 1025, 1281, 3001, 4097, 8191}) {
    const std::string signs = random_signs(random, count);
    const std::int64_t expected = reference::quadratic_count(count, signs);
    for (std::size_t cap : {std::size_t{16}, std::size_t{128}, std::size_t{512}, ntt::MAX_SIZE}) {
      const CountPlan plan = meeting(count, plan_count(count, 1, cap, ANY_MEMORY), 1);
      if (plan.meet == 0) continue;
      most_ahead = std::max(most_ahead, sums_ahead(count, plan));
      for (int threads : {1, 3}) {
        FastCountOptions options = with(Method::divide_and_conquer);
        options.plan = plan;
        options.plan->threads = threads;
        ASSERT_EQ(count_fast(count, signs, options), expected)
            << "n=" << count << " cap=" << cap << " meet=" << plan.meet << " threads=" << threads;
      }
    }
  }
  EXPECT_GE(most_ahead, 8u);
}

TEST(MeetingChains, MeetAtTheCountOfOneChainOnEveryNumberOfThreads) {
  // Hand-set plans as a large n plans them, on 1, 2, 3 and 8 threads: the
  // top in 19 parts (9 of them taken ahead), in 5, in sixteen parts of the
  // top block, and halved; the sign at the meeting point a descent and not.
  std::mt19937_64 random(22);
  const std::int64_t count = HAND_PLAN_N;
  std::string signs = random_signs(random, count);
  for (const HandPlan& hand : HAND_PLANS) {
    CountPlan plan = by_hand(plan_count(count, 1, ntt::MAX_SIZE, ANY_MEMORY), hand);
    const CountPlan one = plan;
    plan = meeting(count, plan, 1);
    ASSERT_GT(plan.meet, 0u);
    for (char at_meeting : {'<', '>'}) {
      signs[plan.meet - 1] = at_meeting;
      FastCountOptions options = with(Method::divide_and_conquer);
      options.plan = one;
      const std::int64_t expected = count_fast(count, signs, options);
      for (int threads : {1, 2, 3, 8}) {
        options.plan = plan;
        options.plan->threads = threads;
        ASSERT_EQ(count_fast(count, signs, options), expected)
            << "top part " << hand.top_part << ", blocks in parts up to " << hand.parts_max_block
            << ", meet " << plan.meet << " after '" << at_meeting << "', threads " << threads;
      }
    }
  }
}

TEST(MeetingChains, MeetAtTheCountOfOneChainWhenTheSecondHasProductsOfItsOwn) {
  // A halved top tiled by both chains: the second's products a quarter and
  // an eighth of the first's, one piece at a time or in pairs, the first's
  // in groups of one to four.
  std::mt19937_64 random(23);
  const std::int64_t count = HAND_PLAN_N;
  const std::string signs = random_signs(random, count);
  const std::size_t cap = HALVED_TOP.largest_product;
  const CountPlan one = by_hand(plan_count(count, 1, ntt::MAX_SIZE, ANY_MEMORY), HALVED_TOP);
  ASSERT_EQ(with_top(count, one).top_part_size, 0u);
  FastCountOptions options = with(Method::divide_and_conquer);
  options.plan = one;
  const std::int64_t expected = count_fast(count, signs, options);
  CountPlan plan = meeting(count, one, 1);
  ASSERT_GT(plan.meet, 0u);
  ASSERT_GT(count - plan.meet - top_block(count - plan.meet) / 2, cap / 8)
      << "the second chain's top tiles";
  for (std::size_t group : {1, 2, 4}) {
    for (std::size_t second : {cap / 4, cap / 8}) {
      for (std::size_t second_group : {1, 2}) {
        plan.tile_group = group;
        plan.second_largest_product = second;
        plan.second_tile_group = second_group;
        ASSERT_EQ(second_chain_plan(count, plan).largest_product, second);
        for (int threads : {1, 3, 8}) {
          options.plan = plan;
          options.plan->threads = threads;
          ASSERT_EQ(count_fast(count, signs, options), expected)
              << "groups of " << group << ", second's products " << second << " in groups of "
              << second_group << ", threads " << threads;
        }
      }
    }
  }
}

TEST(MeetingChains, GatherInWiderGroupsAtTheCountOfOneChain) {
  // The first chain's gather after both, its tiles in groups wider than the
  // chains' own: groups that leave a short last one (3 and 5 of 11 pieces),
  // all pieces at once, and more than there are.
  std::mt19937_64 random(24);
  const std::int64_t count = HAND_PLAN_N;
  const std::string signs = random_signs(random, count);
  const CountPlan one = by_hand(plan_count(count, 1, ntt::MAX_SIZE, ANY_MEMORY), HALVED_TOP);
  FastCountOptions options = with(Method::divide_and_conquer);
  options.plan = one;
  const std::int64_t expected = count_fast(count, signs, options);
  CountPlan plan = meeting(count, one, 1);
  plan.second_largest_product = HALVED_TOP.largest_product / 4;
  plan.second_tile_group = 1;
  const std::size_t half = HALVED_TOP.largest_product / 2;
  ASSERT_EQ((static_cast<std::size_t>(count) + 1 - plan.meet + half - 1) / half, 11u);
  // The chains tiling in pairs, or one piece at a time.
  for (std::size_t chains_group : {2, 1}) {
    plan.tile_group = chains_group;
    for (std::size_t group : {3, 5, 11, 12}) {
      plan.gather_group = group;
      ASSERT_EQ(gather_tile_group(plan), group);
      for (int threads : {1, 8}) {
        options.plan = plan;
        options.plan->threads = threads;
        ASSERT_EQ(count_fast(count, signs, options), expected)
            << "chains in groups of " << chains_group << ", gather in groups of " << group
            << ", threads " << threads;
      }
    }
  }
}

TEST(MeetingChains, KeepTheClosedForms) {
  // One descent anywhere, on either side of the meeting point or at it.
  const std::int64_t count = 70001;
  const CountPlan plan = meeting(count, plan_count(count, 1, std::size_t{1} << 13, ANY_MEMORY), 3);
  ASSERT_GT(plan.meet, 0u);
  const auto meet = static_cast<std::int64_t>(plan.meet);
  FastCountOptions options = with(Method::divide_and_conquer);
  options.plan = plan;
  for (std::int64_t first_block : {std::int64_t{1}, meet - 1, meet, meet + 1, count - 1}) {
    EXPECT_EQ(count_fast(count, one_descent(count, first_block), options),
              (reference::binomial(count, first_block) - 1 + MOD) % MOD)
        << first_block;
  }
  EXPECT_EQ(count_fast(count, std::string(count - 1, '<'), options), 1);
}

}  // namespace
}  // namespace naive_dp
