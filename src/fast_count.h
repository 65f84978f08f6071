// Counts the orderings of n values that follow a sign string, in
// O(n log^2 n) time, for every n the table cannot hold.
//
// What: with D the set of descents (boundaries k where t[k] is '>'), the
// orderings whose descents all lie in a set S number n! / (b1! ... bm!), the
// bs being the lengths of the increasing blocks that cutting at S leaves. By
// inclusion-exclusion the count is the alternating sum over S inside D,
// computed as the recurrence f[0] = 1, f[i] = sum over j < i of
// h[j] / (i - j)!, with h[0] = 1 and h[j] = -f[j] where boundary j - 1 is a
// descent (0 elsewhere): the count is (-1)^|D| n! f[n] mod MOD.
// How: mirroring every sign keeps the count, so the rarer sign plays the
// descent. With few descents (d^2 small against n) f is needed only at them
// (few_descents.h); otherwise f is an online convolution of h with 1/k!
// (online_convolution.h), on a plan of sizes chosen from n, the threads
// and the memory (count_plan.h). Every task writes its own words, so the
// count is the same on any number of threads.
// Preconditions: 1 <= n <= FAST_MAX_N (n! and 1/k! need n < MOD), and the
// first n - 1 characters of the signs are '<' or '>'.
// Time O(n log^2 n) while the blocks fit the largest product; past it the
// tiles grow with the square of the block. Memory as planned: the fastest
// plan within the budget (about 60 bytes a position), or the leanest, at
// most 16 bytes a position from 10^8 (docs/design.md).
// Tested against the table, a quadratic count and closed forms
// (fast_count_test.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "count_plan.h"
#include "kernels.h"
#include "modular.h"
#include "progress.h"

namespace naive_dp {

constexpr std::int64_t FAST_MAX_N = MOD - 1;

// What a count is asked to run on, from the command line down to the
// count, which resolves each default once (count_fast).
struct CountRequest {
  // Threads (0: every CPU the process may use); the count is the same for
  // every number of threads.
  int threads = 0;
  // The kernel table (null: the fastest this CPU runs); the count is the
  // same with each.
  const ntt::TransformKernels* kernels = nullptr;
  // The memory that divide and conquer plans for, in bytes (none: half the
  // memory there is); the fastest plan that fits, or the leanest (0 asks
  // for the leanest).
  std::optional<std::size_t> memory_budget;
};

struct FastCountOptions {
  // Which way to count; `automatic` picks by the number of descents.
  enum class Method { automatic, few_descents, divide_and_conquer } method = Method::automatic;
  CountRequest request;
  // The plan of divide and conquer, in place of the one made from n (tests
  // plan small counts as large ones with plan_count's cap, or set a part
  // of a plan by hand). Its threads are used as they are.
  std::optional<CountPlan> plan;
  Progress progress;
};

// The count mod MOD, in [0, MOD). Throws std::bad_alloc when memory runs out.
std::int64_t count_fast(std::int64_t n, std::string_view signs,
                        const FastCountOptions& options = {});

}  // namespace naive_dp
