// The entries of a vector kernel table that are the same loop at every
// width, written once over the vector vocabulary (vector_avx2.h,
// vector_avx512.h, vector_neon.h) and its modular arithmetic
// (vector_modular-inl.h), and the table made of them with the target's own
// tails.
//
// Included once per target, inside no namespace, after
// vector_modular-inl.h and the target's small_stages<inverse, shoup> over
// its TAIL_STAGES smallest stages, with NAIVE_DP_TARGET and
// NAIVE_DP_TARGET_NAMESPACE still defined; so there is no include guard.
// The target's file then makes its table with vector_kernels().
// Bounds: sums of products are kept unreduced in 64-bit lanes and folded
// by the bounds of lane_sums.h, which asserts them.
// Tested: every entry of every table against independent modular
// arithmetic, its transforms against the portable table's, and its
// products against schoolbook products (kernels_test.cc).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels.h"
#include "lane_sums.h"

namespace naive_dp::ntt::NAIVE_DP_TARGET_NAMESPACE {
namespace {

// 64-bit lanes a register.
constexpr std::size_t LANES64 = WORDS / 2;

// A broadcast root's Montgomery products: its odd words are itself.
struct Broadcast {
  Vec w;
};
NAIVE_DP_TARGET inline Vec mul(const Lanes& f, Vec a, const Broadcast& b) {
  return mul(f, a, b.w, b.w);
}

// Runs pass(w...) with the roots of `blocks` (indices into the field's
// roots, or inverse roots): as twiddles where the field keeps their
// quotients, else as broadcasts for Montgomery's products.
template <std::size_t N, typename Pass>
NAIVE_DP_TARGET inline void with_roots(const PrimeField& field, bool inverse,
                                       const std::size_t (&blocks)[N], const Pass& pass) {
  if (blocks[N - 1] < field.quotients()) {
    const StageRoots kept = root_tables(field, inverse, true);
    Twiddle w[N];
    for (std::size_t k = 0; k < N; ++k) {
      const Vec quotient = broadcast(kept.quotients[blocks[k]]);
      w[k] = {broadcast(kept.roots[blocks[k]]), quotient, quotient};
    }
    if constexpr (N == 1) return pass(w[0]);
    if constexpr (N == 3) return pass(w[0], w[1], w[2]);
  }
  const StageRoots montgomery = root_tables(field, inverse, false);
  Broadcast w[N];
  for (std::size_t k = 0; k < N; ++k) w[k] = {broadcast(montgomery.roots[blocks[k]])};
  if constexpr (N == 1) pass(w[0]);
  if constexpr (N == 3) pass(w[0], w[1], w[2]);
}

NAIVE_DP_TARGET void forward_pass(const PrimeField& field, std::uint32_t* a, std::size_t half,
                                  std::size_t at) {
  const Lanes f = lanes(field);
  with_roots(field, false, {at}, [&](const auto& w) NAIVE_DP_TARGET {
    for (std::size_t j = 0; j < half; j += WORDS) {
      const Vec u = load(a + j), v = mul(f, load(a + j + half), w);
      store(a + j, add(f, u, v));
      store(a + j + half, sub(f, u, v));
    }
  });
}

NAIVE_DP_TARGET void inverse_pass(const PrimeField& field, std::uint32_t* a, std::size_t half,
                                  std::size_t at) {
  const Lanes f = lanes(field);
  with_roots(field, true, {at}, [&](const auto& w) NAIVE_DP_TARGET {
    for (std::size_t j = 0; j < half; j += WORDS) {
      const Vec u = load(a + j), v = load(a + j + half);
      store(a + j, add(f, u, v));
      store(a + j + half, mul(f, sub(f, u, v), w));
    }
  });
}

NAIVE_DP_TARGET void forward_pass4(const PrimeField& field, std::uint32_t* a, std::size_t quarter,
                                   std::size_t count, std::size_t at) {
  const Lanes f = lanes(field);
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  with_roots(field, false, {at, 2 * at, 2 * at + 1},
             [&](const auto& w, const auto& w0, const auto& w1) NAIVE_DP_TARGET {
               for (std::size_t j = 0; j < count; j += WORDS) {
                 const Vec x0 = load(a0 + j), x1 = load(a1 + j);
                 const Vec x2 = mul(f, load(a2 + j), w), x3 = mul(f, load(a3 + j), w);
                 const Vec y0 = add(f, x0, x2), y2 = sub(f, x0, x2);
                 const Vec y1 = mul(f, add(f, x1, x3), w0), y3 = mul(f, sub(f, x1, x3), w1);
                 store(a0 + j, add(f, y0, y1));
                 store(a1 + j, sub(f, y0, y1));
                 store(a2 + j, add(f, y2, y3));
                 store(a3 + j, sub(f, y2, y3));
               }
             });
}

NAIVE_DP_TARGET void inverse_pass4(const PrimeField& field, std::uint32_t* a, std::size_t quarter,
                                   std::size_t count, std::size_t at) {
  const Lanes f = lanes(field);
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  with_roots(field, true, {at, 2 * at, 2 * at + 1},
             [&](const auto& w, const auto& w0, const auto& w1) NAIVE_DP_TARGET {
               for (std::size_t j = 0; j < count; j += WORDS) {
                 const Vec x0 = load(a0 + j), x1 = load(a1 + j), x2 = load(a2 + j),
                           x3 = load(a3 + j);
                 const Vec y0 = add(f, x0, x1), y1 = mul(f, sub(f, x0, x1), w0);
                 const Vec y2 = add(f, x2, x3), y3 = mul(f, sub(f, x2, x3), w1);
                 store(a0 + j, add(f, y0, y2));
                 store(a2 + j, mul(f, sub(f, y0, y2), w));
                 store(a1 + j, add(f, y1, y3));
                 store(a3 + j, mul(f, sub(f, y1, y3), w));
               }
             });
}

NAIVE_DP_TARGET void reduce(const PrimeField& field, const std::uint32_t* in, std::size_t count,
                            std::uint32_t* out) {
  const Lanes f = lanes(field);
  const Vec one = broadcast(1);  // a Montgomery product with 1 is a reduction
  std::size_t i = 0;
  for (; i + WORDS <= count; i += WORDS) store(out + i, mul(f, load(in + i), one, one));
  portable_kernels().reduce(field, in + i, count - i, out + i);
}

NAIVE_DP_TARGET void multiply(const PrimeField& field, std::uint32_t* a, const std::uint32_t* b,
                              std::size_t count) {
  const Lanes f = lanes(field);
  std::size_t i = 0;
  for (; i + WORDS <= count; i += WORDS) store(a + i, mul(f, load(a + i), load(b + i)));
  portable_kernels().multiply(field, a + i, b + i, count - i);
}

NAIVE_DP_TARGET void scale(const PrimeField& field, std::uint32_t* a, std::size_t count,
                           std::uint32_t factor) {
  const Lanes f = lanes(field);
  const Vec w = broadcast(factor);
  std::size_t i = 0;
  for (; i + WORDS <= count; i += WORDS) store(a + i, mul(f, load(a + i), w, w));
  portable_kernels().scale(field, a + i, count - i, factor);
}

// Each product is added to a 64-bit lane unreduced; a lane is folded (by
// R mod p) after as many products as fit, and reduced once at the end: a
// third of the multiplications of a Montgomery product and sum per term.
// Asks for the words PREFETCH_WORDS past p, which may lie past its block:
// a prefetch never faults, and the address is made as a number, so no
// pointer leaves its block.
inline void prefetch_ahead(const std::uint32_t* p) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) +
                                                   PREFETCH_WORDS * sizeof *p));
}

