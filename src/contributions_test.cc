// Contributions past half the largest product, tiled, against the sum
// term by term: every shape of chunks (odd counts among them) and pieces,
// in groups that hold them all at once and, one prime at a time, in
// groups fewer than the pieces, with the dot of the same sums; on one
// thread and on a team.
#include "contributions.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "count_cases.h"
#include "modular.h"

namespace naive_dp {
namespace {

constexpr std::size_t LARGEST_PRODUCT = 64, HALF = LARGEST_PRODUCT / 2;

TEST(Contributions, TilesEveryShapeOfChunksAndPiecesAsTheSumTermByTerm) {
  std::mt19937_64 random(31);
  const std::size_t n = 1000;
  const InverseFactorials w(n, n + 1, 1);
  std::vector<std::uint32_t> f(n + 1);
  for (std::uint32_t& value : f) value = static_cast<std::uint32_t>(random() % MOD);
  for (int threads : {1, 8}) {
    CountPlan plan = plan_count(n, threads, LARGEST_PRODUCT, ANY_MEMORY);
    plan.threads = threads;
    ASSERT_EQ(plan.largest_product, LARGEST_PRODUCT);
    ntt::Convolver convolver(ntt::best_kernels());
    Contributions contributions(n, plan, convolver, w, f.data());
    for (std::size_t chunks : {1, 2, 3, 5}) {
      for (std::size_t gap : {0, 7}) {
        // The last piece whole, and short by a few outputs.
        for (std::size_t outputs : {2 * HALF, 3 * HALF - 5, 7 * HALF}) {
          const std::size_t a = 40, b = a + chunks * HALF, c = b + gap, d = c + outputs;
          std::vector<std::uint32_t> expected(outputs);
          for (std::size_t i = c; i < d; ++i) {
            std::uint64_t sum = 0;
            for (std::size_t j = a; j < b; ++j)
              sum = (sum + mul_mod(f[j], w.stored()[i - j])) % MOD;
            expected[i - c] = static_cast<std::uint32_t>(sum);
          }
          std::vector<std::uint32_t> weights(outputs);
          for (std::uint32_t& weight : weights) weight = static_cast<std::uint32_t>(random() % MOD);
          std::uint64_t expected_dot = 0;
          for (std::size_t q = 0; q < outputs; ++q) {
            expected_dot = (expected_dot + mul_mod(expected[q], weights[outputs - 1 - q])) % MOD;
          }
          for (std::size_t group : {1, 2, 3, 7}) {
            std::vector<std::uint32_t> out(outputs);
            std::uint32_t dot = 0;
#pragma omp parallel num_threads(threads)
#pragma omp single
            {
              contributions.add(a, b, c, d, out.data(), group);
              dot = contributions.dot(a, b, c, d, &weights[outputs - 1], group);
            }
            ASSERT_EQ(out, expected)
                << chunks << " chunks, " << outputs << " outputs from " << gap
                << " past them, groups of " << group << ", threads " << threads;
            ASSERT_EQ(dot, expected_dot)
                << chunks << " chunks, " << outputs << " outputs from " << gap
                << " past them, groups of " << group << ", threads " << threads;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace naive_dp
