// The AVX2 kernels: the same arithmetic as the portable ones, eight residues
// per register. Each function is compiled for AVX2 on its own, so the
// binary still runs on CPUs without it; avx2_kernels() asks the CPU first.
#include "kernels.h"
#include "lane_sums.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <algorithm>

// Compiles one function for AVX2; callers check the CPU first.
#define NAIVE_DP_AVX2 __attribute__((target("avx2")))

namespace naive_dp::ntt {
namespace {

// A prime and its Montgomery constant in every lane.
struct Lanes {
  __m256i p, negated_inverse;
};

NAIVE_DP_AVX2 inline __m256i broadcast(std::uint32_t x) {
  return _mm256_set1_epi32(static_cast<int>(x));
}

NAIVE_DP_AVX2 inline Lanes lanes(const PrimeField& field) {
  return {broadcast(field.prime()), broadcast(field.negated_inverse())};
}

NAIVE_DP_AVX2 inline __m256i add8(const Lanes& f, __m256i a, __m256i b) {
  const __m256i s = _mm256_add_epi32(a, b);
  return _mm256_min_epu32(s, _mm256_sub_epi32(s, f.p));
}

NAIVE_DP_AVX2 inline __m256i sub8(const Lanes& f, __m256i a, __m256i b) {
  const __m256i d = _mm256_sub_epi32(a, b);
  return _mm256_min_epu32(d, _mm256_add_epi32(d, f.p));
}

// t R^-1 mod p for the 64-bit t of the even and the odd words, each below
// p 2^32 (so t + m p fits).
NAIVE_DP_AVX2 inline __m256i redc8(const Lanes& f, __m256i t_even, __m256i t_odd) {
  const __m256i m_even = _mm256_mul_epu32(t_even, f.negated_inverse);
  const __m256i m_odd = _mm256_mul_epu32(t_odd, f.negated_inverse);
  const __m256i r_even = _mm256_add_epi64(t_even, _mm256_mul_epu32(m_even, f.p));
  const __m256i r_odd = _mm256_add_epi64(t_odd, _mm256_mul_epu32(m_odd, f.p));
  const __m256i r = _mm256_blend_epi32(_mm256_srli_epi64(r_even, 32), r_odd, 0xAA);
  return _mm256_min_epu32(r, _mm256_sub_epi32(r, f.p));
}

// Montgomery products a * b R^-1; b_odd holds b's odd lanes in the low
// halves of its 64-bit lanes (for a broadcast b, b itself).
NAIVE_DP_AVX2 inline __m256i mul8(const Lanes& f, __m256i a, __m256i b, __m256i b_odd) {
  return redc8(f, _mm256_mul_epu32(a, b), _mm256_mul_epu32(_mm256_srli_epi64(a, 32), b_odd));
}

NAIVE_DP_AVX2 inline __m256i mul8(const Lanes& f, __m256i a, __m256i b) {
  return mul8(f, a, b, _mm256_srli_epi64(b, 32));
}

NAIVE_DP_AVX2 inline __m256i load8(const std::uint32_t* a) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
}

// (v >> 32) factor + (v mod 2^32) in each 64-bit lane v: the same residue
// modulo any m with 2^32 = factor (mod m).
NAIVE_DP_AVX2 inline __m256i fold(__m256i v, std::uint64_t factor) {
  return _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32),
                                           _mm256_set1_epi64x(static_cast<long long>(factor))),
                          _mm256_and_si256(v, _mm256_set1_epi64x(0xffffffff)));
}

NAIVE_DP_AVX2 inline void store8(std::uint32_t* a, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), v);
}

NAIVE_DP_AVX2 void forward_pass(const PrimeField& field, std::uint32_t* a, std::size_t half,
                                std::uint32_t root) {
  const Lanes f = lanes(field);
  const __m256i w = broadcast(root);
  for (std::size_t j = 0; j < half; j += 8) {
    const __m256i u = load8(a + j), v = mul8(f, load8(a + j + half), w, w);
    store8(a + j, add8(f, u, v));
    store8(a + j + half, sub8(f, u, v));
  }
}

