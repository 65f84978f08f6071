// f[n] of the inclusion-exclusion count when the descents are few.
//
// What: with descents at boundaries j1 < ... < jd, f[n] = sum over the
// chains 0 = a0 < a1 < ... < n through them, as the recurrence
// f[j] = sum over earlier descents i (and 0) of h[i] / (j - i)!, with
// h[0] = 1 and h[i] = -f[i]; f is needed only at the descents and at n.
// Preconditions: `descents` holds the descents' positions in increasing
// order, all in 1..n-1; `inverse_factorials` holds 1/k! for every k <= n.
// Time O(d^2) for d descents, shared among `threads` threads (OpenMP);
// memory O(d). Every value is exact, so the threads do not change it.
// Tested against the table and divide and conquer (fast_count_test.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "progress.h"

namespace naive_dp {

// Returns f[n] modulo MOD, reporting progress in steps of the sum.
std::uint32_t f_n_from_descents(std::size_t n, const std::vector<std::size_t>& descents,
                                const std::uint32_t* inverse_factorials, const Progress& progress,
                                int threads);

}  // namespace naive_dp
