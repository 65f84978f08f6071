// Helpers of the count's tests: options for one method, kernels and thread
// count, the kernel tables this CPU runs, and sign strings.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fast_count.h"
#include "kernel_cases.h"

namespace naive_dp {

using Method = FastCountOptions::Method;

// A budget every plan fits: the fastest plan.
constexpr std::size_t ANY_MEMORY = SIZE_MAX;

inline FastCountOptions with(Method method,
                             const ntt::TransformKernels& kernels = ntt::best_kernels(),
                             int threads = 1) {
  FastCountOptions options;
  options.method = method;
  options.request.kernels = &kernels;
  options.request.threads = threads;
  return options;
}

// One descent, after position `first_block`: C(count, first_block) - 1.
inline std::string one_descent(std::int64_t count, std::int64_t first_block) {
  std::string signs(count - 1, '<');
  signs[first_block - 1] = '>';
  return signs;
}

// Random signs, the descents' share drawn at random too so that runs of
// one sign and near-balanced strings both occur.
inline std::string random_signs(std::mt19937_64& random, std::int64_t count) {
  const double descent_share = std::uniform_real_distribution<>(0, 1)(random);
  std::bernoulli_distribution descent(descent_share);
  std::string signs;
  for (std::int64_t k = 0; k + 1 < count; ++k) signs += descent(random) ? '>' : '<';
  return signs;
}

}  // namespace naive_dp
