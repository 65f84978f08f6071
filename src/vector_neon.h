// The vector vocabulary of NEON (aarch64's Advanced SIMD): the few
// operations on registers of four 32-bit words (two 64-bit lanes) that the
// vector kernels are written in (vector_modular-inl.h,
// vector_kernels-inl.h). Every aarch64 CPU that Linux runs has NEON, and
// the compiler's baseline includes it, so no function needs a target
// attribute of its own.
//
// The shared kernels take the products of 32-bit words in 64-bit lanes, as
// x86's even-word multiply makes them: here the lanes' low (or high) words
// are narrowed into a half register first, and one long multiply makes
// both lanes' products.
#pragma once

#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#define NAIVE_DP_NEON

namespace naive_dp::ntt::neon {

using Vec = uint32x4_t;
// 32-bit words a register.
constexpr std::size_t WORDS = 4;

inline uint64x2_t as64(Vec a) { return vreinterpretq_u64_u32(a); }
inline Vec as32(uint64x2_t a) { return vreinterpretq_u32_u64(a); }

inline Vec broadcast(std::uint32_t x) { return vdupq_n_u32(x); }
inline Vec broadcast64(std::uint64_t x) { return as32(vdupq_n_u64(x)); }
inline Vec zero() { return vdupq_n_u32(0); }

inline Vec load(const std::uint32_t* a) { return vld1q_u32(a); }
inline Vec load(const std::uint64_t* a) { return as32(vld1q_u64(a)); }
inline void store(std::uint32_t* a, Vec v) { vst1q_u32(a, v); }
inline void store(std::uint64_t* a, Vec v) { vst1q_u64(a, as64(v)); }

// Word by word.
inline Vec add32(Vec a, Vec b) { return vaddq_u32(a, b); }
inline Vec sub32(Vec a, Vec b) { return vsubq_u32(a, b); }
inline Vec min32(Vec a, Vec b) { return vminq_u32(a, b); }
inline Vec mullo32(Vec a, Vec b) { return vmulq_u32(a, b); }

// 64-bit lane by lane: the sum; the product of the lanes' low words; each
// lane's high word moved to its low one; its low word alone.
inline Vec add64(Vec a, Vec b) { return as32(vaddq_u64(as64(a), as64(b))); }
inline Vec mul_low(Vec a, Vec b) { return as32(vmull_u32(vmovn_u64(as64(a)), vmovn_u64(as64(b)))); }
inline Vec high(Vec a) { return as32(vshrq_n_u64(as64(a), 32)); }
inline Vec low(Vec a) { return as32(vandq_u64(as64(a), vdupq_n_u64(0xffffffff))); }

// The high words of a's and of b's 64-bit lanes, in turn: lane i's of a in
// word 2 i, of b in word 2 i + 1. One transpose of odd words.
inline Vec high_words(Vec a, Vec b) { return vtrn2q_u32(a, b); }
// The words in reverse order.
inline Vec reverse(Vec a) {
  const Vec pairs = vrev64q_u32(a);
  return vextq_u32(pairs, pairs, 2);
}

// The words of `a` where `signs` is nonzero, 0 elsewhere.
inline Vec keep_where_nonzero(Vec a, Vec signs) { return vandq_u32(a, vtstq_u32(signs, signs)); }
// Stores first + k for each nonzero word k of `signs`, in order, at `out`
// (which has room for WORDS), and returns how many: four words are few
// enough to list one by one, each store unconditional.
inline std::size_t list_nonzero(Vec signs, std::uint32_t first, std::uint32_t* out) {
  std::uint32_t words[WORDS];
  vst1q_u32(words, signs);
  std::size_t listed = 0;
  for (std::size_t k = 0; k < WORDS; ++k) {
    out[listed] = first + static_cast<std::uint32_t>(k);
    listed += words[k] != 0;
  }
  return listed;
}

}  // namespace naive_dp::ntt::neon

#endif
