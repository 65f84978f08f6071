// Number-theoretic transforms modulo three primes below 2^30, and the
// products built from them. The transform is the "twiddle per block" form:
// stage s splits every block b of the stage before by the root
// roots[b] = w^bitrev(b), so one table serves every stage of every size, and
// the output comes out in bit-reversed order, which pointwise products and
// the inverse transform accept as it is.
#include "ntt.h"

#include <algorithm>
#include <cassert>

#include "modular.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NAIVE_DP_HAVE_AVX2_KERNELS 1
#include <immintrin.h>
// Compiles one function for AVX2; callers check the CPU first.
#define NAIVE_DP_AVX2 __attribute__((target("avx2")))
#endif

namespace naive_dp::ntt {
namespace {

// Sub-transforms of at most this many words run all their stages in cache.
constexpr std::size_t CACHE_WORDS = std::size_t{1} << 14;

constexpr std::uint32_t PRIMES[PRIME_COUNT] = {998244353, 167772161, 469762049};
constexpr std::uint32_t GENERATOR = 3;  // a primitive root of each of them

// Returns base^exponent mod prime.
constexpr std::uint32_t pow_mod_prime(std::uint64_t base, std::uint64_t exponent,
                                      std::uint32_t prime) {
  std::uint64_t result = 1;
  for (base %= prime; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = result * base % prime;
    base = base * base % prime;
  }
  return static_cast<std::uint32_t>(result);
}

// -1/odd mod 2^32, by Newton's iteration (each step doubles the correct
// low bits, from 3).
constexpr std::uint32_t negated_inverse_mod_r(std::uint32_t odd) {
  std::uint32_t inverse = odd;
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return 0u - inverse;
}

// x R mod prime, with R = 2^32: the Montgomery form of x.
constexpr std::uint32_t montgomery_form(std::uint64_t x, std::uint32_t prime) {
  return static_cast<std::uint32_t>((x % prime << 32) % prime);
}

// Constants of Garner's recombination of residues r0, r1, r2 modulo the
// three primes: x = r0 + p0 k1 + p0 p1 k2, with k1 and k2 found modulo p1
// and p2, is the number below the primes' product they describe.
struct Garner {
  // In Montgomery form modulo p1, p2, p2.
  std::uint32_t inverse_p0_mod_p1, inverse_p01_mod_p2, p0_over_p01_mod_p2;
  // p0 p1 mod MOD, for the portable final reduction.
  std::uint32_t p01_mod_mod;
  // For the vector path, which reduces x R modulo MOD the Montgomery way:
  // R, p0 R and p0 p1 R mod MOD, and -1/MOD mod 2^32.
  std::uint32_t r_mod_mod, p0_r_mod_mod, p01_r_mod_mod, negated_inverse_mod;
};

constexpr Garner make_garner() {
  const std::uint32_t p0 = PRIMES[0], p1 = PRIMES[1], p2 = PRIMES[2];
  const std::uint32_t inverse_p01 = pow_mod_prime(std::uint64_t{p0} * p1 % p2, p2 - 2, p2);
  const std::uint64_t p01_mod_mod = std::uint64_t{p0} * p1 % MOD;
  return {montgomery_form(pow_mod_prime(p0, p1 - 2, p1), p1),
          montgomery_form(inverse_p01, p2),
          montgomery_form(std::uint64_t{p0} % p2 * inverse_p01 % p2, p2),
          static_cast<std::uint32_t>(p01_mod_mod),
          static_cast<std::uint32_t>((std::uint64_t{1} << 32) % MOD),
          static_cast<std::uint32_t>((std::uint64_t{p0} << 32) % MOD),
          static_cast<std::uint32_t>((p01_mod_mod << 32) % MOD),
          negated_inverse_mod_r(MOD)};
}

constexpr Garner GARNER = make_garner();

#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
// A prime and its Montgomery constant in every lane, for the AVX2 kernels,
// which keep eight residues per register with the same arithmetic as Field.
struct Lanes {
  __m256i p, negated_inverse;
};
#endif

bool cpu_has_avx2() {
#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

// Arithmetic modulo one prime p < 2^30 in Montgomery form (R = 2^32), and its
// transforms. Values are kept in [0, p).
class Field {
 public:
  Field(std::uint32_t prime, bool vectorized)
      : p_(prime),
        vectorized_(vectorized),
        negated_inverse_(negated_inverse_mod_r(prime)),
        r_mod_p_(static_cast<std::uint32_t>((std::uint64_t{1} << 32) % prime)) {}

  bool vectorized() const { return vectorized_; }
#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
  NAIVE_DP_AVX2 Lanes lanes() const {
    return {_mm256_set1_epi32(static_cast<int>(p_)),
            _mm256_set1_epi32(static_cast<int>(negated_inverse_))};
  }
#endif

  // Returns t R^-1 mod p, for t < p * 2^32.
  std::uint32_t reduce(std::uint64_t t) const {
    const std::uint32_t m = static_cast<std::uint32_t>(t) * negated_inverse_;
    const auto r = static_cast<std::uint32_t>((t + std::uint64_t{m} * p_) >> 32);
    return r >= p_ ? r - p_ : r;
  }
  std::uint32_t mul(std::uint32_t a, std::uint32_t b) const { return reduce(std::uint64_t{a} * b); }
  std::uint32_t add(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t s = a + b;
    return s >= p_ ? s - p_ : s;
  }
  std::uint32_t sub(std::uint32_t a, std::uint32_t b) const { return a >= b ? a - b : a + p_ - b; }
  std::uint32_t to_montgomery(std::uint32_t x) const {
    return static_cast<std::uint32_t>(std::uint64_t{x} * r_mod_p_ % p_);
  }

  // The factor that turns a transformed load (spectrum times R^-1) into the
  // fixed operand of a product of `size`: R^4 / size, so that one Montgomery
  // product with a loaded, transformed operand and an unscaled inverse
  // transform leave the exact cyclic product.
  std::uint32_t prepare_factor(std::size_t size) const {
    const std::uint64_t r2 = std::uint64_t{r_mod_p_} * r_mod_p_ % p_;
    const std::uint64_t r4 = r2 * r2 % p_;
    return static_cast<std::uint32_t>(r4 * pow_mod_prime(size, p_ - 2, p_) % p_);
  }

  // Makes the root tables serve transforms of `size`.
  void reserve(std::size_t size) {
    const std::size_t needed = std::max<std::size_t>(size / 2, 1);
    if (roots_.size() >= needed) return;
    roots_.assign(needed, to_montgomery(1));
    inverse_roots_.assign(needed, to_montgomery(1));
    // roots[2^k + c] = roots[c] * (a primitive 2^(k+2)-th root of unity).
    for (std::size_t k = 0; (std::size_t{1} << k) < needed; ++k) {
      const std::uint32_t root = pow_mod_prime(GENERATOR, (p_ - 1) >> (k + 2), p_);
      const std::uint32_t step = to_montgomery(root);
      const std::uint32_t inverse_step = to_montgomery(pow_mod_prime(root, p_ - 2, p_));
      const std::size_t begin = std::size_t{1} << k;
      for (std::size_t c = 0; c < begin; ++c) {
        roots_[begin + c] = mul(roots_[c], step);
        inverse_roots_[begin + c] = mul(inverse_roots_[c], inverse_step);
      }
    }
  }

  // out[0..size) = in[0..count) R^-1 mod p, then zeros.
  void load(const std::uint32_t* in, std::size_t count, std::uint32_t* out, std::size_t size) const;
  // a[i] = a[i] b[i] R^-1 mod p.
  void multiply(std::uint32_t* a, const std::uint32_t* b, std::size_t size) const;
  // a[i] = a[i] factor R^-1 mod p.
  void scale(std::uint32_t* a, std::size_t size, std::uint32_t factor) const;

  // Natural order in, bit-reversed out; `size` a power of two >= 16.
  void forward(std::uint32_t* a, std::size_t size) const { forward_block(a, size, 0); }
  // Bit-reversed in, natural out, times size.
  void inverse(std::uint32_t* a, std::size_t size) const { inverse_block(a, size, 0); }

 private:
  // Transforms a[0..size), which is block `block` of its stage.
  void forward_block(std::uint32_t* a, std::size_t size, std::size_t block) const;
  void inverse_block(std::uint32_t* a, std::size_t size, std::size_t block) const;
  // Runs all stages of a block that fits in cache.
  void forward_in_cache(std::uint32_t* a, std::size_t size, std::size_t block) const;
  void inverse_in_cache(std::uint32_t* a, std::size_t size, std::size_t block) const;
  // Runs the inverse stages from pairs `half` apart up to the block's top.
  void inverse_stages(std::uint32_t* a, std::size_t size, std::size_t block,
                      std::size_t half) const;
  // One stage on one block: pairs (a[j], a[j + half]) with the given root.
  void forward_pass(std::uint32_t* a, std::size_t half, std::uint32_t root) const;
  void inverse_pass(std::uint32_t* a, std::size_t half, std::uint32_t root) const;
  // Two stages on one block of four quarters, with the block's root and
  // then its two halves' roots: half the loads and stores of two passes.
  void forward_pass4(std::uint32_t* a, std::size_t quarter, std::uint32_t root, std::uint32_t root0,
                     std::uint32_t root1) const;
  void inverse_pass4(std::uint32_t* a, std::size_t quarter, std::uint32_t root, std::uint32_t root0,
                     std::uint32_t root1) const;

#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
  NAIVE_DP_AVX2 void forward_pass_avx2(std::uint32_t* a, std::size_t half,
                                       std::uint32_t root) const;
  NAIVE_DP_AVX2 void inverse_pass_avx2(std::uint32_t* a, std::size_t half,
                                       std::uint32_t root) const;
  NAIVE_DP_AVX2 void forward_pass4_avx2(std::uint32_t* a, std::size_t quarter, std::uint32_t root,
                                        std::uint32_t root0, std::uint32_t root1) const;
  NAIVE_DP_AVX2 void inverse_pass4_avx2(std::uint32_t* a, std::size_t quarter, std::uint32_t root,
                                        std::uint32_t root0, std::uint32_t root1) const;
  // Whole in-cache transforms: passes while pairs are at least 8 apart, and
  // the three stages below fused on 16 words at a time in registers.
  NAIVE_DP_AVX2 void forward_in_cache_avx2(std::uint32_t* a, std::size_t size,
                                           std::size_t block) const;
  NAIVE_DP_AVX2 void inverse_in_cache_avx2(std::uint32_t* a, std::size_t size,
                                           std::size_t block) const;
  NAIVE_DP_AVX2 void multiply_avx2(std::uint32_t* a, const std::uint32_t* b,
                                   std::size_t count) const;
  NAIVE_DP_AVX2 void load_avx2(const std::uint32_t* in, std::size_t count,
                               std::uint32_t* out) const;
#endif

  std::uint32_t p_;
  bool vectorized_;
  std::uint32_t negated_inverse_;             // -p^-1 mod 2^32
  std::uint32_t r_mod_p_;                     // R mod p
  std::vector<std::uint32_t> roots_;          // Montgomery form
  std::vector<std::uint32_t> inverse_roots_;  // Montgomery form
};

void Field::forward_block(std::uint32_t* a, std::size_t size, std::size_t block) const {
  if (size <= CACHE_WORDS) return forward_in_cache(a, size, block);
  const std::size_t quarter = size / 4;
  forward_pass4(a, quarter, roots_[block], roots_[2 * block], roots_[2 * block + 1]);
  for (std::size_t k = 0; k < 4; ++k) forward_block(a + k * quarter, quarter, 4 * block + k);
}

void Field::inverse_block(std::uint32_t* a, std::size_t size, std::size_t block) const {
  if (size <= CACHE_WORDS) return inverse_in_cache(a, size, block);
  const std::size_t quarter = size / 4;
  for (std::size_t k = 0; k < 4; ++k) inverse_block(a + k * quarter, quarter, 4 * block + k);
  inverse_pass4(a, quarter, inverse_roots_[block], inverse_roots_[2 * block],
                inverse_roots_[2 * block + 1]);
}

void Field::forward_in_cache(std::uint32_t* a, std::size_t size, std::size_t block) const {
#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
  if (vectorized_) return forward_in_cache_avx2(a, size, block);
#endif
  std::size_t half = size / 2, blocks = 1;
  for (; half >= 2; half /= 4, blocks *= 4) {
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t at = block * blocks + b;
      forward_pass4(a + 2 * half * b, half / 2, roots_[at], roots_[2 * at], roots_[2 * at + 1]);
    }
  }
  if (half == 1) {
    for (std::size_t b = 0; b < blocks; ++b) forward_pass(a + 2 * b, 1, roots_[block * blocks + b]);
  }
}

void Field::inverse_in_cache(std::uint32_t* a, std::size_t size, std::size_t block) const {
#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
  if (vectorized_) return inverse_in_cache_avx2(a, size, block);
#endif
  inverse_stages(a, size, block, 1);
}

void Field::inverse_stages(std::uint32_t* a, std::size_t size, std::size_t block,
                           std::size_t half) const {
  // Stages pair up from the top, so an odd one out runs first on its own.
  std::size_t stages = 0;
  for (std::size_t h = half; h < size; h *= 2) ++stages;
  if (stages % 2 == 1) {
    const std::size_t blocks = size / (2 * half);
    for (std::size_t b = 0; b < blocks; ++b) {
      inverse_pass(a + 2 * half * b, half, inverse_roots_[block * blocks + b]);
    }
    half *= 2;
  }
  for (; half < size; half *= 4) {
    const std::size_t blocks = size / (4 * half);
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t at = block * blocks + b;
      inverse_pass4(a + 4 * half * b, half, inverse_roots_[at], inverse_roots_[2 * at],
                    inverse_roots_[2 * at + 1]);
    }
  }
}

void Field::forward_pass(std::uint32_t* a, std::size_t half, std::uint32_t root) const {
#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
  if (vectorized_) return forward_pass_avx2(a, half, root);
#endif
  for (std::size_t j = 0; j < half; ++j) {
    const std::uint32_t u = a[j], v = mul(a[j + half], root);
    a[j] = add(u, v);
    a[j + half] = sub(u, v);
  }
}

void Field::inverse_pass(std::uint32_t* a, std::size_t half, std::uint32_t root) const {
#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
  if (vectorized_) return inverse_pass_avx2(a, half, root);
#endif
  for (std::size_t j = 0; j < half; ++j) {
    const std::uint32_t u = a[j], v = a[j + half];
    a[j] = add(u, v);
    a[j + half] = mul(sub(u, v), root);
  }
}

void Field::forward_pass4(std::uint32_t* a, std::size_t quarter, std::uint32_t root,
                          std::uint32_t root0, std::uint32_t root1) const {
#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
  if (vectorized_) return forward_pass4_avx2(a, quarter, root, root0, root1);
#endif
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  for (std::size_t j = 0; j < quarter; ++j) {
    const std::uint32_t x2 = mul(a2[j], root), x3 = mul(a3[j], root);
    const std::uint32_t y0 = add(a0[j], x2), y2 = sub(a0[j], x2);
    const std::uint32_t y1 = mul(add(a1[j], x3), root0), y3 = mul(sub(a1[j], x3), root1);
    a0[j] = add(y0, y1);
    a1[j] = sub(y0, y1);
    a2[j] = add(y2, y3);
    a3[j] = sub(y2, y3);
  }
}

void Field::inverse_pass4(std::uint32_t* a, std::size_t quarter, std::uint32_t root,
                          std::uint32_t root0, std::uint32_t root1) const {
#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
  if (vectorized_) return inverse_pass4_avx2(a, quarter, root, root0, root1);
#endif
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  for (std::size_t j = 0; j < quarter; ++j) {
    const std::uint32_t y0 = add(a0[j], a1[j]), y1 = mul(sub(a0[j], a1[j]), root0);
    const std::uint32_t y2 = add(a2[j], a3[j]), y3 = mul(sub(a2[j], a3[j]), root1);
    a0[j] = add(y0, y2);
    a2[j] = mul(sub(y0, y2), root);
    a1[j] = add(y1, y3);
    a3[j] = mul(sub(y1, y3), root);
  }
}

void Field::load(const std::uint32_t* in, std::size_t count, std::uint32_t* out,
                 std::size_t size) const {
  std::size_t i = 0;
#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
  if (vectorized_) {
    i = count / 8 * 8;
    load_avx2(in, i, out);
  }
#endif
  for (; i < count; ++i) out[i] = reduce(in[i]);
  std::fill(out + count, out + size, 0);
}

void Field::multiply(std::uint32_t* a, const std::uint32_t* b, std::size_t size) const {
  std::size_t i = 0;
#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
  if (vectorized_) {
    i = size / 8 * 8;
    multiply_avx2(a, b, i);
  }
#endif
  for (; i < size; ++i) a[i] = mul(a[i], b[i]);
}

void Field::scale(std::uint32_t* a, std::size_t size, std::uint32_t factor) const {
  for (std::size_t i = 0; i < size; ++i) a[i] = mul(a[i], factor);
}

#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
namespace {

NAIVE_DP_AVX2 inline __m256i add8(const Lanes& f, __m256i a, __m256i b) {
  const __m256i s = _mm256_add_epi32(a, b);
  return _mm256_min_epu32(s, _mm256_sub_epi32(s, f.p));
}

NAIVE_DP_AVX2 inline __m256i sub8(const Lanes& f, __m256i a, __m256i b) {
  const __m256i d = _mm256_sub_epi32(a, b);
  return _mm256_min_epu32(d, _mm256_add_epi32(d, f.p));
}

// Montgomery products a * b R^-1; b_odd holds b's odd lanes in the low
// halves of its 64-bit lanes (for a broadcast b, b itself).
NAIVE_DP_AVX2 inline __m256i mul8(const Lanes& f, __m256i a, __m256i b, __m256i b_odd) {
  const __m256i t_even = _mm256_mul_epu32(a, b);
  const __m256i t_odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), b_odd);
  const __m256i m_even = _mm256_mul_epu32(t_even, f.negated_inverse);
  const __m256i m_odd = _mm256_mul_epu32(t_odd, f.negated_inverse);
  const __m256i r_even = _mm256_add_epi64(t_even, _mm256_mul_epu32(m_even, f.p));
  const __m256i r_odd = _mm256_add_epi64(t_odd, _mm256_mul_epu32(m_odd, f.p));
  const __m256i r = _mm256_blend_epi32(_mm256_srli_epi64(r_even, 32), r_odd, 0xAA);
  return _mm256_min_epu32(r, _mm256_sub_epi32(r, f.p));
}

