// The few helpers on powers of two that the plan, the schedule and the
// products share.
#pragma once

#include <cstddef>

namespace naive_dp {

// The largest k with 2^k <= x, for x >= 1 (0 for x = 0).
constexpr int floor_log2(std::size_t x) {
  int log = 0;
  while (x >>= 1) ++log;
  return log;
}

constexpr bool is_power_of_two(std::size_t x) { return x > 0 && (x & (x - 1)) == 0; }

// The smallest power of two at least x (1 for x <= 1).
constexpr std::size_t power_of_two_at_least(std::size_t x) {
  std::size_t power = 1;
  while (power < x) power *= 2;
  return power;
}

// The largest power of two at most x (1 for x <= 1).
constexpr std::size_t power_of_two_at_most(std::size_t x) {
  std::size_t power = 1;
  while (2 * power <= x) power *= 2;
  return power;
}

static_assert(floor_log2(1) == 0 && floor_log2(2) == 1 && floor_log2(1023) == 9);
static_assert(power_of_two_at_least(1025) == 2048 && power_of_two_at_least(1024) == 1024);
static_assert(power_of_two_at_most(1023) == 512 && power_of_two_at_most(1024) == 1024);
static_assert(is_power_of_two(64) && !is_power_of_two(96) && !is_power_of_two(0));

}  // namespace naive_dp
