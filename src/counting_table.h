// The counting table for small n: a static 505 x 505 grid of signed 64-bit
// cells, row r filled from the running sums of row r - 1, in time quadratic
// in n. Tested against enumeration and closed forms (counting_table_test.cc).
#pragma once

#include <cstdint>
#include <string_view>

namespace naive_dp {

// The largest n the table holds: MAXN and its five spare rows.
constexpr std::int64_t TABLE_MAX_N = 505;

// Counts, modulo MOD and in [0, MOD), the orderings of `count` values that
// follow `signs`; needs count <= TABLE_MAX_N. A missing or foreign sign at a
// position below count - 1 gives 0, and count <= 0 gives 0. Safe to call any
// number of times.
std::int64_t count_with_table(std::int64_t count, std::string_view signs);

}  // namespace naive_dp
