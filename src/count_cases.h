// Helpers of the count's tests: options for one method, kernels and thread
// count, plans set by hand, and sign strings.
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

// Plans set by hand that reach, at n = HAND_PLAN_N, what large n plan: the
// top in parts larger than the leanest ones (2^13, 2^14 with blocks in
// parts only up to 2^12, 2^15), and the halving with blocks in parts up to
// 2^18 and 2^16, under products of at most `largest_product`.
constexpr std::int64_t HAND_PLAN_N = 150001;
struct HandPlan {
  std::size_t top_part, parts_max_block, largest_product;
};
constexpr HandPlan HAND_PLANS[] = {
    {1 << 13, 1 << 13, 1 << 14}, {1 << 14, 1 << 12, 1 << 15}, {1 << 15, 1 << 15, 1 << 16},
    {0, 1 << 18, 1 << 16},       {0, 1 << 16, 1 << 14},
};
// The last of them: a halved top whose halves tile, past the meeting point
// too.
constexpr HandPlan HALVED_TOP = HAND_PLANS[4];

// `plan` with the sizes of `hand`, and tiles one piece at a time.
inline CountPlan by_hand(CountPlan plan, const HandPlan& hand) {
  plan.top_part = hand.top_part;
  plan.parts_max_block = hand.parts_max_block;
  plan.largest_product = hand.largest_product;
  plan.tile_group = 1;
  return plan;
}

// The plan with its chains meeting where they can, on `threads` threads.
inline CountPlan meeting(std::int64_t count, CountPlan plan, int threads) {
  plan.threads = threads;
  plan.meet = meeting_point(static_cast<std::size_t>(count), plan);
  return plan;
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
