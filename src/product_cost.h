// The cost model that chooses how one block's contribution to a later one
// is summed: directly, term by term, or through products of one size, the
// inputs cut into as many chunks as that size needs. The contributions
// follow it, and the plan's memory model reads the sizes it chooses.
// Tested through the counts that take each way (fast_count_test.cc) and the
// memory model (count_plan_test.cc).
#pragma once

#include <cstddef>

namespace naive_dp {

// The work of one transform of `size` words (every prime), in terms of
// products summed directly.
double transform_cost(std::size_t size);

// How a contribution sums: through products of `size` (0: directly), and
// its work in the units of transform_cost.
struct ProductWay {
  std::size_t size;
  double cost;
};

// The cheapest way for `inputs` values to reach `outputs` (at most half the
// largest product) with products of at most `largest_product` words.
ProductWay cheapest_way(std::size_t inputs, std::size_t outputs, std::size_t largest_product);

}  // namespace naive_dp