NAIVE_DP_AVX2 void inverse_pass(const PrimeField& field, std::uint32_t* a, std::size_t half,
                                std::uint32_t root) {
  const Lanes f = lanes(field);
  const __m256i w = broadcast(root);
  for (std::size_t j = 0; j < half; j += 8) {
    const __m256i u = load8(a + j), v = load8(a + j + half);
    store8(a + j, add8(f, u, v));
    store8(a + j + half, mul8(f, sub8(f, u, v), w, w));
  }
}

NAIVE_DP_AVX2 void forward_pass4(const PrimeField& field, std::uint32_t* a, std::size_t quarter,
                                 std::size_t count, std::uint32_t root, std::uint32_t root0,
                                 std::uint32_t root1) {
  const Lanes f = lanes(field);
  const __m256i w = broadcast(root), w0 = broadcast(root0), w1 = broadcast(root1);
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  for (std::size_t j = 0; j < count; j += 8) {
    const __m256i x0 = load8(a0 + j), x1 = load8(a1 + j);
    const __m256i x2 = mul8(f, load8(a2 + j), w, w), x3 = mul8(f, load8(a3 + j), w, w);
    const __m256i y0 = add8(f, x0, x2), y2 = sub8(f, x0, x2);
    const __m256i y1 = mul8(f, add8(f, x1, x3), w0, w0), y3 = mul8(f, sub8(f, x1, x3), w1, w1);
    store8(a0 + j, add8(f, y0, y1));
    store8(a1 + j, sub8(f, y0, y1));
    store8(a2 + j, add8(f, y2, y3));
    store8(a3 + j, sub8(f, y2, y3));
  }
}

NAIVE_DP_AVX2 void inverse_pass4(const PrimeField& field, std::uint32_t* a, std::size_t quarter,
                                 std::size_t count, std::uint32_t root, std::uint32_t root0,
                                 std::uint32_t root1) {
  const Lanes f = lanes(field);
  const __m256i w = broadcast(root), w0 = broadcast(root0), w1 = broadcast(root1);
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  for (std::size_t j = 0; j < count; j += 8) {
    const __m256i x0 = load8(a0 + j), x1 = load8(a1 + j), x2 = load8(a2 + j), x3 = load8(a3 + j);
    const __m256i y0 = add8(f, x0, x1), y1 = mul8(f, sub8(f, x0, x1), w0, w0);
    const __m256i y2 = add8(f, x2, x3), y3 = mul8(f, sub8(f, x2, x3), w1, w1);
    store8(a0 + j, add8(f, y0, y2));
    store8(a2 + j, mul8(f, sub8(f, y0, y2), w, w));
    store8(a1 + j, add8(f, y1, y3));
    store8(a3 + j, mul8(f, sub8(f, y1, y3), w, w));
  }
}

