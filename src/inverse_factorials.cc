// n!, the checkpoints and the stored inverse factorials in two passes on
// each thread, whole segments in a kernel's vector lanes: the segments'
// products, then down from 1 / n! to the checkpoints and the stored
// values; windows walked down from the checkpoints above them.
#include "inverse_factorials.h"

#include <algorithm>
#include <cassert>

#include "modular.h"
#include "range_sharing.h"

namespace naive_dp {
namespace {

// Independent chains of products that a walk interleaves.
constexpr std::size_t CHAINS = 8;
// Windows of at least this many values share their segments out as tasks
// of about this many values each.
constexpr std::size_t TASK_VALUES = std::size_t{1} << 22;

// Positions are below MOD, so they are residues as they stand.
std::uint32_t as_residue(std::size_t k) { return static_cast<std::uint32_t>(k); }

// Walks the stretches (top[c], top[c + 1]] for c < CHAINS down at once,
// from value[c] = 1 / top[c + 1]!, calling keep(k, 1 / k!) for every k in
// them.
template <typename Keep>
void walk_down(const std::size_t* top, std::uint32_t* value, const Keep& keep) {
  std::size_t longest = 0;
  for (std::size_t c = 0; c < CHAINS; ++c) {
    longest = std::max(longest, top[c + 1] - top[c]);
    if (top[c + 1] > top[c]) keep(top[c + 1], value[c]);
  }
  for (std::size_t step = 0; step + 1 < longest; ++step) {
    for (std::size_t c = 0; c < CHAINS; ++c) {
      if (step + 1 >= top[c + 1] - top[c]) continue;
      const std::size_t k = top[c + 1] - step;
      value[c] = mul_mod(value[c], as_residue(k));
      keep(k - 1, value[c]);
    }
  }
}

// Steps down the stretches of segments (top[c], top[c + 1]] for c < CHAINS
// at once, calling step(c, q) for each segment q of stretch c, from its
// top down.
template <typename Step>
void walk_chains(const std::size_t* top, const Step& step) {
  std::size_t longest = 0;
  for (std::size_t c = 0; c < CHAINS; ++c) longest = std::max(longest, top[c + 1] - top[c]);
  for (std::size_t down = 0; down < longest; ++down) {
    for (std::size_t c = 0; c < CHAINS; ++c) {
      if (top[c] + down < top[c + 1]) step(c, top[c + 1] - down);
    }
  }
}

}  // namespace

InverseFactorials::InverseFactorials(std::size_t n, std::size_t kept, std::size_t step, int threads,
                                     const ntt::TransformKernels& kernels)
    : n_(n),
      step_(step),
      kernels_(kernels),
      stored_(std::min(kept, n) + 1),
      checkpoints_((n + step - 1) / step + 1) {
  assert(n >= 1 && kept >= 1 && step >= 1 && (step & (step - 1)) == 0 && threads >= 1);
  // Each thread takes CHAINS stretches of whole segments. Going up, it
  // finds every segment's product (kept in the checkpoint's place) and
  // each stretch's; n! is their product, and 1 over the factorial at a
  // stretch's top starts the walk down it, which turns the segments'
  // products into checkpoints and then the checkpoints into the stored
  // values. Every value is exact, so the split does not change them.
  const std::size_t segments = checkpoints_.size() - 1;
  const auto groups = static_cast<std::size_t>(threads), stretches = CHAINS * groups;
  std::vector<std::size_t> top(stretches + 1);  // in segments
  for (std::size_t s = 0; s <= stretches; ++s) top[s] = segments * s / stretches;
  std::vector<std::uint32_t> value(stretches);
#pragma omp parallel for num_threads(threads) schedule(static, 1)
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t* chain_top = &top[g * CHAINS];
    segment_products(chain_top[0] + 1, chain_top[CHAINS] + 1);
    // Kept on the thread's own stack: the groups' values share cache lines,
    // and a product stored there every step would bounce them among threads.
    std::uint32_t product[CHAINS];
    std::fill(product, product + CHAINS, 1);
    walk_chains(chain_top, [&](std::size_t c, std::size_t q) {
      product[c] = mul_mod(product[c], checkpoints_[q]);
    });
    std::copy(product, product + CHAINS, &value[g * CHAINS]);
  }
  std::uint32_t factorial = 1;
  for (std::uint32_t& v : value) {
    factorial = mul_mod(factorial, v);
    v = inverse_mod(factorial);
  }
  n_factorial_ = factorial;
  // Each stretch writes only its own checkpoints and values.
#pragma omp parallel for num_threads(threads) schedule(static, 1)
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t* chain_top = &top[g * CHAINS];
    std::uint32_t inverse[CHAINS];  // on the thread's stack, as above
    std::copy_n(&value[g * CHAINS], CHAINS, inverse);
    walk_chains(chain_top, [&](std::size_t c, std::size_t q) {
      const std::uint32_t segment_product = checkpoints_[q];
      checkpoints_[q] = inverse[c];
      inverse[c] = mul_mod(inverse[c], segment_product);
    });
    store_segments(chain_top[0] + 1, chain_top[CHAINS] + 1);
  }
  checkpoints_[0] = 1;
  stored_[0] = 1;
}

