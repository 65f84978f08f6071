// A finished f[j] is overwritten by h[j], the only value later positions
// need, so f and h share one array.
#include "online_convolution.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <exception>
#include <vector>

#include "bits.h"
#include "product_cost.h"
#include "task_failures.h"
#include "task_handoff.h"

namespace naive_dp {
namespace {

// Blocks of at most this many positions are finished directly.
constexpr std::size_t LEAF_SIZE = 256;
static_assert(LEAF_SIZE <= ntt::ONLINE_MAX_COUNT, "a leaf is one online_convolve");
// A gather of at least this many words of transforms runs as a task.
constexpr std::size_t GATHER_TASK_WORDS = std::size_t{1} << 16;
// f is zeroed in stretches of this many words, shared among the threads.
constexpr std::size_t ZERO_STRETCH = std::size_t{1} << 20;
// A new transform slot is first written in tasks of this many words, so
// that idle threads share its page faults.
constexpr std::size_t TOUCH_TASK_WORDS = std::size_t{1} << 20;

// What the gather beside part i's solving sums, of `parts` parts of which
// the first `solved` are solved here: part i + 1's products with parts
// [0, i), at distances i + 1 - j (all but the farthest made for earlier
// parts; the gather makes that one first). An odd part's gather also sums
// part i + 2's products with them, at distances one greater, where that
// part takes its sum here; the next, even, part's gather then adds only
// part i's, at distance 2 (the odd part before it had room for two
// whenever this one gathers).
struct Gather {
  bool any = false, two = false, after_two = false;

  Gather(std::size_t i, std::size_t parts, std::size_t solved)
      : any(i >= 1 && i + 1 < parts),
        two(any && i % 2 == 1 && i + 2 < parts && i + 2 <= solved),
        after_two(any && i % 2 == 0) {}

