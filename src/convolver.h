// Exact products modulo 1000000007 through the three-prime transforms.
//
// What: windows of cyclic products of sequences with entries in [0, MOD),
// modulo x^size - 1, for power-of-two sizes from MIN_SIZE to MAX_SIZE
// (2^26), reduced modulo MOD; windows of sums of such products; and whole
// linear products built from them.
// How: one transform per prime (transform.h), recombined by the Chinese
// remainder theorem. A sum of products whose operands had at most
// MAX_SUMMED_VALUES values in all has coefficients below 2^30 (MOD - 1)^2,
// under the primes' product, so the recombination is exact. The kernels are
// picked once, when a Convolver is made.
// Threads: inside an OpenMP parallel region, large products run the three
// primes, and the quarters and top stages of their transforms, as tasks,
// waiting for them as a task group; each task writes only its own words,
// so results do not depend on the schedule.
// Memory: the fields' root tables for the largest size used, one size-word
// scratch buffer per prime, and a sum of as many once start_sum is used.
// Tested against schoolbook products, on every kernel (convolver_test.cc).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "transform.h"
#include "uninitialized_words.h"

namespace naive_dp::ntt {

// The most values that the products of one sum may have between them.
constexpr std::size_t MAX_SUMMED_VALUES = std::size_t{1} << 30;

// Multiplies sequences modulo MOD; holds the tables and scratch space that
// its products reuse, so one Convolver serves many products.
class Convolver {
 public:
  explicit Convolver(const TransformKernels& kernels = best_kernels());
  Convolver(const Convolver&) = delete;
  Convolver& operator=(const Convolver&) = delete;

  const TransformKernels& kernels() const { return kernels_; }

  // Words of a prepared operand of the given size.
  static std::size_t spectrum_words(std::size_t size) { return PRIME_COUNT * size; }

  // Prepares values[0..count), zero-padded to `size`, as the fixed operand of
  // multiply_add, writing spectrum_words(size) words to `spectrum`.
  // Needs count <= size, entries below MOD, size a power of two in range.
  void prepare(const std::uint32_t* values, std::size_t count, std::size_t size,
               std::uint32_t* spectrum);

  // Adds entries [first, first + out_count) of the cyclic product of
  // values[0..count) (zero-padded to `size`) and a prepared operand of the
  // same size to out[0..out_count), modulo MOD. Needs count <= size,
  // first + out_count <= size, and entries of values and out below MOD.
  void multiply_add(const std::uint32_t* values, std::size_t count, const std::uint32_t* spectrum,
                    std::size_t size, std::size_t first, std::size_t out_count, std::uint32_t* out);

  // A sum of several such products, read through one inverse transform:
  // start_sum, then add_product for each, then add_sum_window, which adds
  // entries [first, first + out_count) of the sum to out. The products share
  // one size; their `count`s add up to at most MAX_SUMMED_VALUES.
  void start_sum(std::size_t size);
  void add_product(const std::uint32_t* values, std::size_t count, const std::uint32_t* spectrum);
  void add_sum_window(std::size_t first, std::size_t out_count, std::uint32_t* out);

  // Sums kept by the caller, for operands used in several sums: transform
  // each operand once, sum products of transformed operands and prepared
  // ones (spectrum_words(size) words), then read the sum with add_window,
  // which transforms it back in place. The products of one sum must have
  // at most MAX_SUMMED_VALUES values in all.
  void transform(const std::uint32_t* values, std::size_t count, std::size_t size,
                 std::uint32_t* transformed);
  // Sets `sum` to the sum of the products of transformed[k] and spectra[k]
  // for k < count; the primes' shares run as tasks when the size is large.
  void sum_products(std::uint32_t* sum, std::size_t size, std::size_t count,
                    const std::uint32_t* const* transformed, const std::uint32_t* const* spectra);
  // The same, adding the products to `sum` as it stands.
  void add_products(std::uint32_t* sum, std::size_t size, std::size_t count,
                    const std::uint32_t* const* transformed, const std::uint32_t* const* spectra);
  void add_window(std::uint32_t* sum, std::size_t size, std::size_t first, std::size_t out_count,
                  std::uint32_t* out);

 private:
  const TransformKernels& kernels_;
  std::array<PrimeField, PRIME_COUNT> fields_;
  std::array<UninitializedWords, PRIME_COUNT> scratch_;
  std::vector<std::uint32_t> sum_;  // the sum of start_sum, all primes
  std::size_t sum_size_ = 0;
  std::size_t summed_values_ = 0;

  // Allocates the tables and scratch for `size` before any task starts, so
  // that no task throws.
  void reserve(std::size_t size);
  // sum_products, or add_products when not from_zero.
  void multiply_into(std::uint32_t* sum, std::size_t size, std::size_t count,
                     const std::uint32_t* const* transformed, const std::uint32_t* const* spectra,
                     bool from_zero);
  // Runs body(k) for every prime k, as tasks when the size is large.
  template <typename Body>
  void for_each_prime(std::size_t size, const Body& body);
  // Loads values[0..count) modulo this prime, zero-padded to size, into
  // `out`, and transforms it.
  void load_and_transform(int prime, const std::uint32_t* values, std::size_t count,
                          std::size_t size, std::uint32_t* out) const;
};

// The linear product of a and b modulo MOD (length |a| + |b| - 1), through
// a Convolver; needs |a| + |b| - 1 <= MAX_SIZE.
std::vector<std::uint32_t> multiply(const std::vector<std::uint32_t>& a,
                                    const std::vector<std::uint32_t>& b,
                                    const TransformKernels& kernels = best_kernels());

}  // namespace naive_dp::ntt
