// The AVX2 kernel table: eight residues a register. All but its tails are
// the shared vector loops (vector_kernels-inl.h) over the AVX2 vocabulary
// (vector_avx2.h); its tails do the three smallest stages of a transform
// inside registers, by the shuffles AVX2 has. avx2_kernels() asks the CPU
// first.
#include "kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include "vector_avx2.h"

#define NAIVE_DP_TARGET NAIVE_DP_AVX2
#define NAIVE_DP_TARGET_NAMESPACE avx2
#include "vector_modular-inl.h"

namespace naive_dp::ntt::avx2 {
namespace {

// The smallest stages the tails run inside registers.
constexpr int TAIL_STAGES = 3;

// Roots for the three smallest stages of 16 consecutive words, laid out as
// the lanes of the split vectors below: for pairs 4 apart (two blocks), 2
// apart (four blocks) and 1 apart (eight blocks).
NAIVE_DP_TARGET inline Vec roots_for_half4(const std::uint32_t* roots) {
  const Vec two = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(roots)));
  return _mm256_permutevar8x32_epi32(two, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
}
NAIVE_DP_TARGET inline Vec roots_for_half2(const std::uint32_t* roots) {
  const Vec four = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(roots)));
  return _mm256_permutevar8x32_epi32(four, _mm256_setr_epi32(0, 0, 2, 2, 1, 1, 3, 3));
}
NAIVE_DP_TARGET inline Vec roots_for_half1(const std::uint32_t* roots) {
  return _mm256_permutevar8x32_epi32(load(roots), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
}

// Splits two vectors x, y of 16 consecutive words into the first and second
// members of their pairs `half` apart (lo, hi), and joins them back.
NAIVE_DP_TARGET inline void split4(Vec x, Vec y, Vec& lo, Vec& hi) {
  lo = _mm256_permute2x128_si256(x, y, 0x20);
  hi = _mm256_permute2x128_si256(x, y, 0x31);
}
NAIVE_DP_TARGET inline void split2(Vec x, Vec y, Vec& lo, Vec& hi) {
  lo = _mm256_unpacklo_epi64(x, y);
  hi = _mm256_unpackhi_epi64(x, y);
}
NAIVE_DP_TARGET inline void split1(Vec x, Vec y, Vec& lo, Vec& hi) {
  const __m256 xf = _mm256_castsi256_ps(x), yf = _mm256_castsi256_ps(y);
  lo = _mm256_castps_si256(_mm256_shuffle_ps(xf, yf, _MM_SHUFFLE(2, 0, 2, 0)));
  hi = _mm256_castps_si256(_mm256_shuffle_ps(xf, yf, _MM_SHUFFLE(3, 1, 3, 1)));
}
NAIVE_DP_TARGET inline void join1(Vec lo, Vec hi, Vec& x, Vec& y) {
  x = _mm256_unpacklo_epi32(lo, hi);
  y = _mm256_unpackhi_epi32(lo, hi);
}
// split4 and split2 are their own inverses on (lo, hi).

// The lanes of the roots of group q's blocks, for pairs `half` apart.
template <int half>
NAIVE_DP_TARGET inline Vec roots_for(const std::uint32_t* roots, std::size_t q) {
  static_assert(half == 4 || half == 2 || half == 1);
  if constexpr (half == 4) return roots_for_half4(roots + 2 * q);
  if constexpr (half == 2) return roots_for_half2(roots + 4 * q);
  return roots_for_half1(roots + 8 * q);
}

// One of the three smallest stages, with pairs `half` (4, 2 or 1) apart, on
// the 16 words x, y of group q.
template <bool inverse, int half, bool shoup>
NAIVE_DP_TARGET inline void small_stage(const Lanes& f, Vec& x, Vec& y, const StageRoots& roots,
                                        std::size_t q) {
  Vec lo, hi;
  if constexpr (half == 4) {
    split4(x, y, lo, hi);
  } else if constexpr (half == 2) {
    split2(x, y, lo, hi);
  } else {
    split1(x, y, lo, hi);
  }
  const Vec root = roots_for<half>(roots.roots, q);
  const auto times_root = [&](Vec a) NAIVE_DP_TARGET {
    if constexpr (shoup) {
      const Vec quotient = roots_for<half>(roots.quotients, q);
      return mul(f, a, Twiddle{root, quotient, high(quotient)});
    } else {
      return mul(f, a, root);
    }
  };
  if constexpr (inverse) {
    const Vec d = sub(f, lo, hi);
    lo = add(f, lo, hi);
    hi = times_root(d);
  } else {
    const Vec v = times_root(hi);
    hi = sub(f, lo, v);
    lo = add(f, lo, v);
  }
  if constexpr (half == 4) {
    split4(lo, hi, x, y);
  } else if constexpr (half == 2) {
    split2(lo, hi, x, y);
  } else {
    join1(lo, hi, x, y);
  }
}

// The three smallest stages of a block of `size` words, 16 words at a time:
// pairs 4, 2 and 1 apart going forward, the other way round going back.
// `first` is the block's first block at the stage with pairs 4 apart; the
// stages with pairs 2 and 1 apart start at twice and four times that.
template <bool inverse, bool shoup>
NAIVE_DP_TARGET void small_stages(const PrimeField& field, std::uint32_t* a, std::size_t size,
                                  std::size_t first) {
  const Lanes f = lanes(field);
  const StageRoots roots = root_tables(field, inverse, shoup);
  const StageRoots roots4 = roots.from(first), roots2 = roots.from(2 * first),
                   roots1 = roots.from(4 * first);
  for (std::size_t q = 0; q < size / 16; ++q) {
    Vec x = load(a + 16 * q), y = load(a + 16 * q + 8);
    if constexpr (inverse) {
      small_stage<true, 1, shoup>(f, x, y, roots1, q);
      small_stage<true, 2, shoup>(f, x, y, roots2, q);
      small_stage<true, 4, shoup>(f, x, y, roots4, q);
    } else {
      small_stage<false, 4, shoup>(f, x, y, roots4, q);
      small_stage<false, 2, shoup>(f, x, y, roots2, q);
      small_stage<false, 1, shoup>(f, x, y, roots1, q);
    }
    store(a + 16 * q, x);
    store(a + 16 * q + 8, y);
  }
}

}  // namespace
}  // namespace naive_dp::ntt::avx2

#include "vector_kernels-inl.h"

namespace naive_dp::ntt {

const TransformKernels* avx2_kernels() {
  static constexpr TransformKernels AVX2 = avx2::vector_kernels("avx2");
  // The compiler takes AVX2 to imply POPCNT (by way of SSE4.2), as every
  // such CPU has it; a hypervisor might still hide it.
  const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return supported ? &AVX2 : nullptr;
}

}  // namespace naive_dp::ntt

#else

namespace naive_dp::ntt {
const TransformKernels* avx2_kernels() { return nullptr; }
}  // namespace naive_dp::ntt

#endif
