// Each kernel table against independent arithmetic: the pointwise loops at
// every length (so a vector loop's remainder and its bounds are exercised;
// the sanitizer build catches a read past the end), sums of products,
// windows of convolutions and online convolutions at the top of their
// range, and the recombination against the Chinese remainder theorem with
// accumulators at the top of their range. Every table this CPU runs is a
// parameter.
#include "kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "kernel_cases.h"
#include "modular.h"

namespace naive_dp::ntt {
namespace {

using Words = std::vector<std::uint32_t>;

class Kernels : public KernelTest {};

// Every length up to past three vector widths, and a few far from zero.
std::vector<std::size_t> lengths() {
  std::vector<std::size_t> all;
  for (std::size_t count = 0; count <= 40; ++count) all.push_back(count);
  for (std::size_t count = 1000; count < 1016; ++count) all.push_back(count);
  return all;
}

TEST(KernelTables, EveryEntryIsSetAndNamed) {
  for (const TransformKernels* table : runnable_kernels()) {
    const void* entries[] = {reinterpret_cast<const void*>(table->forward_pass),
                             reinterpret_cast<const void*>(table->inverse_pass),
                             reinterpret_cast<const void*>(table->forward_pass4),
                             reinterpret_cast<const void*>(table->inverse_pass4),
                             reinterpret_cast<const void*>(table->forward_tail),
                             reinterpret_cast<const void*>(table->inverse_tail),
                             reinterpret_cast<const void*>(table->reduce),
                             reinterpret_cast<const void*>(table->multiply),
                             reinterpret_cast<const void*>(table->multiply_sum),
                             reinterpret_cast<const void*>(table->multiply_sum_pair),
                             reinterpret_cast<const void*>(table->scale),
                             reinterpret_cast<const void*>(table->dot_reversed),
                             reinterpret_cast<const void*>(table->convolve_add),
                             reinterpret_cast<const void*>(table->online_convolve),
                             reinterpret_cast<const void*>(table->walk_inverse_factorials),
                             reinterpret_cast<const void*>(table->multiply_stretches),
                             reinterpret_cast<const void*>(table->recombine)};
    for (const void* entry : entries) EXPECT_NE(entry, nullptr) << table->name;
    EXPECT_EQ(find_kernels(table->name), table);
    EXPECT_TRUE(is_power_of_two(table->tail_span)) << table->name;
  }
  // Each name of the registry finds its own table, where the CPU runs it.
  for (const KernelTable& table : KERNEL_TABLES) {
    if (const TransformKernels* kernels = table.get()) {
      EXPECT_STREQ(kernels->name, table.name);
    }
  }
  EXPECT_EQ(find_kernels("no such table"), nullptr);
}

// The default is the fastest table this CPU runs, as its flags say.
TEST(KernelTables, TheDefaultIsTheWidestVectorUnitThisCpuHas) {
  std::string widest = "portable";
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (__builtin_cpu_supports("avx2")) widest = "avx2";
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")) {
    widest = "avx512";
  }
#elif defined(__aarch64__) && defined(__ARM_NEON)
  widest = "neon";
#endif
  EXPECT_EQ(best_kernels().name, widest);
  EXPECT_EQ(find_kernels("portable"), &portable_kernels());
}

TEST_P(Kernels, PointwiseLoopsMatchModularArithmeticAtEveryLength) {
  std::mt19937_64 random(11);
  for (std::uint32_t prime : PRIMES) {
    const PrimeField field(prime);
    for (std::size_t count : lengths()) {
      // Exact sizes, so a loop that rounds its length up reads or writes
      // past the end (the sanitizer build reports it).
      const Words in = random_words(random, count, std::uint64_t{1} << 32);
      const Words a = random_words(random, count, prime), b = random_words(random, count, prime);
      const std::uint32_t factor = random_words(random, 1, prime)[0];
      // Sums at the top of their range, where a missing final reduction shows.
      Words sum = random_words(random, count, prime);
      for (std::size_t i = 0; i < count; i += 3) sum[i] = prime - 1 - i % 2;
      Words reduced(count), product = a, scaled = a, accumulated = sum;
      kernels().reduce(field, in.data(), count, reduced.data());
      kernels().multiply(field, product.data(), b.data(), count);
      const Transformed a_terms[] = {{a.data()}};
      const Prepared b_terms[] = {{b.data()}};
      kernels().multiply_sum(field, accumulated.data(), 1, a_terms, b_terms, 0, count, true);
      kernels().scale(field, scaled.data(), count, factor);
      const std::uint64_t r_inverse = pow_mod(std::uint64_t{1} << 32, prime - 2, prime);
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(reduced[i], in[i] % prime * r_inverse % prime)
            << prime << " " << count << " " << i;
        ASSERT_EQ(product[i], std::uint64_t{a[i]} * b[i] % prime * r_inverse % prime)
            << prime << " " << count << " " << i;
        ASSERT_EQ(scaled[i], std::uint64_t{a[i]} * factor % prime * r_inverse % prime)
            << prime << " " << count << " " << i;
        ASSERT_EQ(accumulated[i], (sum[i] + std::uint64_t{a[i]} * b[i] % prime * r_inverse) % prime)
            << prime << " " << count << " " << i;
      }
    }
  }
}

