// The NEON kernel table (aarch64): four residues a register. All but its
// tails are the shared vector loops (vector_kernels-inl.h) over the NEON
// vocabulary (vector_neon.h); its tails do the four smallest stages of a
// transform on 16 words in four registers: two between registers, with
// broadcast roots, and two inside them, by NEON's zips and unzips.
// neon_kernels() asks the CPU first.
#include "kernels.h"

#if defined(__aarch64__) && defined(__ARM_NEON)
#include <sys/auxv.h>

#include "vector_neon.h"

#define NAIVE_DP_TARGET NAIVE_DP_NEON
#define NAIVE_DP_TARGET_NAMESPACE neon
#include "vector_modular-inl.h"

namespace naive_dp::ntt::neon {
namespace {

// The smallest stages the tails run: pairs 8 and 4 apart between the
// registers of a group of 16 words, 2 and 1 apart inside them.
constexpr int TAIL_STAGES = 4;

// Splits the 8 words x, y of two registers into the first and second
// members of their pairs (lo, hi), 2 apart (split2) or 1 apart (split1),
// and joins them back.
inline void split2(Vec x, Vec y, Vec& lo, Vec& hi) {
  lo = as32(vzip1q_u64(as64(x), as64(y)));
  hi = as32(vzip2q_u64(as64(x), as64(y)));
}
inline void split1(Vec x, Vec y, Vec& lo, Vec& hi) {
  lo = vuzp1q_u32(x, y);
  hi = vuzp2q_u32(x, y);
}
inline void join1(Vec lo, Vec hi, Vec& x, Vec& y) {
  x = vzip1q_u32(lo, hi);
  y = vzip2q_u32(lo, hi);
}
// split2 is its own inverse on (lo, hi).

// The roots, lane by lane, for the 8 words of register pair g at the stage
// with pairs `half` apart: its two blocks' {r0, r0, r1, r1} (half 2), or
// its four blocks' {r0, r1, r2, r3} (half 1).
template <int half>
inline Vec roots_for(const std::uint32_t* roots, std::size_t g) {
  static_assert(half == 2 || half == 1);
  if constexpr (half == 2) {
    const uint32x2_t two = vld1_u32(roots + 2 * g);
    const Vec both = vcombine_u32(two, two);
    return vzip1q_u32(both, both);
  } else {
    return load(roots + 4 * g);
  }
}

// A butterfly on (lo, hi), times_root multiplying by its root.
template <bool inverse, typename TimesRoot>
inline void butterfly(const Lanes& f, Vec& lo, Vec& hi, const TimesRoot& times_root) {
  if constexpr (inverse) {
    const Vec d = sub(f, lo, hi);
    lo = add(f, lo, hi);
    hi = times_root(d);
  } else {
    const Vec v = times_root(hi);
    hi = sub(f, lo, v);
    lo = add(f, lo, v);
  }
}

// A stage between registers x and y (pairs a register or two apart), all
// of whose words take the root of block b.
template <bool inverse, bool shoup>
inline void between_stage(const Lanes& f, Vec& x, Vec& y, const StageRoots& roots, std::size_t b) {
  const Vec root = broadcast(roots.roots[b]);
  butterfly<inverse>(f, x, y, [&](Vec a) {
    if constexpr (shoup) {
      const Vec quotient = broadcast(roots.quotients[b]);
      return mul(f, a, Twiddle{root, quotient, quotient});
    } else {
      return mul(f, a, root, root);
    }
  });
}

// A stage with pairs `half` (2 or 1) apart inside the registers x, y,
// which are register pair g of the block (8 words each).
template <bool inverse, int half, bool shoup>
inline void inside_stage(const Lanes& f, Vec& x, Vec& y, const StageRoots& roots, std::size_t g) {
  Vec lo, hi;
  if constexpr (half == 2) {
    split2(x, y, lo, hi);
  } else {
    split1(x, y, lo, hi);
  }
  const Vec root = roots_for<half>(roots.roots, g);
  butterfly<inverse>(f, lo, hi, [&](Vec a) {
    if constexpr (shoup) {
      const Vec quotient = roots_for<half>(roots.quotients, g);
      return mul(f, a, Twiddle{root, quotient, high(quotient)});
    } else {
      return mul(f, a, root);
    }
  });
  if constexpr (half == 2) {
    split2(lo, hi, x, y);
  } else {
    join1(lo, hi, x, y);
  }
}

// The four smallest stages of a block of `size` words (at least 16), 16
// words at a time: pairs 8, 4, 2 and 1 apart going forward, the other way
// round going back. `first` is the block's first block at the stage with
// pairs 8 apart; the later stages start at twice, four and eight times
// that.
template <bool inverse, bool shoup>
void small_stages(const PrimeField& field, std::uint32_t* a, std::size_t size, std::size_t first) {
  const Lanes f = lanes(field);
  const StageRoots roots = root_tables(field, inverse, shoup);
  const StageRoots roots8 = roots.from(first), roots4 = roots.from(2 * first),
                   roots2 = roots.from(4 * first), roots1 = roots.from(8 * first);
  for (std::size_t q = 0; q < size / 16; ++q) {
    std::uint32_t* const group = a + 16 * q;
    Vec r0 = load(group), r1 = load(group + 4), r2 = load(group + 8), r3 = load(group + 12);
    if constexpr (inverse) {
      inside_stage<true, 1, shoup>(f, r0, r1, roots1, 2 * q);
      inside_stage<true, 1, shoup>(f, r2, r3, roots1, 2 * q + 1);
      inside_stage<true, 2, shoup>(f, r0, r1, roots2, 2 * q);
      inside_stage<true, 2, shoup>(f, r2, r3, roots2, 2 * q + 1);
      between_stage<true, shoup>(f, r0, r1, roots4, 2 * q);
      between_stage<true, shoup>(f, r2, r3, roots4, 2 * q + 1);
      between_stage<true, shoup>(f, r0, r2, roots8, q);
      between_stage<true, shoup>(f, r1, r3, roots8, q);
    } else {
      between_stage<false, shoup>(f, r0, r2, roots8, q);
      between_stage<false, shoup>(f, r1, r3, roots8, q);
      between_stage<false, shoup>(f, r0, r1, roots4, 2 * q);
      between_stage<false, shoup>(f, r2, r3, roots4, 2 * q + 1);
      inside_stage<false, 2, shoup>(f, r0, r1, roots2, 2 * q);
      inside_stage<false, 2, shoup>(f, r2, r3, roots2, 2 * q + 1);
      inside_stage<false, 1, shoup>(f, r0, r1, roots1, 2 * q);
      inside_stage<false, 1, shoup>(f, r2, r3, roots1, 2 * q + 1);
    }
    store(group, r0);
    store(group + 4, r1);
    store(group + 8, r2);
    store(group + 12, r3);
  }
}

}  // namespace
}  // namespace naive_dp::ntt::neon

#include "vector_kernels-inl.h"

namespace naive_dp::ntt {

const TransformKernels* neon_kernels() {
  static constexpr TransformKernels NEON = neon::vector_kernels("neon");
  return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0 ? &NEON : nullptr;
}

}  // namespace naive_dp::ntt

#else

namespace naive_dp::ntt {
const TransformKernels* neon_kernels() { return nullptr; }
}  // namespace naive_dp::ntt

#endif
