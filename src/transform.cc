// The prime fields' tables, the portable kernels, and the drivers that
// sequence any kernel table's passes into whole transforms.
#include "transform.h"

#include <algorithm>
#include <cassert>

namespace naive_dp::ntt {

std::uint32_t PrimeField::prepare_factor(std::size_t size) const {
  const std::uint64_t r2 = std::uint64_t{r_mod_p_} * r_mod_p_ % p_;
  const std::uint64_t r4 = r2 * r2 % p_;
  return static_cast<std::uint32_t>(r4 * pow_mod(size, p_ - 2, p_) % p_);
}

void PrimeField::reserve(std::size_t size) {
  const std::size_t needed = std::max<std::size_t>(size / 2, 1);
  if (roots_.size() >= needed) return;
  roots_.assign(needed, to_montgomery(1));
  inverse_roots_.assign(needed, to_montgomery(1));
  // A non-residue's powers (p - 1) / 2^j are primitive 2^j-th roots of unity.
  std::uint32_t non_residue = 2;
  while (pow_mod(non_residue, (p_ - 1) / 2, p_) != p_ - 1) ++non_residue;
  // roots[2^k + c] = roots[c] * (a primitive 2^(k+2)-th root of unity).
  for (std::size_t k = 0; (std::size_t{1} << k) < needed; ++k) {
    const std::uint32_t root = pow_mod(non_residue, (p_ - 1) >> (k + 2), p_);
    const std::uint32_t step = to_montgomery(root);
    const std::uint32_t inverse_step = to_montgomery(pow_mod(root, p_ - 2, p_));
    const std::size_t begin = std::size_t{1} << k;
    for (std::size_t c = 0; c < begin; ++c) {
      roots_[begin + c] = mul(roots_[c], step);
      inverse_roots_[begin + c] = mul(inverse_roots_[c], inverse_step);
    }
  }
}

namespace {

// Sub-transforms of at most this many words run all their stages in cache.
constexpr std::size_t CACHE_WORDS = std::size_t{1} << 14;
// Quarters of at least this many words are transformed as separate tasks
// (inside an OpenMP parallel region; elsewhere they run in turn). At 2^14,
// 10^7 ran 7% faster on 15 threads, but ThreadSanitizer's OpenMP tool then
// misread libomp's reuse of a finished task's memory as a race (1 run in
// 8 of the threaded tests), as it does for any loop of many short tasks.
constexpr std::size_t TASK_WORDS = std::size_t{1} << 16;

void forward_pass(const PrimeField& field, std::uint32_t* a, std::size_t half, std::uint32_t root) {
  for (std::size_t j = 0; j < half; ++j) {
    const std::uint32_t u = a[j], v = field.mul(a[j + half], root);
    a[j] = field.add(u, v);
    a[j + half] = field.sub(u, v);
  }
}

void inverse_pass(const PrimeField& field, std::uint32_t* a, std::size_t half, std::uint32_t root) {
  for (std::size_t j = 0; j < half; ++j) {
    const std::uint32_t u = a[j], v = a[j + half];
    a[j] = field.add(u, v);
    a[j + half] = field.mul(field.sub(u, v), root);
  }
}

void forward_pass4(const PrimeField& field, std::uint32_t* a, std::size_t quarter,
                   std::size_t count, std::uint32_t root, std::uint32_t root0,
                   std::uint32_t root1) {
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint32_t x2 = field.mul(a2[j], root), x3 = field.mul(a3[j], root);
    const std::uint32_t y0 = field.add(a0[j], x2), y2 = field.sub(a0[j], x2);
    const std::uint32_t y1 = field.mul(field.add(a1[j], x3), root0);
    const std::uint32_t y3 = field.mul(field.sub(a1[j], x3), root1);
    a0[j] = field.add(y0, y1);
    a1[j] = field.sub(y0, y1);
    a2[j] = field.add(y2, y3);
    a3[j] = field.sub(y2, y3);
  }
}

void inverse_pass4(const PrimeField& field, std::uint32_t* a, std::size_t quarter,
                   std::size_t count, std::uint32_t root, std::uint32_t root0,
                   std::uint32_t root1) {
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint32_t y0 = field.add(a0[j], a1[j]);
    const std::uint32_t y1 = field.mul(field.sub(a0[j], a1[j]), root0);
    const std::uint32_t y2 = field.add(a2[j], a3[j]);
    const std::uint32_t y3 = field.mul(field.sub(a2[j], a3[j]), root1);
    a0[j] = field.add(y0, y2);
    a2[j] = field.mul(field.sub(y0, y2), root);
    a1[j] = field.add(y1, y3);
    a3[j] = field.mul(field.sub(y1, y3), root);
  }
}

// The portable passes reach pairs 1 apart themselves.
void no_tail(const PrimeField&, std::uint32_t*, std::size_t, std::size_t) {}

void reduce(const PrimeField& field, const std::uint32_t* in, std::size_t count,
            std::uint32_t* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = field.reduce(in[i]);
}

void multiply(const PrimeField& field, std::uint32_t* a, const std::uint32_t* b,
              std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) a[i] = field.mul(a[i], b[i]);
}