// Sums of many products, alone and in pairs, at the top of the range,
// where a lane folded too late overflows 64 bits, over every fold boundary
// for each prime and lengths across the stack block, read from an offset
// into the operands.
TEST_P(Kernels, SumsOfProductsMatchModularArithmetic) {
  std::mt19937_64 random(12);
  constexpr std::size_t OFFSET = 5;
  for (std::uint32_t prime : PRIMES) {
    const PrimeField field(prime);
    const std::uint64_t r_inverse = pow_mod(std::uint64_t{1} << 32, prime - 2, prime);
    for (std::size_t terms : {0, 1, 2, 3, 4, 5, 8, 9, 17, 31}) {
      for (std::size_t count : {7, 8, 24, 511, 512, 520, 1031}) {
        std::vector<Words> a, b;
        std::vector<Transformed> a_terms;
        std::vector<Prepared> b_terms;
        // b has a term more, for the pair of sums.
        for (std::size_t j = 0; j <= terms; ++j) {
          a.push_back(random_words(random, OFFSET + count, prime));
          b.push_back(random_words(random, OFFSET + count, prime));
          // Mostly the largest residue, so the unreduced lanes are near
          // their bound.
          for (std::size_t i = 0; i < OFFSET + count; i += 1 + j % 2) {
            a.back()[i] = b.back()[i] = prime - 1;
          }
        }
        for (std::size_t j = 0; j <= terms; ++j) {
          a_terms.push_back(Transformed{a[j].data()});
          b_terms.push_back(Prepared{b[j].data()});
        }
        // The sum of a[j] b[j + shift] over j < terms, at word i.
        const auto sum_at = [&](std::size_t i, std::size_t shift, std::uint64_t start) {
          std::uint64_t expected = start;
          for (std::size_t j = 0; j < terms; ++j) {
            const std::uint64_t product =
                std::uint64_t{a[j][OFFSET + i]} * b[j + shift][OFFSET + i];
            expected = (expected + product % prime * r_inverse) % prime;
          }
          return expected;
        };
        Words sum(count, 1), next(count, 1);
        kernels().multiply_sum_pair(field, sum.data(), next.data(), terms, a_terms.data(),
                                    b_terms.data(), OFFSET, count);
        for (std::size_t i = 0; i < count; ++i) {
          ASSERT_EQ(sum[i], sum_at(i, 1, 0))
              << prime << " terms " << terms << " count " << count << " pair's sum at " << i;
          ASSERT_EQ(next[i], sum_at(i, 0, 0))
              << prime << " terms " << terms << " count " << count << " pair's next at " << i;
        }
        const Words start = random_words(random, count, prime);
        for (bool accumulate : {false, true}) {
          sum = start;
          kernels().multiply_sum(field, sum.data(), terms, a_terms.data(), b_terms.data(), OFFSET,
                                 count, accumulate);
          for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(sum[i], sum_at(i, 0, accumulate ? start[i] : 0))
                << prime << " terms " << terms << " count " << count << " accumulate " << accumulate
                << " at " << i;
          }
        }
      }
    }
  }
}

