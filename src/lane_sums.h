// What the vector tables (kernels_avx2.cc, kernels_avx512.cc,
// kernels_neon.cc) share about sums of products kept unreduced in 64-bit
// lanes: the bounds that say how many products a lane takes between
// folds, and the scalar side of their online convolution, where 64-bit
// sums, one a position, finish a group of positions at a time before the
// vector code pushes the group to every later sum. Nothing here needs a
// vector unit.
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
// A sum of many products reads two operands a product, more streams than
// the hardware's prefetchers follow, so it asks for each operand's words
// this far ahead of those it reads (docs/design.md).
constexpr std::size_t PREFETCH_WORDS = 256;

// Montgomery products a lane of a sum takes between folds by R mod p: a
// folded lane is below 2^32 (R mod p + 1) <= p 2^32 < 2^63, which leaves
// room for at least one product below 2^62, and allows the final REDC.
inline std::size_t products_per_montgomery_fold(const PrimeField& field) {
  const std::uint64_t r_mod_p = field.r_mod_p(), largest = field.prime() - 1;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(8, (UINT64_MAX - ((r_mod_p + 1) << 32)) / (largest * largest)));
}

// Positions of nonzero sign finished in scalar code before one push.
constexpr std::size_t POSITIONS_PER_PUSH = 4;
// Pushes between folds: each gives every live lane POSITIONS_PER_PUSH
// products.
constexpr std::size_t PUSHES_PER_FOLD = PRODUCTS_PER_FOLD / POSITIONS_PER_PUSH;
static_assert(PUSHES_PER_FOLD >= 1, "a fold must come after whole pushes");

// The sums of one online_convolve call, for registers of LANES 64-bit lanes
// (2 LANES words). A position of sign 0 gives nothing to later ones and its
// own value is 0, so only the positions of nonzero sign are finished and
// pushed, in groups.
template <std::size_t LANES, typename KeepSigned>
struct OnlineSums {
  // Positions a block of two registers of sums: the even ones' lanes, then
  // the odd ones', as one load of 2 LANES words of w and its high words
  // meet them.
  static constexpr std::size_t BLOCK = 2 * LANES;
  static_assert(ONLINE_MAX_COUNT % BLOCK == 0, "whole blocks of sums");

  // Where position p's sum lies in `sums`.
  static constexpr std::size_t slot(std::size_t p) {
    return (p & ~(BLOCK - 1)) | (p & 1) * LANES | (p >> 1 & (LANES - 1));
  }

  // The sums by slot, zero past count up to whole blocks.
  alignas(64) std::uint64_t sums[ONLINE_MAX_COUNT];
  // w32[BLOCK + k] = w[k] for 0 < k < count, 0 below: the lanes at or
  // below a pushed position gain nothing from it.
  alignas(64) std::uint32_t w32[ONLINE_MAX_COUNT + BLOCK] = {};
  // The positions of nonzero sign, in order. A register's store of those
  // from position k on ends before k plus a register, within count.
  std::uint32_t signed_positions[ONLINE_MAX_COUNT];
  std::size_t signed_count = 0;
  // The whole sum of the next group's first position, carried in a scalar
  // so that the chain from one group to the next does not wait for a push.
  std::uint64_t carry = 0;

  // Takes the values as sums; keep_signed(values, count, signs, positions)
  // then sets the values of sign 0 to 0 and lists the others' positions.
  OnlineSums(std::uint32_t* values, std::size_t count, const std::uint32_t* w,
             const std::uint32_t* signs, KeepSigned keep_signed) {
    // Block by block, even positions then odd, so that no position's slot
    // is worked out; the last block, if partial, is zero past count.
    const std::size_t whole = count / BLOCK * BLOCK;
    for (std::size_t b = 0; b < whole; b += BLOCK) {
      for (std::size_t j = 0; j < LANES; ++j) sums[b + j] = values[b + 2 * j];
      for (std::size_t j = 0; j < LANES; ++j) sums[b + LANES + j] = values[b + 2 * j + 1];
    }
    if (whole < count) {
      for (std::size_t k = whole; k < whole + BLOCK; ++k) sums[slot(k)] = k < count ? values[k] : 0;
    }
    signed_count = keep_signed(values, count, signs, signed_positions);
    for (std::size_t k = 1; k < count; ++k) w32[BLOCK + k] = w[k];
    if (signed_count > 0) carry = sums[slot(signed_positions[0])];
  }

  // Finishes the group of signed positions from the first-th (their
  // positions to `at`, their values in h, 0 for missing ones), each sum
  // gaining the group's earlier values, and carries the next group's first
  // sum. Returns the position of that first (where the push starts), or 0
  // when no group follows.
  std::size_t finish_group(std::uint32_t* values, const std::uint32_t* w,
                           const std::uint32_t* signs, std::size_t first,
                           std::size_t (&at)[POSITIONS_PER_PUSH],
                           std::uint64_t (&h)[POSITIONS_PER_PUSH]) {
    for (std::size_t b = 0; b < POSITIONS_PER_PUSH; ++b) h[b] = 0, at[b] = 0;
    for (std::size_t b = 0; b < POSITIONS_PER_PUSH && first + b < signed_count; ++b) {
      const std::size_t p = signed_positions[first + b];
      std::uint64_t sum = b == 0 ? carry : sums[slot(p)];
      for (std::size_t c = 0; c < b; ++c) sum += h[c] * w[p - at[c]];
      at[b] = p;
      h[b] = times_sign(static_cast<std::uint32_t>(sum % MOD), signs[p]);
      values[p] = static_cast<std::uint32_t>(h[b]);
    }
    const std::size_t next = first + POSITIONS_PER_PUSH;
    if (next >= signed_count) return 0;
    const std::size_t q = signed_positions[next];
    carry = sums[slot(q)];
    for (std::size_t b = 0; b < POSITIONS_PER_PUSH; ++b) carry += h[b] * w[q - at[b]];
    return q;
  }
};

}  // namespace naive_dp::ntt
