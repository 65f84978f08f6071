// The inclusion-exclusion glue: the mirror, the method, and the sign and
// the factor n! around f[n].
#include "fast_count.h"

#include <algorithm>
#include <cassert>
#include <string_view>
#include <vector>

#include "convolver.h"
#include "few_descents.h"
#include "heap.h"
#include "inverse_factorials.h"
#include "meeting_chains.h"
#include "memory_budget.h"
#include "online_convolution.h"
#include "threads.h"

namespace naive_dp {
namespace {

// The direct sum (d^2 / 2 steps) wins while d^2 / n is below a bound that
// grows with the threads (docs/design.md has the fit).
constexpr double FEW_DESCENTS_WORK = 190;
constexpr double THREADS_TO_DOUBLE = 10;
// The gain stops growing where divide and conquer runs in two chains.
constexpr double MOST_THREADS_GAIN = 1.8;

// The threads a count of n runs on when `asked` are asked for (0: every
// CPU), as many of them as will start, their team started.
int count_threads(std::size_t n, int asked) {
  return start_team(threads_for(n, asked > 0 ? asked : available_cpus()));
}

// The '>' among the signs, counted on the plan's team, which reads them
// from memory faster than one thread.
std::size_t count_greater(std::string_view signs, int threads) {
  constexpr std::size_t STRETCH = std::size_t{1} << 20;
  const std::size_t stretches = (signs.size() + STRETCH - 1) / STRETCH;
  std::size_t greater = 0;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : greater) if (stretches > 1)
  for (std::size_t i = 0; i < stretches; ++i) {
    const std::string_view stretch = signs.substr(i * STRETCH, STRETCH);
    greater += static_cast<std::size_t>(std::count(stretch.begin(), stretch.end(), '>'));
  }
  return greater;
}

}  // namespace

std::int64_t count_fast(std::int64_t count, std::string_view signs,
                        const FastCountOptions& options) {
  assert(count >= 1 && count <= FAST_MAX_N && signs.size() >= static_cast<std::size_t>(count - 1));
  if (count == 1) return 1;
  const auto n = static_cast<std::size_t>(count);
  signs = signs.substr(0, n - 1);
  // The request's defaults, resolved here once.
  const CountRequest& request = options.request;
  const ntt::TransformKernels& kernels =
      request.kernels != nullptr ? *request.kernels : ntt::best_kernels();
  const CountPlan plan = options.plan
                             ? with_top(n, *options.plan)
                             : plan_count(n, count_threads(n, request.threads), ntt::MAX_SIZE,
                                          request.memory_budget.value_or(default_memory_budget()));
  // Mirror when '>' is the commoner sign, so descents are the rarer one.
  const std::size_t greater = count_greater(signs, plan.threads);
  const char descent = 2 * greater > n - 1 ? '<' : '>';
  const std::size_t descents = descent == '>' ? greater : (n - 1) - greater;
  // One thread would take its buffers' page faults one at a time.
  const PopulatedBlocks populated(plan.threads == 1);
  const double work = static_cast<double>(descents) * static_cast<double>(descents);
  const double threads_gain =
      std::min(MOST_THREADS_GAIN, (plan.threads + THREADS_TO_DOUBLE - 1) / THREADS_TO_DOUBLE);
  const bool few = options.method == FastCountOptions::Method::few_descents ||
                   (options.method == FastCountOptions::Method::automatic &&
                    work <= FEW_DESCENTS_WORK * static_cast<double>(n) * threads_gain);
  std::uint32_t f_n = 0, n_factorial = 0;
  if (few) {
    // The direct sum reads 1/k! at any distance, so it stores them all.
    const InverseFactorials w(n, n, plan.checkpoint_step, plan.threads);
    std::vector<std::size_t> at;
    at.reserve(descents);
    for (std::size_t j = 1; j < n; ++j) {
      if (signs[j - 1] == descent) at.push_back(j);
    }
    f_n = f_n_from_descents(n, at, w.stored(), options.progress, plan.threads);
    n_factorial = w.n_factorial();
  } else {
    const InverseFactorials w(n, std::max(plan.stored_inverse_factorials, DIRECT_REACH),
                              plan.checkpoint_step, plan.threads, kernels);
    if (plan.meet > 0) {
      f_n = f_n_by_meeting_chains(n, signs, descent, plan, kernels, w, options.progress);
      release_pages_of(plan.threads, w);
    } else {
      ntt::Convolver convolver(kernels);
      OnlineConvolution chain(n, signs, descent, plan, convolver, w, options.progress);
      f_n = chain.f_n();
      release_pages_of(plan.threads, chain, w);
    }
    n_factorial = w.n_factorial();
  }
  std::uint32_t total = mul_mod(n_factorial, f_n);
  if (descents % 2 == 1 && total != 0) total = MOD - total;
  return total;
}

}  // namespace naive_dp
