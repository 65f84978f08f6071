// The fast count against the table, the quadratic count and closed forms,
// by both of its methods and on both transform kernels.
#include "fast_count.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "naive_dp.h"
#include "reference.h"

namespace naive_dp {
namespace {

using Method = FastCountOptions::Method;

FastCountOptions with(Method method, ntt::Kernels kernels = ntt::Kernels::best) {
  FastCountOptions options;
  options.method = method;
  options.kernels = kernels;
  return options;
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
    for (auto kernels : {ntt::Kernels::portable, ntt::Kernels::best}) {
      ASSERT_EQ(count_fast(count, signs, with(Method::divide_and_conquer, kernels)), expected)
          << "n=" << count << " t=" << signs;
    }
    ASSERT_EQ(count_fast(count, signs, with(Method::few_descents)), expected) << count;
  }
}

TEST(FastCount, SplitsBlocksLargerThanTheLargestProduct) {
  // At full size this happens only past n = 2^23; a small cap reaches the
  // same splitting of inputs and outputs here.
  std::mt19937_64 random(3);
  for (std::int64_t count : {100, 257, 1000, 3001}) {
    const std::string signs = random_signs(random, count);
    const std::int64_t expected = reference::quadratic_count(count, signs);
    for (std::size_t cap : {std::size_t{16}, std::size_t{32}, std::size_t{128}}) {
      FastCountOptions options = with(Method::divide_and_conquer);
      options.max_product_size = cap;
      ASSERT_EQ(count_fast(count, signs, options), expected) << "n=" << count << " cap=" << cap;
    }
  }
}

TEST(FastCount, KeepsTheClosedFormsAtLargeN) {
  for (std::int64_t count : {1000, 65537, 300000}) {
    EXPECT_EQ(count_fast(count, std::string(count - 1, '<')), 1) << count;
    EXPECT_EQ(count_fast(count, std::string(count - 1, '>')), 1) << count;
    for (std::int64_t first_block : {std::int64_t{1}, count / 3, count - 1}) {
      std::string signs(count - 1, '<');
      signs[first_block - 1] = '>';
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

}  // namespace
}  // namespace naive_dp
