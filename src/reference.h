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
