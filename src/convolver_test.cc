// Products through the transforms against schoolbook products, on every
// kernel table.
#include "convolver.h"

#include <gtest/gtest.h>

#include <random>

#include "kernel_cases.h"
#include "modular.h"
#include "reference.h"

namespace naive_dp::ntt {
namespace {

// Random entries, one in four taken from the edges of [0, MOD).
std::vector<std::uint32_t> random_values(std::mt19937_64& random, std::size_t count) {
  std::vector<std::uint32_t> values(count);
  for (auto& v : values) {
    const auto pick = random() % 8;
    v = pick == 0 ? MOD - 1 - random() % 3 : pick == 1 ? random() % 3 : random() % MOD;
  }
  return values;
}

class Products : public KernelTest {};

TEST_P(Products, MatchSchoolbookAcrossEveryTransformSize) {
  std::mt19937_64 random(20261222);
  // Around each power of two up to past the in-cache limit; the short
  // operand keeps the schoolbook product cheap while the size grows.
  for (std::size_t size = MIN_SIZE; size <= std::size_t{1} << 17; size *= 2) {
    for (long delta : {-1L, 0L, 1L}) {
      const std::size_t length = size + delta;  // of the product
      const std::size_t short_length = std::min<std::size_t>(1 + random() % 40, length);
      const auto a = random_values(random, length - short_length + 1);
      const auto b = random_values(random, short_length);
      ASSERT_EQ(multiply(a, b, kernels()), reference::schoolbook_product(a, b))
          << "lengths " << a.size() << " x " << b.size();
    }
  }
  for (int round = 0; round < 40 * reference::soak_factor(); ++round) {
    const auto a = random_values(random, 1 + random() % 700);
    const auto b = random_values(random, 1 + random() % 700);
    ASSERT_EQ(multiply(a, b, kernels()), reference::schoolbook_product(a, b))
        << "round " << round << ", lengths " << a.size() << " x " << b.size();
  }
}

TEST_P(Products, StayExactAtTheLargestSizeWithTheLargestEntries) {
  // Every coefficient of (MOD-1)^2 * (pairs) is far above 2^64, so this needs
  // all three primes' range; (MOD-1)^2 = 1 mod MOD leaves the pair counts.
  // The very largest size takes seconds per kernel, so it is a soak case.
  const std::size_t length = reference::soak_factor() > 1 ? MAX_SIZE / 2 : MAX_SIZE / 16;
  const std::vector<std::uint32_t> a(length, MOD - 1), b(length, MOD - 1);
  const auto product = multiply(a, b, kernels());
  ASSERT_EQ(product.size(), 2 * length - 1);
  for (std::size_t k = 0; k < product.size(); ++k) {
    const std::size_t pairs = k < length ? k + 1 : 2 * length - 1 - k;
    ASSERT_EQ(product[k], pairs) << k;
  }
}

TEST_P(Products, MultiplyAddAccumulatesAWindowOfTheCyclicProduct) {
  std::mt19937_64 random(7);
  const std::size_t size = 64;
  const auto fixed = random_values(random, size);
  Convolver convolver(kernels());
  std::vector<std::uint32_t> spectrum(Convolver::spectrum_words(size));
  const Prepared prepared = convolver.prepare(fixed.data(), fixed.size(), size, spectrum.data());
  for (int round = 0; round < 20; ++round) {
    const auto values = random_values(random, 1 + random() % size);
    const std::size_t first = random() % size;
    const std::size_t count = 1 + random() % (size - first);
    auto out = random_values(random, count);
    auto expected = out;
    const auto linear = reference::schoolbook_product(values, fixed);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t sum = expected[i];
      for (std::size_t k = first + i; k < linear.size(); k += size) sum += linear[k];
      expected[i] = static_cast<std::uint32_t>(sum % MOD);
    }
    convolver.multiply_add(values.data(), values.size(), prepared, size, first, count, out.data());
    ASSERT_EQ(out, expected) << "round " << round;
  }
}

TEST_P(Products, SumsOfProductsAddTheirWindowsThroughOneInverse) {
  std::mt19937_64 random(8);
  Convolver convolver(kernels());
  for (std::size_t size : {std::size_t{16}, std::size_t{64}, std::size_t{1} << 14}) {
    for (int round = 0; round < 6; ++round) {
      const std::size_t first = random() % size;
      const std::size_t count = 1 + random() % (size - first);
      // Outputs at the top of their range, where a missing final reduction
      // shows.
      std::vector<std::uint32_t> out(count, MOD - 1);
      for (std::size_t i = 1; i < count; i += 2) out[i] = MOD - 2;
      std::vector<std::uint64_t> expected(out.begin(), out.end());
      // The same sum both ways: all products set it at once, or some set
      // it and the others are added.
      auto kept_out = out;
      // Not zeroed: sum_products sets every word.
      std::vector<std::uint32_t> sum(Convolver::spectrum_words(size), MOD), kept_sum = sum;
      const int products = 1 + round % 4;
      std::vector<std::vector<std::uint32_t>> spectra_kept, transforms_kept;
      for (int k = 0; k < products; ++k) {
        const auto fixed = random_values(random, 1 + random() % size);
        // Short at the large size, to keep the schoolbook product quick.
        const auto values = random_values(random, 1 + random() % std::min<std::size_t>(size, 300));
        std::vector<std::uint32_t> spectrum(Convolver::spectrum_words(size));
        std::vector<std::uint32_t> transformed(Convolver::spectrum_words(size));
        convolver.prepare(fixed.data(), fixed.size(), size, spectrum.data());
        convolver.transform(values.data(), values.size(), size, transformed.data());
        spectra_kept.push_back(std::move(spectrum));
        transforms_kept.push_back(std::move(transformed));
        const auto linear = reference::schoolbook_product(values, fixed);
        for (std::size_t i = 0; i < count; ++i) {
          for (std::size_t j = first + i; j < linear.size(); j += size) expected[i] += linear[j];
        }
      }
      std::vector<Prepared> spectra;
      std::vector<Transformed> transforms;
      for (int k = 0; k < products; ++k) {
        spectra.push_back(Prepared{spectra_kept[k].data()});
        transforms.push_back(Transformed{transforms_kept[k].data()});
      }
      convolver.sum_products(sum.data(), size, products, transforms.data(), spectra.data());
      const int setting = (products + 1) / 2;
      convolver.sum_products(kept_sum.data(), size, setting, transforms.data(), spectra.data());
      convolver.add_products(kept_sum.data(), size, products - setting, transforms.data() + setting,
                             spectra.data() + setting);
      convolver.add_window(sum.data(), size, first, count, out.data());
      convolver.add_window(kept_sum.data(), size, first, count, kept_out.data());
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(out[i], expected[i] % MOD)
            << "size " << size << ", round " << round << ", entry " << i;
        ASSERT_EQ(kept_out[i], expected[i] % MOD)
            << "kept sum, size " << size << ", round " << round << ", entry " << i;
      }
    }
  }
}

