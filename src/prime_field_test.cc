// The root tables against their definition, from every kernel table, grown
// from small ones, and made by a team: each entry is the product of
// primitive roots of unity over its index's bits, its inverse's entry its
// inverse, and its plain value and Shoup's quotient those of a division.
#include "prime_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "kernel_cases.h"

namespace naive_dp::ntt {
namespace {

using Words = std::vector<std::uint32_t>;

// Checks that the tables of `field` serve transforms of `size` as defined.
void expect_tables_defined(const PrimeField& field, std::size_t size) {
  ASSERT_TRUE(field.serves(size));
  const std::uint64_t p = field.prime();
  const std::size_t entries = size / 2;
  // An entry x R mod p back to x.
  const std::uint64_t r_inverse = pow_mod(field.r_mod_p(), field.prime() - 2, field.prime());
  const auto value = [&](const std::uint32_t* table, std::size_t i) {
    EXPECT_LT(table[i], p) << "entry " << i;
    return table[i] * r_inverse % p;
  };
  ASSERT_EQ(value(field.roots(), 0), 1u);
  for (std::size_t bit = 1; bit < entries; bit *= 2) {
    // roots[2^k] is a primitive 2^(k+2)-th root of unity.
    const std::uint64_t w = value(field.roots(), bit);
    ASSERT_EQ(pow_mod(w, 2 * bit, field.prime()), p - 1) << "entry " << bit;
    for (std::size_t c = 0; c < bit; ++c) {
      const std::size_t i = bit + c;
      ASSERT_EQ(value(field.roots(), i), value(field.roots(), c) * w % p) << "entry " << i;
      ASSERT_EQ(value(field.inverse_roots(), i) * value(field.roots(), i) % p, 1u)
          << "inverse entry " << i;
    }
  }
  ASSERT_EQ(field.quotients(), std::min(entries, MAX_QUOTIENTS));
  for (std::size_t b = 0; b < field.quotients(); ++b) {
    for (const auto& [montgomery, plains, quotients] :
         {std::tuple{field.roots(), field.plain_roots(), field.root_quotients()},
          std::tuple{field.inverse_roots(), field.inverse_plain_roots(),
                     field.inverse_root_quotients()}}) {
      const std::uint64_t w = value(montgomery, b);
      ASSERT_EQ(plains[b], w) << "plain value " << b;
      ASSERT_EQ(quotients[b], (w << 32) / p) << "quotient " << b;
    }
  }
}

Words table(const std::uint32_t* words, std::size_t count) { return Words(words, words + count); }

class RootTables : public KernelTest {};

TEST_P(RootTables, AreTheirDefinitionAndTheSameFromEveryTable) {
  // Small tables whose stretches run in one call, and tables whose large
  // stretches are shared out by word range; past MAX_QUOTIENTS too.
  for (std::uint32_t prime : PRIMES) {
    for (std::size_t size :
         {std::size_t{2}, std::size_t{32}, std::size_t{1} << 12, std::size_t{1} << 19}) {
      PrimeField field(prime), portable(prime);
      field.reserve(size, kernels());
      portable.reserve(size, portable_kernels());
      expect_tables_defined(field, size);
      ASSERT_EQ(table(field.roots(), size / 2), table(portable.roots(), size / 2));
      ASSERT_EQ(table(field.inverse_roots(), size / 2), table(portable.inverse_roots(), size / 2));
    }
  }
}

TEST_P(RootTables, GrowAndServeSmallerSizes) {
  PrimeField grown(PRIMES[2]), direct(PRIMES[2]);
  for (std::size_t size : {std::size_t{1} << 10, std::size_t{1} << 17, std::size_t{1} << 20}) {
    grown.reserve(size, kernels());
  }
  direct.reserve(std::size_t{1} << 20, kernels());
  expect_tables_defined(grown, std::size_t{1} << 20);
  ASSERT_EQ(table(grown.roots(), 1 << 19), table(direct.roots(), 1 << 19));
  // A smaller size is served by the tables as they are.
  const Words before = table(grown.roots(), 1 << 19);
  grown.reserve(std::size_t{1} << 12, kernels());
  EXPECT_TRUE(grown.serves(std::size_t{1} << 12));
  EXPECT_EQ(table(grown.roots(), 1 << 19), before);
}

TEST_P(RootTables, AreTheSameInATeamAsOnOneThread) {
  // 2^20 entries: stretches from 2^17 run as tasks of word ranges.
  constexpr std::size_t size = std::size_t{1} << 21;
  PrimeField alone(PRIMES[1]);
  alone.reserve(size, kernels());
  for (int threads : {2, 7}) {
    PrimeField team(PRIMES[1]);
#pragma omp parallel num_threads(threads)
#pragma omp single
    team.reserve(size, kernels());
    ASSERT_EQ(table(team.roots(), size / 2), table(alone.roots(), size / 2)) << threads;
    ASSERT_EQ(table(team.inverse_roots(), size / 2), table(alone.inverse_roots(), size / 2))
        << threads;
    ASSERT_EQ(table(team.root_quotients(), MAX_QUOTIENTS),
              table(alone.root_quotients(), MAX_QUOTIENTS))
        << threads;
  }
  expect_tables_defined(alone, size);
}

INSTANTIATE_TEST_SUITE_P(Tables, RootTables, testing::ValuesIn(kernel_cases()),
                         [](const auto& param_info) { return kernel_case_name(param_info.param); });

}  // namespace
}  // namespace naive_dp::ntt