// Roots for the three smallest stages of 16 consecutive words, laid out as
// the lanes of the split vectors below: for pairs 4 apart (two blocks), 2
// apart (four blocks) and 1 apart (eight blocks).
NAIVE_DP_AVX2 inline __m256i roots_for_half4(const std::uint32_t* roots) {
  const __m256i two =
      _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(roots)));
  return _mm256_permutevar8x32_epi32(two, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
}
NAIVE_DP_AVX2 inline __m256i roots_for_half2(const std::uint32_t* roots) {
  const __m256i four =
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(roots)));
  return _mm256_permutevar8x32_epi32(four, _mm256_setr_epi32(0, 0, 2, 2, 1, 1, 3, 3));
}
NAIVE_DP_AVX2 inline __m256i roots_for_half1(const std::uint32_t* roots) {
  return _mm256_permutevar8x32_epi32(load8(roots), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
}

// Splits two vectors x, y of 16 consecutive words into the first and second
// members of their pairs `half` apart (lo, hi), and joins them back.
NAIVE_DP_AVX2 inline void split4(__m256i x, __m256i y, __m256i& lo, __m256i& hi) {
  lo = _mm256_permute2x128_si256(x, y, 0x20);
  hi = _mm256_permute2x128_si256(x, y, 0x31);
}
NAIVE_DP_AVX2 inline void split2(__m256i x, __m256i y, __m256i& lo, __m256i& hi) {
  lo = _mm256_unpacklo_epi64(x, y);
  hi = _mm256_unpackhi_epi64(x, y);
}
NAIVE_DP_AVX2 inline void split1(__m256i x, __m256i y, __m256i& lo, __m256i& hi) {
  const __m256 xf = _mm256_castsi256_ps(x), yf = _mm256_castsi256_ps(y);
  lo = _mm256_castps_si256(_mm256_shuffle_ps(xf, yf, _MM_SHUFFLE(2, 0, 2, 0)));
  hi = _mm256_castps_si256(_mm256_shuffle_ps(xf, yf, _MM_SHUFFLE(3, 1, 3, 1)));
}
NAIVE_DP_AVX2 inline void join1(__m256i lo, __m256i hi, __m256i& x, __m256i& y) {
  x = _mm256_unpacklo_epi32(lo, hi);
  y = _mm256_unpackhi_epi32(lo, hi);
}
// split4 and split2 are their own inverses on (lo, hi).

// One of the three smallest stages, with pairs `half` (4, 2 or 1) apart, on
// the 16 words x, y of group q; `roots` starts at the stage's first block.
template <bool inverse, int half>
NAIVE_DP_AVX2 inline void small_stage(const Lanes& f, __m256i& x, __m256i& y,
                                      const std::uint32_t* roots, std::size_t q) {
  static_assert(half == 4 || half == 2 || half == 1);
  __m256i lo, hi, root;
  if constexpr (half == 4) {
    split4(x, y, lo, hi);
    root = roots_for_half4(roots + 2 * q);
  } else if constexpr (half == 2) {
    split2(x, y, lo, hi);
    root = roots_for_half2(roots + 4 * q);
  } else {
    split1(x, y, lo, hi);
    root = roots_for_half1(roots + 8 * q);
  }
  if constexpr (inverse) {
    const __m256i d = sub8(f, lo, hi);
    lo = add8(f, lo, hi);
    hi = mul8(f, d, root);
  } else {
    const __m256i v = mul8(f, hi, root);
    hi = sub8(f, lo, v);
    lo = add8(f, lo, v);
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
template <bool inverse>
NAIVE_DP_AVX2 void small_stages(const PrimeField& field, std::uint32_t* a, std::size_t size,
                                std::size_t first) {
  const Lanes f = lanes(field);
  const std::uint32_t* roots = inverse ? field.inverse_roots() : field.roots();
  const std::uint32_t* roots4 = roots + first;
  const std::uint32_t* roots2 = roots + 2 * first;
  const std::uint32_t* roots1 = roots + 4 * first;
  for (std::size_t q = 0; q < size / 16; ++q) {
    __m256i x = load8(a + 16 * q), y = load8(a + 16 * q + 8);
    if constexpr (inverse) {
      small_stage<true, 1>(f, x, y, roots1, q);
      small_stage<true, 2>(f, x, y, roots2, q);
      small_stage<true, 4>(f, x, y, roots4, q);
    } else {
      small_stage<false, 4>(f, x, y, roots4, q);
      small_stage<false, 2>(f, x, y, roots2, q);
      small_stage<false, 1>(f, x, y, roots1, q);
    }
    store8(a + 16 * q, x);
    store8(a + 16 * q + 8, y);
  }
}

NAIVE_DP_AVX2 void forward_tail(const PrimeField& field, std::uint32_t* a, std::size_t size,
                                std::size_t first) {
  small_stages<false>(field, a, size, first);
}

NAIVE_DP_AVX2 void inverse_tail(const PrimeField& field, std::uint32_t* a, std::size_t size,
                                std::size_t first) {
  small_stages<true>(field, a, size, first);
}

NAIVE_DP_AVX2 void reduce(const PrimeField& field, const std::uint32_t* in, std::size_t count,
                          std::uint32_t* out) {
  const Lanes f = lanes(field);
  const __m256i one = broadcast(1);  // a Montgomery product with 1 is a reduction
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) store8(out + i, mul8(f, load8(in + i), one, one));
  portable_kernels().reduce(field, in + i, count - i, out + i);
}

NAIVE_DP_AVX2 void multiply(const PrimeField& field, std::uint32_t* a, const std::uint32_t* b,
                            std::size_t count) {
  const Lanes f = lanes(field);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) store8(a + i, mul8(f, load8(a + i), load8(b + i)));
  portable_kernels().multiply(field, a + i, b + i, count - i);
}

// Each product is added to a 64-bit lane unreduced; a lane is folded (by
// R mod p) after as many products as fit, and reduced once at the end: a
// third of the multiplications of a Montgomery product and sum per term.
NAIVE_DP_AVX2 void multiply_sum(const PrimeField& field, std::uint32_t* sum, std::size_t terms,
                                const Transformed* a, const Prepared* b, std::size_t offset,
                                std::size_t count, bool accumulate) {
  const Lanes f = lanes(field);
  const std::uint64_t r_mod_p = field.r_mod_p();
  const std::size_t per_fold = products_per_montgomery_fold(field);
  __m256i even[SUM_BLOCK / 8], odd[SUM_BLOCK / 8];
  const std::size_t vector_words = count / 8 * 8;
  for (std::size_t i = 0; i < vector_words; i += SUM_BLOCK) {
    const std::size_t vectors = std::min(SUM_BLOCK, vector_words - i) / 8;
    for (std::size_t first = 0; first < terms || first == 0; first += per_fold) {
      const std::size_t stop = std::min(terms, first + per_fold);
      for (std::size_t v = 0; v < vectors; ++v) {
        const std::size_t at = offset + i + 8 * v;
        __m256i e = first == 0 ? _mm256_setzero_si256() : even[v];
        __m256i o = first == 0 ? _mm256_setzero_si256() : odd[v];
        for (std::size_t j = first; j < stop; ++j) {
          const __m256i x = load8(a[j].words + at), y = load8(b[j].words + at);
          e = _mm256_add_epi64(e, _mm256_mul_epu32(x, y));
          o = _mm256_add_epi64(
              o, _mm256_mul_epu32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32)));
        }
        even[v] = fold(e, r_mod_p);
        odd[v] = fold(o, r_mod_p);
      }
    }
    for (std::size_t v = 0; v < vectors; ++v) {
      std::uint32_t* out = sum + i + 8 * v;
      const __m256i r = redc8(f, even[v], odd[v]);
      store8(out, accumulate ? add8(f, load8(out), r) : r);
    }
  }
  portable_kernels().multiply_sum(field, sum + vector_words, terms, a, b, offset + vector_words,
                                  count - vector_words, accumulate);
}