std::size_t InverseFactorials::whole_stored_segments() const {
  return (stored_.size() - 1) / step_;
}

void InverseFactorials::segment_products(std::size_t q_begin, std::size_t q_end) {
  // Whole segments multiply in a kernel's vector lanes.
  const std::size_t whole_end = std::clamp(n_ / step_ + 1, q_begin, q_end);
  if (whole_end > q_begin) {
    kernels_.multiply_stretches(&checkpoints_[q_begin], whole_end - q_begin, step_,
                                (q_begin - 1) * step_ + 1);
  }
  // The segment that ends at n short of a whole step.
  if (whole_end < q_end) {
    std::uint32_t product = 1;
    for (std::size_t k = (whole_end - 1) * step_ + 1; k <= n_; ++k) {
      product = mul_mod(product, as_residue(k));
    }
    checkpoints_[whole_end] = product;
  }
}

void InverseFactorials::store_segments(std::size_t q_begin, std::size_t q_end) {
  // Segments wholly stored walk down from their checkpoints in vector
  // lanes; the one the stored values end in, one value at a time.
  const std::size_t whole_end = std::clamp(whole_stored_segments() + 1, q_begin, q_end);
  if (whole_end > q_begin) {
    const std::size_t first = (q_begin - 1) * step_ + 1;
    kernels_.walk_inverse_factorials(&stored_[first], whole_end - q_begin, step_, first,
                                     &checkpoints_[q_begin]);
  }
  if (whole_end < q_end && (whole_end - 1) * step_ < stored_.size() - 1) {
    fill_ends(0, stored_.size(), whole_end, whole_end + 1, &stored_[0]);
  }
}

const std::uint32_t* InverseFactorials::window(std::size_t base, std::size_t count,
                                               std::vector<std::uint32_t>& buffer) const {
  assert(base + count <= n_ + 1);
  if (base + count <= stored_.size()) return &stored_[base];
  grow_dropping(buffer, count);
  std::uint32_t* out = buffer.data();
  std::size_t from = base;
  if (base == 0) out[0] = 1, from = 1;  // 0 lies in no segment
  const std::size_t q_begin = (from + step_ - 1) / step_;
  const std::size_t q_end = (base + count - 1 + step_ - 1) / step_ + 1;
  if (count < TASK_VALUES) {
    fill(base, count, q_begin, q_end, out);
    return out;
  }
  const std::size_t per_task = std::max<std::size_t>(1, TASK_VALUES / step_);
  share_ranges((q_end - q_begin + per_task - 1) / per_task, [&](std::size_t r) {
    const std::size_t q = q_begin + r * per_task;
    fill(base, count, q, std::min(q_end, q + per_task), out);
  });
  return out;
}

void InverseFactorials::fill(std::size_t base, std::size_t count, std::size_t q_begin,
                             std::size_t q_end, std::uint32_t* out) const {
  // The segments wholly in the window with a checkpoint at their top (all
  // but the one that ends at n) in one walk; the few at its ends apart.
  const std::size_t high = base + count - 1;
  const std::size_t lowest = base == 0 ? 1 : (base - 1 + step_ - 1) / step_ + 1;
  const std::size_t whole_begin = std::max(q_begin, lowest);
  const std::size_t whole_end = std::min(q_end, std::min(high, n_) / step_ + 1);
  if (whole_begin >= whole_end) return fill_ends(base, count, q_begin, q_end, out);
  fill_ends(base, count, q_begin, whole_begin, out);
  const std::size_t first = (whole_begin - 1) * step_ + 1;
  kernels_.walk_inverse_factorials(out + (first - base), whole_end - whole_begin, step_, first,
                                   &checkpoints_[whole_begin]);
  fill_ends(base, count, whole_end, q_end, out);
}

void InverseFactorials::fill_ends(std::size_t base, std::size_t count, std::size_t q_begin,
                                  std::size_t q_end, std::uint32_t* out) const {
  const std::size_t high = base + count - 1;
  const std::size_t limit = std::min((q_end - 1) * step_, n_);
  for (std::size_t q = q_begin; q < q_end; q += CHAINS) {
    // Segments q to q + CHAINS - 1; those from q_end on are empty.
    std::size_t top[CHAINS + 1];
    std::uint32_t value[CHAINS];
    for (std::size_t c = 0; c <= CHAINS; ++c) top[c] = std::min((q - 1 + c) * step_, limit);
    for (std::size_t c = 0; c < CHAINS; ++c) value[c] = q + c < q_end ? checkpoints_[q + c] : 0;
    walk_down(top, value, [&](std::size_t k, std::uint32_t inverse) {
      if (k >= base && k <= high) out[k - base] = inverse;
    });
  }
}

}  // namespace naive_dp
