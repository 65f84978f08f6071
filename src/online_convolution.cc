// A finished f[j] is overwritten by h[j], the only value later positions
// need, so f and h share one array.
#include "online_convolution.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "task_failures.h"

namespace naive_dp {
namespace {

// Blocks of at most this many positions are finished directly.
constexpr std::size_t LEAF_SIZE = 512;
static_assert(LEAF_SIZE <= ntt::ONLINE_MAX_COUNT, "a leaf is one online_convolve");
// f is zeroed in stretches of this many words, shared among the threads.
constexpr std::size_t ZERO_STRETCH = std::size_t{1} << 20;

}  // namespace

OnlineConvolution::OnlineConvolution(std::size_t n, ChainSigns signs, char descent,
                                     const CountPlan& plan, ntt::Convolver& convolver,
                                     const InverseFactorials& inverse_factorials,
                                     const Progress& progress, std::size_t meet,
                                     DistanceSpectra* shared, std::uint32_t* storage)
    : n_(n),
      signs_(signs),
      descent_(descent),
      plan_(plan),
      convolver_(convolver),
      progress_(progress),
      own_(storage == nullptr ? n + 1 : 0),
      f_(storage == nullptr ? own_.data() : storage),
      meet_(meet),
      contributions_(n, plan, convolver, inverse_factorials, f_),
      block_parts_(n, plan, convolver, inverse_factorials, contributions_, f_, shared),
      solve_([this](std::size_t l, std::size_t r) { solve(l, r); }) {
  assert(plan.top_block == top_block(n) && "the plan's top is resolved for n");
}

bool OnlineConvolution::zeroes_beside() const {
  return plan_.threads > 1 && plan_.top_part_size > 0 && n_ + 1 > plan_.top_part_size;
}

void OnlineConvolution::zero() {
  // Zeroed by every thread, which spreads its first-touch page faults.
  const std::size_t words = zeroes_beside()   ? plan_.top_part_size
                            : gathers_later() ? meet_
                                              : n_ + 1;
  const std::size_t stretches = (words + ZERO_STRETCH - 1) / ZERO_STRETCH;
#pragma omp parallel for num_threads(plan_.threads) schedule(static)
  for (std::size_t i = 0; i < stretches; ++i) {
    std::fill(f_ + i * ZERO_STRETCH, f_ + std::min(words, (i + 1) * ZERO_STRETCH), 0);
  }
  f_[0] = 1;
}

std::uint32_t OnlineConvolution::f_n() {
  zero();
  // One team for the whole count: the products hand their large pieces to
  // it as tasks, and everything else runs on the thread that began. An
  // exception must not leave the parallel region; it is carried out.
  TaskFailures failures;
#pragma omp parallel num_threads(plan_.threads)
#pragma omp single
  failures.run([this] { solve_in_team(); });
  failures.rethrow();
  return f_n_;
}

void OnlineConvolution::add_blocks(std::vector<Block>& blocks) const {
  add_block(blocks, own_);
  contributions_.add_blocks(blocks);
  block_parts_.add_blocks(blocks);
  convolver_.add_blocks(blocks);
}

// The meeting point splits the top: the parts before it are solved, with
// their contribution to the rest, or the block below it, whose contribution
// is gathered later.
void OnlineConvolution::solve_in_team() {
  const std::size_t part = plan_.top_part_size;
  if (part > 0) {
    const std::size_t parts = n_ / part + 1;
    return block_parts_.solve(0, part, parts, meet_ > 0 ? meet_ / part : parts, solve_,
                              zeroes_beside() ? n_ + 1 : 0);
  }
  if (meet_ == 0) return solve(0, plan_.top_block);
  solve(0, meet_);
}

void OnlineConvolution::gather(std::size_t begin, std::size_t end, std::uint32_t* out) {
  assert(gathers_later() && begin >= meet_ && end <= n_ + 1);
  contributions_.add(0, meet_, begin, end, out, gather_tile_group(plan_));
}

std::uint32_t OnlineConvolution::gather_dot(const std::uint32_t* weights) {
  assert(gathers_later() && gather_dots(n_, plan_));
  return contributions_.dot(0, meet_, meet_, n_ + 1, weights, gather_tile_group(plan_));
}

void OnlineConvolution::solve(std::size_t l, std::size_t r) {
  const std::size_t end = std::min(r, n_ + 1);
  if (l >= end) return;
  if (r - l <= LEAF_SIZE) return finish_directly(l, end);
  if (r - l >= PARTS_MIN_BLOCK && r - l <= plan_.parts_max_block) {
    return block_parts_.solve(l, (r - l) / PARTS_PER_BLOCK, PARTS_PER_BLOCK, PARTS_PER_BLOCK,
                              solve_);
  }
  const std::size_t m = l + (r - l) / 2;
  solve(l, m);
  if (m >= end) return;
  contributions_.add(l, m, m, end);
  solve(m, r);
}

// h[i] = sign f[i]: 1 at position 0 (whose f is 1) and at n (f[n] is the
// result and has no h), MOD - 1 at a descent, 0 elsewhere.
void OnlineConvolution::finish_directly(std::size_t l, std::size_t end) {
  std::array<std::uint32_t, LEAF_SIZE> signs;
  // Position i follows sign i - 1; 0 and n are kept whatever the signs.
  const std::size_t first = std::max<std::size_t>(l, 1), last = std::min(end, n_);
  const char descent = descent_;
  // A mask, not a choice, which the compiler may make a branch.
  const auto h_sign = [descent](char sign) {
    return (0u - static_cast<std::uint32_t>(sign == descent)) & static_cast<std::uint32_t>(MOD - 1);
  };
  if (first < last) signs_.map(first - 1, last - 1, &signs[first - l], h_sign);
  if (l == 0) signs[0] = 1;
  if (end == n_ + 1) signs[n_ - l] = 1;
  convolver_.online_convolve(&f_[l], end - l, contributions_.inverse_factorial(0), signs.data());
  if (end == n_ + 1) f_n_ = f_[n_];
  report(end);
}

void OnlineConvolution::report(std::size_t done) const {
  if (progress_) progress_(static_cast<std::int64_t>(done), static_cast<std::int64_t>(n_ + 1));
}

}  // namespace naive_dp
