// What the vector tables (kernels_avx2.cc, kernels_avx512.cc) share about
// sums of products kept unreduced in 64-bit lanes: the bounds that say how
// many products a lane takes between folds, and the scalar side of their
// online convolution, where 64-bit sums, one a position, finish a group of
// positions at a time before the vector code pushes the group to every
// later sum. Nothing here needs a vector unit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernels.h"
#include "modular.h"
#include "prime_field.h"

namespace naive_dp::ntt {

// 2^32 mod MOD: folding a 64-bit lane v into (v >> 32) FOLD + (v mod 2^32)
// keeps its residue and leaves it below 2^32 (FOLD + 1) < 2^60.2.
constexpr std::uint64_t FOLD = (std::uint64_t{1} << 32) % MOD;
// Products added to a lane between folds: each is below 2^59.8, so a
// folded lane plus this many stays below 2^64.
constexpr std::size_t PRODUCTS_PER_FOLD = 8;
static_assert((std::uint64_t{1} << 32) * (FOLD + 1) <=
                  UINT64_MAX - PRODUCTS_PER_FOLD * std::uint64_t{MOD - 1} * (MOD - 1),
              "a lane between folds must fit in 64 bits");

// Words of a sum of products whose 64-bit lanes stay in one buffer on the
// stack (8 KB) while every product passes over them.
constexpr std::size_t SUM_BLOCK = 512;

// Montgomery products a lane of a sum takes between folds by R mod p: a
// folded lane is below 2^32 (R mod p + 1) <= p 2^32 < 2^63, which leaves
// room for at least one product below 2^62, and allows the final REDC.
inline std::size_t products_per_montgomery_fold(const PrimeField& field) {
  const std::uint64_t r_mod_p = field.r_mod_p(), largest = field.prime() - 1;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(8, (UINT64_MAX - ((r_mod_p + 1) << 32)) / (largest * largest)));
}

// Positions finished in scalar code before one push.
constexpr std::size_t POSITIONS_PER_PUSH = 4;
static_assert(PRODUCTS_PER_FOLD % POSITIONS_PER_PUSH == 0, "groups must not straddle a fold");

// The sums of one online_convolve call, for registers of LANES 64-bit lanes.
template <std::size_t LANES>
struct OnlineSums {
  // sums[k] for position k, zero past count up to whole registers.
  alignas(64) std::uint64_t sums[ONLINE_MAX_COUNT];
  // w64[LANES + k] = w[k] for 0 < k < count, 0 below: the lanes of a
  // register below a pushed position gain nothing.
  alignas(64) std::uint64_t w64[ONLINE_MAX_COUNT + LANES] = {};
  // The whole sum of the next group's first position, carried in a scalar
  // so that the chain from one group to the next does not wait for a push.
  std::uint64_t carry;

  OnlineSums(const std::uint32_t* values, std::size_t count, const std::uint32_t* w) {
    for (std::size_t k = 0; k < count; ++k) sums[k] = values[k];
    for (std::size_t k = count; k < (count + LANES - 1) / LANES * LANES; ++k) sums[k] = 0;
    for (std::size_t k = 1; k < count; ++k) w64[LANES + k] = w[k];
    carry = sums[0];
  }

  // Finishes the group of positions from i (online_convolve's values and
  // signs), each sum gaining the group's earlier values in h, and carries
  // the next group's first sum; false when no position is left after it.
  bool finish_group(std::uint32_t* values, std::size_t count, const std::uint32_t* w,
                    const std::uint32_t* signs, std::size_t i,
                    std::uint64_t (&h)[POSITIONS_PER_PUSH]) {
    static_assert(POSITIONS_PER_PUSH == 4, "the carry below takes four positions");
    for (std::size_t b = 0; b < POSITIONS_PER_PUSH; ++b) h[b] = 0;
    for (std::size_t b = 0; b < POSITIONS_PER_PUSH && i + b < count; ++b) {
      std::uint64_t sum = b == 0 ? carry : sums[i + b];
      for (std::size_t c = 0; c < b; ++c) sum += h[c] * w[b - c];
      h[b] = times_sign(static_cast<std::uint32_t>(sum % MOD), signs[i + b]);
      values[i + b] = static_cast<std::uint32_t>(h[b]);
    }
    const std::size_t next = i + POSITIONS_PER_PUSH;
    if (next >= count) return false;
    carry = sums[next] + h[0] * w[4] + h[1] * w[3] + h[2] * w[2] + h[3] * w[1];
    return true;
  }
};

}  // namespace naive_dp::ntt