TEST_P(Products, PairsOfSumsAreTwoSumsOnEveryNumberOfThreads) {
  // Sizes that run as one task a prime and as ranges of words; one term
  // and several, past a fold of the lanes.
  std::mt19937_64 random(10);
  for (std::size_t size : {std::size_t{64}, std::size_t{1} << 13, std::size_t{1} << 16}) {
    for (std::size_t terms : {1, 3, 10}) {
      const std::size_t words = Convolver::spectrum_words(size);
      std::vector<std::vector<std::uint32_t>> kept(2 * terms + 1,
                                                   std::vector<std::uint32_t>(words));
      for (auto& operand : kept) {
        for (std::size_t i = 0; i < words; ++i) operand[i] = random() % PRIMES[i / size];
      }
      std::vector<Transformed> transformed;
      std::vector<Prepared> fixed;
      for (std::size_t k = 0; k < terms; ++k) transformed.push_back(Transformed{kept[k].data()});
      for (std::size_t k = terms; k <= 2 * terms; ++k) fixed.push_back(Prepared{kept[k].data()});
      for (int threads : {1, 3, 8}) {
        Convolver convolver(kernels());
        std::vector<std::uint32_t> sum(words), next(words), expected_sum(words),
            expected_next(words);
#pragma omp parallel num_threads(threads)
#pragma omp single
        {
          convolver.sum_product_pairs(sum.data(), next.data(), size, terms, transformed.data(),
                                      fixed.data());
          convolver.sum_products(expected_sum.data(), size, terms, transformed.data(),
                                 fixed.data() + 1);
          convolver.sum_products(expected_next.data(), size, terms, transformed.data(),
                                 fixed.data());
        }
        ASSERT_EQ(sum, expected_sum)
            << "size " << size << ", terms " << terms << ", threads " << threads;
        ASSERT_EQ(next, expected_next)
            << "size " << size << ", terms " << terms << ", threads " << threads;
      }
    }
  }
}

