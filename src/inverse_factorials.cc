// n!, the stored inverse factorials and the checkpoints in one pass of
// interleaved chains on each thread; windows walked down from the
// checkpoints above them.
#include "inverse_factorials.h"

#include <algorithm>
#include <cassert>

#include "modular.h"
#include "task_handoff.h"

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

}  // namespace

InverseFactorials::InverseFactorials(std::size_t n, std::size_t kept, std::size_t step, int threads,
                                     const ntt::TransformKernels& kernels)
    : n_(n),
      step_(step),
      kernels_(kernels),
      stored_(std::min(kept, n) + 1),
      checkpoints_((n + step - 1) / step + 1) {
  assert(n >= 1 && kept >= 1 && step >= 1 && (step & (step - 1)) == 0 && threads >= 1);
  // CHAINS stretches per thread; n! from their products, and 1 / top[s + 1]!
  // starts the walk down stretch s. Every value is exact, so the split does
  // not change them.
  const auto groups = static_cast<std::size_t>(threads), stretches = CHAINS * groups;
  std::vector<std::size_t> top(stretches + 1);
  for (std::size_t s = 0; s <= stretches; ++s) top[s] = n * s / stretches;
  std::vector<std::uint32_t> value(stretches, 1);
#pragma omp parallel for num_threads(threads) schedule(static, 1)
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t* chain_top = &top[g * CHAINS];
    // Kept on the thread's own stack: the groups' values share cache lines,
    // and a product stored there every step would bounce them among threads.
    std::uint32_t product[CHAINS];
    std::fill(product, product + CHAINS, 1);
    std::size_t longest = 0;
    for (std::size_t c = 0; c < CHAINS; ++c) {
      longest = std::max(longest, chain_top[c + 1] - chain_top[c]);
    }
    for (std::size_t k = 1; k <= longest; ++k) {
      for (std::size_t c = 0; c < CHAINS; ++c) {
        if (chain_top[c] + k <= chain_top[c + 1]) {
          product[c] = mul_mod(product[c], as_residue(chain_top[c] + k));
        }
      }
    }
    std::copy(product, product + CHAINS, &value[g * CHAINS]);
  }
  std::uint32_t factorial = 1;
  for (std::uint32_t& v : value) {
    factorial = mul_mod(factorial, v);
    v = inverse_mod(factorial);
  }
  n_factorial_ = factorial;
  stored_[0] = 1;
  checkpoints_[0] = 1;
  checkpoints_.back() = value.back();  // 1/n!, also when n is no multiple of step
  // Each stretch writes only its own k.
#pragma omp parallel for num_threads(threads) schedule(static, 1)
  for (std::size_t g = 0; g < groups; ++g) {
    std::uint32_t start[CHAINS];  // on the thread's stack, as above
    std::copy_n(&value[g * CHAINS], CHAINS, start);
    walk_down(&top[g * CHAINS], start, [&](std::size_t k, std::uint32_t inverse) {
      if (k < stored_.size()) stored_[k] = inverse;
      if ((k & (step - 1)) == 0) checkpoints_[k / step] = inverse;
    });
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
#pragma omp taskgroup
  for (std::size_t q = q_begin; q < q_end; q += per_task) {
    const int maker = making_task();
#pragma omp task firstprivate(q, maker)
    {
      fill(base, count, q, std::min(q_end, q + per_task), out);
      task_done(maker);
    }
  }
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
