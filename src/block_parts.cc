// The parts of one block run in order on the chain; what a later part
// needs is made beside it, as tasks, on the threads the chain leaves idle.
#include "block_parts.h"

#include <algorithm>
#include <cassert>

#include "bits.h"
#include "product_cost.h"
#include "range_sharing.h"
#include "task_failures.h"

namespace naive_dp {
namespace {

// A gather of at least this many words of transforms runs as a task.
constexpr std::size_t GATHER_TASK_WORDS = std::size_t{1} << 16;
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

struct BlockParts::Run {
  std::size_t l, part, parts, solved;
  std::size_t kept;         // the solved parts whose transforms a later one reads
  std::size_t size, words;  // of each product, and of its spectrum
  Buffers& buffers;
  // Part p's sum is sums[p % 2]: an odd part's gather sums the next two
  // parts' at once, each operand read once for both.
  std::uint32_t* sums[2];
  AheadSums ahead;
  std::vector<ntt::Transformed> transformed;
  std::vector<ntt::Prepared> spectra;  // the distances of the gather beside the chain
  std::size_t unzeroed_end = 0;        // f from the second part to it is zeroed beside the first
};

BlockParts::BlockParts(std::size_t n, const CountPlan& plan, ntt::Convolver& convolver,
                       const InverseFactorials& inverse_factorials, Contributions& contributions,
                       std::uint32_t* f, DistanceSpectra* shared)
    : n_(n),
      plan_(plan),
      convolver_(convolver),
      contributions_(contributions),
      f_(f),
      distances_(n, plan.top_part_size, convolver, inverse_factorials, shared),
      buffers_(floor_log2(ntt::MAX_SIZE) + 1) {}

void BlockParts::add_blocks(std::vector<Block>& blocks) const {
  for (const Buffers& buffers : buffers_) {
    add_block(blocks, buffers.transforms);
    add_block(blocks, buffers.sum);
    add_block(blocks, buffers.ahead);
  }
  distances_.add_blocks(blocks);
}

void BlockParts::solve(std::size_t l, std::size_t part, std::size_t parts, std::size_t solved,
                       const SolveRange& finish, std::size_t unzeroed_end) {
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
  Buffers& buffers = buffers_.at(floor_log2(part));
  // The first part is solved wherever any is: the top keeps half of them.
  assert(unzeroed_end == 0 || solved > 0);
  Run run{l,    part,  parts,   solved, std::min(solved, parts - 1),
          size, words, buffers, {},     {solved, parts},
          {},   {}};
  run.unzeroed_end = unzeroed_end;
  if (buffers.transforms.size() < run.kept * words) {
    grow_dropping(buffers.transforms, run.kept * words);
    buffers.touched = 0;
  }
  grow_dropping(buffers.sum, 2 * words);
  run.sums[0] = buffers.sum.data();
  run.sums[1] = buffers.sum.data() + words;
  // The unsolved parts past the first take their sums ahead, each in a
  // buffer of its own.
  grow_dropping(buffers.ahead, run.ahead.count() * words);
  distances_.reserve(part, parts - 1);
  run.transformed.reserve(run.kept);
  run.spectra.reserve(parts);
  for (std::size_t i = 0; i < std::min(parts, solved + 1); ++i) {
    if (i > 0) take_sum(run, i);
    if (i == solved) break;  // its window is all an unsolved part takes here
    solve_part(run, i, finish);
  }
  // What is left of the sums ahead, and the windows of the parts that took
  // them.
  sum_ahead(run, run.ahead.step(solved), run.transformed.data());
  for (std::size_t k = 0; k < run.ahead.count(); ++k) {
    const std::size_t begin = l + (solved + 1 + k) * part;
    convolver_.add_window(&buffers.ahead[k * words], size, part, std::min(part, n_ + 1 - begin),
                          &f_[begin]);
  }
  if (add_last) {
    contributions_.add(l, last, last, last + last_count);
    finish(last, last + part);
  }
}

void BlockParts::take_sum(Run& run, std::size_t i) {
  const std::size_t begin = run.l + i * run.part;
  // The sum holds the products of parts [0, i - 1) (or nothing, for part
  // 1); the nearest part's follows.
  std::uint32_t* const sum = run.sums[i % 2];
  const ntt::Prepared nearest = distances_.get(run.part, 1);
  // Part j's values at offsets u, and distances (i - j - 1) part + t for
  // t < size, meet at entry u + t = part + (offset in part i): the entries
  // [part, size), which no wrapped-around term reaches.
  convolver_.add_product_window(sum, run.size, run.transformed[i - 1], nearest, i == 1, run.part,
                                std::min(run.part, n_ + 1 - begin), &f_[begin]);
}

void BlockParts::solve_part(Run& run, std::size_t i, const SolveRange& finish) {
  const std::size_t part = run.part, size = run.size, words = run.words;
  const std::size_t begin = run.l + i * part;
  // Beside part i: the gather, then part i - 1's products ahead.
  const Gather gather(i, run.parts, run.solved);
  if (gather.any) {
    run.spectra.clear();
    if (gather.after_two) {
      run.spectra.push_back(distances_.slot(part, 2));
    } else {
      for (std::size_t j = gather.two ? 0 : 1; j <= i; ++j) {
        run.spectra.push_back(distances_.slot(part, i + 2 - j));
      }
    }
  }
  // The transforms so far stay where they are: room for every kept one
  // was reserved.
  const ntt::Transformed* const earlier = run.transformed.data();
  const ntt::Prepared* const distances = run.spectra.data();
  const AheadSums::Step step = run.ahead.step(i);
  std::uint32_t* const sum = run.sums[(i + 1) % 2];
  std::uint32_t* const next = run.sums[i % 2];
  const auto gather_earlier = [this, sum, next, part, size, i, gather, earlier, distances] {
    if (gather.after_two) return convolver_.add_products(sum, size, 1, earlier + i - 1, distances);
    distances_.get_beside(part, i + 1);
    if (!gather.two) return convolver_.sum_products(sum, size, i, earlier, distances);
    distances_.get_beside(part, i + 2);
    convolver_.sum_product_pairs(sum, next, size, i, earlier, distances);
  };
  const auto sum_now_ahead = [this, &run, &step, earlier] { sum_ahead(run, step, earlier); };
  // Each as a task of its own when it is large enough to pay for one.
  TaskFailures failures;
  const auto beside = [&](const auto& work, std::size_t work_words) {
    if (work_words > 0) failures.run(work, plan_.threads > 1 && work_words >= GATHER_TASK_WORDS);
  };
  Buffers& buffers = run.buffers;
#pragma omp taskgroup
  {
    beside(gather_earlier, gather.read_words(i, words));
    beside(sum_now_ahead, (step.products() + step.distances.size()) * words);
    failures.run([&] {
      const bool keep = i < run.kept;
      std::vector<Touch> touches;
      if (keep && buffers.touched < (i + 1) * words && plan_.threads > 1) {
        touches.push_back({&buffers.transforms[i * words], words});
      }
      if (i == 0 && run.unzeroed_end > begin + part) {
        touches.push_back({&f_[begin + part], run.unzeroed_end - (begin + part)});
      }
      solve_touching(begin, begin + part, touches, finish);
      if (keep) {
        buffers.touched = std::max(buffers.touched, (i + 1) * words);
        run.transformed.push_back(
            convolver_.transform(&f_[begin], part, size, &buffers.transforms[i * words]));
      }
    });
  }
  failures.rethrow();
}

void BlockParts::sum_ahead(const Run& run, const AheadSums::Step& step,
                           const ntt::Transformed* transformed) {
  for (std::size_t distance : step.distances) {
    distances_.get_beside(run.part, distance, true);
  }
  std::vector<ntt::Transformed> operands;
  std::vector<ntt::Prepared> distances;
  for (const AheadSums::Sum& sum : step.sums) {
    operands.clear();
    distances.clear();
    for (std::size_t j : sum.parts) {
      operands.push_back(transformed[j]);
      distances.push_back(distances_.slot(run.part, run.ahead.distance(sum.index, j)));
    }
    std::uint32_t* const out = run.buffers.ahead.data() + sum.index * run.words;
    if (sum.first) {
      convolver_.sum_products(out, run.size, operands.size(), operands.data(), distances.data());
    } else {
      convolver_.add_products(out, run.size, operands.size(), operands.data(), distances.data());
    }
  }
}

// The first write to a page is a fault the kernel serves one at a time
// among the team's; a new slot, and f past the top's first part, take
// them beside the chain, on the threads the chain leaves idle.
void BlockParts::solve_touching(std::size_t l, std::size_t r, const std::vector<Touch>& touches,
                                const SolveRange& finish) {
  if (touches.empty()) return finish(l, r);
  // The touches' pieces of TOUCH_TASK_WORDS, in turn.
  std::vector<Touch> pieces;
  for (const Touch& touch : touches) {
    for (std::size_t begin = 0; begin < touch.count; begin += TOUCH_TASK_WORDS) {
      pieces.push_back({touch.words + begin, std::min(TOUCH_TASK_WORDS, touch.count - begin)});
    }
  }
  TaskFailures failures;
  share_ranges_beside(
      pieces.size(), [&pieces](std::size_t k) { std::fill_n(pieces[k].words, pieces[k].count, 0); },
      [&] { failures.run([&] { finish(l, r); }); });
  failures.rethrow();
}

}  // namespace naive_dp
