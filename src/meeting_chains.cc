// The two chains' tasks, their shared progress, and the dot product that
// meets them.
#include "meeting_chains.h"

#include <cassert>
#include <exception>
#include <mutex>

#include "convolver.h"
#include "modular.h"
#include "online_convolution.h"
#include "task_failures.h"

namespace naive_dp {

std::uint32_t f_n_by_meeting_chains(std::size_t n, std::string_view signs, char descent,
                                    const CountPlan& plan, const ntt::TransformKernels& kernels,
                                    const InverseFactorials& inverse_factorials,
                                    const Progress& progress) {
  const std::size_t meet = plan.meet, rest = n - meet;
  assert(meet > 0 && meet < n && signs.size() >= n - 1);
  signs = signs.substr(0, n - 1);
  // Position j' of the second chain is position n - j' of the count, whose
  // sign is at boundary n - j' - 1: signs[n - 2] down to signs[meet].
  const ChainSigns reversed(signs.substr(meet, rest - 1), true);
  const CountPlan second = second_chain_plan(n, plan);
  // The chains' progress, summed, reaches the caller one report at a time.
  std::mutex reporting;
  std::int64_t done[2] = {0, 0};
  const auto report_as = [&](int chain) -> Progress {
    if (!progress) return {};
    return [&, chain](std::int64_t chain_done, std::int64_t) {
      const std::lock_guard<std::mutex> lock(reporting);
      done[chain] = chain_done;
      progress(done[0] + done[1], static_cast<std::int64_t>(n + 1));
    };
  };
  const Progress forward_progress = report_as(0), backward_progress = report_as(1);
  ntt::Convolver forward_convolver(kernels), backward_convolver(kernels);
  // Where the chains' parts have the same sizes (the same top parts), they
  // share the spectra of their distances; the second's top reaches no
  // farther than the first's.
  DistanceSpectra distances(n, plan.top_part_size);
  OnlineConvolution forward(n, signs, descent, plan, forward_convolver, inverse_factorials,
                            forward_progress, meet, &distances);
  OnlineConvolution backward(rest, reversed, descent, second, backward_convolver,
                             inverse_factorials, backward_progress, 0, &distances);
  forward.zero();
  backward.zero();
  // Each chain is a task of its own, so a thread that waits inside one
  // takes only that chain's tasks; exceptions are carried out. The thread
  // that makes them waits for them at the single's barrier, not in a
  // taskwait, where it could take only the chains themselves: at the
  // barrier it takes any task of the team, as the other threads do.
  TaskFailures failures;
#pragma omp parallel num_threads(plan.threads)
#pragma omp single
  {
    failures.run([&backward] { backward.solve_in_team(); }, true);
    failures.run([&forward] { forward.solve_in_team(); }, true);
  }
  failures.rethrow();
  // f[n] = sum over i in [meet, n] of g[i] c[i]: g[i] = h'[n - i] above
  // meet, and g[meet] = s[meet] f'[rest].
  const std::uint32_t* const c = forward.values();
  const std::uint32_t* const g = backward.values();
  const std::uint32_t s_meet = signs[meet - 1] == descent ? static_cast<std::uint32_t>(MOD - 1) : 0;
  const std::uint32_t above = forward_convolver.dot_reversed(c + meet + 1, g + rest - 1, rest);
  const auto f_n = static_cast<std::uint32_t>(
      (above + std::uint64_t{mul_mod(c[meet], times_sign(g[rest], s_meet))}) % MOD);
  release_pages_of(plan.threads, forward, backward, distances);
  return f_n;
}

}  // namespace naive_dp
