// The drivers that sequence any kernel table's passes into whole transforms.
#include "transform.h"

#include <omp.h>

#include <algorithm>
#include <cassert>

#include "range_sharing.h"
#include "word_ranges.h"

namespace naive_dp::ntt {
namespace {

// Sub-transforms of at most this many words run all their stages in cache.
constexpr std::size_t CACHE_WORDS = std::size_t{1} << 14;
// Quarters (and a lower half's halves) of at least this many words are
// transformed as separate tasks (inside an OpenMP parallel region;
// elsewhere they run in turn), and the top stages shared out in chunks of
// it (docs/design.md).
constexpr std::size_t TASK_WORDS = std::size_t{1} << 16;
// On a team of at least GROUP_THREADS, which share the memory's bandwidth,
// blocks of at least GROUP_WORDS words run their top GROUP_PAIRS pairs of
// stages together, in chunks of 64 rows: one sweep of the block where
// two-stage passes take three. On fewer threads the rows' power-of-two
// stride costs more in cache conflicts than the sweeps (docs/design.md).
constexpr int GROUP_THREADS = 8;
constexpr std::size_t GROUP_WORDS = std::size_t{1} << 19;
constexpr int GROUP_PAIRS = 3;

// All stages of a[0..size), block `block` of its stage, for size <= CACHE_WORDS.
void forward_in_cache(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                      std::size_t size, std::size_t block) {
  const std::size_t span = kernels.tail_span;
  std::size_t half = size / 2, blocks = 1;
  for (; half >= 2 * span; half /= 4, blocks *= 4) {
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t at = block * blocks + b;
      kernels.forward_pass4(field, a + 2 * half * b, half / 2, half / 2, at);
    }
  }
  if (half == span) {
    for (std::size_t b = 0; b < blocks; ++b) {
      kernels.forward_pass(field, a + 2 * half * b, half, block * blocks + b);
    }
    blocks *= 2;
  }
  kernels.forward_tail(field, a, size, block * blocks);
}

void inverse_in_cache(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                      std::size_t size, std::size_t block) {
  // A block smaller than the tail's span is the tail's alone.
  std::size_t half = std::min(kernels.tail_span, size);
  kernels.inverse_tail(field, a, size, block * (size / half));
  // Stages pair up from the top, so an odd one out runs first on its own.
  std::size_t stages = 0;
  for (std::size_t h = half; h < size; h *= 2) ++stages;
  if (stages % 2 == 1) {
    const std::size_t blocks = size / (2 * half);
    for (std::size_t b = 0; b < blocks; ++b) {
      kernels.inverse_pass(field, a + 2 * half * b, half, block * blocks + b);
    }
    half *= 2;
  }
  for (; half < size; half *= 4) {
    const std::size_t blocks = size / (4 * half);
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t at = block * blocks + b;
      kernels.inverse_pass4(field, a + 4 * half * b, half, half, at);
    }
  }
}

// The top `pairs` pairs of stages of a block of 4^pairs rows (forward: the
// top pair first; inverse: last), a chunk of columns at a time, so that a
// chunk's passes run in cache; the chunks, of TASK_WORDS words, are shared
// out on the team when the block is large.
template <typename Pass4>
void top_stages(Pass4 pass4, bool inverse, const PrimeField& field, std::uint32_t* a,
                std::size_t size, int pairs, std::size_t block) {
  const std::size_t rows = std::size_t{1} << (2 * pairs), row = size / rows;
  const std::size_t columns = std::min(row, TASK_WORDS / rows);
  // Two stages on each of the 4^depth blocks at that depth, in the
  // quadruples of rows a quarter apart, for the chunk of columns from c.
  const auto chunk = [&](std::size_t c) {
    const auto pair_of_stages = [&](int depth) {
      const std::size_t blocks = std::size_t{1} << (2 * depth), quarter = size / 4 / blocks;
      for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t at = block * blocks + b;
        for (std::size_t r = 0; r < quarter; r += row) {
          pass4(field, a + 4 * quarter * b + r + c, quarter, columns, at);
        }
      }
    };
    for (int step = 0; step < pairs; ++step) pair_of_stages(inverse ? pairs - 1 - step : step);
  };
  const std::size_t chunks = row / columns;
  if (size / 4 < TASK_WORDS) {
    for (std::size_t k = 0; k < chunks; ++k) chunk(k * columns);
    return;
  }
  share_ranges(chunks, [&](std::size_t k) { chunk(k * columns); });
}

