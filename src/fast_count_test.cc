// The fast count against the table, the quadratic count and closed forms,
// by both of its methods, on every kernel table and on several thread
// counts. NAIVE_DP_LARGE=1 adds the counts past 2^25, which take a while.
#include "fast_count.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "count_cases.h"
#include "counting_table.h"
#include "reference.h"

namespace naive_dp {
namespace {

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
    for (const auto* kernels : ntt::runnable_kernels()) {
      ASSERT_EQ(count_fast(count, signs, with(Method::divide_and_conquer, *kernels)), expected)
          << "n=" << count << " kernels=" << kernels->name << " t=" << signs;
    }
    ASSERT_EQ(count_fast(count, signs, with(Method::few_descents)), expected) << count;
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
  // Counts start threads from n = 2^19, one for every 2^16 positions at
  // most; a plan made here takes them as given, so smaller counts run on
  // them too. Products reach the per-prime tasks from 2^13 words (the
  // quarter tasks, from 2^18, only in the large counts); the small cap
  // also splits blocks in threads.
  std::mt19937_64 random(5);
  for (std::int64_t count : {3000, 140000, 300000}) {
    const std::string signs = random_signs(random, count);
    const std::int64_t expected = count <= 3000
                                      ? reference::quadratic_count(count, signs)
                                      : count_fast(count, signs, with(Method::divide_and_conquer));
    for (int threads : {1, 2, 3, 8}) {
      for (std::size_t cap : {ntt::MAX_SIZE, std::size_t{1} << 14}) {
        FastCountOptions options = with(Method::divide_and_conquer);
        options.plan = plan_count(count, threads, cap, ANY_MEMORY);
        options.plan->threads = threads;
        ASSERT_EQ(count_fast(count, signs, options), expected)
            << "n=" << count << " threads=" << threads << " cap=" << cap;
      }
    }
  }
  const std::int64_t count = 300001;
  for (int threads : {2, 8}) {
    EXPECT_EQ(count_fast(count, one_descent(count, 123457),
                         with(Method::automatic, ntt::best_kernels(), threads)),
              (reference::binomial(count, 123457) - 1 + MOD) % MOD);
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
  leanest.request.memory_budget = 1;
  EXPECT_EQ(count_fast(past_2_27, signs, leanest), expected);
  for (std::int64_t count : {(std::int64_t{1} << 24) + 1, (std::int64_t{1} << 25) + 3}) {
    // The default budget, and 0, which asks for the leanest plan.
    for (const std::optional<std::size_t> budget : {std::optional<std::size_t>{}, {0}}) {
      FastCountOptions options = with(Method::divide_and_conquer, ntt::best_kernels(), 0);
      options.request.memory_budget = budget;
      for (std::int64_t first_block : {std::int64_t{7}, count / 2 + 1}) {
        EXPECT_EQ(count_fast(count, one_descent(count, first_block), options),
                  (reference::binomial(count, first_block) - 1 + MOD) % MOD)
            << count << " " << first_block << " budget "
            << (budget ? std::to_string(*budget) : "default");
      }
      EXPECT_EQ(count_fast(count, std::string(count - 1, '<'), options), 1)
          << count << " budget " << (budget ? std::to_string(*budget) : "default");
    }
  }
}

// Every path reports rising shares, several of them, the first strictly
// between none and all, and the last all of them: one chain, two chains
// that meet, and the direct sum of few descents (8000 of them, 32 million
// steps).
TEST(FastCount, ReportsProgressUpToTheEndOnEveryPath) {
  std::string few(39999, '<');
  for (std::size_t k = 0; k < 8000; ++k) few[5 * k] = '>';
  struct Case {
    const char* name;
    std::int64_t count;
    std::string signs;
    FastCountOptions options;
  };
  Case cases[] = {
      {"one chain", 5000, reference::alternating(5000, '<'), with(Method::automatic)},
      {"two chains", 20000, reference::alternating(20000, '<'), with(Method::divide_and_conquer)},
      {"few descents", 40000, few, with(Method::few_descents)},
  };
  cases[1].options.plan = meeting(20000, plan_count(20000, 1, std::size_t{1} << 12, ANY_MEMORY), 3);
  ASSERT_GT(cases[1].options.plan->meet, 0u);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    c.options.progress = [&](std::int64_t done, std::int64_t total) {
      reports.emplace_back(done, total);
    };
    const std::int64_t got = count_fast(c.count, c.signs, c.options);
    EXPECT_EQ(got, count_fast(c.count, c.signs, with(Method::divide_and_conquer)));
    ASSERT_GE(reports.size(), 2u);
    for (std::size_t k = 0; k < reports.size(); ++k) {
      EXPECT_LE(reports[k].first, reports[k].second);
      EXPECT_EQ(reports[k].second, reports.front().second);
      if (k > 0) {
        EXPECT_GT(reports[k].first, reports[k - 1].first);
      }
    }
    EXPECT_GT(reports.front().first, 0);
    EXPECT_LT(reports.front().first, reports.front().second);
    EXPECT_EQ(reports.back().first, reports.back().second);
    if (c.options.method != Method::few_descents) {
      EXPECT_EQ(reports.back().second, c.count + 1);
    }
  }
}

}  // namespace
}  // namespace naive_dp
