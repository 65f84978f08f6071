// The AVX-512 kernels (F, BW, DQ, VL): the same arithmetic as the AVX2 ones,
// sixteen residues per register, and the four smallest stages of a
// transform done inside registers. Each function is compiled for AVX-512 on
// its own, so the binary still runs on CPUs without it; avx512_kernels()
// asks the CPU first.
#include "kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12's own AVX-512 header makes its shifts and multiplies from an
// undefined register, and reports that as (maybe) uninitialized once they are
// inlined here (its bug 105593); nothing of this file's is.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <algorithm>
#include <array>

#include "lane_sums.h"

// Compiles one function for AVX-512; callers check the CPU first.
#define NAIVE_DP_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

namespace naive_dp::ntt {
namespace {

// A prime and its Montgomery constant in every lane.
struct Lanes {
  __m512i p, negated_inverse;
};

NAIVE_DP_AVX512 inline __m512i broadcast(std::uint32_t x) {
  return _mm512_set1_epi32(static_cast<int>(x));
}

NAIVE_DP_AVX512 inline Lanes lanes(const PrimeField& field) {
  return {broadcast(field.prime()), broadcast(field.negated_inverse())};
}

NAIVE_DP_AVX512 inline __m512i add16(const Lanes& f, __m512i a, __m512i b) {
  const __m512i s = _mm512_add_epi32(a, b);
  return _mm512_min_epu32(s, _mm512_sub_epi32(s, f.p));
}

NAIVE_DP_AVX512 inline __m512i sub16(const Lanes& f, __m512i a, __m512i b) {
  const __m512i d = _mm512_sub_epi32(a, b);
  return _mm512_min_epu32(d, _mm512_add_epi32(d, f.p));
}

// t R^-1 mod p for the 64-bit t of the even and the odd words, each below
// p 2^32 (so t + m p fits).
NAIVE_DP_AVX512 inline __m512i redc16(const Lanes& f, __m512i t_even, __m512i t_odd) {
  const __m512i m_even = _mm512_mul_epu32(t_even, f.negated_inverse);
  const __m512i m_odd = _mm512_mul_epu32(t_odd, f.negated_inverse);
  const __m512i r_even = _mm512_add_epi64(t_even, _mm512_mul_epu32(m_even, f.p));
  const __m512i r_odd = _mm512_add_epi64(t_odd, _mm512_mul_epu32(m_odd, f.p));
  const __m512i r = _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(r_even, 32), r_odd);
  return _mm512_min_epu32(r, _mm512_sub_epi32(r, f.p));
}

// Montgomery products a * b R^-1; b_odd holds b's odd lanes in the low
// halves of its 64-bit lanes (for a broadcast b, b itself).
NAIVE_DP_AVX512 inline __m512i mul16(const Lanes& f, __m512i a, __m512i b, __m512i b_odd) {
  return redc16(f, _mm512_mul_epu32(a, b), _mm512_mul_epu32(_mm512_srli_epi64(a, 32), b_odd));
}

NAIVE_DP_AVX512 inline __m512i mul16(const Lanes& f, __m512i a, __m512i b) {
  return mul16(f, a, b, _mm512_srli_epi64(b, 32));
}

NAIVE_DP_AVX512 inline __m512i load16(const std::uint32_t* a) { return _mm512_loadu_si512(a); }

NAIVE_DP_AVX512 inline void store16(std::uint32_t* a, __m512i v) { _mm512_storeu_si512(a, v); }

// (v >> 32) factor + (v mod 2^32) in each 64-bit lane v: the same residue
// modulo any m with 2^32 = factor (mod m).
NAIVE_DP_AVX512 inline __m512i fold(__m512i v, std::uint64_t factor) {
  return _mm512_add_epi64(
      _mm512_mul_epu32(_mm512_srli_epi64(v, 32), _mm512_set1_epi64(static_cast<long long>(factor))),
      _mm512_and_si512(v, _mm512_set1_epi64(0xffffffff)));
}

NAIVE_DP_AVX512 void forward_pass(const PrimeField& field, std::uint32_t* a, std::size_t half,
                                  std::uint32_t root) {
  const Lanes f = lanes(field);
  const __m512i w = broadcast(root);
  for (std::size_t j = 0; j < half; j += 16) {
    const __m512i u = load16(a + j), v = mul16(f, load16(a + j + half), w, w);
    store16(a + j, add16(f, u, v));
    store16(a + j + half, sub16(f, u, v));
  }
}

NAIVE_DP_AVX512 void inverse_pass(const PrimeField& field, std::uint32_t* a, std::size_t half,
                                  std::uint32_t root) {
  const Lanes f = lanes(field);
  const __m512i w = broadcast(root);
  for (std::size_t j = 0; j < half; j += 16) {
    const __m512i u = load16(a + j), v = load16(a + j + half);
    store16(a + j, add16(f, u, v));
    store16(a + j + half, mul16(f, sub16(f, u, v), w, w));
  }
}

NAIVE_DP_AVX512 void forward_pass4(const PrimeField& field, std::uint32_t* a, std::size_t quarter,
                                   std::size_t count, std::uint32_t root, std::uint32_t root0,
                                   std::uint32_t root1) {
  const Lanes f = lanes(field);
  const __m512i w = broadcast(root), w0 = broadcast(root0), w1 = broadcast(root1);
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  for (std::size_t j = 0; j < count; j += 16) {
    const __m512i x0 = load16(a0 + j), x1 = load16(a1 + j);
    const __m512i x2 = mul16(f, load16(a2 + j), w, w), x3 = mul16(f, load16(a3 + j), w, w);
    const __m512i y0 = add16(f, x0, x2), y2 = sub16(f, x0, x2);
    const __m512i y1 = mul16(f, add16(f, x1, x3), w0, w0);
    const __m512i y3 = mul16(f, sub16(f, x1, x3), w1, w1);
    store16(a0 + j, add16(f, y0, y1));
    store16(a1 + j, sub16(f, y0, y1));
    store16(a2 + j, add16(f, y2, y3));
    store16(a3 + j, sub16(f, y2, y3));
  }
}

NAIVE_DP_AVX512 void inverse_pass4(const PrimeField& field, std::uint32_t* a, std::size_t quarter,
                                   std::size_t count, std::uint32_t root, std::uint32_t root0,
                                   std::uint32_t root1) {
  const Lanes f = lanes(field);
  const __m512i w = broadcast(root), w0 = broadcast(root0), w1 = broadcast(root1);
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  for (std::size_t j = 0; j < count; j += 16) {
    const __m512i x0 = load16(a0 + j), x1 = load16(a1 + j);
    const __m512i x2 = load16(a2 + j), x3 = load16(a3 + j);
    const __m512i y0 = add16(f, x0, x1), y1 = mul16(f, sub16(f, x0, x1), w0, w0);
    const __m512i y2 = add16(f, x2, x3), y3 = mul16(f, sub16(f, x2, x3), w1, w1);
    store16(a0 + j, add16(f, y0, y2));
    store16(a2 + j, mul16(f, sub16(f, y0, y2), w, w));
    store16(a1 + j, add16(f, y1, y3));
    store16(a3 + j, mul16(f, sub16(f, y1, y3), w, w));
  }
}

// The lanes of a stage with pairs `half` (8, 4, 2 or 1) apart, in a group
// of 32 words held as two registers x (words 0..15) and y (16..31): lo
// takes the first word of every pair, in order, hi the second; join puts
// them back. Lane k of lo and hi belongs to the group's block k / half.
struct StageLanes {
  std::array<int, 16> lo, hi, join_x, join_y, root;
};

constexpr StageLanes stage_lanes(int half) {
  StageLanes s{};
  for (int k = 0; k < 16; ++k) {
    s.lo[k] = k / half * 2 * half + k % half;
    s.hi[k] = s.lo[k] + half;
    s.root[k] = k / half;
  }
  for (int i = 0; i < 32; ++i) {
    const int rank = i / (2 * half) * half + i % half;
    const int from = (i & half) != 0 ? 16 + rank : rank;
    (i < 16 ? s.join_x[i] : s.join_y[i - 16]) = from;
  }
  return s;
}

constexpr StageLanes STAGES[4] = {stage_lanes(8), stage_lanes(4), stage_lanes(2), stage_lanes(1)};

NAIVE_DP_AVX512 inline __m512i lanes_of(const std::array<int, 16>& index) {
  return _mm512_loadu_si512(index.data());
}

// One of the four smallest stages (STAGES[s], pairs 8 >> s apart) on the
// group x, y; `roots` points at the group's first block of the stage, of
// which `blocks` exist (the rest of a half group reads none).
template <bool inverse>
NAIVE_DP_AVX512 inline void small_stage(const Lanes& f, __m512i& x, __m512i& y,
                                        const StageLanes& stage, const std::uint32_t* roots,
                                        unsigned blocks) {
  const __m512i lo = _mm512_permutex2var_epi32(x, lanes_of(stage.lo), y);
  const __m512i hi = _mm512_permutex2var_epi32(x, lanes_of(stage.hi), y);
  const __m512i loaded =
      _mm512_maskz_loadu_epi32(static_cast<__mmask16>((1u << blocks) - 1), roots);
  const __m512i root = _mm512_permutexvar_epi32(lanes_of(stage.root), loaded);
  __m512i new_lo, new_hi;
  if constexpr (inverse) {
    new_lo = add16(f, lo, hi);
    new_hi = mul16(f, sub16(f, lo, hi), root);
  } else {
    const __m512i v = mul16(f, hi, root);
    new_lo = add16(f, lo, v);
    new_hi = sub16(f, lo, v);
  }
  x = _mm512_permutex2var_epi32(new_lo, lanes_of(stage.join_x), new_hi);
  y = _mm512_permutex2var_epi32(new_lo, lanes_of(stage.join_y), new_hi);
}

// The four smallest stages of a block of `size` words (16 or a multiple of
// 32), 32 words at a time: pairs 8, 4, 2 and 1 apart going forward, the
// other way round going back. `first` is the block's first block at the
// stage with pairs 8 apart; the later stages start at 2, 4 and 8 times it.
template <bool inverse>
NAIVE_DP_AVX512 void small_stages(const PrimeField& field, std::uint32_t* a, std::size_t size,
                                  std::size_t first) {
  const Lanes f = lanes(field);
  const std::uint32_t* roots = inverse ? field.inverse_roots() : field.roots();
  // The lambda is compiled for AVX-512 too, or the stages are not inlined.
  const auto run = [&](__m512i& x, __m512i& y, std::size_t q, unsigned groups_words)
                       NAIVE_DP_AVX512 {
                         for (int step = 0; step < 4; ++step) {
                           const int s = inverse ? 3 - step : step;
                           const std::size_t half = std::size_t{8} >> s;
                           // The stage's blocks start at (first << s); a group of 32 words has
                           // 16 / half of them.
                           const std::size_t group_first = (first << s) + q * (16 / half);
                           const auto blocks = static_cast<unsigned>(groups_words / (2 * half));
                           small_stage<inverse>(f, x, y, STAGES[s], roots + group_first, blocks);
                         }
                       };
  if (size == 16) {
    __m512i x = load16(a), y = _mm512_setzero_si512();
    run(x, y, 0, 16);
    store16(a, x);
    return;
  }
  for (std::size_t q = 0; q < size / 32; ++q) {
    __m512i x = load16(a + 32 * q), y = load16(a + 32 * q + 16);
    run(x, y, q, 32);
    store16(a + 32 * q, x);
    store16(a + 32 * q + 16, y);
  }
}

NAIVE_DP_AVX512 void forward_tail(const PrimeField& field, std::uint32_t* a, std::size_t size,
                                  std::size_t first) {
  small_stages<false>(field, a, size, first);
}

NAIVE_DP_AVX512 void inverse_tail(const PrimeField& field, std::uint32_t* a, std::size_t size,
                                  std::size_t first) {
  small_stages<true>(field, a, size, first);
}

NAIVE_DP_AVX512 void reduce(const PrimeField& field, const std::uint32_t* in, std::size_t count,
                            std::uint32_t* out) {
  const Lanes f = lanes(field);
  const __m512i one = broadcast(1);  // a Montgomery product with 1 is a reduction
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) store16(out + i, mul16(f, load16(in + i), one, one));
  portable_kernels().reduce(field, in + i, count - i, out + i);
}