  // The words of transforms it reads, part i's gather of `words` a part.
  std::size_t read_words(std::size_t i, std::size_t words) const {
    return !any ? 0 : after_two ? words : two ? 2 * i * words : i * words;
  }
};

}  // namespace

OnlineConvolution::OnlineConvolution(std::size_t n, std::string_view signs, char descent,
                                     const CountPlan& plan, ntt::Convolver& convolver,
                                     const InverseFactorials& inverse_factorials,
                                     const Progress& progress, std::size_t meet)
    : n_(n),
      signs_(signs),
      descent_(descent),
      plan_(plan),
      convolver_(convolver),
      progress_(progress),
      f_(n + 1),
      meet_(meet),
      contributions_(n, plan, convolver, inverse_factorials, f_.data()),
      distances_(n, convolver, inverse_factorials),
      part_buffers_(floor_log2(ntt::MAX_SIZE) + 1) {
  assert(plan.top_block == top_block(n) && "the plan's top is resolved for n");
}

void OnlineConvolution::zero() {
  // Zeroed by every thread, which spreads its first-touch page faults.
  const std::size_t stretches = (n_ + 1 + ZERO_STRETCH - 1) / ZERO_STRETCH;
#pragma omp parallel for num_threads(plan_.threads) schedule(static)
  for (std::size_t i = 0; i < stretches; ++i) {
    std::fill(f_.begin() + i * ZERO_STRETCH, f_.begin() + std::min(n_ + 1, (i + 1) * ZERO_STRETCH),
              0);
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
  add_block(blocks, f_);
  for (const PartBuffers& buffers : part_buffers_) {
    add_block(blocks, buffers.transforms);
    add_block(blocks, buffers.sum);
    add_block(blocks, buffers.ahead);
  }
  contributions_.add_blocks(blocks);
  distances_.add_blocks(blocks);
  convolver_.add_blocks(blocks);
}

// The meeting point splits the top: the parts before it are solved, or the
// block below it, with its contribution to the rest.
void OnlineConvolution::solve_in_team() {
  const std::size_t part = plan_.top_part_size;
  if (part > 0) {
    const std::size_t parts = n_ / part + 1;
    return solve_in_parts(0, part, parts, meet_ > 0 ? meet_ / part : parts);
  }
  if (meet_ == 0) return solve(0, plan_.top_block);
  solve(0, meet_);
  contributions_.add(0, meet_, meet_, n_ + 1);
}

void OnlineConvolution::solve(std::size_t l, std::size_t r) {
  const std::size_t end = std::min(r, n_ + 1);
  if (l >= end) return;
  if (r - l <= LEAF_SIZE) return finish_directly(l, end);
  if (r - l >= PARTS_MIN_BLOCK && r - l <= plan_.parts_max_block) {
    return solve_in_parts(l, (r - l) / PARTS_PER_BLOCK, PARTS_PER_BLOCK, PARTS_PER_BLOCK);
  }
  const std::size_t m = l + (r - l) / 2;
  solve(l, m);
  if (m >= end) return;
  contributions_.add(l, m, m, end);
  solve(m, r);
}

// Two levels of halving would transform each position four times; parts
// do it twice, for (parts - 1) / 2 pointwise products a position. Part i's
// sum needs the products of every earlier part's transform with the
// spectrum of its distance, but only part i - 1's is urgent: the others
// are gathered beside the chain, as a task, while part i - 1 is solved.
void OnlineConvolution::solve_in_parts(std::size_t l, std::size_t part, std::size_t parts,
                                       std::size_t solved) {
  const std::size_t size = 2 * part, words = ntt::Convolver::spectrum_words(size);
  parts = std::min(parts, (n_ - l) / part + 1);
  solved = std::min(solved, parts);
  // Spectra of this size are made beside the chain from the first part on.
  convolver_.reserve(size);
  // A last part of few positions (those just past a power of two) takes
  // its sum from the parts before it in one contribution, when that costs
  // less than transforming the part before it and the window.
  const std::size_t last = l + (parts - 1) * part, last_count = std::min(part, n_ + 1 - last);
  const bool add_last = parts > 1 && solved == parts &&
                        contributions_.cost(last - l, last_count) < 2 * transform_cost(size);
  if (add_last) solved = --parts;
  // Transforms are kept of the solved parts that a later one reads.
  const std::size_t kept = std::min(solved, parts - 1);
  PartBuffers& buffers = part_buffers_.at(floor_log2(part));
  if (buffers.transforms.size() < kept * words) {
    grow_dropping(buffers.transforms, kept * words);
    buffers.touched = 0;
  }
  // Part p's sum is sums[p % 2]: an odd part's gather sums the next two
  // parts' at once, each operand read once for both.
  grow_dropping(buffers.sum, 2 * words);
  std::uint32_t* const sums[2] = {buffers.sum.data(), buffers.sum.data() + words};
  // The unsolved parts past the first take their sums ahead, each in a
  // buffer of its own (AheadSums).
  AheadSums ahead(solved, parts);
  grow_dropping(buffers.ahead, ahead.count() * words);
  distances_.reserve(part, parts - 1);
  std::vector<ntt::Transformed> transformed;
  transformed.reserve(kept);
  // The spectra of distances i - j for j < i, nearest last.
  std::vector<ntt::Prepared> spectra;
  spectra.reserve(parts);
  for (std::size_t i = 0; i < std::min(parts, solved + 1); ++i) {
    const std::size_t begin = l + i * part;
    if (i > 0) {
      // The sum holds the products of parts [0, i - 1) (or nothing, for
      // part 1); the nearest part's follows.
      std::uint32_t* const sum = sums[i % 2];
      const ntt::Prepared nearest = distances_.get(part, 1);
      if (i == 1) {
        convolver_.sum_products(sum, size, 1, &transformed[0], &nearest);
      } else {
        convolver_.add_products(sum, size, 1, &transformed[i - 1], &nearest);
      }
      // Part j's values at offsets u, and distances (i - j - 1) part + t
      // for t < size, meet at entry u + t = part + (offset in part i): the
      // entries [part, size), which no wrapped-around term reaches.
      convolver_.add_window(sum, size, part, std::min(part, n_ + 1 - begin), &f_[begin]);
    }
    if (i == solved) break;  // its window is all an unsolved part takes here
    // Beside part i: the gather, then part i - 1's products ahead.
    const Gather gather(i, parts, solved);
    if (gather.any) {
      spectra.clear();
      if (gather.after_two) {
        spectra.push_back(distances_.slot(part, 2));
      } else {
        for (std::size_t j = gather.two ? 0 : 1; j <= i; ++j) {
          spectra.push_back(distances_.slot(part, i + 2 - j));
        }
      }
    }
    const ntt::Transformed* const earlier = transformed.data();
    const ntt::Prepared* const distances = spectra.data();
    const AheadSums::Step step = ahead.step(i);
    std::uint32_t* const sum = sums[(i + 1) % 2];
    std::uint32_t* const next = sums[i % 2];
    const auto gather_earlier = [this, sum, next, part, size, i, gather, earlier, distances] {
      if (gather.after_two)
        return convolver_.add_products(sum, size, 1, earlier + i - 1, distances);
      distances_.get_beside(part, i + 1);
      if (!gather.two) return convolver_.sum_products(sum, size, i, earlier, distances);
      distances_.get_beside(part, i + 2);
      convolver_.sum_product_pairs(sum, next, size, i, earlier, distances);
    };
    const auto sum_now_ahead = [&, part, earlier] {
      sum_ahead(step, ahead, part, earlier, buffers.ahead.data());
    };
    // Each as a task of its own when it is large enough to pay for one.
    TaskFailures failures;
    const auto beside = [&](const auto& work, std::size_t work_words) {
      if (work_words > 0) {
        failures.run(work, plan_.threads > 1 && work_words >= GATHER_TASK_WORDS);
      }
    };
#pragma omp taskgroup
    {
      beside(gather_earlier, gather.read_words(i, words));
      beside(sum_now_ahead, (step.products() + step.distances.size()) * words);
      failures.run([&] {
        const bool keep = i < kept;
        const bool new_slot = keep && buffers.touched < (i + 1) * words;
        solve_touching(begin, begin + part, new_slot ? &buffers.transforms[i * words] : nullptr,
                       words);
        if (keep) {
          buffers.touched = std::max(buffers.touched, (i + 1) * words);
          transformed.push_back(
              convolver_.transform(&f_[begin], part, size, &buffers.transforms[i * words]));
        }
      });
    }
    failures.rethrow();
  }
  // What is left of the sums ahead, and the windows of the parts that took
  // them.
  sum_ahead(ahead.step(solved), ahead, part, transformed.data(), buffers.ahead.data());
  for (std::size_t k = 0; k < ahead.count(); ++k) {
    const std::size_t begin = l + (solved + 1 + k) * part;
    convolver_.add_window(&buffers.ahead[k * words], size, part, std::min(part, n_ + 1 - begin),
                          &f_[begin]);
  }
  if (add_last) {
    contributions_.add(l, last, last, last + last_count);
    solve(last, last + part);
  }
}

void OnlineConvolution::sum_ahead(const AheadSums::Step& step, const AheadSums& ahead,
                                  std::size_t part, const ntt::Transformed* transformed,
                                  std::uint32_t* sums) {
  for (std::size_t distance : step.distances) {
    distances_.get_beside(part, distance, true);
  }
  const std::size_t size = 2 * part, words = ntt::Convolver::spectrum_words(size);
  std::vector<ntt::Transformed> operands;
  std::vector<ntt::Prepared> distances;
  for (const AheadSums::Sum& sum : step.sums) {
    operands.clear();
    distances.clear();
    for (std::size_t j : sum.parts) {
      operands.push_back(transformed[j]);
      distances.push_back(distances_.slot(part, ahead.distance(sum.index, j)));
    }
    std::uint32_t* const out = sums + sum.index * words;
    if (sum.first) {
      convolver_.sum_products(out, size, operands.size(), operands.data(), distances.data());
    } else {
      convolver_.add_products(out, size, operands.size(), operands.data(), distances.data());
    }
  }
}

// The first write to a page is a fault the kernel serves one at a time
// among the team's; a new slot takes them beside the chain, on the threads
// the chain leaves idle.
void OnlineConvolution::solve_touching(std::size_t l, std::size_t r, std::uint32_t* slot,
                                       std::size_t words) {
  if (slot == nullptr || plan_.threads == 1) return solve(l, r);
  TaskFailures failures;
#pragma omp taskgroup
  {
    for (std::size_t begin = 0; begin < words; begin += TOUCH_TASK_WORDS) {
      const std::size_t end = std::min(words, begin + TOUCH_TASK_WORDS);
      const int maker = making_task();
#pragma omp task firstprivate(slot, begin, end, maker)
      {
        std::fill(slot + begin, slot + end, 0);
        task_done(maker);
      }
    }
    failures.run([&] { solve(l, r); });
  }
  failures.rethrow();
}

// h[i] = sign f[i]: 1 at position 0 (whose f is 1) and at n (f[n] is the
// result and has no h), MOD - 1 at a descent, 0 elsewhere.
void OnlineConvolution::finish_directly(std::size_t l, std::size_t end) {
  std::array<std::uint32_t, LEAF_SIZE> signs;
  for (std::size_t i = l; i < end; ++i) {
    const bool kept = i == 0 || i == n_;
    signs[i - l] = kept ? 1 : signs_[i - 1] == descent_ ? static_cast<std::uint32_t>(MOD - 1) : 0;
  }
  convolver_.online_convolve(&f_[l], end - l, contributions_.inverse_factorial(0), signs.data());
  if (end == n_ + 1) f_n_ = f_[n_];
  report(end);
}

void OnlineConvolution::report(std::size_t done) const {
  if (progress_) progress_(static_cast<std::int64_t>(done), static_cast<std::int64_t>(n_ + 1));
}

}  // namespace naive_dp
