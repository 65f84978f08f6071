// The vector vocabulary of AVX2: the few operations on registers of eight
// 32-bit words (four 64-bit lanes) that the vector kernels are written in
// (vector_modular-inl.h, vector_kernels-inl.h). Every function is compiled
// for AVX2 on its own, so that the binary still runs on CPUs without it;
// callers check the CPU first.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define NAIVE_DP_AVX2 __attribute__((target("avx2")))

namespace naive_dp::ntt::avx2 {

using Vec = __m256i;
// 32-bit words a register.
constexpr std::size_t WORDS = 8;

NAIVE_DP_AVX2 inline Vec broadcast(std::uint32_t x) {
  return _mm256_set1_epi32(static_cast<int>(x));
}
NAIVE_DP_AVX2 inline Vec broadcast64(std::uint64_t x) {
  return _mm256_set1_epi64x(static_cast<long long>(x));
}
NAIVE_DP_AVX2 inline Vec zero() { return _mm256_setzero_si256(); }

NAIVE_DP_AVX2 inline Vec load(const std::uint32_t* a) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
}
NAIVE_DP_AVX2 inline Vec load(const std::uint64_t* a) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
}
NAIVE_DP_AVX2 inline void store(std::uint32_t* a, Vec v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), v);
}
NAIVE_DP_AVX2 inline void store(std::uint64_t* a, Vec v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), v);
}

// Word by word.
NAIVE_DP_AVX2 inline Vec add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
NAIVE_DP_AVX2 inline Vec sub32(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
NAIVE_DP_AVX2 inline Vec min32(Vec a, Vec b) { return _mm256_min_epu32(a, b); }
NAIVE_DP_AVX2 inline Vec mullo32(Vec a, Vec b) { return _mm256_mullo_epi32(a, b); }

// 64-bit lane by lane: the sum; the product of the lanes' low words; each
// lane's high word moved to its low one; its low word alone.
NAIVE_DP_AVX2 inline Vec add64(Vec a, Vec b) { return _mm256_add_epi64(a, b); }
NAIVE_DP_AVX2 inline Vec mul_low(Vec a, Vec b) { return _mm256_mul_epu32(a, b); }
NAIVE_DP_AVX2 inline Vec high(Vec a) { return _mm256_srli_epi64(a, 32); }
NAIVE_DP_AVX2 inline Vec low(Vec a) { return _mm256_and_si256(a, broadcast64(0xffffffff)); }

// The high words of a's and of b's 64-bit lanes, in turn: lane i's of a in
// word 2 i, of b in word 2 i + 1.
NAIVE_DP_AVX2 inline Vec high_words(Vec a, Vec b) {
  return _mm256_blend_epi32(_mm256_srli_epi64(a, 32), b, 0xAA);
}
// The words in reverse order.
NAIVE_DP_AVX2 inline Vec reverse(Vec a) {
  return _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// The words of `a` where `signs` is nonzero, 0 elsewhere.
NAIVE_DP_AVX2 inline Vec keep_where_nonzero(Vec a, Vec signs) {
  return _mm256_andnot_si256(_mm256_cmpeq_epi32(signs, zero()), a);
}
// For each byte mask of eight words, the indices of its set bits in order,
// a byte each: AVX2 has no compress, so a table stands in for one.
struct SetBitIndices {
  std::uint64_t of[256];
  constexpr SetBitIndices() : of() {
    for (unsigned mask = 0; mask < 256; ++mask) {
      unsigned listed = 0;
      for (unsigned k = 0; k < 8; ++k) {
        if ((mask >> k & 1) != 0) of[mask] |= std::uint64_t{k} << (8 * listed++);
      }
    }
  }
};
inline constexpr SetBitIndices SET_BIT_INDICES{};

// Stores first + k for each nonzero word k of `signs`, in order, at `out`
// (which has room for WORDS), and returns how many.
NAIVE_DP_AVX2 inline std::size_t list_nonzero(Vec signs, std::uint32_t first, std::uint32_t* out) {
  const auto nonzero = static_cast<unsigned>(_mm256_movemask_ps(
                           _mm256_castsi256_ps(_mm256_cmpeq_epi32(signs, zero())))) ^
                       0xFFu;
  const __m128i indices = _mm_cvtsi64_si128(static_cast<long long>(SET_BIT_INDICES.of[nonzero]));
  store(out, _mm256_add_epi32(broadcast(first), _mm256_cvtepu8_epi32(indices)));
  return static_cast<std::size_t>(__builtin_popcount(nonzero));
}

}  // namespace naive_dp::ntt::avx2

#endif
