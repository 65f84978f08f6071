// The inverse factorials against ones computed one by one: n!, the stored
// ones, and every window of small n over checkpoint spacings that put
// segment edges everywhere, started on one thread and several; and a
// window large enough to be shared out as tasks, on several threads.
#include "inverse_factorials.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "kernel_cases.h"
#include "modular.h"

namespace naive_dp {
namespace {

// 1/k! for k <= n, one by one.
std::vector<std::uint32_t> one_by_one(std::size_t n) {
  std::vector<std::uint32_t> inverse(n + 1);
  std::uint32_t factorial = 1;
  inverse[0] = 1;
  for (std::size_t k = 1; k <= n; ++k) {
    factorial = mul_mod(factorial, static_cast<std::uint32_t>(k));
    inverse[k] = inverse_mod(factorial);
  }
  return inverse;
}

class InverseFactorialsOn : public ntt::KernelTest {};

TEST_P(InverseFactorialsOn, EveryWindowMatchesFactorialsOneByOne) {
  for (std::size_t n : {1, 2, 7, 8, 9, 17, 100}) {
    const auto expected = one_by_one(n);
    const std::uint32_t n_factorial = inverse_mod(expected[n]);
    for (std::size_t kept : {std::size_t{1}, std::size_t{5}, n}) {
      for (auto [step, threads] : {std::pair{1, 1}, {2, 3}, {4, 1}, {16, 2}, {128, 1}, {1, 8}}) {
        const InverseFactorials inverse(n, kept, step, threads, kernels());
        ASSERT_EQ(inverse.n_factorial(), n_factorial) << n << " threads " << threads;
        ASSERT_GE(inverse.stored_count(), std::min(kept, n) + 1);
        for (std::size_t k = 0; k < inverse.stored_count(); ++k) {
          ASSERT_EQ(inverse.stored()[k], expected[k])
              << "n " << n << " kept " << kept << " threads " << threads << " k " << k;
        }
        std::vector<std::uint32_t> buffer;
        for (std::size_t base = 0; base <= n; ++base) {
          for (std::size_t count = 1; base + count <= n + 1; ++count) {
            const std::uint32_t* window = inverse.window(base, count, buffer);
            for (std::size_t i = 0; i < count; ++i) {
              ASSERT_EQ(window[i], expected[base + i])
                  << "n " << n << " kept " << kept << " step " << step << " threads " << threads
                  << " window " << base << "+" << count << " entry " << i;
            }
          }
        }
      }
    }
  }
}

TEST_P(InverseFactorialsOn, WindowsOfManyWholeSegmentsMatchFactorialsOneByOne) {
  // Enough segments for several registers of them, windows cut anywhere.
  const std::size_t n = 20000;
  const auto expected = one_by_one(n);
  std::mt19937_64 random(15);
  for (std::size_t step : {4, 16, 64}) {
    const InverseFactorials inverse(n, 10, step, 1, kernels());
    std::vector<std::uint32_t> buffer;
    for (int round = 0; round < 200; ++round) {
      const std::size_t base = random() % n, count = 1 + random() % (n + 1 - base);
      const std::uint32_t* window = inverse.window(base, count, buffer);
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(window[i], expected[base + i])
            << "step " << step << " window " << base << "+" << count << " entry " << i;
      }
    }
  }
}

TEST_P(InverseFactorialsOn, StoredValuesOfManySegmentsMatchFactorialsOneByOne) {
  // Enough whole segments on each thread for several registers of them,
  // with the stored ones ending anywhere in a segment and n short of a
  // whole step or not.
  for (std::size_t n : {20000, 20011}) {
    const auto expected = one_by_one(n);
    const std::uint32_t n_factorial = inverse_mod(expected[n]);
    for (std::size_t kept : {n, std::size_t{12345}, std::size_t{12352}}) {
      for (auto [step, threads] : {std::pair{16, 1}, {64, 1}, {64, 3}, {4, 8}}) {
        const InverseFactorials inverse(n, kept, step, threads, kernels());
        ASSERT_EQ(inverse.n_factorial(), n_factorial) << n << " threads " << threads;
        ASSERT_EQ(inverse.stored_count(), kept + 1);
        for (std::size_t k = 0; k <= kept; ++k) {
          ASSERT_EQ(inverse.stored()[k], expected[k])
              << "n " << n << " kept " << kept << " step " << step << " threads " << threads
              << " k " << k;
        }
        // Windows past the stored ones read the checkpoints.
        std::vector<std::uint32_t> buffer;
        const std::uint32_t* window = inverse.window(n - 3000, 3001, buffer);
        for (std::size_t i = 0; i <= 3000; ++i) {
          ASSERT_EQ(window[i], expected[n - 3000 + i]) << "n " << n << " step " << step;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, InverseFactorialsOn, testing::ValuesIn(ntt::kernel_cases()),
                         [](const auto& param_info) {
                           return ntt::kernel_case_name(param_info.param);
                         });

TEST(InverseFactorials, LargeWindowsAreTheSameOnEveryNumberOfThreads) {
  // Past 2^22 values a window is made in tasks; the one stored in full is
  // the reference.
  const std::size_t n = 6000000, base = 1234567, count = (std::size_t{1} << 22) + 12345;
  const InverseFactorials all(n, n, 1 << 16), few(n, 1000, 1 << 16);
  for (int threads : {1, 2, 8}) {
    std::vector<std::uint32_t> buffer;
    const std::uint32_t* window = nullptr;
#pragma omp parallel num_threads(threads)
#pragma omp single
    window = few.window(base, count, buffer);
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(window[i], all.stored()[base + i]) << "threads " << threads << " entry " << i;
    }
  }
}

TEST(InverseFactorials, LargeWindowsAreCompleteWhenTheyAreReturned) {
  // Read inside the parallel region, before its closing barrier would wait
  // for any task the window left running; the buffer starts with words that
  // are no residue, so a value not yet written shows.
  const std::size_t n = 6000000, base = 77, count = (std::size_t{1} << 23) / 2 + 999;
  const InverseFactorials all(n, n, 1 << 16), few(n, 1000, 1 << 16);
  for (int threads : {2, 8}) {
    std::vector<std::uint32_t> buffer(count, UINT32_MAX), seen;
#pragma omp parallel num_threads(threads)
#pragma omp single
    {
      const std::uint32_t* window = few.window(base, count, buffer);
      seen.assign(window, window + count);
    }
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(seen[i], all.stored()[base + i]) << "threads " << threads << " entry " << i;
    }
  }
}

}  // namespace
}  // namespace naive_dp