NAIVE_DP_AVX512 void multiply(const PrimeField& field, std::uint32_t* a, const std::uint32_t* b,
                              std::size_t count) {
  const Lanes f = lanes(field);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) store16(a + i, mul16(f, load16(a + i), load16(b + i)));
  portable_kernels().multiply(field, a + i, b + i, count - i);
}

// Each product is added to a 64-bit lane unreduced; a lane is folded (by
// R mod p) after as many products as fit, and reduced once at the end.
NAIVE_DP_AVX512 void multiply_sum(const PrimeField& field, std::uint32_t* sum, std::size_t terms,
                                  const Transformed* a, const Prepared* b, std::size_t offset,
                                  std::size_t count, bool accumulate) {
  const Lanes f = lanes(field);
  const std::uint64_t r_mod_p = field.r_mod_p();
  const std::size_t per_fold = products_per_montgomery_fold(field);
  __m512i even[SUM_BLOCK / 16], odd[SUM_BLOCK / 16];
  const std::size_t vector_words = count / 16 * 16;
  for (std::size_t i = 0; i < vector_words; i += SUM_BLOCK) {
    const std::size_t vectors = std::min(SUM_BLOCK, vector_words - i) / 16;
    for (std::size_t first = 0; first < terms || first == 0; first += per_fold) {
      const std::size_t stop = std::min(terms, first + per_fold);
      for (std::size_t v = 0; v < vectors; ++v) {
        const std::size_t at = offset + i + 16 * v;
        __m512i e = first == 0 ? _mm512_setzero_si512() : even[v];
        __m512i o = first == 0 ? _mm512_setzero_si512() : odd[v];
        for (std::size_t j = first; j < stop; ++j) {
          const __m512i x = load16(a[j].words + at), y = load16(b[j].words + at);
          e = _mm512_add_epi64(e, _mm512_mul_epu32(x, y));
          o = _mm512_add_epi64(
              o, _mm512_mul_epu32(_mm512_srli_epi64(x, 32), _mm512_srli_epi64(y, 32)));
        }
        even[v] = fold(e, r_mod_p);
        odd[v] = fold(o, r_mod_p);
      }
    }
    for (std::size_t v = 0; v < vectors; ++v) {
      std::uint32_t* out = sum + i + 16 * v;
      const __m512i r = redc16(f, even[v], odd[v]);
      store16(out, accumulate ? add16(f, load16(out), r) : r);
    }
  }
  portable_kernels().multiply_sum(field, sum + vector_words, terms, a, b, offset + vector_words,
                                  count - vector_words, accumulate);
}

