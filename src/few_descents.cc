// The direct sum in blocks of targets: the earlier blocks' share of every
// target in a block is independent of the others, so it is shared among
// the threads; the block's own share follows on one thread, in order.
#include "few_descents.h"

#include <algorithm>

#include "modular.h"

namespace naive_dp {
namespace {

// Targets a block: the sequential share is d TARGET_BLOCK / 2 steps in
// all, against d / TARGET_BLOCK waits of the team (docs/design.md).
constexpr std::size_t TARGET_BLOCK = 256;
// Progress is reported after about this many steps.
constexpr std::uint64_t STEPS_PER_REPORT = std::uint64_t{1} << 24;

// The sum over i in [begin, end) of h[i] / (at[target] - at[i])!, mod MOD.
std::uint64_t partial_sum(const std::vector<std::size_t>& at, const std::vector<std::uint32_t>& h,
                          const std::uint32_t* inverse_factorials, std::size_t target,
                          std::size_t begin, std::size_t end) {
  std::uint64_t sum = 0;
  for (std::size_t i = begin; i < end; ++i) {
    sum += std::uint64_t{h[i]} * inverse_factorials[at[target] - at[i]];
    if ((i - begin) % TERMS_PER_REDUCTION == TERMS_PER_REDUCTION - 1) sum %= MOD;
  }
  return sum % MOD;
}

}  // namespace

std::uint32_t f_n_from_descents(std::size_t n, const std::vector<std::size_t>& descents,
                                const std::uint32_t* inverse_factorials, const Progress& progress,
                                int threads) {
  std::vector<std::size_t> at{0};
  at.insert(at.end(), descents.begin(), descents.end());
  at.push_back(n);
  const std::size_t targets = at.size() - 1;  // 1..targets; h[0] = 1
  std::vector<std::uint32_t> h(targets + 1, 0), earlier(TARGET_BLOCK);
  h[0] = 1;
  std::uint32_t f = 1;
  // The sum for target k takes k steps: k (k + 1) / 2 up to it.
  const auto all_steps = static_cast<std::int64_t>(targets * (targets + 1) / 2);
  std::uint64_t steps_since_report = 0;
  // Only large sums are worth a team; the count is the same either way.
  const int team = targets * targets >= (std::size_t{1} << 24) ? threads : 1;
#pragma omp parallel num_threads(team)
  for (std::size_t first = 1; first <= targets; first += TARGET_BLOCK) {
    const std::size_t last = std::min(targets + 1, first + TARGET_BLOCK);
#pragma omp for schedule(static)
    for (std::size_t target = first; target < last; ++target) {
      earlier[target - first] =
          static_cast<std::uint32_t>(partial_sum(at, h, inverse_factorials, target, 0, first));
    }
#pragma omp single
    {
      for (std::size_t target = first; target < last; ++target) {
        const std::uint64_t sum =
            earlier[target - first] + partial_sum(at, h, inverse_factorials, target, first, target);
        f = static_cast<std::uint32_t>(sum % MOD);
        h[target] = f == 0 ? 0 : MOD - f;
        steps_since_report += target;
      }
      if (steps_since_report >= STEPS_PER_REPORT && progress) {
        steps_since_report = 0;
        const auto done = static_cast<std::int64_t>(last - 1);
        progress(done * (done + 1) / 2, all_steps);
      }
    }
  }
  if (progress) progress(all_steps, all_steps);
  return f;
}

}  // namespace naive_dp