// Runs transform on each of `pieces` pieces of a[0..pieces piece), block
// pieces block + k of its stage for piece k, shared out on the team when
// the pieces are large (more than four pieces: in runs that are).
template <typename Transform>
void each_piece(Transform transform, const TransformKernels& kernels, const PrimeField& field,
                std::uint32_t* a, std::size_t pieces, std::size_t piece, std::size_t block) {
  const std::size_t run = pieces > 4 ? std::max<std::size_t>(1, TASK_WORDS / piece) : 1;
  const auto run_from = [&](std::size_t first) {
    for (std::size_t k = first; k < std::min(pieces, first + run); ++k) {
      transform(kernels, field, a + k * piece, piece, pieces * block + k);
    }
  };
  const std::size_t runs = (pieces + run - 1) / run;
  if (run * piece < TASK_WORDS) {
    for (std::size_t k = 0; k < runs; ++k) run_from(k * run);
    return;
  }
  share_ranges(runs, [&](std::size_t k) { run_from(k * run); });
}

// The pairs of stages a block of `size` takes at its top, here: one, or
// GROUP_PAIRS where the block is large and the team too.
int top_pairs(std::size_t size) {
  return size >= GROUP_WORDS && omp_get_num_threads() >= GROUP_THREADS ? GROUP_PAIRS : 1;
}

// Transforms a[0..size), block `block` of its stage: the top pairs of
// stages, then each of the pieces they leave on its own, so the inner
// stages run in cache.
void forward_block(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                   std::size_t size, std::size_t block) {
  if (size <= CACHE_WORDS) return forward_in_cache(kernels, field, a, size, block);
  const int pairs = top_pairs(size);
  const std::size_t pieces = std::size_t{1} << (2 * pairs);
  top_stages(kernels.forward_pass4, false, field, a, size, pairs, block);
  each_piece(forward_block, kernels, field, a, pieces, size / pieces, block);
}

void inverse_block(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                   std::size_t size, std::size_t block) {
  if (size <= CACHE_WORDS) return inverse_in_cache(kernels, field, a, size, block);
  const int pairs = top_pairs(size);
  const std::size_t pieces = std::size_t{1} << (2 * pairs);
  each_piece(inverse_block, kernels, field, a, pieces, size / pieces, block);
  top_stages(kernels.inverse_pass4, true, field, a, size, pairs, block);
}

}  // namespace

void forward_transform(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                       std::size_t size) {
  assert(valid_size(size));
  forward_block(kernels, field, a, size, 0);
}

void forward_transform_of_lower_half(const TransformKernels& kernels, const PrimeField& field,
                                     std::uint32_t* a, std::size_t size) {
  assert(valid_size(size));
  const std::size_t half = size / 2;
  if (half < MIN_SIZE) {
    std::fill(a + half, a + size, 0);
    return forward_block(kernels, field, a, size, 0);
  }
  // The top stage's root is 1: both halves become the lower one, and are
  // blocks 0 and 1 of the next stage, each a task when they are large.
  for_word_ranges(half, [&](std::size_t begin, std::size_t end) {
    std::copy(a + begin, a + end, a + half + begin);
  });
  each_piece(forward_block, kernels, field, a, 2, half, 0);
}

void inverse_transform(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                       std::size_t size) {
  assert(valid_size(size));
  inverse_block(kernels, field, a, size, 0);
}

}  // namespace naive_dp::ntt
