// A product of size S serves S - outputs + 1 inputs. One chunk costs three
// transforms; each further one two, since the chunks' products are summed
// before the one inverse transform. Few outputs of many inputs (the last
// positions past a power of two) are cheaper summed directly.
#include "product_cost.h"

#include "bits.h"
#include "prime_field.h"

namespace naive_dp {
namespace {

// Work per word of a product besides its butterflies (loading, the
// pointwise product, the recombination), in butterfly stages.
constexpr int PRODUCT_OVERHEAD_STAGES = 4;

}  // namespace

double transform_cost(std::size_t size) {
  return static_cast<double>(size) * (floor_log2(size) + PRODUCT_OVERHEAD_STAGES);
}

ProductWay cheapest_way(std::size_t inputs, std::size_t outputs, std::size_t largest_product) {
  ProductWay best{0, 0};
  for (std::size_t size = ntt::MIN_SIZE; size <= largest_product; size *= 2) {
    if (size < outputs + 1) continue;
    const std::size_t per_chunk = size - outputs + 1;
    const std::size_t chunks = (inputs + per_chunk - 1) / per_chunk;
    const double cost = static_cast<double>(2 * chunks + 1) * transform_cost(size);
    if (best.size == 0 || cost < best.cost) best = ProductWay{size, cost};
    if (chunks == 1) break;
  }
  const double terms = static_cast<double>(inputs) * static_cast<double>(outputs);
  if (best.size == 0 || terms <= best.cost) best = ProductWay{0, terms};
  return best;
}

}  // namespace naive_dp
