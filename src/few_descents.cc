// The direct sum: each target's sum over the earlier targets, reduced once
// every few products.
#include "few_descents.h"

#include "modular.h"

namespace naive_dp {
namespace {

// Progress is reported after about this many steps.
constexpr std::uint64_t STEPS_PER_REPORT = std::uint64_t{1} << 24;

}  // namespace

std::uint32_t f_n_from_descents(std::size_t n, const std::vector<std::size_t>& descents,
                                const std::uint32_t* inverse_factorials, const Progress& progress) {
  const auto report = [&](std::int64_t done, std::int64_t total) {
    if (progress) progress(done, total);
  };
  std::vector<std::size_t> at{0};
  at.insert(at.end(), descents.begin(), descents.end());
  at.push_back(n);
  std::vector<std::uint32_t> h{1};
  std::uint32_t f = 1;
  // The sum for target k takes k steps: k (k + 1) / 2 up to it.
  const auto targets = static_cast<std::int64_t>(at.size() - 1);
  const std::int64_t all_steps = targets * (targets + 1) / 2;
  std::uint64_t steps_since_report = 0;
  for (std::size_t target = 1; target < at.size(); ++target) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < target; ++i) {
      sum += std::uint64_t{h[i]} * inverse_factorials[at[target] - at[i]];
      if (i % TERMS_PER_REDUCTION == TERMS_PER_REDUCTION - 1) sum %= MOD;
    }
    f = static_cast<std::uint32_t>(sum % MOD);
    h.push_back(f == 0 ? 0 : MOD - f);
    steps_since_report += target;
    if (steps_since_report >= STEPS_PER_REPORT) {
      steps_since_report = 0;
      const auto done = static_cast<std::int64_t>(target);
      report(done * (done + 1) / 2, all_steps);
    }
  }
  report(all_steps, all_steps);
  return f;
}

}  // namespace naive_dp
