// Number-theoretic transforms modulo three primes below 2^31, the arithmetic
// they rest on, and the kernel tables that carry them out.
//
// What: forward and inverse transforms of power-of-two sizes from MIN_SIZE
// to MAX_SIZE (2^26) modulo 2013265921, 1811939329 and 469762049 (each has
// 2^26 dividing p - 1), in Montgomery form with R = 2^32; and the pointwise
// work around them (reduction of inputs, products, and Garner's
// recombination of three residues into one modulo MOD), and the direct
// dot products modulo MOD that small products use instead.
// How: the "twiddle per block" form: stage s splits every block b of the
// stage before by roots[b] = w^bitrev(b), so one root table serves every
// stage of every size, and the forward output comes out in bit-reversed
// order, which pointwise products and the inverse accept as it is (no
// permutation pass). Two stages are done per pass; sub-transforms of at most
// CACHE_WORDS words run all their stages in cache.
// Kernels: a TransformKernels table holds the passes and pointwise loops of
// one instruction set; the drivers here sequence them. The portable table is
// defined here, the AVX2 one in transform_avx2.cc; a caller picks one once.
// Memory: per prime, two root tables of size / 2 words for the largest size.
// Tested: the kernels against each other and the products against
// schoolbook products (transform_test.cc, convolver_test.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modular.h"

namespace naive_dp::ntt {

constexpr int PRIME_COUNT = 3;
// Below 2^31, so a sum of two residues, and a Montgomery product before its
// final subtraction, fit in 32 bits. These three have the highest 2-adic
// orders there; their product, about 2^90.5, exceeds 2^30 (MOD - 1)^2.
constexpr std::uint32_t PRIMES[PRIME_COUNT] = {2013265921, 1811939329, 469762049};
constexpr std::size_t MIN_SIZE = 16;
constexpr std::size_t MAX_SIZE = std::size_t{1} << 26;
static_assert([] {
  for (std::uint32_t prime : PRIMES) {
    if (prime >= 1u << 31 || (prime - 1) % MAX_SIZE != 0) return false;
  }
  return true;
}());

// -1/odd mod 2^32, by Newton's iteration (each step doubles the correct low
// bits, from 3).
constexpr std::uint32_t negated_inverse_mod_r(std::uint32_t odd) {
  std::uint32_t inverse = odd;
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return 0u - inverse;
}

// x R mod prime, with R = 2^32: the Montgomery form of x.
constexpr std::uint32_t montgomery_form(std::uint64_t x, std::uint32_t prime) {
  return static_cast<std::uint32_t>((x % prime << 32) % prime);
}

// Arithmetic modulo one prime p < 2^31 in Montgomery form (R = 2^32), and its
// root tables. Values are kept in [0, p).
class PrimeField {
 public:
  explicit PrimeField(std::uint32_t prime)
      : p_(prime),
        negated_inverse_(negated_inverse_mod_r(prime)),
        r_mod_p_(static_cast<std::uint32_t>((std::uint64_t{1} << 32) % prime)) {}

  std::uint32_t prime() const { return p_; }
  // -p^-1 mod 2^32.
  std::uint32_t negated_inverse() const { return negated_inverse_; }

  // Returns t R^-1 mod p, for t < p * 2^32.
  std::uint32_t reduce(std::uint64_t t) const {
    const std::uint32_t m = static_cast<std::uint32_t>(t) * negated_inverse_;
    const auto r = static_cast<std::uint32_t>((t + std::uint64_t{m} * p_) >> 32);
    return r >= p_ ? r - p_ : r;
  }
  std::uint32_t mul(std::uint32_t a, std::uint32_t b) const { return reduce(std::uint64_t{a} * b); }
  std::uint32_t add(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t s = a + b;
    return s >= p_ ? s - p_ : s;
  }
  std::uint32_t sub(std::uint32_t a, std::uint32_t b) const { return a >= b ? a - b : a + p_ - b; }
  std::uint32_t to_montgomery(std::uint32_t x) const { return montgomery_form(x, p_); }
  // R mod p, which folds a 64-bit sum 2^32 x + y into x (R mod p) + y.
  std::uint32_t r_mod_p() const { return r_mod_p_; }

  // The factor that turns a transformed load (spectrum times R^-1) into the
  // fixed operand of a product of `size`: R^4 / size, so that one Montgomery
  // product with a loaded, transformed operand and an unscaled inverse
  // transform leave the exact cyclic product.
  std::uint32_t prepare_factor(std::size_t size) const;

  // Makes the root tables serve transforms of `size`.
  void reserve(std::size_t size);
  const std::uint32_t* roots() const { return roots_.data(); }
  const std::uint32_t* inverse_roots() const { return inverse_roots_.data(); }

