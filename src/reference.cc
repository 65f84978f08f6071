// Each count here comes from a different idea than the program's recurrence:
// enumeration, binomials, and the Seidel (boustrophedon) triangle.
#include "reference.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "modular.h"

namespace naive_dp::reference {

std::string pattern_from_mask(int count, std::uint32_t mask) {
  std::string signs;
  for (int k = 0; k + 1 < count; ++k) signs += (mask >> k & 1) ? '>' : '<';
  return signs;
}

std::vector<std::int64_t> brute_force_counts(int count) {
  std::vector<std::int64_t> counts(std::size_t{1} << std::max(count - 1, 0));
  std::vector<int> values(count);
  std::iota(values.begin(), values.end(), 0);
  do {
    std::uint32_t mask = 0;
    for (int k = 0; k + 1 < count; ++k) {
      if (values[k] > values[k + 1]) mask |= std::uint32_t{1} << k;
    }
    ++counts[mask];
  } while (std::next_permutation(values.begin(), values.end()));
  return counts;
}

std::int64_t binomial(std::int64_t top, std::int64_t bottom) {
  std::uint32_t numerator = 1, denominator = 1;
  for (std::int64_t k = 0; k < bottom; ++k) {
    numerator = mul_mod(numerator, static_cast<std::uint32_t>(top - k));
    denominator = mul_mod(denominator, static_cast<std::uint32_t>(k + 1));
  }
  return mul_mod(numerator, inverse_mod(denominator));
}

std::vector<std::int64_t> up_down_numbers(int terms) {
  // Row r of the triangle is built from row r - 1, alternately from the left
  // and from the right; its last-written entry is A(r).
  std::vector<std::int64_t> numbers, row{1};
  numbers.push_back(1);
  for (int r = 1; r < terms; ++r) {
    std::vector<std::int64_t> next(r + 1, 0);
    if (r % 2 == 1) {
      for (int k = 1; k <= r; ++k) next[k] = (next[k - 1] + row[k - 1]) % MOD;
      numbers.push_back(next[r]);
    } else {
      for (int k = r - 1; k >= 0; --k) next[k] = (next[k + 1] + row[k]) % MOD;
      numbers.push_back(next[0]);
    }
    row.swap(next);
  }
  return numbers;
}

std::string alternating(std::int64_t count, char first) {
  const char second = first == '<' ? '>' : '<';
  std::string signs;
  for (std::int64_t k = 0; k + 1 < count; ++k) signs += k % 2 == 0 ? first : second;
  return signs;
}

}  // namespace naive_dp::reference

namespace naive_dp::reference {

std::vector<std::uint32_t> schoolbook_product(const std::vector<std::uint32_t>& a,
                                              const std::vector<std::uint32_t>& b) {
  if (a.empty() || b.empty()) return {};
  std::vector<std::uint32_t> product(a.size() + b.size() - 1, 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) {
      product[i + j] =
          static_cast<std::uint32_t>((product[i + j] + std::uint64_t{a[i]} * b[j]) % MOD);
    }
  }
  return product;
}

int soak_factor() {
  const char* text = std::getenv("NAIVE_DP_SOAK");
  const int factor = text != nullptr ? std::atoi(text) : 1;
  return factor > 0 ? factor : 1;
}

}  // namespace naive_dp::reference

namespace naive_dp::reference {

std::int64_t quadratic_count(std::int64_t count, const std::string& signs) {
  // row[c]: orderings of the first r + 1 positions whose last value has c
  // smaller ones before it; an ascent takes the sum below c, a descent the
  // sum from c up.
  // Both rows are had once: a row grown one value at a time would be a
  // fresh block, and so fresh pages, every step.
  std::vector<std::uint32_t> row, next;
  const auto width = static_cast<std::size_t>(std::max<std::int64_t>(count, 1));
  row.reserve(width);
  next.reserve(width);
  row.push_back(1);
  for (std::int64_t r = 1; r < count; ++r) {
    std::uint64_t whole = 0;
    for (std::uint32_t v : row) whole += v;
    whole %= MOD;
    next.assign(r + 1, 0);
    std::uint32_t below = 0;
    const bool ascent = signs[r - 1] == '<';
    for (std::int64_t c = 0; c <= r; ++c) {
      next[c] = ascent ? below : static_cast<std::uint32_t>((whole + MOD - below) % MOD);
      if (c < r) below = static_cast<std::uint32_t>((below + row[c]) % MOD);
    }
    row.swap(next);
  }
  std::uint64_t total = 0;
  for (std::uint32_t v : row) total += v;
  return static_cast<std::int64_t>(total % MOD);
}

}  // namespace naive_dp::reference