TEST_P(Products, ALastProductAndItsWindowAreAddProductsThenAddWindow) {
  // Sizes of one task a prime, and of word ranges inside each prime's
  // task; a sum set by the product, or holding earlier products.
  std::mt19937_64 random(11);
  for (std::size_t size : {std::size_t{64}, std::size_t{1} << 13, std::size_t{1} << 18}) {
    const std::size_t words = Convolver::spectrum_words(size);
    std::vector<std::vector<std::uint32_t>> kept(3, std::vector<std::uint32_t>(words));
    for (auto& operand : kept) {
      for (std::size_t i = 0; i < words; ++i) operand[i] = random() % PRIMES[i / size];
    }
    const Transformed transformed{kept[0].data()};
    const Prepared fixed{kept[1].data()};
    const std::size_t first = size / 2 - 1, count = size / 2;
    for (bool from_zero : {true, false}) {
      for (int threads : {1, 3, 8}) {
        Convolver convolver(kernels());
        convolver.reserve(size);
        // Not zeroed where the product sets the sum.
        std::vector<std::uint32_t> sum =
            from_zero ? std::vector<std::uint32_t>(words, MOD) : kept[2];
        std::vector<std::uint32_t> expected_sum = sum;
        std::vector<std::uint32_t> out(count, MOD - 1), expected = out;
#pragma omp parallel num_threads(threads)
#pragma omp single
        {
          convolver.add_product_window(sum.data(), size, transformed, fixed, from_zero, first,
                                       count, out.data());
          if (from_zero) {
            convolver.sum_products(expected_sum.data(), size, 1, &transformed, &fixed);
          } else {
            convolver.add_products(expected_sum.data(), size, 1, &transformed, &fixed);
          }
          convolver.add_window(expected_sum.data(), size, first, count, expected.data());
        }
        ASSERT_EQ(out, expected) << "size " << size << ", from zero " << from_zero << ", threads "
                                 << threads;
      }
    }
  }
}

TEST_P(Products, SumsOfOnePrimeAtATimeDotAsTheSumsOfAllThree) {
  // Several sums of products made a prime's share at a time, two products
  // to a step where there are two, and dotted as their residues are
  // recombined, against the same sums through all three primes at once,
  // dotted after add_window. Sizes whose passes run in turn and in ranges
  // of words as tasks; windows that start and end anywhere, against
  // weights at the top of their range.
  std::mt19937_64 random(12);
  for (std::size_t size : {std::size_t{64}, std::size_t{1} << 13, std::size_t{1} << 18}) {
    for (const std::size_t sums : {1, 3}) {
      const std::size_t products = 1 + (size + sums) % 3;
      std::vector<std::vector<std::uint32_t>> fixed(sums + products - 1), values(products);
      for (auto& operand : fixed) operand = random_values(random, 1 + random() % size);
      for (auto& operand : values) operand = random_values(random, 1 + random() % (size / 2));
      const std::size_t first = random() % (size / 2),
                        count = size / 2 + random() % (size / 2 - first);
      const auto weights = random_values(random, count);
      for (int threads : {1, 8}) {
        Convolver convolver(kernels());
        std::vector<std::uint32_t> expected(sums), dots(sums);
#pragma omp parallel num_threads(threads)
#pragma omp single
        {
          // Sum g takes value k with fixed operand g + k.
          const std::size_t words = Convolver::spectrum_words(size);
          std::vector<std::uint32_t> transformed(products * words), spectra(fixed.size() * words);
          std::vector<Transformed> value_spectra;
          std::vector<Prepared> fixed_spectra;
          for (std::size_t k = 0; k < products; ++k) {
            value_spectra.push_back(convolver.transform(values[k].data(), values[k].size(), size,
                                                        &transformed[k * words]));
          }
          for (std::size_t k = 0; k < fixed.size(); ++k) {
            fixed_spectra.push_back(
                convolver.prepare(fixed[k].data(), fixed[k].size(), size, &spectra[k * words]));
          }
          std::vector<std::uint32_t> sum(words), out(count);
          for (std::size_t g = 0; g < sums; ++g) {
            convolver.sum_products(sum.data(), size, products, value_spectra.data(),
                                   fixed_spectra.data() + g);
            std::fill(out.begin(), out.end(), 0);
            convolver.add_window(sum.data(), size, first, count, out.data());
            expected[g] = convolver.dot_reversed(out.data(), weights.data() + count - 1, count);
          }
          // One prime at a time: a share of each operand, a share of each sum.
          std::vector<std::uint32_t> shares(sums * size), residues(2 * sums * size);
          constexpr std::size_t AT_ONCE = 2;
          std::vector<std::uint32_t> chunks(AT_ONCE * size), windows(AT_ONCE * sums * size);
          std::vector<std::uint32_t*> sum_shares;
          for (std::size_t g = 0; g < sums; ++g) sum_shares.push_back(&shares[g * size]);
          for (int prime = 0; prime < PRIME_COUNT; ++prime) {
            for (std::size_t k = 0; k < products; k += AT_ONCE) {
              const std::size_t terms = std::min(AT_ONCE, products - k);
              std::vector<Transformed> share;
              for (std::size_t t = 0; t < terms; ++t) {
                share.push_back(convolver.transform_share(
                    prime, values[k + t].data(), values[k + t].size(), size, &chunks[t * size]));
              }
              // Sum g's terms in turn: fixed operand g + k + t with value k + t.
              std::vector<Prepared> window_shares;
              for (std::size_t g = 0; g < sums; ++g) {
                for (std::size_t t = 0; t < terms; ++t) {
                  const auto& window = fixed[g + k + t];
                  window_shares.push_back(
                      convolver.prepare_share(prime, window.data(), window.size(), size,
                                              &windows[window_shares.size() * size]));
                }
              }
              convolver.multiply_shares(prime, sum_shares.data(), sums, size, share.data(), terms,
                                        window_shares.data(), k == 0);
            }
            for (std::size_t g = 0; g < sums; ++g) {
              convolver.invert_share(prime, sum_shares[g], size);
              if (prime < 2) {
                std::copy(sum_shares[g] + first, sum_shares[g] + first + count,
                          &residues[(2 * g + prime) * size]);
              }
            }
          }
          for (std::size_t g = 0; g < sums; ++g) {
            dots[g] = convolver.recombined_dot(
                {&residues[2 * g * size], &residues[(2 * g + 1) * size], sum_shares[g] + first},
                count, weights.data() + count - 1);
          }
        }
        ASSERT_EQ(dots, expected) << "size " << size << ", sums " << sums << ", products "
                                  << products << ", threads " << threads;
      }
    }
  }
}

