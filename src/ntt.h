// Exact cyclic convolution modulo 1000000007 through three NTT primes.
//
// What: products of sequences with entries in [0, MOD) modulo x^size - 1, for
// power-of-two sizes from 16 up to MAX_SIZE (2^23), reduced modulo MOD.
// How: one number-theoretic transform per prime 998244353, 167772161 and
// 469762049 (all below 2^30, all with 2^23 dividing p - 1), recombined by the
// Chinese remainder theorem. The primes' product exceeds 2^86, above any
// coefficient 2^23 * (MOD - 1)^2 of a product of that size, so the
// recombination is exact. Transforms are radix 2 and in place, forward from
// natural to bit-reversed order and inverse back, so there is no permutation
// pass; arithmetic is Montgomery's with R = 2^32; large transforms recurse
// so their inner stages run in cache; AVX2 kernels are used where the CPU
// has them, and a portable path gives the same results everywhere.
// Memory: per prime, twiddle tables of `size` words for the largest size
// used, and one `size`-word scratch buffer.
// Tested against schoolbook products, on both kernels (ntt_test.cc).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace naive_dp::ntt {

constexpr int PRIME_COUNT = 3;
constexpr std::size_t MIN_SIZE = 16;
constexpr std::size_t MAX_SIZE = std::size_t{1} << 23;

// Which arithmetic kernels a Convolver runs: the fastest the CPU offers, or
// the portable ones (to test one against the other).
enum class Kernels { best, portable };

class Field;

// Multiplies sequences modulo MOD; holds the tables and scratch space that
// its products reuse, so one Convolver serves many products.
class Convolver {
 public:
  explicit Convolver(Kernels kernels = Kernels::best);
  ~Convolver();
  Convolver(const Convolver&) = delete;
  Convolver& operator=(const Convolver&) = delete;

  // True when this Convolver runs the AVX2 kernels.
  bool vectorized() const;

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
  // first + out_count <= size, and entries below MOD.
  void multiply_add(const std::uint32_t* values, std::size_t count, const std::uint32_t* spectrum,
                    std::size_t size, std::size_t first, std::size_t out_count, std::uint32_t* out);

 private:
  std::array<std::unique_ptr<Field>, PRIME_COUNT> fields_;
  std::vector<std::uint32_t> scratch_;
  std::vector<std::uint32_t> residues_;
};

// The linear product of a and b modulo MOD (length |a| + |b| - 1), through
// a Convolver; for tests and callers that need a whole product.
std::vector<std::uint32_t> multiply(const std::vector<std::uint32_t>& a,
                                    const std::vector<std::uint32_t>& b,
                                    Kernels kernels = Kernels::best);

}  // namespace naive_dp::ntt
