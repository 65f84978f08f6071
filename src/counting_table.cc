// The table is the program's design for small n and is kept as written:
// dp[r][c] counts the orderings of the first r + 1 positions that follow
// the signs before r and in which the value at position r has exactly c
// smaller values among them; the last row sums to the count.
#include "counting_table.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "modular.h"

namespace naive_dp {
namespace {

constexpr std::int64_t MAXN = 500;

std::int64_t dp[MAXN + 5][MAXN + 5];

// Rows an earlier fill wrote. The fill adds to cells instead of assigning
// them, so a second fill in one process (tests, the fuzzer) clears these.
std::int64_t rows_written = 0;

// Returns sign k of `signs`; positions past the end match neither sign.
char sign_at(std::string_view signs, std::int64_t k) {
  return k < static_cast<std::int64_t>(signs.size()) ? signs[k] : '\0';
}

// Fills rows 0 to count - 1 of dp from the signs.
void fill_table(std::int64_t count, std::string_view signs) {
  for (std::int64_t r = 0; r < rows_written; ++r) {
    std::fill(std::begin(dp[r]), std::end(dp[r]), 0);
  }
  rows_written = std::max<std::int64_t>(count, 1);

  dp[0][0] = 1;
  for (std::int64_t r = 1; r < count; ++r) {
    std::vector<std::int64_t> prefix(r);
    for (std::int64_t x = 0; x < r; ++x) {
      prefix[x] = ((x > 0 ? prefix[x - 1] : 0) + dp[r - 1][x]) % MOD;
    }
    const char s = sign_at(signs, r - 1);
    for (std::int64_t c = 0; c <= r; ++c) {
      const std::int64_t L = c > 0 ? prefix[c - 1] : 0;
      if (s == '<') {
        dp[r][c] = (dp[r][c] + L) % MOD;
      } else if (s == '>') {
        // Both running sums are residues, so their difference may be
        // negative; lift it so every cell, and the total, stays in range.
        dp[r][c] = (dp[r][c] + prefix[r - 1] - L + MOD) % MOD;
      }
    }
  }
}

// Sums row count - 1 of dp.
std::int64_t final_sum(std::int64_t count) {
  std::int64_t total = 0;
  for (std::int64_t c = 0; c < count; ++c) {
    total = (dp[count - 1][c] + total) % MOD;
  }
  return total;
}

}  // namespace

std::int64_t count_with_table(std::int64_t count, std::string_view signs) {
  assert(count <= TABLE_MAX_N);
  fill_table(count, signs);
  return final_sum(count);
}

}  // namespace naive_dp