// As multiply_sum, for two sums at once: each term's a[j] and b[j + 1] are
// read once, and b[j + 1] is kept for the next sum's following term.
NAIVE_DP_AVX512 void multiply_sum_pair(const PrimeField& field, std::uint32_t* sum,
                                       std::uint32_t* next, std::size_t terms, const Transformed* a,
                                       const Prepared* b, std::size_t offset, std::size_t count) {
  const Lanes f = lanes(field);
  const std::uint64_t r_mod_p = field.r_mod_p();
  const std::size_t per_fold = products_per_montgomery_fold(field);
  // Even and odd words' lanes of the sum and of the next, a vector each.
  __m512i accumulated[SUM_BLOCK / 16][4];
  const std::size_t vector_words = count / 16 * 16;
  for (std::size_t i = 0; i < vector_words; i += SUM_BLOCK) {
    const std::size_t vectors = std::min(SUM_BLOCK, vector_words - i) / 16;
    for (std::size_t first = 0; first < terms || first == 0; first += per_fold) {
      const std::size_t stop = std::min(terms, first + per_fold);
      for (std::size_t v = 0; v < vectors; ++v) {
        const std::size_t at = offset + i + 16 * v;
        __m512i* const lane = accumulated[v];
        __m512i se = first == 0 ? _mm512_setzero_si512() : lane[0];
        __m512i so = first == 0 ? _mm512_setzero_si512() : lane[1];
        __m512i ne = first == 0 ? _mm512_setzero_si512() : lane[2];
        __m512i no = first == 0 ? _mm512_setzero_si512() : lane[3];
        __m512i y = load16(b[first].words + at), y_odd = _mm512_srli_epi64(y, 32);
        for (std::size_t j = first; j < stop; ++j) {
          const __m512i x = load16(a[j].words + at), x_odd = _mm512_srli_epi64(x, 32);
          const __m512i z = load16(b[j + 1].words + at), z_odd = _mm512_srli_epi64(z, 32);
          se = _mm512_add_epi64(se, _mm512_mul_epu32(x, z));
          so = _mm512_add_epi64(so, _mm512_mul_epu32(x_odd, z_odd));
          ne = _mm512_add_epi64(ne, _mm512_mul_epu32(x, y));
          no = _mm512_add_epi64(no, _mm512_mul_epu32(x_odd, y_odd));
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
      store16(sum + i + 16 * v, redc16(f, accumulated[v][0], accumulated[v][1]));
      store16(next + i + 16 * v, redc16(f, accumulated[v][2], accumulated[v][3]));
    }
  }
  portable_kernels().multiply_sum_pair(field, sum + vector_words, next + vector_words, terms, a, b,
                                       offset + vector_words, count - vector_words);
}

NAIVE_DP_AVX512 void scale(const PrimeField& field, std::uint32_t* a, std::size_t count,
                           std::uint32_t factor) {
  const Lanes f = lanes(field);
  const __m512i w = broadcast(factor);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) store16(a + i, mul16(f, load16(a + i), w, w));
  portable_kernels().scale(field, a + i, count - i, factor);
}

// The sum of a register's 64-bit lanes, each below 2^60.2, modulo MOD.
NAIVE_DP_AVX512 inline std::uint64_t sum_lanes_mod(__m512i even, __m512i odd) {
  alignas(64) std::uint64_t lanes[2][8];
  _mm512_store_si512(lanes[0], even);
  _mm512_store_si512(lanes[1], odd);
  std::uint64_t sum = 0;
  for (const auto& half : lanes) {
    for (const std::uint64_t lane : half) sum = (sum + lane % MOD) % MOD;
  }
  return sum;
}

// Sixteen products a[k..k+16) times b[-k-15..-k] reversed at a time,
// summed in 64-bit lanes (even and odd words apart) and folded every few.
// Short sums, such as a leaf's, are quicker in scalar code.
NAIVE_DP_AVX512 std::uint32_t dot_reversed(const std::uint32_t* a, const std::uint32_t* b,
                                           std::size_t count) {
  if (count < 32) return portable_kernels().dot_reversed(a, b, count);
  const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  __m512i even = _mm512_setzero_si512(), odd = _mm512_setzero_si512();
  std::size_t k = 0;
  while (k + 16 <= count) {
    for (std::size_t stop = k + 16 * PRODUCTS_PER_FOLD; k + 16 <= count && k < stop; k += 16) {
      const __m512i x = load16(a + k);
      const __m512i y = _mm512_permutexvar_epi32(reverse, load16(b - k - 15));
      even = _mm512_add_epi64(even, _mm512_mul_epu32(x, y));
      odd = _mm512_add_epi64(odd,
                             _mm512_mul_epu32(_mm512_srli_epi64(x, 32), _mm512_srli_epi64(y, 32)));
    }
    even = fold(even, FOLD);
    odd = fold(odd, FOLD);
  }
  std::uint64_t sum = sum_lanes_mod(even, odd);
  for (; k < count; ++k) sum += std::uint64_t{a[k]} * *(b - k);
  return static_cast<std::uint32_t>(sum % MOD);
}

// GROUPS x 16 outputs of convolve_add at once: each h[k] is broadcast and
// multiplies sixteen consecutive w, so no lane is reversed, and each
// output's lane is reduced once, at the end.
template <std::size_t GROUPS>
NAIVE_DP_AVX512 inline void convolve_groups(std::uint32_t* out, const std::uint32_t* h,
                                            std::size_t inputs, const std::uint32_t* w) {
  __m512i even[GROUPS], odd[GROUPS];
  for (std::size_t g = 0; g < GROUPS; ++g) even[g] = odd[g] = _mm512_setzero_si512();
  for (std::size_t k = 0; k < inputs;) {
    for (const std::size_t stop = std::min(inputs, k + PRODUCTS_PER_FOLD); k < stop; ++k) {
      const __m512i x = broadcast(h[k]);
      for (std::size_t g = 0; g < GROUPS; ++g) {
        const __m512i y = load16(w + 16 * g - k);
        even[g] = _mm512_add_epi64(even[g], _mm512_mul_epu32(x, y));
        odd[g] = _mm512_add_epi64(odd[g], _mm512_mul_epu32(x, _mm512_srli_epi64(y, 32)));
      }
    }
    for (std::size_t g = 0; g < GROUPS; ++g) {
      even[g] = fold(even[g], FOLD);
      odd[g] = fold(odd[g], FOLD);
    }
  }
  for (std::size_t g = 0; g < GROUPS; ++g) {
    alignas(64) std::uint64_t lanes[2][8];
    _mm512_store_si512(lanes[0], even[g]);
    _mm512_store_si512(lanes[1], odd[g]);
    for (std::size_t i = 0; i < 16; ++i) {
      std::uint32_t& o = out[16 * g + i];
      const auto sum = static_cast<std::uint32_t>(o + lanes[i % 2][i / 2] % MOD);
      o = sum >= MOD ? sum - MOD : sum;
    }
  }
}

NAIVE_DP_AVX512 void convolve_add(std::uint32_t* out, std::size_t outputs, const std::uint32_t* h,
                                  std::size_t inputs, const std::uint32_t* w) {
  std::size_t q = 0;
  for (; q + 64 <= outputs; q += 64) convolve_groups<4>(out + q, h, inputs, w + q);
  for (; q + 16 <= outputs; q += 16) convolve_groups<1>(out + q, h, inputs, w + q);
  portable_kernels().convolve_add(out + q, outputs - q, h, inputs, w + q);
}

// The positions of nonzero sign are finished POSITIONS_PER_PUSH at a time
// in scalar code (lane_sums.h), each group then pushed to every later
// position from the next group's first at once, eight 64-bit sums a
// register; that first sum is carried in a scalar, so the chain from one
// position to the next is one reduction and one product. Every live sum
// gains POSITIONS_PER_PUSH products a push and is folded every
// PUSHES_PER_FOLD pushes.
NAIVE_DP_AVX512 void online_convolve(std::uint32_t* values, std::size_t count,
                                     const std::uint32_t* w, const std::uint32_t* signs) {
  if (count < 32) return portable_kernels().online_convolve(values, count, w, signs);
  const std::size_t vectors = (count + 7) / 8;
  OnlineSums<8> s(values, count, w, signs);
  std::size_t at[POSITIONS_PER_PUSH];
  std::uint64_t h[POSITIONS_PER_PUSH];
  std::size_t pushes = 0;
  for (std::size_t first = 0;; first += POSITIONS_PER_PUSH) {
    const std::size_t next = s.finish_group(values, w, signs, first, at, h);
    if (next == 0) return;
    const __m512i h0 = _mm512_set1_epi64(static_cast<long long>(h[0])),
                  h1 = _mm512_set1_epi64(static_cast<long long>(h[1])),
                  h2 = _mm512_set1_epi64(static_cast<long long>(h[2])),
                  h3 = _mm512_set1_epi64(static_cast<long long>(h[3]));
    for (std::size_t v = next / 8; v < vectors; ++v) {
      const std::uint64_t* y = s.w64 + 8 + 8 * v;
      const __m512i pushed =
          _mm512_add_epi64(_mm512_add_epi64(_mm512_mul_epu32(h0, _mm512_loadu_si512(y - at[0])),
                                            _mm512_mul_epu32(h1, _mm512_loadu_si512(y - at[1]))),
                           _mm512_add_epi64(_mm512_mul_epu32(h2, _mm512_loadu_si512(y - at[2])),
                                            _mm512_mul_epu32(h3, _mm512_loadu_si512(y - at[3]))));
      std::uint64_t* const sums = s.sums + 8 * v;
      _mm512_store_si512(sums, _mm512_add_epi64(_mm512_load_si512(sums), pushed));
    }
    if (++pushes % PUSHES_PER_FOLD == 0) {
      for (std::size_t v = next / 8; v < vectors; ++v) {
        std::uint64_t* const sums = s.sums + 8 * v;
        _mm512_store_si512(sums, fold(_mm512_load_si512(sums), FOLD));
      }
    }
  }
}

// x R^-1 mod MOD, in [0, 2 MOD) in the high half of each 64-bit lane, for
// x = a R + b p0 R + c p0 p1 R (mod MOD) from the low halves of a, b, c,
// which lie below p0, p1 and p2: x is below (p0 + p1 + p2) MOD, within
// R MOD (asserted), so x plus m MOD stays below 2 R MOD < 2^64.
static_assert(std::uint64_t{PRIMES[0]} + PRIMES[1] + PRIMES[2] - 3 <= std::uint64_t{1} << 32,
              "the vector recombination leaves a residue below 2 MOD");
NAIVE_DP_AVX512 inline __m512i reduce_lanes(__m512i a, __m512i b, __m512i c) {
  const __m512i x =
      _mm512_add_epi64(_mm512_add_epi64(_mm512_mul_epu32(a, broadcast(GARNER.r_mod_mod)),
                                        _mm512_mul_epu32(b, broadcast(GARNER.p0_r_mod_mod))),
                       _mm512_mul_epu32(c, broadcast(GARNER.p01_r_mod_mod)));
  const __m512i m = _mm512_mul_epu32(x, broadcast(GARNER.negated_inverse_mod));
  return _mm512_add_epi64(x, _mm512_mul_epu32(m, broadcast(MOD)));
}

NAIVE_DP_AVX512 void recombine(const PrimeField& field1, const PrimeField& field2,
                               const std::uint32_t* r0, const std::uint32_t* r1,
                               const std::uint32_t* r2, std::uint32_t* out, std::size_t count) {
  const Lanes f1 = lanes(field1), f2 = lanes(field2);
  const __m512i inverse_p0 = broadcast(GARNER.inverse_p0_mod_p1);
  const __m512i inverse_p01 = broadcast(GARNER.inverse_p01_mod_p2);
  const __m512i p0_over_p01 = broadcast(GARNER.p0_over_p01_mod_p2);
  const __m512i mod = broadcast(MOD);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i a = load16(r0 + i);
    const __m512i k1 = sub16(f1, mul16(f1, load16(r1 + i), inverse_p0, inverse_p0),
                             mul16(f1, a, inverse_p0, inverse_p0));
    const __m512i k2 = sub16(f2,
                             sub16(f2, mul16(f2, load16(r2 + i), inverse_p01, inverse_p01),
                                   mul16(f2, a, inverse_p01, inverse_p01)),
                             mul16(f2, k1, p0_over_p01, p0_over_p01));
    const __m512i even = reduce_lanes(a, k1, k2);
    const __m512i odd = reduce_lanes(_mm512_srli_epi64(a, 32), _mm512_srli_epi64(k1, 32),
                                     _mm512_srli_epi64(k2, 32));
    __m512i x = _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(even, 32), odd);  // [0, 2 MOD)
    x = _mm512_min_epu32(x, _mm512_sub_epi32(x, mod));
    const __m512i sum = _mm512_add_epi32(load16(out + i), x);
    store16(out + i, _mm512_min_epu32(sum, _mm512_sub_epi32(sum, mod)));
  }
  portable_kernels().recombine(field1, field2, r0 + i, r1 + i, r2 + i, out + i, count - i);
}

constexpr TransformKernels make_avx512() {
  TransformKernels k{};
  k.name = "avx512";
  k.tail_span = 16;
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

constexpr TransformKernels AVX512 = make_avx512();

}  // namespace

const TransformKernels* avx512_kernels() {
  const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
  return supported ? &AVX512 : nullptr;
}

}  // namespace naive_dp::ntt

#else

namespace naive_dp::ntt {
const TransformKernels* avx512_kernels() { return nullptr; }
}  // namespace naive_dp::ntt

#endif