// As multiply_sum, for two sums at once: each term's a[j] and b[j + 1] are
// read once, and b[j + 1] is kept for the next sum's following term.
NAIVE_DP_AVX2 void multiply_sum_pair(const PrimeField& field, std::uint32_t* sum,
                                     std::uint32_t* next, std::size_t terms, const Transformed* a,
                                     const Prepared* b, std::size_t offset, std::size_t count) {
  const Lanes f = lanes(field);
  const std::uint64_t r_mod_p = field.r_mod_p();
  const std::size_t per_fold = products_per_montgomery_fold(field);
  // Even and odd words' lanes of the sum and of the next, a vector each.
  __m256i accumulated[SUM_BLOCK / 8][4];
  const std::size_t vector_words = count / 8 * 8;
  for (std::size_t i = 0; i < vector_words; i += SUM_BLOCK) {
    const std::size_t vectors = std::min(SUM_BLOCK, vector_words - i) / 8;
    for (std::size_t first = 0; first < terms || first == 0; first += per_fold) {
      const std::size_t stop = std::min(terms, first + per_fold);
      for (std::size_t v = 0; v < vectors; ++v) {
        const std::size_t at = offset + i + 8 * v;
        __m256i* const lane = accumulated[v];
        __m256i se = first == 0 ? _mm256_setzero_si256() : lane[0];
        __m256i so = first == 0 ? _mm256_setzero_si256() : lane[1];
        __m256i ne = first == 0 ? _mm256_setzero_si256() : lane[2];
        __m256i no = first == 0 ? _mm256_setzero_si256() : lane[3];
        __m256i y = load8(b[first].words + at), y_odd = _mm256_srli_epi64(y, 32);
        for (std::size_t j = first; j < stop; ++j) {
          const __m256i x = load8(a[j].words + at), x_odd = _mm256_srli_epi64(x, 32);
          const __m256i z = load8(b[j + 1].words + at), z_odd = _mm256_srli_epi64(z, 32);
          se = _mm256_add_epi64(se, _mm256_mul_epu32(x, z));
          so = _mm256_add_epi64(so, _mm256_mul_epu32(x_odd, z_odd));
          ne = _mm256_add_epi64(ne, _mm256_mul_epu32(x, y));
          no = _mm256_add_epi64(no, _mm256_mul_epu32(x_odd, y_odd));
          y = z;
          y_odd = z_odd;
        }
        lane[0] = fold(se, r_mod_p);
        lane[1] = fold(so, r_mod_p);
        lane[2] = fold(ne, r_mod_p);
        lane[3] = fold(no, r_mod_p);
      }
    }
    for (std::size_t v = 0; v < vectors; ++v) {
      store8(sum + i + 8 * v, redc8(f, accumulated[v][0], accumulated[v][1]));
      store8(next + i + 8 * v, redc8(f, accumulated[v][2], accumulated[v][3]));
    }
  }
  portable_kernels().multiply_sum_pair(field, sum + vector_words, next + vector_words, terms, a, b,
                                       offset + vector_words, count - vector_words);
}

