// The two chains' tasks, their shared progress, and the dot product that
// meets them.
#include "meeting_chains.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "convolver.h"
#include "count_plan.h"
#include "modular.h"
#include "online_convolution.h"
#include "task_failures.h"
#include "uninitialized_words.h"
#include "word_ranges.h"

namespace naive_dp {
namespace {

// The first chain's contribution c to the rest, gathered a gather group's
// outputs at a time and each piece dotted with g as soon as it is made, so
// that c is never held whole: the sum over i in (meet, n] of g[i] c[i],
// g[i] at g[n - i], and c[meet].
std::pair<std::uint32_t, std::uint32_t> gather_and_meet(OnlineConvolution& forward,
                                                        const CountPlan& plan, std::size_t n,
                                                        const std::uint32_t* g,
                                                        const ntt::Convolver& convolver) {
  const std::size_t meet = plan.meet;
  const std::size_t piece = gather_piece(n, plan);
  UninitializedWords c(piece);
  std::vector<std::uint32_t> partial((piece + WORD_RANGE_TASK_WORDS - 1) / WORD_RANGE_TASK_WORDS);
  std::uint32_t above = 0, c_meet = 0;
  TaskFailures failures;
#pragma omp parallel num_threads(plan.threads)
#pragma omp single
  failures.run([&] {
    for (std::size_t begin = meet; begin <= n; begin += piece) {
      const std::size_t count = std::min(piece, n + 1 - begin);
      for_word_ranges(count, [&](std::size_t from, std::size_t to) {
        std::fill(c.begin() + from, c.begin() + to, 0);
      });
      forward.gather(begin, begin + count, c.data());
      if (begin == meet) c_meet = c[0];
      // c[meet] meets g[meet] apart; each range's dot is its own word.
      const std::size_t skip = begin == meet ? 1 : 0;
      std::fill(partial.begin(), partial.end(), 0);
      for_word_ranges(count - skip, [&](std::size_t from, std::size_t to) {
        partial[from / WORD_RANGE_TASK_WORDS] =
            convolver.dot_reversed(&c[skip + from], g + (n - begin - skip - from), to - from);
      });
      for (const std::uint32_t dot : partial) {
        above = static_cast<std::uint32_t>((above + std::uint64_t{dot}) % MOD);
      }
    }
  });
  failures.rethrow();
  return {above, c_meet};
}

}  // namespace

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
  ntt::Convolver forward_convolver(kernels);
  // Where the chains' parts have the same sizes (the same top parts), they
  // share the spectra of their distances; the second's top reaches no
  // farther than the first's.
  DistanceSpectra distances(n, plan.top_part_size);
  distances.keep_far_in_slots(meeting_far_slots(n, plan));
  OnlineConvolution forward(n, signs, descent, plan, forward_convolver, inverse_factorials,
                            forward_progress, meet, &distances);
  // Where the first gathers its contribution to the rest only after both
  // chains, the second's values take the first's words past the meeting
  // point, which it leaves free, and its buffers are handed back before
  // the gather.
  const bool gathers_later = forward.gathers_later();
  std::optional<ntt::Convolver> backward_convolver(std::in_place, kernels);
  std::optional<OnlineConvolution> backward;
  backward.emplace(rest, reversed, descent, second, *backward_convolver, inverse_factorials,
                   backward_progress, 0, &distances,
                   gathers_later ? forward.words_past_meet() : nullptr);
  forward.zero();
  backward->zero();
  // Each chain is a task of its own, so a thread that waits inside one
  // takes only that chain's tasks; exceptions are carried out. The thread
  // that makes them waits for them at the single's barrier, not in a
  // taskwait, where it could take only the chains themselves: at the
  // barrier it takes any task of the team, as the other threads do.
  TaskFailures failures;
#pragma omp parallel num_threads(plan.threads)
#pragma omp single
  {
    failures.run([&backward] { backward->solve_in_team(); }, true);
    failures.run([&forward] { forward.solve_in_team(); }, true);
  }
  failures.rethrow();
  // f[n] = sum over i in [meet, n] of g[i] c[i]: g[i] = h'[n - i] above
  // meet, and g[meet] = s[meet] f'[rest].
  const std::uint32_t* const g = backward->values();
  const std::uint32_t s_meet = signs[meet - 1] == descent ? static_cast<std::uint32_t>(MOD - 1) : 0;
  std::uint32_t f_n = 0;
  if (gathers_later) {
    // g is in the first's words: the second's own buffers can go.
    release_pages_of(plan.threads, *backward);
    backward.reset();
    backward_convolver.reset();
  }
  if (gathers_later && gather_dots(n, plan)) {
    // With their word at the meeting point signed, the words past it are g
    // reversed over [meet, n].
    assert(g == forward.words_past_meet());
    std::uint32_t* const weights = forward.words_past_meet() + rest;
    *weights = times_sign(*weights, s_meet);
    TaskFailures gathering;
#pragma omp parallel num_threads(plan.threads)
#pragma omp single
    gathering.run([&] { f_n = forward.gather_dot(weights); });
    gathering.rethrow();
  } else {
    std::uint32_t above = 0, c_meet = 0;
    if (gathers_later) {
      std::tie(above, c_meet) = gather_and_meet(forward, plan, n, g, forward_convolver);
    } else {
      const std::uint32_t* const c = forward.values();
      above = forward_convolver.dot_reversed(c + meet + 1, g + rest - 1, rest);
      c_meet = c[meet];
    }
    f_n = static_cast<std::uint32_t>(
        (above + std::uint64_t{mul_mod(c_meet, times_sign(g[rest], s_meet))}) % MOD);
  }
  if (backward) {
    release_pages_of(plan.threads, forward, *backward, distances);
  } else {
    release_pages_of(plan.threads, forward, distances);
  }
  return f_n;
}

}  // namespace naive_dp
