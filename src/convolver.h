// Exact products modulo 1000000007 through the three-prime transforms.
//
// What: windows of cyclic products of sequences with entries in [0, MOD),
// modulo x^size - 1, for power-of-two sizes from MIN_SIZE to MAX_SIZE
// (2^26), reduced modulo MOD; windows of sums of such products; whole
// linear products built from them; and the direct sums modulo MOD that
// products too small to transform take instead.
// How: one transform per prime (transform.h), recombined by the Chinese
// remainder theorem. A sum of products whose operands had at most
// MAX_SUMMED_VALUES values in all has coefficients below 2^30 (MOD - 1)^2,
// under the primes' product, so the recombination is exact. The kernels are
// picked once, when a Convolver is made. Operands come in two kinds, kept
// apart by type: a fixed operand is prepared (scaled for products), the
// other is transformed as it is; a product takes one of each.
// Threads: inside an OpenMP parallel region, large products run the three
// primes, and the quarters and top stages of their transforms, as tasks,
// waiting for them as a task group; each task writes only its own words,
// so results do not depend on the schedule.
// Memory: the fields' root tables for the largest size used, and a
// scratch operand of that size.
// Tested against schoolbook products, on every kernel (convolver_test.cc).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "heap.h"
#include "kernels.h"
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

  // Allocates the tables and scratch for products of `size` now, so that
  // none grows (nor throws) inside a task that runs beside another.
  void reserve(std::size_t size);
  // Adds the memory of its tables and scratch to `blocks`.
  void add_blocks(std::vector<Block>& blocks) const;

  // Words of an operand of the given size, prepared or transformed.
  static std::size_t spectrum_words(std::size_t size) { return PRIME_COUNT * size; }

  // Prepares values[0..count), zero-padded to `size`, as a fixed operand,
  // writing spectrum_words(size) words to `out`. Needs count <= size,
  // entries below MOD, size a power of two in range.
  Prepared prepare(const std::uint32_t* values, std::size_t count, std::size_t size,
                   std::uint32_t* out);

  // Adds entries [first, first + out_count) of the cyclic product of
  // values[0..count) (zero-padded to `size`) and a fixed operand of the
  // same size to out[0..out_count), modulo MOD. Needs count <= size,
  // first + out_count <= size, and entries of values and out below MOD.
  void multiply_add(const std::uint32_t* values, std::size_t count, Prepared fixed,
                    std::size_t size, std::size_t first, std::size_t out_count, std::uint32_t* out);

  // The same for two operands used once, a[0..a_count) and b[0..b_count):
  // both are transformed at once, b's spectrum into `spectrum`
  // (spectrum_words(size) words).
  void multiply_add(const std::uint32_t* a, std::size_t a_count, const std::uint32_t* b,
                    std::size_t b_count, std::size_t size, std::uint32_t* spectrum,
                    std::size_t first, std::size_t out_count, std::uint32_t* out);

  // Sums of products, for operands used in several sums: transform each
  // operand once, sum products of transformed and fixed operands into a
  // sum of spectrum_words(size) words, then read the sum with add_window,
  // which transforms it back in place. The products of one sum must have
  // at most MAX_SUMMED_VALUES values in all.
  Transformed transform(const std::uint32_t* values, std::size_t count, std::size_t size,
                        std::uint32_t* out);
  // The same into the convolver's own scratch, for an operand used once:
  // valid until the next product or transform into the scratch.
  Transformed transform(const std::uint32_t* values, std::size_t count, std::size_t size);
  // Sets `sum` to the sum of the products of transformed[k] and fixed[k]
  // for k < count; the primes' shares run as tasks when the size is large.
  void sum_products(std::uint32_t* sum, std::size_t size, std::size_t count,
                    const Transformed* transformed, const Prepared* fixed);
  // The same, adding the products to `sum` as it stands.
  void add_products(std::uint32_t* sum, std::size_t size, std::size_t count,
                    const Transformed* transformed, const Prepared* fixed);
  // Sets `sum` to the sum of the products of transformed[k] and
  // fixed[k + 1], and `next` to that of transformed[k] and fixed[k], for
  // k < count (fixed has count + 1): two sums for the cost of reading one.
  void sum_product_pairs(std::uint32_t* sum, std::uint32_t* next, std::size_t size,
                         std::size_t count, const Transformed* transformed, const Prepared* fixed);
  // Adds entries [first, first + out_count) of the sum to out[0..out_count),
  // modulo MOD; the sum's words are used up.
  void add_window(std::uint32_t* sum, std::size_t size, std::size_t first, std::size_t out_count,
                  std::uint32_t* out);
  // add_products (sum_products when from_zero) of one product, then
  // add_window: each prime's product and inverse transform in one task,
  // where the two would wait for their primes' tasks in turn.
  void add_product_window(std::uint32_t* sum, std::size_t size, Transformed transformed,
                          Prepared fixed, bool from_zero, std::size_t first, std::size_t out_count,
                          std::uint32_t* out);

  // One prime's share at a time, for sums too large to hold in all three
  // primes at once: an operand's or a sum's share is `size` words, and a
  // product's residues are read back from the three shares' inverses by
  // recombined_dot. Prime k's share of transform and prepare above:
  Transformed transform_share(int prime, const std::uint32_t* values, std::size_t count,
                              std::size_t size, std::uint32_t* out);
  Prepared prepare_share(int prime, const std::uint32_t* values, std::size_t count,
                         std::size_t size, std::uint32_t* out);
  // Sets prime's share sums[g] to the sum over t < terms of the products
  // of the shares transformed[t] and fixed[g terms + t], or adds it where
  // not from_zero, for g < count: a stretch of each transformed share read
  // once for all the sums, and each sum's once for all its terms.
  void multiply_shares(int prime, std::uint32_t* const* sums, std::size_t count, std::size_t size,
                       const Transformed* transformed, std::size_t terms, const Prepared* fixed,
                       bool from_zero);
  // Transforms prime's share `sum` back in place, into residues.
  void invert_share(int prime, std::uint32_t* sum, std::size_t size);
  // Residues modulo each prime k, residues[k][q] for q < count: the
  // integers they stand for are recombined and, modulo MOD, added to
  // out[0..count), or (recombined_dot) dotted with b read backwards:
  // (sum over q < count of c[q] b[-q]) mod MOD.
  using Residues = std::array<const std::uint32_t*, PRIME_COUNT>;
  void add_recombined(const Residues& residues, std::size_t count, std::uint32_t* out) const;
  std::uint32_t recombined_dot(const Residues& residues, std::size_t count,
                               const std::uint32_t* b) const;

  // Direct sums, for products too small to transform; entries below MOD.
  // Returns (sum over k < count of a[k] b[-k]) mod MOD, `b` read backwards.
  std::uint32_t dot_reversed(const std::uint32_t* a, const std::uint32_t* b,
                             std::size_t count) const {
    return kernels_.dot_reversed(a, b, count);
  }
  // out[q] = (out[q] + sum over k < inputs of h[k] w[q - k]) mod MOD for
  // q < outputs, `w` read from w[1 - inputs] to w[outputs - 1].
  void convolve_add(std::uint32_t* out, std::size_t outputs, const std::uint32_t* h,
                    std::size_t inputs, const std::uint32_t* w) const {
    kernels_.convolve_add(out, outputs, h, inputs, w);
  }
  // For i < count in turn: values[i] = times_sign((values[i] + sum over
  // j < i of values[j] w[i - j]) mod MOD, signs[i]); count at most
  // ONLINE_MAX_COUNT.
  void online_convolve(std::uint32_t* values, std::size_t count, const std::uint32_t* w,
                       const std::uint32_t* signs) const {
    kernels_.online_convolve(values, count, w, signs);
  }

 private:
  const TransformKernels& kernels_;
  std::array<PrimeField, PRIME_COUNT> fields_;
  UninitializedWords scratch_;  // size words a prime

  // sum_products, or add_products when not from_zero.
  void multiply_into(std::uint32_t* sum, std::size_t size, std::size_t count,
                     const Transformed* transformed, const Prepared* fixed, bool from_zero);
  // Adds entries [first, first + out_count) of the three residues' product
  // at `residues` (size words a prime) to out[0..out_count), modulo MOD.
  void recombine(const std::uint32_t* residues, std::size_t size, std::size_t first,
                 std::size_t out_count, std::uint32_t* out) const;
  // Runs body(k) for every k < count, as tasks when the size is large.
  template <typename Body>
  void for_each_task(std::size_t size, int count, const Body& body);
  // Runs body(k) for every prime k, as tasks when the size is large.
  template <typename Body>
  void for_each_prime(std::size_t size, const Body& body);
  // Makes every prime's root tables serve transforms of `size`.
  void reserve_fields(std::size_t size);
  // Prepares values as prime's share of a fixed operand at `out`.
  void prepare_prime(int prime, const std::uint32_t* values, std::size_t count, std::size_t size,
                     std::uint32_t* out) const;
  // Multiplies prime's share at `work` by a fixed operand's and transforms
  // it back.
  void multiply_and_invert(int prime, std::uint32_t* work, const std::uint32_t* factors,
                           std::size_t size) const;
  // Runs stretch(k, offset, words) over every prime k's words of a sum of
  // `products` products, in ranges shared out on the team when they are
  // many.
  template <typename Stretch>
  void over_sum_words(std::size_t size, std::size_t products, const Stretch& stretch);
  // Loads values[0..count) modulo this prime, zero-padded to size, into
  // `out`, and transforms it.
  void load_and_transform(int prime, const std::uint32_t* values, std::size_t count,
                          std::size_t size, std::uint32_t* out) const;
};

// The linear product of a and b modulo MOD (length |a| + |b| - 1), through
// `convolver`, whose tables serve the products that follow; needs
// |a| + |b| - 1 <= MAX_SIZE.
std::vector<std::uint32_t> multiply(const std::vector<std::uint32_t>& a,
                                    const std::vector<std::uint32_t>& b, Convolver& convolver);
// The same through a Convolver of its own, tables and all.
std::vector<std::uint32_t> multiply(const std::vector<std::uint32_t>& a,
                                    const std::vector<std::uint32_t>& b,
                                    const TransformKernels& kernels = best_kernels());

}  // namespace naive_dp::ntt