NAIVE_DP_AVX2 void scale(const PrimeField& field, std::uint32_t* a, std::size_t count,
                         std::uint32_t factor) {
  const Lanes f = lanes(field);
  const __m256i w = broadcast(factor);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) store8(a + i, mul8(f, load8(a + i), w, w));
  portable_kernels().scale(field, a + i, count - i, factor);
}

// Eight products a[k..k+8) times b[-k-7..-k] reversed at a time, summed in
// 64-bit lanes (even and odd words apart) and folded every few. Short sums,
// such as a leaf's, are quicker in scalar code.
NAIVE_DP_AVX2 std::uint32_t dot_reversed(const std::uint32_t* a, const std::uint32_t* b,
                                         std::size_t count) {
  if (count < 32) return portable_kernels().dot_reversed(a, b, count);
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
  std::size_t k = 0;
  while (k + 8 <= count) {
    for (std::size_t stop = k + 8 * PRODUCTS_PER_FOLD; k + 8 <= count && k < stop; k += 8) {
      const __m256i x = load8(a + k);
      const __m256i y = _mm256_permutevar8x32_epi32(load8(b - k - 7), reverse);
      even = _mm256_add_epi64(even, _mm256_mul_epu32(x, y));
      odd = _mm256_add_epi64(odd,
                             _mm256_mul_epu32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32)));
    }
    even = fold(even, FOLD);
    odd = fold(odd, FOLD);
  }
  // Eight lanes below 2^60.2 each: their sum fits, and so does a residue
  // plus the last few products.
  const __m256i lanes = _mm256_add_epi64(even, odd);
  const __m128i pairs =
      _mm_add_epi64(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
  std::uint64_t sum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(pairs)) +
                      static_cast<std::uint64_t>(_mm_extract_epi64(pairs, 1));
  sum %= MOD;
  for (; k < count; ++k) sum += std::uint64_t{a[k]} * *(b - k);
  return static_cast<std::uint32_t>(sum % MOD);
}