NAIVE_DP_TARGET void multiply_sum(const PrimeField& field, std::uint32_t* sum, std::size_t terms,
                                  const Transformed* a, const Prepared* b, std::size_t offset,
                                  std::size_t count, bool accumulate) {
  const Lanes f = lanes(field);
  const std::uint64_t r_mod_p = field.r_mod_p();
  const std::size_t per_fold = products_per_montgomery_fold(field);
  Vec even[SUM_BLOCK / WORDS], odd[SUM_BLOCK / WORDS];
  const std::size_t vector_words = count / WORDS * WORDS;
  for (std::size_t i = 0; i < vector_words; i += SUM_BLOCK) {
    const std::size_t vectors = std::min(SUM_BLOCK, vector_words - i) / WORDS;
    for (std::size_t first = 0; first < terms || first == 0; first += per_fold) {
      const std::size_t stop = std::min(terms, first + per_fold);
      for (std::size_t v = 0; v < vectors; ++v) {
        const std::size_t at = offset + i + WORDS * v;
        Vec e = first == 0 ? zero() : even[v];
        Vec o = first == 0 ? zero() : odd[v];
        for (std::size_t j = first; j < stop; ++j) {
          prefetch_ahead(a[j].words + at);
          prefetch_ahead(b[j].words + at);
          const Vec x = load(a[j].words + at), y = load(b[j].words + at);
          e = add64(e, mul_low(x, y));
          o = add64(o, mul_low(high(x), high(y)));
        }
        even[v] = fold(e, r_mod_p);
        odd[v] = fold(o, r_mod_p);
      }
    }
    for (std::size_t v = 0; v < vectors; ++v) {
      std::uint32_t* out = sum + i + WORDS * v;
      const Vec r = redc(f, even[v], odd[v]);
      store(out, accumulate ? add(f, load(out), r) : r);
    }
  }
  portable_kernels().multiply_sum(field, sum + vector_words, terms, a, b, offset + vector_words,
                                  count - vector_words, accumulate);
}

