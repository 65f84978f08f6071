// Arithmetic modulo the prime every count is reduced by, and one modular
// power for every modulus. Kept apart so the table, the fast count, the
// transforms and the tests agree on one modulus.
#pragma once

#include <cstdint>

namespace naive_dp {

// The modulus of every count; a prime, and smaller than 2^30.
constexpr std::int64_t MOD = 1000000007;

// A 64-bit sum holds this many products of two residues below MOD, on top
// of a residue, so sums of products are reduced once every so many terms.
constexpr int TERMS_PER_REDUCTION = 16;
static_assert(std::uint64_t{MOD - 1} * (MOD - 1) <= UINT64_MAX / (TERMS_PER_REDUCTION + 1),
              "a lazily reduced sum must fit in 64 bits");

// Returns base^exponent mod modulus, for any modulus below 2^32.
constexpr std::uint32_t pow_mod(std::uint64_t base, std::uint64_t exponent, std::uint32_t modulus) {
  std::uint64_t result = 1 % modulus;
  for (base %= modulus; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = result * base % modulus;
    base = base * base % modulus;
  }
  return static_cast<std::uint32_t>(result);
}

// Returns (a * b) mod MOD for a, b in [0, MOD).
constexpr std::uint32_t mul_mod(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint32_t>(std::uint64_t{a} * b % MOD);
}

// Returns (sign * v) mod MOD for v in [0, MOD) and a sign of 0, 1 or
// MOD - 1, by selection rather than a multiplication.
constexpr std::uint32_t times_sign(std::uint32_t v, std::uint32_t sign) {
  const std::uint32_t negated = v == 0 ? 0 : static_cast<std::uint32_t>(MOD) - v;
  return sign == 0 ? 0 : sign == 1 ? v : negated;
}

// Returns the inverse of a nonzero a in [0, MOD), by Fermat's little theorem.
constexpr std::uint32_t inverse_mod(std::uint32_t a) { return pow_mod(a, MOD - 2, MOD); }

}  // namespace naive_dp