// GROUPS x 8 outputs of convolve_add at once: each h[k] is broadcast and
// multiplies eight consecutive w, so no lane is reversed, and each output's
// lane is reduced once, at the end.
template <std::size_t GROUPS>
NAIVE_DP_AVX2 inline void convolve_groups(std::uint32_t* out, const std::uint32_t* h,
                                          std::size_t inputs, const std::uint32_t* w) {
  __m256i even[GROUPS], odd[GROUPS];
  for (std::size_t g = 0; g < GROUPS; ++g) even[g] = odd[g] = _mm256_setzero_si256();
  for (std::size_t k = 0; k < inputs;) {
    for (const std::size_t stop = std::min(inputs, k + PRODUCTS_PER_FOLD); k < stop; ++k) {
      const __m256i x = broadcast(h[k]);
      for (std::size_t g = 0; g < GROUPS; ++g) {
        const __m256i y = load8(w + 8 * g - k);
        even[g] = _mm256_add_epi64(even[g], _mm256_mul_epu32(x, y));
        odd[g] = _mm256_add_epi64(odd[g], _mm256_mul_epu32(x, _mm256_srli_epi64(y, 32)));
      }
    }
    for (std::size_t g = 0; g < GROUPS; ++g) {
      even[g] = fold(even[g], FOLD);
      odd[g] = fold(odd[g], FOLD);
    }
  }
  for (std::size_t g = 0; g < GROUPS; ++g) {
    alignas(32) std::uint64_t lanes[2][4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), even[g]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), odd[g]);
    for (std::size_t i = 0; i < 8; ++i) {
      std::uint32_t& o = out[8 * g + i];
      const auto sum = static_cast<std::uint32_t>(o + lanes[i % 2][i / 2] % MOD);
      o = sum >= MOD ? sum - MOD : sum;
    }
  }
}

NAIVE_DP_AVX2 void convolve_add(std::uint32_t* out, std::size_t outputs, const std::uint32_t* h,
                                std::size_t inputs, const std::uint32_t* w) {
  std::size_t q = 0;
  for (; q + 32 <= outputs; q += 32) convolve_groups<4>(out + q, h, inputs, w + q);
  for (; q + 8 <= outputs; q += 8) convolve_groups<1>(out + q, h, inputs, w + q);
  portable_kernels().convolve_add(out + q, outputs - q, h, inputs, w + q);
}

// As in the AVX-512 table: each group of POSITIONS_PER_PUSH positions of
// nonzero sign finished in scalar code (lane_sums.h) is pushed to every
// later position at once, four 64-bit sums a register; the live sums are
// folded every PUSHES_PER_FOLD pushes.
NAIVE_DP_AVX2 void online_convolve(std::uint32_t* values, std::size_t count, const std::uint32_t* w,
                                   const std::uint32_t* signs) {
  if (count < 32) return portable_kernels().online_convolve(values, count, w, signs);
  const std::size_t vectors = (count + 3) / 4;
  OnlineSums<4> s(values, count, w, signs);
  auto* const sum_vectors = reinterpret_cast<__m256i*>(s.sums);
  const auto w_at = [&](std::size_t k) NAIVE_DP_AVX2 {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.w64 + k));
  };
  std::size_t at[POSITIONS_PER_PUSH];
  std::uint64_t h[POSITIONS_PER_PUSH];
  std::size_t pushes = 0;
  for (std::size_t first = 0;; first += POSITIONS_PER_PUSH) {
    const std::size_t next = s.finish_group(values, w, signs, first, at, h);
    if (next == 0) return;
    const __m256i h0 = _mm256_set1_epi64x(static_cast<long long>(h[0])),
                  h1 = _mm256_set1_epi64x(static_cast<long long>(h[1])),
                  h2 = _mm256_set1_epi64x(static_cast<long long>(h[2])),
                  h3 = _mm256_set1_epi64x(static_cast<long long>(h[3]));
    for (std::size_t v = next / 4; v < vectors; ++v) {
      const std::size_t k = 4 + 4 * v;
      const __m256i pushed =
          _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epu32(h0, w_at(k - at[0])),
                                            _mm256_mul_epu32(h1, w_at(k - at[1]))),
                           _mm256_add_epi64(_mm256_mul_epu32(h2, w_at(k - at[2])),
                                            _mm256_mul_epu32(h3, w_at(k - at[3]))));
      sum_vectors[v] = _mm256_add_epi64(sum_vectors[v], pushed);
    }
    // Every live sum has gained POSITIONS_PER_PUSH products.
    if (++pushes % PUSHES_PER_FOLD == 0) {
      for (std::size_t v = next / 4; v < vectors; ++v) sum_vectors[v] = fold(sum_vectors[v], FOLD);
    }
  }
}