void multiply_sum(const PrimeField& field, std::uint32_t* sum, std::size_t terms,
                  const std::uint32_t* const* a, const std::uint32_t* const* b, std::size_t offset,
                  std::size_t count, bool accumulate) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t s = accumulate ? sum[i] : 0;
    for (std::size_t j = 0; j < terms; ++j) {
      s = field.add(s, field.mul(a[j][offset + i], b[j][offset + i]));
    }
    sum[i] = s;
  }
}

void scale(const PrimeField& field, std::uint32_t* a, std::size_t count, std::uint32_t factor) {
  for (std::size_t i = 0; i < count; ++i) a[i] = field.mul(a[i], factor);
}

std::uint32_t dot_reversed(const std::uint32_t* a, const std::uint32_t* b, std::size_t count) {
  std::uint64_t sum = 0;
  std::size_t k = 0;
  while (k < count) {
    const std::size_t stop = std::min(count, k + TERMS_PER_REDUCTION);
    for (; k < stop; ++k) sum += std::uint64_t{a[k]} * *(b - k);
    sum %= MOD;
  }
  return static_cast<std::uint32_t>(sum);
}

void convolve_add(std::uint32_t* out, std::size_t outputs, const std::uint32_t* h,
                  std::size_t inputs, const std::uint32_t* w) {
  for (std::size_t q = 0; q < outputs; ++q) {
    const std::uint32_t sum = out[q] + dot_reversed(h, w + q, inputs);
    out[q] = sum >= MOD ? sum - MOD : sum;
  }
}

void recombine(const PrimeField& field1, const PrimeField& field2, const std::uint32_t* r0,
               const std::uint32_t* r1, const std::uint32_t* r2, std::uint32_t* out,
               std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t k1 = field1.sub(field1.mul(r1[i], GARNER.inverse_p0_mod_p1),
                                        field1.mul(r0[i], GARNER.inverse_p0_mod_p1));
    const std::uint32_t k2 = field2.sub(field2.sub(field2.mul(r2[i], GARNER.inverse_p01_mod_p2),
                                                   field2.mul(r0[i], GARNER.inverse_p01_mod_p2)),
                                        field2.mul(k1, GARNER.p0_over_p01_mod_p2));
    const std::uint64_t x =
        r0[i] + std::uint64_t{k1} * PRIMES[0] + std::uint64_t{k2} * GARNER.p01_mod_mod;
    const auto sum = static_cast<std::uint32_t>(out[i] + x % MOD);
    out[i] = sum >= MOD ? sum - MOD : sum;
  }
}

constexpr TransformKernels PORTABLE = {
    "portable",    1,       forward_pass, inverse_pass, forward_pass4,
    inverse_pass4, no_tail, no_tail,      reduce,       multiply,
    multiply_sum,  scale,   dot_reversed, convolve_add, recombine};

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
#pragma omp task if (quarter >= TASK_WORDS) default(none) shared(field) \
    firstprivate(pass4, a, j, quarter, piece, root, root0, root1)
    pass4(field, a + j, quarter, piece, root, root0, root1);
  }
#pragma omp taskwait
}

// Runs transform on each quarter of a[0..4 quarter), block 4 block + k of
// its stage for quarter k, as tasks when the quarters are large.
template <typename Transform>
void each_quarter(Transform transform, const TransformKernels& kernels, const PrimeField& field,
                  std::uint32_t* a, std::size_t quarter, std::size_t block) {
  for (std::size_t k = 0; k < 4; ++k) {
#pragma omp task if (quarter >= TASK_WORDS) default(none) shared(kernels, field) \
    firstprivate(transform, a, k, quarter, block)
    transform(kernels, field, a + k * quarter, quarter, 4 * block + k);
  }
#pragma omp taskwait
}

// Transforms a[0..size), block `block` of its stage: two stages at the top,
// then each quarter on its own, so the inner stages run in cache.
void forward_block(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                   std::size_t size, std::size_t block) {
  if (size <= CACHE_WORDS) return forward_in_cache(kernels, field, a, size, block);
  top_pass4(kernels.forward_pass4, field, a, size / 4, field.roots(), block);
  each_quarter(forward_block, kernels, field, a, size / 4, block);
}

void inverse_block(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                   std::size_t size, std::size_t block) {
  if (size <= CACHE_WORDS) return inverse_in_cache(kernels, field, a, size, block);
  each_quarter(inverse_block, kernels, field, a, size / 4, block);
  top_pass4(kernels.inverse_pass4, field, a, size / 4, field.inverse_roots(), block);
}

[[maybe_unused]] bool valid_size(std::size_t size) {
  return size >= MIN_SIZE && size <= MAX_SIZE && (size & (size - 1)) == 0;
}

}  // namespace

const TransformKernels& portable_kernels() { return PORTABLE; }

const TransformKernels& best_kernels() {
  const TransformKernels* avx2 = avx2_kernels();
  return avx2 != nullptr ? *avx2 : PORTABLE;
}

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
  // blocks 0 and 1 of the next stage.
  std::copy(a, a + half, a + half);
  forward_block(kernels, field, a, half, 0);
  forward_block(kernels, field, a + half, half, 1);
}

void inverse_transform(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                       std::size_t size) {
  assert(valid_size(size));
  inverse_block(kernels, field, a, size, 0);
}

}  // namespace naive_dp::ntt
