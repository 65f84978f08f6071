// Arithmetic modulo the prime every count is reduced by. Kept apart so the
// table, the fast count and the tests agree on one modulus.
#pragma once

#include <cstdint>

namespace naive_dp {

// The modulus of every count; a prime, and smaller than 2^30.
constexpr std::int64_t MOD = 1000000007;

// Returns (a * b) mod MOD for a, b in [0, MOD).
inline std::uint32_t mul_mod(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint32_t>(std::uint64_t{a} * b % MOD);
}

// Returns base^exponent mod MOD for base in [0, MOD).
inline std::uint32_t pow_mod(std::uint32_t base, std::uint64_t exponent) {
  std::uint32_t result = 1;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = mul_mod(result, base);
    base = mul_mod(base, base);
  }
  return result;
}

// Returns the inverse of a nonzero a in [0, MOD), by Fermat's little theorem.
inline std::uint32_t inverse_mod(std::uint32_t a) { return pow_mod(a, MOD - 2); }

}  // namespace naive_dp
