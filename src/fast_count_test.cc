// The fast count against the table, the quadratic count and closed forms,
// by both of its methods, on every kernel table and on several thread
// counts. NAIVE_DP_LARGE=1 adds the counts past 2^25, which take a while.
#include "fast_count.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "counting_table.h"
#include "kernel_cases.h"
#include "reference.h"

namespace naive_dp {
namespace {

using Method = FastCountOptions::Method;

// A budget every plan fits: the fastest plan.
constexpr std::size_t ANY_MEMORY = SIZE_MAX;

FastCountOptions with(Method method, const ntt::TransformKernels& kernels = ntt::best_kernels(),
                      int threads = 1) {
  FastCountOptions options;
  options.method = method;
  options.kernels = &kernels;
  options.threads = threads;
  return options;
}

// The kernel tables this CPU runs.
std::vector<const ntt::TransformKernels*> runnable_kernels() {
  std::vector<const ntt::TransformKernels*> all;
  for (const auto& kernel_case : ntt::kernel_cases()) {
    if (kernel_case.kernels != nullptr) all.push_back(kernel_case.kernels);
  }
  return all;
}

// One descent, after position `first_block`: C(count, first_block) - 1.
std::string one_descent(std::int64_t count, std::int64_t first_block) {
  std::string signs(count - 1, '<');
  signs[first_block - 1] = '>';
  return signs;
}

// Random signs, the descents' share drawn at random too so that runs of
// one sign and near-balanced strings both occur.
std::string random_signs(std::mt19937_64& random, std::int64_t count) {
  const double descent_share = std::uniform_real_distribution<>(0, 1)(random);
  std::bernoulli_distribution descent(descent_share);
  std::string signs;
  for (std::int64_t k = 0; k + 1 < count; ++k) signs += descent(random) ? '>' : '<';
  return signs;
}

TEST(FastCount, MatchesTheTableForEveryCountUpTo600) {
  std::mt19937_64 random(1);
  for (std::int64_t count = 1; count <= 600; ++count) {
    for (int round = 0; round < reference::soak_factor(); ++round) {
      const std::string signs = random_signs(random, count);
      const std::int64_t expected = count <= TABLE_MAX_N ? count_with_table(count, signs)
                                                         : reference::quadratic_count(count, signs);
      for (Method method : {Method::automatic, Method::few_descents, Method::divide_and_conquer}) {
        ASSERT_EQ(count_fast(count, signs, with(method)), expected)
            << "n=" << count << " t=" << signs << " method=" << static_cast<int>(method);
      }
    }
  }
}

TEST(FastCount, MatchesTheQuadraticCountAroundEveryBlockSize) {
  // Around each power of two the blocks, the products' sizes and the split
  // between direct and transformed work change.
  std::mt19937_64 random(2);
  std::vector<std::int64_t> counts;
  for (std::int64_t power = 16; power <= 4096; power *= 2) {
    for (std::int64_t delta : {-2, -1, 0, 1, 2}) counts.push_back(power + delta);
  }
  counts.push_back(6000);
  for (std::int64_t count : counts) {
    const std::string signs = random_signs(random, count);
    const std::int64_t expected = reference::quadratic_count(count, signs);
    for (const auto* kernels : runnable_kernels()) {
      ASSERT_EQ(count_fast(count, signs, with(Method::divide_and_conquer, *kernels)), expected)
          << "n=" << count << " kernels=" << kernels->name << " t=" << signs;
    }
    ASSERT_EQ(count_fast(count, signs, with(Method::few_descents)), expected) << count;
  }
}

TEST(FastCount, SplitsBlocksLargerThanTheLargestProduct) {
  // At full size this happens only past n = 2^25; a small cap reaches the
  // same splitting of inputs and outputs here (from 16 times the cap, below
  // which the count runs in parts), with output pieces one to four at a
  // time, and as many as memory allows.
  std::mt19937_64 random(3);
  for (std::int64_t count : {100, 257, 400, 1000, 1500, 3001}) {
    const std::string signs = random_signs(random, count);
    const std::int64_t expected = reference::quadratic_count(count, signs);
    for (std::size_t cap : {std::size_t{16}, std::size_t{32}, std::size_t{128}}) {
      for (std::size_t group : {0, 1, 2, 3, 4}) {
        FastCountOptions options = with(Method::divide_and_conquer);
        options.plan = plan_count(count, 1, cap, ANY_MEMORY);
        if (group > 0) options.plan->tile_group = group;
        ASSERT_EQ(count_fast(count, signs, options), expected)
            << "n=" << count << " cap=" << cap << " group=" << group;
      }
    }
  }
}

TEST(FastCount, FinishesTheWholeCountInPartsUpToTheirLimit) {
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

TEST(FastCount, MakesWindowsOfInverseFactorialsPastTheStoredOnes) {
  // Past 2^25 positions the count stores the first 1/k! only and makes the
  // windows its products read; few stored and a small cap reach that here,
  // in the parts' spectra and in grouped tiles, on one thread and on three.
  std::mt19937_64 random(8);
  for (std::int64_t count : {40000, 140001}) {
    const std::string signs = random_signs(random, count);
    const std::int64_t expected = count_fast(count, signs, with(Method::divide_and_conquer));
    for (int threads : {1, 3}) {
      FastCountOptions options = with(Method::divide_and_conquer, ntt::best_kernels(), threads);
      options.plan = plan_count(count, threads, std::size_t{1} << 12, ANY_MEMORY);
      options.plan->stored_inverse_factorials = DIRECT_REACH;
      ASSERT_EQ(count_fast(count, signs, options), expected)
          << "n=" << count << " threads=" << threads;
    }
  }
}

TEST(FastCount, KeepsTheClosedFormsAtLargeN) {
  for (std::int64_t count : {1000, 65537, 300000}) {
    EXPECT_EQ(count_fast(count, std::string(count - 1, '<')), 1) << count;
    EXPECT_EQ(count_fast(count, std::string(count - 1, '>')), 1) << count;
    for (std::int64_t first_block : {std::int64_t{1}, count / 3, count - 1}) {
      const std::string signs = one_descent(count, first_block);
      const std::int64_t expected = (reference::binomial(count, first_block) - 1 + MOD) % MOD;
      EXPECT_EQ(count_fast(count, signs), expected) << count << " " << first_block;
      EXPECT_EQ(count_fast(count, signs, with(Method::divide_and_conquer)), expected)
          << count << " " << first_block;
    }
  }
}

TEST(FastCount, AlternatingSignsGiveTheUpDownNumbers) {
  const auto numbers = reference::up_down_numbers(1100);
  for (std::int64_t count : {2, 3, 506, 777, 1024, 1025, 1099}) {
    for (char first : {'<', '>'}) {
      EXPECT_EQ(count_fast(count, reference::alternating(count, first)), numbers[count])
          << count << first;
    }
  }
}

TEST(FastCount, IgnoresCharactersAfterTheFirstNMinusOneSignsOnEveryPath) {
  // A scan that reads one sign too far counts the extra one as a descent
  // (or, mirrored, as an ascent).
  std::mt19937_64 random(4);
  for (std::int64_t count : {600, 2001, 5000}) {
    for (const std::string& signs : {std::string(count - 1, '<'), std::string(count - 1, '>'),
                                     random_signs(random, count), one_descent(count, count / 2)}) {
      const std::int64_t expected = count_fast(count, signs);
      for (Method method : {Method::automatic, Method::few_descents, Method::divide_and_conquer}) {
        for (const char* extra : {">", "<", "><><", "x"}) {
          ASSERT_EQ(count_fast(count, signs + extra, with(method)), expected)
              << "n=" << count << " method=" << static_cast<int>(method) << " extra=" << extra;
        }
      }
    }
  }
}

TEST(FastCount, GivesTheSameCountOnEveryNumberOfThreads) {
  // Threads start from n = 2^17; products reach the per-prime tasks from
  // 2^13 words (the quarter tasks, from 2^18, only in the large counts);
  // the small cap also splits blocks in threads. Below 2^17 every count
  // runs on one.
  std::mt19937_64 random(5);
  for (std::int64_t count : {3000, 140000, 300000}) {
    const std::string signs = random_signs(random, count);
    const std::int64_t expected = count <= 3000
                                      ? reference::quadratic_count(count, signs)
                                      : count_fast(count, signs, with(Method::divide_and_conquer));
    for (int threads : {1, 2, 3, 8}) {
      ASSERT_EQ(
          count_fast(count, signs, with(Method::divide_and_conquer, ntt::best_kernels(), threads)),
          expected)
          << "n=" << count << " threads=" << threads;
      FastCountOptions capped = with(Method::divide_and_conquer, ntt::best_kernels(), threads);
      capped.plan = plan_count(count, threads, std::size_t{1} << 14, ANY_MEMORY);
      ASSERT_EQ(count_fast(count, signs, capped), expected)
          << "n=" << count << " threads=" << threads << " capped";
    }
  }
  const std::int64_t count = 300001;
  for (int threads : {2, 8}) {
    EXPECT_EQ(count_fast(count, one_descent(count, 123457),
                         with(Method::automatic, ntt::best_kernels(), threads)),
              (reference::binomial(count, 123457) - 1 + MOD) % MOD);
  }
}

TEST(FastCount, EveryPlanGivesTheSameCountOnEveryNumberOfThreads) {
  // Plans set by hand reach at small n what large n plan: the top in parts
  // larger than the leanest ones, blocks in parts up to another size, and
  // the halving; on 1, 2, 3 and 8 threads.
  std::mt19937_64 random(10);
  const std::int64_t count = 150001;
  const std::string signs = random_signs(random, count);
  const std::int64_t expected = count_fast(count, signs, with(Method::divide_and_conquer));
  struct HandPlan {
    std::size_t top_part, parts_max_block, largest_product;
  };
  for (const HandPlan& hand :
       {HandPlan{1 << 13, 1 << 13, 1 << 14}, HandPlan{1 << 15, 1 << 15, 1 << 16},
        HandPlan{1 << 14, 1 << 12, 1 << 15}, HandPlan{0, 1 << 16, 1 << 14}}) {
    for (int threads : {1, 2, 3, 8}) {
      FastCountOptions options = with(Method::divide_and_conquer);
      options.plan = plan_count(count, threads, ntt::MAX_SIZE, ANY_MEMORY);
      options.plan->top_part = hand.top_part;
      options.plan->parts_max_block = hand.parts_max_block;
      options.plan->largest_product = hand.largest_product;
      options.plan->tile_group = 1;
      ASSERT_EQ(count_fast(count, signs, options), expected)
          << "top part " << hand.top_part << ", blocks in parts up to " << hand.parts_max_block
          << ", threads " << threads;
    }
  }
}

TEST(FastCount, TheDirectSumIsTheSameOnEveryNumberOfThreads) {
  // Enough descents for the direct sum to share its blocks of targets out
  // (at n past 2^17), a multiple of the block and not; divide and conquer
  // on one thread is the reference.
  std::mt19937_64 random(11);
  const std::int64_t count = 300000;
  for (std::size_t descents : {std::size_t{4096}, std::size_t{5000}}) {
    std::string signs(count - 1, '<');
    for (std::size_t k = 0; k < descents; ++k) signs[random() % (count - 1)] = '>';
    const std::int64_t expected = count_fast(count, signs, with(Method::divide_and_conquer));
    for (int threads : {1, 2, 3, 8}) {
      ASSERT_EQ(count_fast(count, signs, with(Method::few_descents, ntt::best_kernels(), threads)),
                expected)
          << "descents " << descents << ", threads " << threads;
    }
  }
}

TEST(FastCount, ReversedSignsGiveTheSameCount) {
  // Reading an ordering backwards turns its signs around and reverses them.
  std::mt19937_64 random(6);
  for (std::int64_t count : {1000, 40000, 250000, (1 << 21) + 3}) {
    const std::string signs = random_signs(random, count);
    // The last runs in parts of 2^20, on one thread: there the top stages
    // of transforms run as many tasks, and ThreadSanitizer (through libomp,
    // which is not instrumented) reports libomp's reuse of a finished
    // task's memory as a race.
    const FastCountOptions options =
        with(Method::automatic, ntt::best_kernels(), count > (1 << 20) ? 1 : 0);
    EXPECT_EQ(count_fast(count, signs, options),
              count_fast(count, std::string(signs.rbegin(), signs.rend()), options))
        << count;
  }
}

// Past 2^24 the count runs in more than 16 parts of 2^20, past 2^25 it
// halves its top blocks, which no longer fit one product, and past 2^27
// the products grow to 2^24 words; these take a while, so they run when
// NAIVE_DP_LARGE is set (CI sets it once).
TEST(FastCount, LargeCountsPastEveryProductSizeKeepTheClosedForms) {
  const char* large = std::getenv("NAIVE_DP_LARGE");
  if (large == nullptr || *large == '\0') GTEST_SKIP() << "set NAIVE_DP_LARGE=1 to run";
  // Random signs, where every tile carries values, against their reversal,
  // which keeps the count but moves every value to another tile; the top
  // in parts of 2^23 (as memory allows by default) against the leanest
  // plan, which halves it and tiles.
  std::mt19937_64 random(27);
  const std::int64_t past_2_27 = (std::int64_t{1} << 27) + 5;
  const std::string signs = random_signs(random, past_2_27);
  const std::string reversed(signs.rbegin(), signs.rend());
  const std::int64_t expected = count_fast(past_2_27, signs);
  EXPECT_EQ(expected, count_fast(past_2_27, reversed));
  FastCountOptions leanest = with(Method::automatic, ntt::best_kernels(), 0);
  leanest.memory_budget = 1;
  EXPECT_EQ(count_fast(past_2_27, signs, leanest), expected);
  for (std::int64_t count : {(std::int64_t{1} << 24) + 1, (std::int64_t{1} << 25) + 3}) {
    for (std::size_t budget : {std::size_t{0}, std::size_t{1}}) {
      FastCountOptions options = with(Method::divide_and_conquer, ntt::best_kernels(), 0);
      options.memory_budget = budget;
      for (std::int64_t first_block : {std::int64_t{7}, count / 2 + 1}) {
        EXPECT_EQ(count_fast(count, one_descent(count, first_block), options),
                  (reference::binomial(count, first_block) - 1 + MOD) % MOD)
            << count << " " << first_block << " budget " << budget;
      }
      EXPECT_EQ(count_fast(count, std::string(count - 1, '<'), options), 1)
          << count << " budget " << budget;
    }
  }
}

TEST(FastCount, ReportsProgressUpToTheEnd) {
  std::int64_t last_done = 0, last_total = 0;
  FastCountOptions options;
  options.progress = [&](std::int64_t done, std::int64_t total) {
    EXPECT_GE(done, last_done);
    last_done = done;
    last_total = total;
  };
  count_fast(5000, reference::alternating(5000, '<'), options);
  EXPECT_EQ(last_done, 5001);
  EXPECT_EQ(last_total, 5001);
}

TEST(FastCount, ReportsProgressOnTheFewDescentsPathToo) {
  // 8000 descents: 32 million steps, reported in several parts.
  std::string signs(39999, '<');
  for (std::size_t k = 0; k < 8000; ++k) signs[5 * k] = '>';
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;
  FastCountOptions options = with(Method::few_descents);
  options.progress = [&](std::int64_t done, std::int64_t total) {
    reports.emplace_back(done, total);
  };
  const std::int64_t count = count_fast(40000, signs, options);
  EXPECT_EQ(count, count_fast(40000, signs, with(Method::divide_and_conquer)));
  ASSERT_GE(reports.size(), 2u);
  for (std::size_t k = 0; k < reports.size(); ++k) {
    EXPECT_LE(reports[k].first, reports[k].second);
    if (k > 0) {
      EXPECT_GT(reports[k].first, reports[k - 1].first);
    }
  }
  EXPECT_GT(reports.front().first, 0);
  EXPECT_LT(reports.front().first, reports.front().second);
  EXPECT_EQ(reports.back().first, reports.back().second);
}

}  // namespace
}  // namespace naive_dp