 private:
  std::uint32_t p_;
  std::uint32_t negated_inverse_;
  std::uint32_t r_mod_p_;                     // R mod p
  std::vector<std::uint32_t> roots_;          // Montgomery form
  std::vector<std::uint32_t> inverse_roots_;  // Montgomery form
};

// Constants of Garner's recombination of residues r0, r1, r2 modulo the
// three primes: x = r0 + p0 k1 + p0 p1 k2, with k1 and k2 found modulo p1
// and p2, is the number below the primes' product they describe.
struct Garner {
  // In Montgomery form modulo p1, p2, p2.
  std::uint32_t inverse_p0_mod_p1, inverse_p01_mod_p2, p0_over_p01_mod_p2;
  // p0 p1 mod MOD, for the portable final reduction.
  std::uint32_t p01_mod_mod;
  // For the vector path, which reduces x R modulo MOD the Montgomery way:
  // R, p0 R and p0 p1 R mod MOD, and -1/MOD mod 2^32.
  std::uint32_t r_mod_mod, p0_r_mod_mod, p01_r_mod_mod, negated_inverse_mod;
};

constexpr Garner make_garner() {
  const std::uint32_t p0 = PRIMES[0], p1 = PRIMES[1], p2 = PRIMES[2];
  const std::uint32_t inverse_p01 = pow_mod(std::uint64_t{p0} * p1, p2 - 2, p2);
  const std::uint64_t p01_mod_mod = std::uint64_t{p0} * p1 % MOD;
  return {montgomery_form(pow_mod(p0, p1 - 2, p1), p1),
          montgomery_form(inverse_p01, p2),
          montgomery_form(std::uint64_t{p0} % p2 * inverse_p01 % p2, p2),
          static_cast<std::uint32_t>(p01_mod_mod),
          static_cast<std::uint32_t>((std::uint64_t{1} << 32) % MOD),
          static_cast<std::uint32_t>((std::uint64_t{p0} << 32) % MOD),
          static_cast<std::uint32_t>((p01_mod_mod << 32) % MOD),
          negated_inverse_mod_r(MOD)};
}

constexpr Garner GARNER = make_garner();

// The loops of one instruction set. Every pointer is set; every count may be
// any size unless a comment says otherwise.
struct TransformKernels {
  const char* name;
  // The tail runs every stage whose pairs are less than tail_span apart (1:
  // no tail); the passes run the others. A power of two, at most MIN_SIZE / 2.
  std::size_t tail_span;
  // One stage on one block: pairs (a[j], a[j + half]) with the given root.
  // `half` is a multiple of tail_span.
  void (*forward_pass)(const PrimeField&, std::uint32_t* a, std::size_t half, std::uint32_t root);
  void (*inverse_pass)(const PrimeField&, std::uint32_t* a, std::size_t half, std::uint32_t root);
  // Two stages on one block of four quarters, with the block's root and
  // then its two halves' roots: half the loads and stores of two passes.
  // This runs the quadruples (a[j], a[j + quarter], ...) for j < count, so
  // that a large block can be shared out; `quarter` and `count` are
  // multiples of tail_span.
  void (*forward_pass4)(const PrimeField&, std::uint32_t* a, std::size_t quarter, std::size_t count,
                        std::uint32_t root, std::uint32_t root0, std::uint32_t root1);
  void (*inverse_pass4)(const PrimeField&, std::uint32_t* a, std::size_t quarter, std::size_t count,
                        std::uint32_t root, std::uint32_t root0, std::uint32_t root1);
  // The tail's stages on a[0..size); `first` is the index of a's first block
  // at the stage with pairs tail_span / 2 apart.
  void (*forward_tail)(const PrimeField&, std::uint32_t* a, std::size_t size, std::size_t first);
  void (*inverse_tail)(const PrimeField&, std::uint32_t* a, std::size_t size, std::size_t first);
  // out[i] = in[i] R^-1 mod p, for i < count and in[i] < 2^32.
  void (*reduce)(const PrimeField&, const std::uint32_t* in, std::size_t count, std::uint32_t* out);
  // a[i] = a[i] b[i] R^-1 mod p, for i < count.
  void (*multiply)(const PrimeField&, std::uint32_t* a, const std::uint32_t* b, std::size_t count);
  // sum[i] = (sum[i] if `accumulate`, else 0) plus the sum over j < terms
  // of a[j][offset + i] b[j][offset + i] R^-1, mod p, for i < count.
  void (*multiply_sum)(const PrimeField&, std::uint32_t* sum, std::size_t terms,
                       const std::uint32_t* const* a, const std::uint32_t* const* b,
                       std::size_t offset, std::size_t count, bool accumulate);
  // a[i] = a[i] factor R^-1 mod p, for i < count.
  void (*scale)(const PrimeField&, std::uint32_t* a, std::size_t count, std::uint32_t factor);
  // Returns (sum over k < count of a[k] b[-k]) mod MOD, `b` read backwards
  // from the given element; entries below MOD.
  std::uint32_t (*dot_reversed)(const std::uint32_t* a, const std::uint32_t* b, std::size_t count);
  // out[q] = (out[q] + sum over k < inputs of h[k] w[q - k]) mod MOD for
  // q < outputs: a window of a convolution, `w` read from w[1 - inputs] to
  // w[outputs - 1]; entries below MOD.
  void (*convolve_add)(std::uint32_t* out, std::size_t outputs, const std::uint32_t* h,
                       std::size_t inputs, const std::uint32_t* w);
  // Adds to out[i] (below MOD) the residue modulo MOD of the number whose
  // residues modulo PRIMES are r0[i], r1[i], r2[i], for i < count; field1
  // and field2 are the fields of PRIMES[1] and PRIMES[2].
  void (*recombine)(const PrimeField& field1, const PrimeField& field2, const std::uint32_t* r0,
                    const std::uint32_t* r1, const std::uint32_t* r2, std::uint32_t* out,
                    std::size_t count);
};

// The kernels every CPU runs.
const TransformKernels& portable_kernels();
// The AVX2 kernels, or nullptr when this build or this CPU has none.
const TransformKernels* avx2_kernels();
// The fastest kernels this CPU runs.
const TransformKernels& best_kernels();

// Natural order in, bit-reversed out; `size` a power of two from MIN_SIZE
// up to what the field's tables were reserved for.
void forward_transform(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                       std::size_t size);
// The same for an `a` whose upper half is zero (its words there are not
// read): the first stage then only copies the lower half up.
void forward_transform_of_lower_half(const TransformKernels& kernels, const PrimeField& field,
                                     std::uint32_t* a, std::size_t size);
// Bit-reversed in, natural out, times size.
void inverse_transform(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                       std::size_t size);

}  // namespace naive_dp::ntt
