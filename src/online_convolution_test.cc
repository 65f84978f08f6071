// The schedule and the contributions on plans that reach, at small n, what
// large n plan: tiles past a small largest product in every group size,
// the whole count in parts, windows of 1/k! past the stored ones, and plans
// set by hand, on several thread counts. The reference is the quadratic
// count or the default plan on one thread.
#include "online_convolution.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "convolver.h"
#include "count_cases.h"
#include "count_plan.h"
#include "inverse_factorials.h"
#include "reference.h"

namespace naive_dp {
namespace {

TEST(OnlineConvolution, SplitsBlocksLargerThanTheLargestProduct) {
  // At full size this happens only past n = 2^25; a small cap reaches the
  // same splitting of inputs and outputs here (from 16 times the cap, below
  // which the count runs in parts), with output pieces one to four at a
  // time, and as many as memory allows. Besides random signs, descents at
  // the first and last position of every piece (multiples of 8, and one
  // short of them), where an output dropped at a piece's edge shows.
  std::mt19937_64 random(3);
  for (std::int64_t count : {100, 257, 400, 1000, 1500, 3001}) {
    std::string edges(count - 1, '<');
    for (std::int64_t i = 1; i < count; ++i) {
      if (i % 8 == 0 || i % 8 == 7) edges[i - 1] = '>';
    }
    for (const std::string& signs : {random_signs(random, count), edges}) {
      const std::int64_t expected = reference::quadratic_count(count, signs);
      for (std::size_t cap : {std::size_t{16}, std::size_t{32}, std::size_t{128}}) {
        for (std::size_t group : {0, 1, 2, 3, 4}) {
          FastCountOptions options = with(Method::divide_and_conquer);
          options.plan = plan_count(count, 1, cap, ANY_MEMORY);
          if (group > 0) options.plan->tile_group = group;
          ASSERT_EQ(count_fast(count, signs, options), expected)
              << "n=" << count << " cap=" << cap << " group=" << group << " t=" << signs;
        }
      }
    }
  }
}

TEST(OnlineConvolution, FinishesTheWholeCountInPartsUpToTheirLimit) {
  // Half the cap is the part size, 256 here: up to 32 parts the count runs
  // in parts of it, from 33 by halving. Each part count is met at an exact
  // multiple of the part size and one past it.
  std::mt19937_64 random(7);
  for (std::int64_t count : {256, 257, 1279, 1280, 1281, 8191, 8192}) {
    const std::string signs = random_signs(random, count);
    const std::int64_t expected = reference::quadratic_count(count, signs);
    FastCountOptions options = with(Method::divide_and_conquer);
    options.plan = plan_count(count, 1, 512, ANY_MEMORY);
    ASSERT_EQ(count_fast(count, signs, options), expected) << "n=" << count << " t=" << signs;
  }
}

TEST(OnlineConvolution, MakesWindowsOfInverseFactorialsPastTheStoredOnes) {
  // Past 2^25 positions the count stores the first 1/k! only and makes the
  // windows its products read; few stored and a small cap reach that here,
  // in the parts' spectra and in grouped tiles, on one thread and on three.
  std::mt19937_64 random(8);
  // 65536 and 131072 end with one position past a power of two: all the
  // positions before it meet it in a direct sum that reads windows.
  for (std::int64_t count : {40000, 65536, 131072, 140001}) {
    const std::string signs = random_signs(random, count);
    const std::int64_t expected = count_fast(count, signs, with(Method::divide_and_conquer));
    for (int threads : {1, 3}) {
      FastCountOptions options = with(Method::divide_and_conquer, ntt::best_kernels(), threads);
      options.plan = plan_count(count, threads, std::size_t{1} << 12, ANY_MEMORY);
      options.plan->threads = threads;
      options.plan->stored_inverse_factorials = DIRECT_REACH;
      ASSERT_EQ(count_fast(count, signs, options), expected)
          << "n=" << count << " threads=" << threads;
    }
  }
}

TEST(OnlineConvolution, EveryPlanGivesTheSameCountOnEveryNumberOfThreads) {
  // Plans set by hand reach at small n what large n plan: the top in parts
  // larger than the leanest ones, blocks in parts up to another size, and
  // the halving; on 1, 2, 3 and 8 threads.
  std::mt19937_64 random(10);
  const std::int64_t count = HAND_PLAN_N;
  const std::string signs = random_signs(random, count);
  const std::int64_t expected = count_fast(count, signs, with(Method::divide_and_conquer));
  for (const HandPlan& hand : HAND_PLANS) {
    for (int threads : {1, 2, 3, 8}) {
      FastCountOptions options = with(Method::divide_and_conquer);
      options.plan = by_hand(plan_count(count, threads, ntt::MAX_SIZE, ANY_MEMORY), hand);
      options.plan->threads = threads;
      ASSERT_EQ(count_fast(count, signs, options), expected)
          << "top part " << hand.top_part << ", blocks in parts up to " << hand.parts_max_block
          << ", threads " << threads;
    }
  }
}

TEST(OnlineConvolution, ZeroesEveryWordOfFBeforeAddingToIt) {
  // On a team, f past the top's first part is zeroed beside that part, not
  // before the count. Here f's words hold ones at the start, as reused
  // memory may, where fresh pages (all zero) would hide a word left out:
  // every value, to f[n] and past a meeting point, is that of one thread.
  // With descents everywhere, every word's f reaches the rest.
  std::mt19937_64 random(11);
  const std::size_t n = HAND_PLAN_N;
  const InverseFactorials w(n, n + 1, 1);
  const Progress no_progress;  // the chain keeps a reference
  for (const std::string& signs : {random_signs(random, n), std::string(n - 1, '>')}) {
    for (const HandPlan& hand : HAND_PLANS) {
      if (hand.top_part == 0) continue;
      for (bool meets : {false, true}) {
        std::vector<std::uint32_t> expected;
        for (int threads : {1, 2, 8}) {
          CountPlan plan =
              with_top(n, by_hand(plan_count(n, threads, ntt::MAX_SIZE, ANY_MEMORY), hand));
          plan.threads = threads;
          const std::size_t meet = meets ? meeting_point(n, plan) : 0;
          std::vector<std::uint32_t> f(n + 1, 1);
          ntt::Convolver convolver(ntt::best_kernels());
          OnlineConvolution chain(n, ChainSigns(signs), '>', plan, convolver, w, no_progress, meet,
                                  nullptr, f.data());
          chain.zero();
#pragma omp parallel num_threads(threads)
#pragma omp single
          chain.solve_in_team();
          if (threads == 1) {
            expected = f;
          } else {
            ASSERT_EQ(f, expected) << "top part " << hand.top_part << ", meeting at " << meet
                                   << ", threads " << threads;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace naive_dp
