// Slow, independent counts that the tests and the benchmark check the
// program against. None of it is used by the program itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace naive_dp::reference {

// The sign string of `count` values whose descents are the set bits of mask.
std::string pattern_from_mask(int count, std::uint32_t mask);

// Counts, by enumerating all count! orderings, how many follow each pattern;
// entry `mask` is the exact count for pattern_from_mask(count, mask).
std::vector<std::int64_t> brute_force_counts(int count);

// C(top, bottom) mod MOD, from factorials; needs 0 <= bottom <= top < MOD.
std::int64_t binomial(std::int64_t top, std::int64_t bottom);

// The up/down numbers A(0..terms-1) mod MOD (A(count) counts the
// alternating orderings of count values), from the Seidel triangle.
std::vector<std::int64_t> up_down_numbers(int terms);

// "<><>..." or "><><...": the count - 1 alternating signs starting with first.
std::string alternating(std::int64_t count, char first);

}  // namespace naive_dp::reference

namespace naive_dp::reference {

// The schoolbook product of a and b modulo MOD (length |a| + |b| - 1).
std::vector<std::uint32_t> schoolbook_product(const std::vector<std::uint32_t>& a,
                                              const std::vector<std::uint32_t>& b);

// How many times longer randomized tests run: NAIVE_DP_SOAK from the
// environment (a positive integer), 1 when unset.
int soak_factor();

}  // namespace naive_dp::reference

namespace naive_dp::reference {

// The table's recurrence over two rolling rows: O(count^2) time, O(count)
// memory, for any count >= 1 whose first count - 1 signs are valid.
std::int64_t quadratic_count(std::int64_t count, const std::string& signs);

}  // namespace naive_dp::reference