// Windows of convolutions over output counts around the vector groups and
// input counts around the folds, with w exactly as long as is read (the
// sanitizer build catches a read past it) and every entry at MOD - 1 in
// half the cases, where a lane folded too late overflows.
TEST_P(Kernels, ConvolutionWindowsMatchModularArithmetic) {
  std::mt19937_64 random(14);
  for (std::size_t outputs : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40, 63, 64, 65, 71, 80, 129}) {
    for (std::size_t inputs : {1, 2, 7, 8, 9, 16, 17, 32, 64, 100}) {
      for (bool largest : {false, true}) {
        Words h = random_words(random, inputs, MOD);
        Words w = random_words(random, inputs + outputs - 1 + (outputs == 0), MOD);
        if (largest) h.assign(h.size(), MOD - 1), w.assign(w.size(), MOD - 1);
        const Words start = random_words(random, outputs, MOD);
        Words out = start;
        const std::uint32_t* w_zero = w.data() + inputs - 1;
        kernels().convolve_add(out.data(), outputs, h.data(), inputs, w_zero);
        for (std::size_t q = 0; q < outputs; ++q) {
          std::uint64_t expected = start[q];
          for (std::size_t k = 0; k < inputs; ++k) {
            expected = (expected + std::uint64_t{h[k]} * w[inputs - 1 + q - k]) % MOD;
          }
          ASSERT_EQ(out[q], expected) << "outputs " << outputs << " inputs " << inputs
                                      << (largest ? " largest" : "") << " at " << q;
        }
      }
    }
  }
}

TEST_P(Kernels, OnlineConvolutionsMatchModularArithmetic) {
  std::mt19937_64 random(15);
  const std::array<std::uint32_t, 3> sign_values{0, 1, MOD - 1};
  // Only positions of nonzero sign are finished and pushed, in groups: a
  // mix of every sign, sparse signs whose groups span several registers,
  // runs of zeros between dense stretches, and a lone last one.
  enum class Signs { mixed, sparse, runs, last };
  for (std::size_t count : {1,  2,  3,  4,  5,  8,  9,   31,  32,  33,  34,  35,  36, 37,
                            39, 40, 41, 63, 64, 65, 100, 255, 256, 257, 400, 511, 512}) {
    for (Signs pattern : {Signs::mixed, Signs::sparse, Signs::runs, Signs::last}) {
      for (bool largest : {false, true}) {
        Words values = random_words(random, count, MOD), w = random_words(random, count, MOD);
        Words signs(count);
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint32_t any = sign_values[1 + random() % 2];
          switch (pattern) {
            case Signs::mixed:
              signs[i] = sign_values[random() % 3];
              break;
            case Signs::sparse:
              signs[i] = random() % 7 == 0 ? any : 0;
              break;
            case Signs::runs:
              signs[i] = i % 29 < 9 ? any : 0;
              break;
            case Signs::last:
              signs[i] = i + 1 == count ? any : 0;
              break;
          }
        }
        if (largest) w.assign(count, MOD - 1);
        Words expected = values;
        for (std::size_t i = 0; i < count; ++i) {
          std::uint64_t sum = 0;
          for (std::size_t j = 0; j < i; ++j)
            sum = (sum + std::uint64_t{expected[j]} * w[i - j]) % MOD;
          if (largest) {
            // w = -1 and a value that makes every finished value MOD - 1,
            // so every product pushed is as large as it gets.
            const std::uint32_t wanted = signs[i] == 1 ? MOD - 1 : 1;
            values[i] = static_cast<std::uint32_t>((wanted + MOD - sum) % MOD);
          }
          sum = (sum + values[i]) % MOD;
          expected[i] = static_cast<std::uint32_t>(sum * signs[i] % MOD);
          if (largest && signs[i] != 0) {
            ASSERT_EQ(expected[i], MOD - 1);
          }
        }
        kernels().online_convolve(values.data(), count, w.data(), signs.data());
        ASSERT_EQ(values, expected)
            << count << " pattern " << static_cast<int>(pattern) << (largest ? " largest" : "");
      }
    }
  }
}

TEST_P(Kernels, InverseFactorialWalksMatchModularArithmetic) {
  // Each stretch ends at its start and every value below is the one above
  // times its k (1/(k - 1)! = k / k!), from any starts: stretches around
  // the vector widths, steps around a staged block, and k from 1 and up to
  // MOD - 1.
  std::mt19937_64 random(14);
  for (std::size_t stretches : {0, 1, 7, 8, 16, 31, 32, 33, 70}) {
    for (std::size_t step : {1, 2, 31, 32, 33, 64, 65, 100}) {
      for (std::size_t first : {std::size_t{1}, std::size_t{1000}, MOD - stretches * step}) {
        const Words starts = random_words(random, stretches, MOD);
        Words out(stretches * step + 2, UINT32_MAX);
        kernels().walk_inverse_factorials(&out[1], stretches, step, first, starts.data());
        ASSERT_EQ(out.front(), UINT32_MAX);
        ASSERT_EQ(out.back(), UINT32_MAX);
        for (std::size_t c = 0; c < stretches; ++c) {
          const std::uint32_t* stretch = &out[1 + c * step];
          ASSERT_EQ(stretch[step - 1], starts[c]) << stretches << " of " << step << ", " << c;
          for (std::size_t j = step - 1; j > 0; --j) {
            const auto k = static_cast<std::uint32_t>(first + c * step + j);
            ASSERT_EQ(stretch[j - 1], mul_mod(stretch[j], k))
                << stretches << " of " << step << " from " << first << ", stretch " << c
                << " entry " << j - 1;
          }
        }
      }
    }
  }
}

