// The scalar side of the vector tables' online convolution (kernels_avx2.cc,
// kernels_avx512.cc): 64-bit sums, one a position, from which the positions
// are finished a group at a time; the vector code then pushes each group to
// every later sum. Nothing here needs a vector unit, so both tables share it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels.h"
#include "modular.h"

namespace naive_dp::ntt {

// Positions finished in scalar code before one push.
constexpr std::size_t POSITIONS_PER_PUSH = 4;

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
