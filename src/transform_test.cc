// The transforms of each kernel table against the portable ones and their
// own inverse, at every size up to past the in-cache limit, and the
// shortcut for operands whose upper half is zero.
#include "transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kernel_cases.h"

namespace naive_dp::ntt {
namespace {

using Words = std::vector<std::uint32_t>;

class Transforms : public KernelTest {};

TEST_P(Transforms, MatchThePortableOnesAndInvertEachOther) {
  std::mt19937_64 random(13);
  for (std::uint32_t prime : PRIMES) {
    PrimeField field(prime);
    field.reserve(std::size_t{1} << 17, kernels());
    // Random words, and the largest, at the top of every product's range.
    for (std::size_t size = MIN_SIZE; size <= std::size_t{1} << 17; size *= 2) {
      for (const Words& input : {random_words(random, size, prime), Words(size, prime - 1)}) {
        Words forward = input, expected = input;
        forward_transform(kernels(), field, forward.data(), size);
        forward_transform(portable_kernels(), field, expected.data(), size);
        ASSERT_EQ(forward, expected) << "forward, prime " << prime << ", size " << size;
        Words back = forward;
        inverse_transform(kernels(), field, back.data(), size);
        inverse_transform(portable_kernels(), field, expected.data(), size);
        ASSERT_EQ(back, expected) << "inverse, prime " << prime << ", size " << size;
        for (std::size_t i = 0; i < size; ++i) {
          ASSERT_EQ(back[i], std::uint64_t{input[i]} * size % prime)
              << prime << " " << size << " " << i;
        }
        // A zero upper half, which the shortcut must not read: it holds other
        // words on the way in.
        Words padded = input, shortcut = input;
        std::fill(padded.begin() + size / 2, padded.end(), 0);
        forward_transform(kernels(), field, padded.data(), size);
        forward_transform_of_lower_half(kernels(), field, shortcut.data(), size);
        ASSERT_EQ(shortcut, padded) << "lower half, prime " << prime << ", size " << size;
      }
    }
  }
}

TEST_P(Transforms, PastTheKeptQuotientsMatchThePortableOnes) {
  // Passes of blocks past MAX_QUOTIENTS take Montgomery's products: at
  // 2^22 words the deepest passes of every table reach there.
  constexpr std::size_t size = std::size_t{1} << 22;
  static_assert(size / 32 > MAX_QUOTIENTS, "the deepest passes reach past the kept quotients");
  std::mt19937_64 random(14);
  PrimeField field(PRIMES[0]);
  field.reserve(size, kernels());
  const Words input = random_words(random, size, PRIMES[0]);
  Words forward = input, expected = input;
  forward_transform(kernels(), field, forward.data(), size);
  forward_transform(portable_kernels(), field, expected.data(), size);
  ASSERT_EQ(forward, expected);
  inverse_transform(kernels(), field, forward.data(), size);
  inverse_transform(portable_kernels(), field, expected.data(), size);
  ASSERT_EQ(forward, expected);
}

TEST_P(Transforms, AreTheSameInATeamAsOnOneThread) {
  // A team of eight runs the top six stages of blocks from 2^19 words in
  // chunks of rows, as tasks; the lower half's shortcut makes block 1 of
  // its stage one of them. One thread, outside a team, is the reference.
  std::mt19937_64 random(17);
  const std::uint32_t prime = PRIMES[1];
  PrimeField field(prime);
  field.reserve(std::size_t{1} << 21, kernels());
  for (std::size_t size : {std::size_t{1} << 19, std::size_t{1} << 20, std::size_t{1} << 21}) {
    const Words input = random_words(random, size, prime);
    Words forward = input, back, half = input;
    forward_transform(kernels(), field, forward.data(), size);
    back = forward;
    inverse_transform(kernels(), field, back.data(), size);
    forward_transform_of_lower_half(kernels(), field, half.data(), size);
    for (int threads : {3, 8}) {
      Words team_forward = input, team_back = forward, team_half = input;
#pragma omp parallel num_threads(threads)
#pragma omp single
      {
        forward_transform(kernels(), field, team_forward.data(), size);
        inverse_transform(kernels(), field, team_back.data(), size);
        forward_transform_of_lower_half(kernels(), field, team_half.data(), size);
      }
      ASSERT_EQ(team_forward, forward) << "forward, size " << size << ", threads " << threads;
      ASSERT_EQ(team_back, back) << "inverse, size " << size << ", threads " << threads;
      ASSERT_EQ(team_half, half) << "lower half, size " << size << ", threads " << threads;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, Transforms, testing::ValuesIn(kernel_cases()),
                         [](const auto& param_info) { return kernel_case_name(param_info.param); });

}  // namespace
}  // namespace naive_dp::ntt
