// The three prime fields the transforms work in, their root tables, and
// the constants that recombine residues modulo all three into one modulo
// MOD.
//
// What: arithmetic modulo 2013265921, 1811939329 and 469762049 (each has
// 2^26 dividing p - 1, so transforms reach MAX_SIZE words) in Montgomery
// form with R = 2^32, and the root tables of transforms of power-of-two
// sizes: roots[b] = w^bitrev(b), so one table serves every stage of every
// size. Garner's recombination: x = r0 + p0 k1 + p0 p1 k2 is the number
// below the primes' product with residues r0, r1, r2.
// Memory: per prime, two root tables of size / 2 words for the largest
// size reserved, and four of their plain values and quotients, of as many
// words up to MAX_QUOTIENTS.
// Tested against the tables' definition on every kernel table and in a team
// (prime_field_test.cc), and through the kernels and transforms
// (kernels_test.cc, transform_test.cc).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bits.h"
#include "heap.h"
#include "modular.h"
#include "uninitialized_words.h"

namespace naive_dp::ntt {

struct TransformKernels;

constexpr int PRIME_COUNT = 3;
// Below 2^31, so a sum of two residues, and a Montgomery product before its
// final subtraction, fit in 32 bits. These three have the highest 2-adic
// orders there; their product, about 2^90.5, exceeds 2^30 (MOD - 1)^2.
constexpr std::uint32_t PRIMES[PRIME_COUNT] = {2013265921, 1811939329, 469762049};
constexpr std::size_t MIN_SIZE = 16;
constexpr std::size_t MAX_SIZE = std::size_t{1} << 26;
// The plain roots and quotients kept of each root table: every root of a
// transform of up to 2^17 words, and those of every pass up to 2^20 words
// (size / 16). The stages of larger transforms past them take Montgomery's
// products; the cap keeps the largest products' tables within the leanest
// plans' memory.
constexpr std::size_t MAX_QUOTIENTS = std::size_t{1} << 16;
// The sizes a transform takes: powers of two from MIN_SIZE to MAX_SIZE.
constexpr bool valid_size(std::size_t size) {
  return size >= MIN_SIZE && size <= MAX_SIZE && is_power_of_two(size);
}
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

  // Makes the root tables serve transforms of `size`, their entries
  // multiplied out by `kernels` (word ranges as tasks, inside a team);
  // entries are the same from every table.
  void reserve(std::size_t size, const TransformKernels& kernels);
  // Whether the root tables serve transforms of `size`.
  bool serves(std::size_t size) const { return roots_.size() >= root_entries(size); }
  // Adds the memory of its root tables to `blocks`.
  void add_blocks(std::vector<Block>& blocks) const {
    add_block(blocks, roots_);
    add_block(blocks, inverse_roots_);
    add_block(blocks, plain_roots_);
    add_block(blocks, inverse_plain_roots_);
    add_block(blocks, root_quotients_);
    add_block(blocks, inverse_root_quotients_);
  }
  const std::uint32_t* roots() const { return roots_.data(); }
  const std::uint32_t* inverse_roots() const { return inverse_roots_.data(); }
  // For the first `quotients()` blocks b (up to MAX_QUOTIENTS): the roots'
  // values w = roots[b] R^-1, and Shoup's quotients floor(w 2^32 / p),
  // with which the vector tables multiply by them.
  const std::uint32_t* plain_roots() const { return plain_roots_.data(); }
  const std::uint32_t* inverse_plain_roots() const { return inverse_plain_roots_.data(); }
  const std::uint32_t* root_quotients() const { return root_quotients_.data(); }
  const std::uint32_t* inverse_root_quotients() const { return inverse_root_quotients_.data(); }
  std::size_t quotients() const { return root_quotients_.size(); }

 private:
  // The entries of each root table that transforms of `size` read.
  static std::size_t root_entries(std::size_t size) { return std::max<std::size_t>(size / 2, 1); }

  std::uint32_t p_;
  std::uint32_t negated_inverse_;
  std::uint32_t r_mod_p_;             // R mod p
  UninitializedWords roots_;          // Montgomery form
  UninitializedWords inverse_roots_;  // Montgomery form
  UninitializedWords plain_roots_, inverse_plain_roots_;
  UninitializedWords root_quotients_, inverse_root_quotients_;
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

}  // namespace naive_dp::ntt
