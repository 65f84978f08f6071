// The direct sum for few descents: the same count on every number of
// threads, and its progress reports.
#include "few_descents.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "count_cases.h"

namespace naive_dp {
namespace {

TEST(FewDescents, TheDirectSumIsTheSameOnEveryNumberOfThreads) {
  // Enough descents for the direct sum to share its blocks of targets out
  // (on a plan that keeps its threads), a multiple of the block and not; divide and conquer
  // on one thread is the reference.
  std::mt19937_64 random(11);
  const std::int64_t count = 300000;
  for (std::size_t descents : {std::size_t{4096}, std::size_t{5000}}) {
    std::string signs(count - 1, '<');
    for (std::size_t k = 0; k < descents; ++k) signs[random() % (count - 1)] = '>';
    const std::int64_t expected = count_fast(count, signs, with(Method::divide_and_conquer));
    for (int threads : {1, 2, 3, 8}) {
      // A plan of its own keeps all the threads at this n.
      FastCountOptions options = with(Method::few_descents);
      options.plan = plan_count(count, threads, ntt::MAX_SIZE, ANY_MEMORY);
      options.plan->threads = threads;
      ASSERT_EQ(count_fast(count, signs, options), expected)
          << "descents " << descents << ", threads " << threads;
    }
  }
}

}  // namespace
}  // namespace naive_dp