TEST_P(Kernels, StretchProductsMatchModularArithmetic) {
  // Stretches around the vector widths and a register group of them, and
  // k from 1 and up to MOD - 1.
  for (std::size_t stretches : {0, 1, 7, 8, 16, 31, 32, 33, 63, 64, 65, 130}) {
    for (std::size_t step : {1, 2, 31, 64, 65}) {
      for (std::size_t first : {std::size_t{1}, std::size_t{1000}, MOD - stretches * step}) {
        Words out(stretches + 2, UINT32_MAX);
        kernels().multiply_stretches(&out[1], stretches, step, first);
        ASSERT_EQ(out.front(), UINT32_MAX);
        ASSERT_EQ(out.back(), UINT32_MAX);
        for (std::size_t c = 0; c < stretches; ++c) {
          std::uint32_t product = 1;
          for (std::size_t j = 0; j < step; ++j) {
            product = mul_mod(product, static_cast<std::uint32_t>(first + c * step + j));
          }
          ASSERT_EQ(out[1 + c], product)
              << stretches << " of " << step << " from " << first << ", stretch " << c;
        }
      }
    }
  }
}

TEST_P(Kernels, DotProductsMatchModularArithmeticAtEveryLength) {
  std::mt19937_64 random(13);
  for (std::size_t count : lengths()) {
    // Entries at MOD - 1 make every product as large as it gets, where a
    // lane summed too long between reductions overflows.
    for (bool largest : {false, true}) {
      Words a = random_words(random, count, MOD), b = random_words(random, count, MOD);
      if (largest) a.assign(count, MOD - 1), b.assign(count, MOD - 1);
      std::uint64_t expected = 0;
      for (std::size_t k = 0; k < count; ++k) {
        expected = (expected + std::uint64_t{a[k]} * b[count - 1 - k]) % MOD;
      }
      // b read backwards from its last element, as the count reads 1/k!.
      const std::uint32_t* last = count == 0 ? b.data() : &b[count - 1];
      ASSERT_EQ(kernels().dot_reversed(a.data(), last, count), expected)
          << count << (largest ? " largest" : "");
    }
  }
}

TEST_P(Kernels, RecombinationIsTheChineseRemainderModuloMod) {
  std::mt19937_64 random(12);
  __extension__ typedef unsigned __int128 Wide;
  const Wide all_primes = Wide{PRIMES[0]} * PRIMES[1] * PRIMES[2];
  const PrimeField field1(PRIMES[1]), field2(PRIMES[2]);
  for (std::size_t count : lengths()) {
    Words r0(count), r1(count), r2(count), out(count), expected(count);
    for (std::size_t i = 0; i < count; ++i) {
      // Numbers across the whole range, its ends included.
      Wide x = (Wide{random()} << 64 | random()) % all_primes;
      if (i % 5 == 0) x = all_primes - 1 - i % 3;
      if (i % 5 == 1) x = i % 3;
      r0[i] = static_cast<std::uint32_t>(x % PRIMES[0]);
      r1[i] = static_cast<std::uint32_t>(x % PRIMES[1]);
      r2[i] = static_cast<std::uint32_t>(x % PRIMES[2]);
      // Accumulators at the top of their range, where a missing final
      // reduction shows.
      out[i] = static_cast<std::uint32_t>(i % 3 == 0   ? MOD - 1
                                          : i % 3 == 1 ? MOD - 2
                                                       : random() % MOD);
      expected[i] = static_cast<std::uint32_t>((out[i] + x % MOD) % MOD);
    }
    kernels().recombine(field1, field2, r0.data(), r1.data(), r2.data(), out.data(), count);
    ASSERT_EQ(out, expected) << "count " << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, Kernels, testing::ValuesIn(kernel_cases()),
                         [](const auto& param_info) { return kernel_case_name(param_info.param); });

}  // namespace
}  // namespace naive_dp::ntt
