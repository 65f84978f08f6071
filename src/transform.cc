// The drivers that sequence any kernel table's passes into whole transforms.
#include "transform.h"

#include <omp.h>

#include <algorithm>
#include <cassert>

#include "task_handoff.h"
#include "word_ranges.h"

namespace naive_dp::ntt {
namespace {

// Sub-transforms of at most this many words run all their stages in cache.
constexpr std::size_t CACHE_WORDS = std::size_t{1} << 14;
// Quarters (and a lower half's halves) of at least this many words are
// transformed as separate tasks (inside an OpenMP parallel region;
// elsewhere they run in turn), and the top stages shared out in tasks of a
// quarter of it (docs/design.md).
constexpr std::size_t TASK_WORDS = std::size_t{1} << 16;
// On a team of at least GROUP_THREADS, which share the memory's bandwidth,
// blocks of at least GROUP_WORDS words run their top six stages in chunks
// of 64 rows of CHUNK_COLUMNS words: one sweep of the block where
// two-stage passes take three. On fewer threads the rows' power-of-two
// stride costs more in cache conflicts than the sweeps (docs/design.md).
constexpr int GROUP_THREADS = 8;
constexpr std::size_t GROUP_WORDS = std::size_t{1} << 19;
constexpr std::size_t CHUNK_COLUMNS = 1024;
constexpr std::size_t GROUP_ROWS = 64;

// All stages of a[0..size), block `block` of its stage, for size <= CACHE_WORDS.
void forward_in_cache(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                      std::size_t size, std::size_t block) {
  const std::uint32_t* roots = field.roots();
  const std::size_t span = kernels.tail_span;
  std::size_t half = size / 2, blocks = 1;
  for (; half >= 2 * span; half /= 4, blocks *= 4) {
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t at = block * blocks + b;
      kernels.forward_pass4(field, a + 2 * half * b, half / 2, half / 2, roots[at], roots[2 * at],
                            roots[2 * at + 1]);
    }
  }
  if (half == span) {
    for (std::size_t b = 0; b < blocks; ++b) {
      kernels.forward_pass(field, a + 2 * half * b, half, roots[block * blocks + b]);
    }
    blocks *= 2;
  }
  kernels.forward_tail(field, a, size, block * blocks);
}

void inverse_in_cache(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                      std::size_t size, std::size_t block) {
  const std::uint32_t* roots = field.inverse_roots();
  std::size_t half = kernels.tail_span;
  kernels.inverse_tail(field, a, size, block * (size / half));
  // Stages pair up from the top, so an odd one out runs first on its own.
  std::size_t stages = 0;
  for (std::size_t h = half; h < size; h *= 2) ++stages;
  if (stages % 2 == 1) {
    const std::size_t blocks = size / (2 * half);
    for (std::size_t b = 0; b < blocks; ++b) {
      kernels.inverse_pass(field, a + 2 * half * b, half, roots[block * blocks + b]);
    }
    half *= 2;
  }
  for (; half < size; half *= 4) {
    const std::size_t blocks = size / (4 * half);
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t at = block * blocks + b;
      kernels.inverse_pass4(field, a + 4 * half * b, half, half, roots[at], roots[2 * at],
                            roots[2 * at + 1]);
    }
  }
}

// The two top stages of a block of four quarters, its quadruples shared out
// as tasks when the block is large.
template <typename Pass4>
void top_pass4(Pass4 pass4, const PrimeField& field, std::uint32_t* a, std::size_t quarter,
               const std::uint32_t* roots, std::size_t block) {
  const std::uint32_t root = roots[block], root0 = roots[2 * block], root1 = roots[2 * block + 1];
  const std::size_t piece = std::min(quarter, TASK_WORDS / 4);
  for (std::size_t j = 0; j < quarter; j += piece) {
    const int maker = making_task();
#pragma omp task if (quarter >= TASK_WORDS) default(none) shared(field) \
    firstprivate(pass4, a, j, quarter, piece, root, root0, root1, maker)
    {
      pass4(field, a + j, quarter, piece, root, root0, root1);
      task_done(maker);
    }
  }
#pragma omp taskwait
}

