// The vector vocabulary of AVX-512 (F, BW, DQ, VL): the few operations on
// registers of sixteen 32-bit words (eight 64-bit lanes) that the vector
// kernels are written in (vector_modular-inl.h, vector_kernels-inl.h).
// Every function is compiled for AVX-512 on its own, so that the binary
// still runs on CPUs without it; callers check the CPU first.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12's own AVX-512 header makes its shifts and multiplies from an
// undefined register, and reports that as (maybe) uninitialized once they
// are inlined (its bug 105593); nothing of ours is.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define NAIVE_DP_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

namespace naive_dp::ntt::avx512 {

using Vec = __m512i;
// 32-bit words a register.
constexpr std::size_t WORDS = 16;

NAIVE_DP_AVX512 inline Vec broadcast(std::uint32_t x) {
  return _mm512_set1_epi32(static_cast<int>(x));
}
NAIVE_DP_AVX512 inline Vec broadcast64(std::uint64_t x) {
  return _mm512_set1_epi64(static_cast<long long>(x));
}
NAIVE_DP_AVX512 inline Vec zero() { return _mm512_setzero_si512(); }

NAIVE_DP_AVX512 inline Vec load(const std::uint32_t* a) { return _mm512_loadu_si512(a); }
NAIVE_DP_AVX512 inline Vec load(const std::uint64_t* a) { return _mm512_loadu_si512(a); }
NAIVE_DP_AVX512 inline void store(std::uint32_t* a, Vec v) { _mm512_storeu_si512(a, v); }
NAIVE_DP_AVX512 inline void store(std::uint64_t* a, Vec v) { _mm512_storeu_si512(a, v); }

// Word by word.
NAIVE_DP_AVX512 inline Vec add32(Vec a, Vec b) { return _mm512_add_epi32(a, b); }
NAIVE_DP_AVX512 inline Vec sub32(Vec a, Vec b) { return _mm512_sub_epi32(a, b); }
NAIVE_DP_AVX512 inline Vec min32(Vec a, Vec b) { return _mm512_min_epu32(a, b); }
NAIVE_DP_AVX512 inline Vec mullo32(Vec a, Vec b) { return _mm512_mullo_epi32(a, b); }

// 64-bit lane by lane: the sum; the product of the lanes' low words; each
// lane's high word moved to its low one; its low word alone.
NAIVE_DP_AVX512 inline Vec add64(Vec a, Vec b) { return _mm512_add_epi64(a, b); }
NAIVE_DP_AVX512 inline Vec mul_low(Vec a, Vec b) { return _mm512_mul_epu32(a, b); }
NAIVE_DP_AVX512 inline Vec high(Vec a) { return _mm512_srli_epi64(a, 32); }
NAIVE_DP_AVX512 inline Vec low(Vec a) { return _mm512_and_si512(a, broadcast64(0xffffffff)); }

// The high words of a's and of b's 64-bit lanes, in turn: lane i's of a in
// word 2 i, of b in word 2 i + 1.
NAIVE_DP_AVX512 inline Vec high_words(Vec a, Vec b) {
  return _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(a, 32), b);
}
// The words in reverse order.
NAIVE_DP_AVX512 inline Vec reverse(Vec a) {
  return _mm512_permutexvar_epi32(
      _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), a);
}

// The words of `a` where `signs` is nonzero, 0 elsewhere.
NAIVE_DP_AVX512 inline Vec keep_where_nonzero(Vec a, Vec signs) {
  return _mm512_maskz_mov_epi32(_mm512_test_epi32_mask(signs, signs), a);
}
// Stores first + k for each nonzero word k of `signs`, in order, at `out`
// (which has room for WORDS), and returns how many. A register compress and
// a plain store: the compress to memory is slow on some CPUs.
NAIVE_DP_AVX512 inline std::size_t list_nonzero(Vec signs, std::uint32_t first,
                                                std::uint32_t* out) {
  const __mmask16 nonzero = _mm512_test_epi32_mask(signs, signs);
  const Vec at = _mm512_add_epi32(
      broadcast(first), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  store(out, _mm512_maskz_compress_epi32(nonzero, at));
  return static_cast<std::size_t>(__builtin_popcount(nonzero));
}

}  // namespace naive_dp::ntt::avx512

#endif