// x R^-1 mod MOD, in [0, 2 MOD) in the high half of each 64-bit lane, for
// x = a R + b p0 R + c p0 p1 R (mod MOD) from the low halves of a, b, c,
// which lie below p0, p1 and p2: x is below (p0 + p1 + p2) MOD, within
// R MOD (asserted), so x plus m MOD stays below 2 R MOD < 2^64.
static_assert(std::uint64_t{PRIMES[0]} + PRIMES[1] + PRIMES[2] - 3 <= std::uint64_t{1} << 32,
              "the vector recombination leaves a residue below 2 MOD");
NAIVE_DP_AVX2 inline __m256i reduce_lanes(__m256i a, __m256i b, __m256i c) {
  const __m256i x =
      _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epu32(a, broadcast(GARNER.r_mod_mod)),
                                        _mm256_mul_epu32(b, broadcast(GARNER.p0_r_mod_mod))),
                       _mm256_mul_epu32(c, broadcast(GARNER.p01_r_mod_mod)));
  const __m256i m = _mm256_mul_epu32(x, broadcast(GARNER.negated_inverse_mod));
  return _mm256_add_epi64(x, _mm256_mul_epu32(m, broadcast(MOD)));
}

NAIVE_DP_AVX2 void recombine(const PrimeField& field1, const PrimeField& field2,
                             const std::uint32_t* r0, const std::uint32_t* r1,
                             const std::uint32_t* r2, std::uint32_t* out, std::size_t count) {
  const Lanes f1 = lanes(field1), f2 = lanes(field2);
  const __m256i inverse_p0 = broadcast(GARNER.inverse_p0_mod_p1);
  const __m256i inverse_p01 = broadcast(GARNER.inverse_p01_mod_p2);
  const __m256i p0_over_p01 = broadcast(GARNER.p0_over_p01_mod_p2);
  const __m256i mod = broadcast(MOD);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i a = load8(r0 + i);
    const __m256i k1 = sub8(f1, mul8(f1, load8(r1 + i), inverse_p0, inverse_p0),
                            mul8(f1, a, inverse_p0, inverse_p0));
    const __m256i k2 = sub8(f2,
                            sub8(f2, mul8(f2, load8(r2 + i), inverse_p01, inverse_p01),
                                 mul8(f2, a, inverse_p01, inverse_p01)),
                            mul8(f2, k1, p0_over_p01, p0_over_p01));
    const __m256i even = reduce_lanes(a, k1, k2);
    const __m256i odd = reduce_lanes(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(k1, 32),
                                     _mm256_srli_epi64(k2, 32));
    __m256i x = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);  // [0, 2 MOD)
    x = _mm256_min_epu32(x, _mm256_sub_epi32(x, mod));
    const __m256i sum = _mm256_add_epi32(load8(out + i), x);
    store8(out + i, _mm256_min_epu32(sum, _mm256_sub_epi32(sum, mod)));
  }
  portable_kernels().recombine(field1, field2, r0 + i, r1 + i, r2 + i, out + i, count - i);
}

constexpr TransformKernels make_avx2() {
  TransformKernels k{};
  k.name = "avx2";
  k.tail_span = 8;
  k.forward_pass = forward_pass;
  k.inverse_pass = inverse_pass;
  k.forward_pass4 = forward_pass4;
  k.inverse_pass4 = inverse_pass4;
  k.forward_tail = forward_tail;
  k.inverse_tail = inverse_tail;
  k.reduce = reduce;
  k.multiply = multiply;
  k.multiply_sum = multiply_sum;
  k.multiply_sum_pair = multiply_sum_pair;
  k.scale = scale;
  k.dot_reversed = dot_reversed;
  k.convolve_add = convolve_add;
  k.online_convolve = online_convolve;
  k.recombine = recombine;
  return k;
}

constexpr TransformKernels AVX2 = make_avx2();

}  // namespace

const TransformKernels* avx2_kernels() { return __builtin_cpu_supports("avx2") ? &AVX2 : nullptr; }

}  // namespace naive_dp::ntt

#else

namespace naive_dp::ntt {
const TransformKernels* avx2_kernels() { return nullptr; }
}  // namespace naive_dp::ntt

#endif