// The top six stages of a block of 64 rows (forward: the top pair first;
// inverse: last), a chunk of columns at a time, so that each chunk's three
// two-stage passes run in cache; the chunks are tasks when the block is
// large.
template <typename Pass4>
void top_pass64(Pass4 pass4, bool inverse, const PrimeField& field, std::uint32_t* a,
                std::size_t size, const std::uint32_t* roots, std::size_t block) {
  const std::size_t row = size / GROUP_ROWS, columns = std::min(row, CHUNK_COLUMNS);
  for (std::size_t c = 0; c < row; c += columns) {
    const int maker = making_task();
#pragma omp task if (size / 4 >= TASK_WORDS) default(none) shared(field) \
    firstprivate(pass4, inverse, a, size, roots, block, row, columns, c, maker)
    {
      // Two stages on each of the 4^depth blocks at that depth, in the
      // quadruples of rows a quarter apart.
      const auto pair_of_stages = [&](int depth) {
        const std::size_t blocks = std::size_t{1} << (2 * depth), quarter = size / 4 / blocks;
        for (std::size_t b = 0; b < blocks; ++b) {
          const std::size_t at = block * blocks + b;
          for (std::size_t r = 0; r < quarter; r += row) {
            pass4(field, a + 4 * quarter * b + r + c, quarter, columns, roots[at], roots[2 * at],
                  roots[2 * at + 1]);
          }
        }
      };
      for (int step = 0; step < 3; ++step) pair_of_stages(inverse ? 2 - step : step);
      task_done(maker);
    }
  }
#pragma omp taskwait
}

// Runs transform on each of `pieces` pieces of a[0..pieces piece), block
// pieces block + k of its stage for piece k, as tasks when the pieces are
// large (more than four pieces: in runs that are).
template <typename Transform>
void each_piece(Transform transform, const TransformKernels& kernels, const PrimeField& field,
                std::uint32_t* a, std::size_t pieces, std::size_t piece, std::size_t block) {
  const std::size_t run = pieces > 4 ? std::max<std::size_t>(1, TASK_WORDS / piece) : 1;
  for (std::size_t first = 0; first < pieces; first += run) {
    const int maker = making_task();
#pragma omp task if (run * piece >= TASK_WORDS) default(none) shared(kernels, field) \
    firstprivate(transform, a, first, run, pieces, piece, block, maker)
    {
      for (std::size_t k = first; k < std::min(pieces, first + run); ++k) {
        transform(kernels, field, a + k * piece, piece, pieces * block + k);
      }
      task_done(maker);
    }
  }
#pragma omp taskwait
}

// Whether a block of `size` runs its top six stages as one group, here.
bool grouped(std::size_t size) {
  return size >= GROUP_WORDS && omp_get_num_threads() >= GROUP_THREADS;
}

// Transforms a[0..size), block `block` of its stage: two stages at the top
// (or six, grouped), then each quarter (or 64th) on its own, so the inner
// stages run in cache.
void forward_block(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                   std::size_t size, std::size_t block) {
  if (size <= CACHE_WORDS) return forward_in_cache(kernels, field, a, size, block);
  if (grouped(size)) {
    top_pass64(kernels.forward_pass4, false, field, a, size, field.roots(), block);
    return each_piece(forward_block, kernels, field, a, GROUP_ROWS, size / GROUP_ROWS, block);
  }
  top_pass4(kernels.forward_pass4, field, a, size / 4, field.roots(), block);
  each_piece(forward_block, kernels, field, a, 4, size / 4, block);
}

void inverse_block(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                   std::size_t size, std::size_t block) {
  if (size <= CACHE_WORDS) return inverse_in_cache(kernels, field, a, size, block);
  if (grouped(size)) {
    each_piece(inverse_block, kernels, field, a, GROUP_ROWS, size / GROUP_ROWS, block);
    return top_pass64(kernels.inverse_pass4, true, field, a, size, field.inverse_roots(), block);
  }
  each_piece(inverse_block, kernels, field, a, 4, size / 4, block);
  top_pass4(kernels.inverse_pass4, field, a, size / 4, field.inverse_roots(), block);
}

[[maybe_unused]] bool valid_size(std::size_t size) {
  return size >= MIN_SIZE && size <= MAX_SIZE && (size & (size - 1)) == 0;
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