TEST_P(Products, LargeProductsAreTheSameOnEveryNumberOfThreads) {
  // From 2^18 words the transforms share their quarters and top stages out
  // as tasks, each with its own loop indices; one thread is the reference.
  std::mt19937_64 random(9);
  for (std::size_t size : {std::size_t{1} << 18, std::size_t{1} << 20}) {
    const auto fixed = random_values(random, size / 2), values = random_values(random, size / 2);
    std::vector<std::uint32_t> expected;
    for (int threads : {1, 2, 4, 8}) {
      Convolver convolver(kernels());
      std::vector<std::uint32_t> spectrum(Convolver::spectrum_words(size)), out(size, 0);
#pragma omp parallel num_threads(threads)
#pragma omp single
      {
        const Prepared prepared =
            convolver.prepare(fixed.data(), fixed.size(), size, spectrum.data());
        convolver.multiply_add(values.data(), values.size(), prepared, size, 0, size, out.data());
      }
      if (threads == 1) expected = out;
      ASSERT_EQ(out, expected) << "size " << size << ", threads " << threads;
    }
  }
}

TEST_P(Products, FullProductsAreTheSameOnEveryNumberOfThreads) {
  // A product of two operands used once transforms both at once, as six
  // tasks from 2^13 words; then each prime's product waits for its two.
  std::mt19937_64 random(11);
  for (std::size_t size : {std::size_t{1} << 13, std::size_t{1} << 16}) {
    const auto a = random_values(random, size / 2), b = random_values(random, size / 2 - 1);
    const auto expected = size <= (std::size_t{1} << 13) ? reference::schoolbook_product(a, b)
                                                         : multiply(a, b, kernels());
    for (int threads : {2, 6}) {
      Convolver convolver(kernels());
      std::vector<std::uint32_t> product;
#pragma omp parallel num_threads(threads)
#pragma omp single
      product = multiply(a, b, convolver);
      ASSERT_EQ(product, expected) << "size " << size << ", threads " << threads;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Products, testing::ValuesIn(kernel_cases()),
                         [](const auto& param_info) { return kernel_case_name(param_info.param); });

}  // namespace
}  // namespace naive_dp::ntt