// As multiply_sum, for two sums at once: each term's a[j] and b[j + 1] are
// read once, and b[j + 1] is kept for the next sum's following term.
NAIVE_DP_TARGET void multiply_sum_pair(const PrimeField& field, std::uint32_t* sum,
                                       std::uint32_t* next, std::size_t terms, const Transformed* a,
                                       const Prepared* b, std::size_t offset, std::size_t count) {
  const Lanes f = lanes(field);
  const std::uint64_t r_mod_p = field.r_mod_p();
  const std::size_t per_fold = products_per_montgomery_fold(field);
  // Even and odd words' lanes of the sum and of the next, a vector each.
  Vec accumulated[SUM_BLOCK / WORDS][4];
  const std::size_t vector_words = count / WORDS * WORDS;
  for (std::size_t i = 0; i < vector_words; i += SUM_BLOCK) {
    const std::size_t vectors = std::min(SUM_BLOCK, vector_words - i) / WORDS;
    for (std::size_t first = 0; first < terms || first == 0; first += per_fold) {
      const std::size_t stop = std::min(terms, first + per_fold);
      for (std::size_t v = 0; v < vectors; ++v) {
        const std::size_t at = offset + i + WORDS * v;
        Vec* const lane = accumulated[v];
        Vec se = first == 0 ? zero() : lane[0];
        Vec so = first == 0 ? zero() : lane[1];
        Vec ne = first == 0 ? zero() : lane[2];
        Vec no = first == 0 ? zero() : lane[3];
        Vec y = load(b[first].words + at), y_odd = high(y);
        for (std::size_t j = first; j < stop; ++j) {
          prefetch_ahead(a[j].words + at);
          prefetch_ahead(b[j + 1].words + at);
          const Vec x = load(a[j].words + at), x_odd = high(x);
          const Vec z = load(b[j + 1].words + at), z_odd = high(z);
          se = add64(se, mul_low(x, z));
          so = add64(so, mul_low(x_odd, z_odd));
          ne = add64(ne, mul_low(x, y));
          no = add64(no, mul_low(x_odd, y_odd));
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
      store(sum + i + WORDS * v, redc(f, accumulated[v][0], accumulated[v][1]));
      store(next + i + WORDS * v, redc(f, accumulated[v][2], accumulated[v][3]));
    }
  }
  portable_kernels().multiply_sum_pair(field, sum + vector_words, next + vector_words, terms, a, b,
                                       offset + vector_words, count - vector_words);
}

// Stores the 64-bit lanes of sums of even and odd words: lanes[0][i] is
// word 2 i's sum, lanes[1][i] word 2 i + 1's.
NAIVE_DP_TARGET inline void store_lanes(Vec even, Vec odd, std::uint64_t (&lanes)[2][LANES64]) {
  store(lanes[0], even);
  store(lanes[1], odd);
}

// WORDS products a[k..k+WORDS) times b[-k-WORDS+1..-k] reversed at a time, summed in
// 64-bit lanes (even and odd words apart) and folded every few. Short
// sums, such as a leaf's, are quicker in scalar code.
NAIVE_DP_TARGET std::uint32_t dot_reversed(const std::uint32_t* a, const std::uint32_t* b,
                                           std::size_t count) {
  if (count < 32) return portable_kernels().dot_reversed(a, b, count);
  Vec even = zero(), odd = zero();
  std::size_t k = 0;
  while (k + WORDS <= count) {
    for (std::size_t stop = k + WORDS * PRODUCTS_PER_FOLD; k + WORDS <= count && k < stop;
         k += WORDS) {
      const Vec x = load(a + k), y = reverse(load(b - k - (WORDS - 1)));
      even = add64(even, mul_low(x, y));
      odd = add64(odd, mul_low(high(x), high(y)));
    }
    even = fold(even, FOLD);
    odd = fold(odd, FOLD);
  }
  std::uint64_t lanes[2][LANES64];
  store_lanes(even, odd, lanes);
  std::uint64_t sum = 0;
  for (const auto& half : lanes) {
    for (const std::uint64_t lane : half) sum = (sum + lane % MOD) % MOD;
  }
  for (; k < count; ++k) sum += std::uint64_t{a[k]} * *(b - k);
  return static_cast<std::uint32_t>(sum % MOD);
}

// GROUPS x WORDS outputs of convolve_add at once: each h[k] is broadcast and
// multiplies WORDS consecutive w, so no lane is reversed, and each output's
// lane is reduced once, at the end.
template <std::size_t GROUPS>
NAIVE_DP_TARGET inline void convolve_groups(std::uint32_t* out, const std::uint32_t* h,
                                            std::size_t inputs, const std::uint32_t* w) {
  Vec even[GROUPS], odd[GROUPS];
  for (std::size_t g = 0; g < GROUPS; ++g) even[g] = odd[g] = zero();
  for (std::size_t k = 0; k < inputs;) {
    for (const std::size_t stop = std::min(inputs, k + PRODUCTS_PER_FOLD); k < stop; ++k) {
      const Vec x = broadcast(h[k]);
      for (std::size_t g = 0; g < GROUPS; ++g) {
        const Vec y = load(w + WORDS * g - k);
        even[g] = add64(even[g], mul_low(x, y));
        odd[g] = add64(odd[g], mul_low(x, high(y)));
      }
    }
    for (std::size_t g = 0; g < GROUPS; ++g) {
      even[g] = fold(even[g], FOLD);
      odd[g] = fold(odd[g], FOLD);
    }
  }
  for (std::size_t g = 0; g < GROUPS; ++g) {
    std::uint64_t lanes[2][LANES64];
    store_lanes(even[g], odd[g], lanes);
    for (std::size_t i = 0; i < WORDS; ++i) {
      std::uint32_t& o = out[WORDS * g + i];
      const auto sum = static_cast<std::uint32_t>(o + lanes[i % 2][i / 2] % MOD);
      o = sum >= MOD ? sum - MOD : sum;
    }
  }
}

NAIVE_DP_TARGET void convolve_add(std::uint32_t* out, std::size_t outputs, const std::uint32_t* h,
                                  std::size_t inputs, const std::uint32_t* w) {
  std::size_t q = 0;
  for (; q + 4 * WORDS <= outputs; q += 4 * WORDS) convolve_groups<4>(out + q, h, inputs, w + q);
  for (; q + WORDS <= outputs; q += WORDS) convolve_groups<1>(out + q, h, inputs, w + q);
  portable_kernels().convolve_add(out + q, outputs - q, h, inputs, w + q);
}

// The positions of nonzero sign are finished POSITIONS_PER_PUSH at a time
// in scalar code (lane_sums.h), each group then pushed to every later
// position from the next group's first at once, a 64-bit sum a lane; that
// first sum is carried in a scalar, so the chain from one position to the
// next is one reduction and one product. Every live sum gains
// POSITIONS_PER_PUSH products a push and is folded, as it is stored, every
// PUSHES_PER_FOLD pushes.
NAIVE_DP_TARGET void online_convolve(std::uint32_t* values, std::size_t count,
                                     const std::uint32_t* w, const std::uint32_t* signs) {
  static_assert(POSITIONS_PER_PUSH == 4, "a push multiplies four values");
  if (count < 32) return portable_kernels().online_convolve(values, count, w, signs);
  // A register of signs at a time: the values of sign 0 zeroed, the others'
  // positions listed, without branches (signs are as good as random).
  const auto keep_signed = [](std::uint32_t* v, std::size_t n, const std::uint32_t* sign,
                              std::uint32_t* positions) NAIVE_DP_TARGET {
    std::size_t listed = 0, k = 0;
    for (; k + WORDS <= n; k += WORDS) {
      const Vec s = load(sign + k);
      store(v + k, keep_where_nonzero(load(v + k), s));
      listed += list_nonzero(s, static_cast<std::uint32_t>(k), positions + listed);
    }
    for (; k < n; ++k) {
      const std::uint32_t kept = 0u - static_cast<std::uint32_t>(sign[k] != 0);
      v[k] &= kept;
      positions[listed] = static_cast<std::uint32_t>(k);
      listed += kept & 1;
    }
    return listed;
  };
  using Sums = OnlineSums<LANES64, decltype(keep_signed)>;
  static_assert(Sums::BLOCK == WORDS, "a block of sums is one register of w");
  const std::size_t blocks = (count + WORDS - 1) / WORDS;
  Sums s(values, count, w, signs, keep_signed);
  std::size_t at[POSITIONS_PER_PUSH];
  std::uint64_t h[POSITIONS_PER_PUSH];
  std::size_t pushes = 0;
  for (std::size_t first = 0;; first += POSITIONS_PER_PUSH) {
    const std::size_t next = s.finish_group(values, w, signs, first, at, h);
    if (next == 0) return;
    const Vec h0 = broadcast64(h[0]), h1 = broadcast64(h[1]), h2 = broadcast64(h[2]),
              h3 = broadcast64(h[3]);
    // Each block's even positions take the low words of w's 64-bit lanes,
    // its odd ones the high words.
    const auto push = [&](auto folds) NAIVE_DP_TARGET {
      for (std::size_t b = next / WORDS; b < blocks; ++b) {
        const std::uint32_t* y = s.w32 + WORDS + WORDS * b;
        const Vec y0 = load(y - at[0]), y1 = load(y - at[1]), y2 = load(y - at[2]),
                  y3 = load(y - at[3]);
        const Vec even =
            add64(add64(mul_low(h0, y0), mul_low(h1, y1)), add64(mul_low(h2, y2), mul_low(h3, y3)));
        const Vec odd = add64(add64(mul_low(h0, high(y0)), mul_low(h1, high(y1))),
                              add64(mul_low(h2, high(y2)), mul_low(h3, high(y3))));
        std::uint64_t* const sums = s.sums + WORDS * b;
        const Vec even_sum = add64(load(sums), even), odd_sum = add64(load(sums + LANES64), odd);
        if constexpr (decltype(folds)::value) {
          store(sums, fold(even_sum, FOLD));
          store(sums + LANES64, fold(odd_sum, FOLD));
        } else {
          store(sums, even_sum);
          store(sums + LANES64, odd_sum);
        }
      }
    };
    if (++pushes % PUSHES_PER_FOLD == 0) {
      push(std::true_type{});
    } else {
      push(std::false_type{});
    }
  }
}

// A lane a stretch, two registers of them at once (each product waits
// for the one before it in its lane): each step multiplies by k R
// (Montgomery's product leaves the plain 1/(k - 1)!) and steps k R down by
// R. The steps of a block are stored lane by lane, then written out down
// each stretch.
NAIVE_DP_TARGET void walk_inverse_factorials(std::uint32_t* out, std::size_t stretches,
                                             std::size_t step, std::size_t first,
                                             const std::uint32_t* starts) {
  constexpr std::size_t BLOCK = 32, LANES = 2 * WORDS;
  const Lanes mod{broadcast(MOD), broadcast(negated_inverse_mod_r(MOD))};
  const Vec r = broadcast(montgomery_form(1, MOD));
  std::size_t c0 = 0;
  for (; c0 + LANES <= stretches; c0 += LANES) {
    alignas(64) std::uint32_t staged[BLOCK][LANES];
    // k R for each lane's top.
    for (std::size_t c = 0; c < LANES; ++c) {
      staged[0][c] = montgomery_form(first + (c0 + c) * step + step - 1, MOD);
    }
    Vec k0 = load(staged[0]), k1 = load(staged[0] + WORDS);
    Vec v0 = load(starts + c0), v1 = load(starts + c0 + WORDS);
    for (std::size_t s0 = 0; s0 < step; s0 += BLOCK) {
      const std::size_t steps = std::min(BLOCK, step - s0);
      for (std::size_t s = 0; s < steps; ++s) {
        store(staged[s], v0);
        store(staged[s] + WORDS, v1);
        v0 = mul(mod, v0, k0);
        v1 = mul(mod, v1, k1);
        k0 = sub(mod, k0, r);
        k1 = sub(mod, k1, r);
      }
      for (std::size_t c = 0; c < LANES; ++c) {
        std::uint32_t* const top = out + (c0 + c) * step + (step - 1 - s0);
        for (std::size_t s = 0; s < steps; ++s) *(top - s) = staged[s][c];
      }
    }
  }
  if (c0 < stretches) {
    portable_kernels().walk_inverse_factorials(out + c0 * step, stretches - c0, step,
                                               first + c0 * step, starts + c0);
  }
}

// A lane a stretch, four registers of them at once (each product waits for
// the one before it in its lane): each step multiplies by k R (Montgomery's
// product keeps the product plain) and steps k R up by R.
NAIVE_DP_TARGET void multiply_stretches(std::uint32_t* out, std::size_t stretches, std::size_t step,
                                        std::size_t first) {
  constexpr std::size_t REGISTERS = 4, LANES = REGISTERS * WORDS;
  const Lanes mod{broadcast(MOD), broadcast(negated_inverse_mod_r(MOD))};
  const Vec r = broadcast(montgomery_form(1, MOD));
  std::size_t c0 = 0;
  for (; c0 + LANES <= stretches; c0 += LANES) {
    alignas(64) std::uint32_t lowest[LANES];
    for (std::size_t c = 0; c < LANES; ++c) {
      lowest[c] = montgomery_form(first + (c0 + c) * step, MOD);
    }
    Vec k[REGISTERS], product[REGISTERS];
    for (std::size_t i = 0; i < REGISTERS; ++i) {
      k[i] = load(lowest + i * WORDS);
      product[i] = broadcast(1);
    }
    for (std::size_t j = 0; j < step; ++j) {
      for (std::size_t i = 0; i < REGISTERS; ++i) {
        product[i] = mul(mod, product[i], k[i]);
        k[i] = add(mod, k[i], r);
      }
    }
    for (std::size_t i = 0; i < REGISTERS; ++i) store(out + c0 + i * WORDS, product[i]);
  }
  if (c0 < stretches) {
    portable_kernels().multiply_stretches(out + c0, stretches - c0, step, first + c0 * step);
  }
}

// x R^-1 mod MOD, in [0, 2 MOD) in the high half of each 64-bit lane, for
// x = a R + b p0 R + c p0 p1 R (mod MOD) from the low halves of a, b, c,
// which lie below p0, p1 and p2: x is below (p0 + p1 + p2) MOD, within
// R MOD (asserted), so x plus m MOD stays below 2 R MOD < 2^64.
static_assert(std::uint64_t{PRIMES[0]} + PRIMES[1] + PRIMES[2] - 3 <= std::uint64_t{1} << 32,
              "the vector recombination leaves a residue below 2 MOD");
NAIVE_DP_TARGET inline Vec reduce_lanes(Vec a, Vec b, Vec c) {
  const Vec x = add64(
      add64(mul_low(a, broadcast(GARNER.r_mod_mod)), mul_low(b, broadcast(GARNER.p0_r_mod_mod))),
      mul_low(c, broadcast(GARNER.p01_r_mod_mod)));
  const Vec m = mul_low(x, broadcast(GARNER.negated_inverse_mod));
  return add64(x, mul_low(m, broadcast(MOD)));
}

NAIVE_DP_TARGET void recombine(const PrimeField& field1, const PrimeField& field2,
                               const std::uint32_t* r0, const std::uint32_t* r1,
                               const std::uint32_t* r2, std::uint32_t* out, std::size_t count) {
  const Lanes f1 = lanes(field1), f2 = lanes(field2);
  const Vec inverse_p0 = broadcast(GARNER.inverse_p0_mod_p1);
  const Vec inverse_p01 = broadcast(GARNER.inverse_p01_mod_p2);
  const Vec p0_over_p01 = broadcast(GARNER.p0_over_p01_mod_p2);
  const Vec mod = broadcast(MOD);
  std::size_t i = 0;
  for (; i + WORDS <= count; i += WORDS) {
    const Vec a = load(r0 + i);
    const Vec k1 =
        sub(f1, mul(f1, load(r1 + i), inverse_p0, inverse_p0), mul(f1, a, inverse_p0, inverse_p0));
    const Vec k2 = sub(f2,
                       sub(f2, mul(f2, load(r2 + i), inverse_p01, inverse_p01),
                           mul(f2, a, inverse_p01, inverse_p01)),
                       mul(f2, k1, p0_over_p01, p0_over_p01));
    const Vec even = reduce_lanes(a, k1, k2);
    const Vec odd = reduce_lanes(high(a), high(k1), high(k2));
    Vec x = high_words(even, odd);  // [0, 2 MOD)
    x = min32(x, sub32(x, mod));
    const Vec sum = add32(load(out + i), x);
    store(out + i, min32(sum, sub32(sum, mod)));
  }
  portable_kernels().recombine(field1, field2, r0 + i, r1 + i, r2 + i, out + i, count - i);
}

// The tails: the target's small_stages<inverse, shoup> over its
// TAIL_STAGES smallest stages (all of a smaller block), with Shoup's
// products where the field keeps the plain roots and quotients of every
// block they reach (the last stage's run from first min(size, tail span) / 2
// over half the block, a block being at least two registers).
inline bool shoup_tail(const PrimeField& field, std::size_t size, std::size_t first) {
  const std::size_t span = std::size_t{1} << TAIL_STAGES;
  return first * (std::min(size, span) / 2) + std::max(size, 2 * WORDS) / 2 <= field.quotients();
}

NAIVE_DP_TARGET void forward_tail(const PrimeField& field, std::uint32_t* a, std::size_t size,
                                  std::size_t first) {
  if (shoup_tail(field, size, first)) return small_stages<false, true>(field, a, size, first);
  small_stages<false, false>(field, a, size, first);
}

NAIVE_DP_TARGET void inverse_tail(const PrimeField& field, std::uint32_t* a, std::size_t size,
                                  std::size_t first) {
  if (shoup_tail(field, size, first)) return small_stages<true, true>(field, a, size, first);
  small_stages<true, false>(field, a, size, first);
}

// The table of this target: the entries above, with the tails running the
// stages whose pairs are less than tail_span = 2^TAIL_STAGES apart.
constexpr TransformKernels vector_kernels(const char* name) {
  TransformKernels k{};
  k.name = name;
  k.tail_span = std::size_t{1} << TAIL_STAGES;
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
  k.walk_inverse_factorials = walk_inverse_factorials;
  k.multiply_stretches = multiply_stretches;
  k.recombine = recombine;
  return k;
}

}  // namespace
}  // namespace naive_dp::ntt::NAIVE_DP_TARGET_NAMESPACE
