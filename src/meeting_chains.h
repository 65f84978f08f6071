// f[n] of the online convolution by two chains that run at once and meet,
// so that the chain of the count, which no thread can share, is half as
// long.
//
// What: with h = s f (s the signs: 1 at 0, -1 at descents, 0 elsewhere) and
// f[i] = [i = 0] + sum over j < i of h[j] w[i - j], f[n] is linear in f on
// any prefix [0, m): f[n] = sum over i in [m, n] of g[i] c[i], where c[i] is
// the contribution of h[0..m) to f[i], and g[i] is how f[n] grows with f[i]
// when only positions [i, n] follow: g[n] = 1 and g[i] = s[i] (sum over
// k > i of g[k] w[k - i]). Read from n down, g is the same recurrence over
// the reversed signs, with its sign on its output: position j' of a count
// of n - m over the signs from n down has h[j'] = g[n - j'] below n - m,
// and its f[n - m] times s[m] is g[m].
// How: one chain finishes [0, m) and gathers c from it (OnlineConvolution
// with a meeting point), the other solves the reversed count of n - m, as
// two tasks of one team that share its threads for their products; a dot
// product then meets them. The work is that of one chain over n. On a
// halved top c is gathered after both chains, a tile group's outputs at a
// time, each piece dotted with g as soon as it is made (one prime at a
// time where the tiles cover the rest, Contributions::dot), and g takes
// the first chain's words past m: neither c nor a second f is held whole.
// Preconditions: those of OnlineConvolution, and 0 < plan.meet < n (from
// meeting_point).
// Memory: both chains' buffers at once (planned_bytes), on a halved top
// with one f between them; the second reads the signs in place, from the
// end.
// Tested against the quadratic count and one chain on every shape of the
// top and every number of threads (meeting_chains_test.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "count_plan.h"
#include "inverse_factorials.h"
#include "kernels.h"
#include "progress.h"

namespace naive_dp {

// f[n] for n positions whose boundary j - 1 is a descent where
// signs[j - 1] == descent, by two chains meeting at plan.meet.
std::uint32_t f_n_by_meeting_chains(std::size_t n, std::string_view signs, char descent,
                                    const CountPlan& plan, const ntt::TransformKernels& kernels,
                                    const InverseFactorials& inverse_factorials,
                                    const Progress& progress);

}  // namespace naive_dp