NAIVE_DP_AVX2 inline __m256i mul8(const Lanes& f, __m256i a, __m256i b) {
  return mul8(f, a, b, _mm256_srli_epi64(b, 32));
}

NAIVE_DP_AVX2 inline __m256i load8(const std::uint32_t* a) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
}

NAIVE_DP_AVX2 inline void store8(std::uint32_t* a, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), v);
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

NAIVE_DP_AVX2 inline void forward_butterfly(const Lanes& f, __m256i& lo, __m256i& hi,
                                            __m256i root) {
  const __m256i v = mul8(f, hi, root);
  hi = sub8(f, lo, v);
  lo = add8(f, lo, v);
}

NAIVE_DP_AVX2 inline void inverse_butterfly(const Lanes& f, __m256i& lo, __m256i& hi,
                                            __m256i root) {
  const __m256i d = sub8(f, lo, hi);
  lo = add8(f, lo, hi);
  hi = mul8(f, d, root);
}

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
    inverse_butterfly(f, lo, hi, root);
  } else {
    forward_butterfly(f, lo, hi, root);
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
NAIVE_DP_AVX2 void small_stages(const Lanes& f, std::uint32_t* a, std::size_t size,
                                const std::uint32_t* roots, std::size_t first) {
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

}  // namespace

NAIVE_DP_AVX2 void Field::forward_pass_avx2(std::uint32_t* a, std::size_t half,
                                            std::uint32_t root) const {
  const Lanes f = lanes();
  const __m256i w = _mm256_set1_epi32(static_cast<int>(root));
  for (std::size_t j = 0; j < half; j += 8) {
    const __m256i u = load8(a + j), v = mul8(f, load8(a + j + half), w, w);
    store8(a + j, add8(f, u, v));
    store8(a + j + half, sub8(f, u, v));
  }
}

NAIVE_DP_AVX2 void Field::inverse_pass_avx2(std::uint32_t* a, std::size_t half,
                                            std::uint32_t root) const {
  const Lanes f = lanes();
  const __m256i w = _mm256_set1_epi32(static_cast<int>(root));
  for (std::size_t j = 0; j < half; j += 8) {
    const __m256i u = load8(a + j), v = load8(a + j + half);
    store8(a + j, add8(f, u, v));
    store8(a + j + half, mul8(f, sub8(f, u, v), w, w));
  }
}

NAIVE_DP_AVX2 void Field::forward_pass4_avx2(std::uint32_t* a, std::size_t quarter,
                                             std::uint32_t root, std::uint32_t root0,
                                             std::uint32_t root1) const {
  const Lanes f = lanes();
  const __m256i w = _mm256_set1_epi32(static_cast<int>(root));
  const __m256i w0 = _mm256_set1_epi32(static_cast<int>(root0));
  const __m256i w1 = _mm256_set1_epi32(static_cast<int>(root1));
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  for (std::size_t j = 0; j < quarter; j += 8) {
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

NAIVE_DP_AVX2 void Field::inverse_pass4_avx2(std::uint32_t* a, std::size_t quarter,
                                             std::uint32_t root, std::uint32_t root0,
                                             std::uint32_t root1) const {
  const Lanes f = lanes();
  const __m256i w = _mm256_set1_epi32(static_cast<int>(root));
  const __m256i w0 = _mm256_set1_epi32(static_cast<int>(root0));
  const __m256i w1 = _mm256_set1_epi32(static_cast<int>(root1));
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  for (std::size_t j = 0; j < quarter; j += 8) {
    const __m256i x0 = load8(a0 + j), x1 = load8(a1 + j), x2 = load8(a2 + j), x3 = load8(a3 + j);
    const __m256i y0 = add8(f, x0, x1), y1 = mul8(f, sub8(f, x0, x1), w0, w0);
    const __m256i y2 = add8(f, x2, x3), y3 = mul8(f, sub8(f, x2, x3), w1, w1);
    store8(a0 + j, add8(f, y0, y2));
    store8(a2 + j, mul8(f, sub8(f, y0, y2), w, w));
    store8(a1 + j, add8(f, y1, y3));
    store8(a3 + j, mul8(f, sub8(f, y1, y3), w, w));
  }
}

NAIVE_DP_AVX2 void Field::forward_in_cache_avx2(std::uint32_t* a, std::size_t size,
                                                std::size_t block) const {
  std::size_t half = size / 2, blocks = 1;
  for (; half >= 16; half /= 4, blocks *= 4) {
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t at = block * blocks + b;
      forward_pass4_avx2(a + 2 * half * b, half / 2, roots_[at], roots_[2 * at],
                         roots_[2 * at + 1]);
    }
  }
  if (half == 8) {
    for (std::size_t b = 0; b < blocks; ++b) {
      forward_pass_avx2(a + 16 * b, 8, roots_[block * blocks + b]);
    }
    blocks *= 2;
  }
  // `blocks` is now the number of blocks of the stage with pairs 4 apart.
  small_stages<false>(lanes(), a, size, roots_.data(), block * blocks);
}

NAIVE_DP_AVX2 void Field::inverse_in_cache_avx2(std::uint32_t* a, std::size_t size,
                                                std::size_t block) const {
  small_stages<true>(lanes(), a, size, inverse_roots_.data(), block * (size / 8));
  inverse_stages(a, size, block, 8);
}

NAIVE_DP_AVX2 void Field::multiply_avx2(std::uint32_t* a, const std::uint32_t* b,
                                        std::size_t count) const {
  const Lanes f = lanes();
  for (std::size_t i = 0; i < count; i += 8) store8(a + i, mul8(f, load8(a + i), load8(b + i)));
}
NAIVE_DP_AVX2 void Field::load_avx2(const std::uint32_t* in, std::size_t count,
                                    std::uint32_t* out) const {
  const Lanes f = lanes();
  const __m256i one = _mm256_set1_epi32(1);  // a Montgomery product with 1 is a reduction
  for (std::size_t i = 0; i < count; i += 8) store8(out + i, mul8(f, load8(in + i), one, one));
}
#endif  // NAIVE_DP_HAVE_AVX2_KERNELS

namespace {

#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
NAIVE_DP_AVX2 inline __m256i broadcast(std::uint32_t x) {
  return _mm256_set1_epi32(static_cast<int>(x));
}

// x R^-1 mod MOD, in [0, 2 MOD) in the high half of each 64-bit lane, for
// x = a R + b p0 R + c p0 p1 R (mod MOD) from the low halves of a, b, c:
// every term is below 2^60, so x, plus m MOD, stays below 2^63.
NAIVE_DP_AVX2 inline __m256i reduce_lanes(__m256i a, __m256i b, __m256i c) {
  const __m256i x =
      _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epu32(a, broadcast(GARNER.r_mod_mod)),
                                        _mm256_mul_epu32(b, broadcast(GARNER.p0_r_mod_mod))),
                       _mm256_mul_epu32(c, broadcast(GARNER.p01_r_mod_mod)));
  const __m256i m = _mm256_mul_epu32(x, broadcast(GARNER.negated_inverse_mod));
  return _mm256_add_epi64(x, _mm256_mul_epu32(m, broadcast(MOD)));
}

// recombine, eight outputs at a time; returns how many it did.
NAIVE_DP_AVX2 std::size_t recombine_avx2(const Field& field1, const Field& field2,
                                         const std::uint32_t* r0, const std::uint32_t* r1,
                                         const std::uint32_t* r2, std::uint32_t* out,
                                         std::size_t count) {
  const Lanes f1 = field1.lanes(), f2 = field2.lanes();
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
  return i;
}
#endif

// Adds to out[i] the residue modulo MOD of the number with residues r0[i],
// r1[i], r2[i] modulo the three primes, for i < count.
void recombine(const Field& field1, const Field& field2, const std::uint32_t* r0,
               const std::uint32_t* r1, const std::uint32_t* r2, std::uint32_t* out,
               std::size_t count) {
  std::size_t i = 0;
#ifdef NAIVE_DP_HAVE_AVX2_KERNELS
  if (field1.vectorized()) i = recombine_avx2(field1, field2, r0, r1, r2, out, count);
#endif
  for (; i < count; ++i) {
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

}  // namespace

Convolver::Convolver(Kernels kernels) {
  const bool vector = kernels == Kernels::best && cpu_has_avx2();
  for (int k = 0; k < PRIME_COUNT; ++k) fields_[k] = std::make_unique<Field>(PRIMES[k], vector);
}

Convolver::~Convolver() = default;

bool Convolver::vectorized() const { return fields_[0]->vectorized(); }

void Convolver::prepare(const std::uint32_t* values, std::size_t count, std::size_t size,
                        std::uint32_t* spectrum) {
  assert(count <= size && size >= MIN_SIZE && size <= MAX_SIZE && (size & (size - 1)) == 0);
  for (int k = 0; k < PRIME_COUNT; ++k) {
    Field& field = *fields_[k];
    std::uint32_t* out = spectrum + k * size;
    field.reserve(size);
    field.load(values, count, out, size);
    field.forward(out, size);
    field.scale(out, size, field.prepare_factor(size));
  }
}

void Convolver::multiply_add(const std::uint32_t* values, std::size_t count,
                             const std::uint32_t* spectrum, std::size_t size, std::size_t first,
                             std::size_t out_count, std::uint32_t* out) {
  assert(count <= size && first + out_count <= size && size >= MIN_SIZE && size <= MAX_SIZE &&
         (size & (size - 1)) == 0);
  if (scratch_.size() < size) scratch_.resize(size);
  if (residues_.size() < 2 * out_count) residues_.resize(2 * out_count);
  std::uint32_t* work = scratch_.data();
  for (int k = 0; k < PRIME_COUNT; ++k) {
    Field& field = *fields_[k];
    field.reserve(size);
    field.load(values, count, work, size);
    field.forward(work, size);
    field.multiply(work, spectrum + k * size, size);
    field.inverse(work, size);
    if (k + 1 < PRIME_COUNT) {
      std::copy(work + first, work + first + out_count, residues_.data() + k * out_count);
    }
  }
  recombine(*fields_[1], *fields_[2], residues_.data(), residues_.data() + out_count, work + first,
            out, out_count);
}

std::vector<std::uint32_t> multiply(const std::vector<std::uint32_t>& a,
                                    const std::vector<std::uint32_t>& b, Kernels kernels) {
  if (a.empty() || b.empty()) return {};
  const std::size_t length = a.size() + b.size() - 1;
  std::size_t size = MIN_SIZE;
  while (size < length) size *= 2;
  assert(size <= MAX_SIZE);
  Convolver convolver(kernels);
  std::vector<std::uint32_t> spectrum(Convolver::spectrum_words(size));
  std::vector<std::uint32_t> product(length, 0);
  convolver.prepare(b.data(), b.size(), size, spectrum.data());
  convolver.multiply_add(a.data(), a.size(), spectrum.data(), size, 0, length, product.data());
  return product;
}

}  // namespace naive_dp::ntt
