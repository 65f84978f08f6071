// Each count here comes from a different idea than the program's recurrence:
// enumeration, binomials, and the Seidel (boustrophedon) triangle.
#include "reference.h"

#include <algorithm>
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
