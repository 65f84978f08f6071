// The AVX-512 kernel table (F, BW, DQ, VL): sixteen residues a register.
// All but its tails are the shared vector loops (vector_kernels-inl.h) over
// the AVX-512 vocabulary (vector_avx512.h); its tails do the eight smallest
// stages of a transform inside registers, 256 words at a time: the four
// with pairs at least a register apart between registers, the four inside
// a register on sixteen groups of 16 words transposed, or (below 256 words)
// by two-source permutations. avx512_kernels() asks the CPU first.
#include "kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <algorithm>
#include <array>
#include <type_traits>

#include "vector_avx512.h"

#define NAIVE_DP_TARGET NAIVE_DP_AVX512
#define NAIVE_DP_TARGET_NAMESPACE avx512
#include "vector_modular-inl.h"

namespace naive_dp::ntt::avx512 {
namespace {

// The smallest stages the tails run inside registers: four between
// registers, then four inside each.
constexpr int TAIL_STAGES = 8;
constexpr int IN_REGISTER_STAGES = 4;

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

NAIVE_DP_TARGET inline Vec lanes_of(const std::array<int, 16>& index) {
  return _mm512_loadu_si512(index.data());
}

// One of the four smallest stages (STAGES[s], pairs 8 >> s apart) on the
// group x, y; `roots` point at the group's first block of the stage, of
// which `blocks` exist (the rest of a half group reads none).
template <bool inverse, bool shoup>
NAIVE_DP_TARGET inline void small_stage(const Lanes& f, Vec& x, Vec& y, const StageLanes& stage,
                                        const StageRoots& roots, unsigned blocks) {
  const Vec lo = _mm512_permutex2var_epi32(x, lanes_of(stage.lo), y);
  const Vec hi = _mm512_permutex2var_epi32(x, lanes_of(stage.hi), y);
  const auto mask = static_cast<__mmask16>((1u << blocks) - 1);
  const Vec to_lanes = lanes_of(stage.root);
  const Vec root = _mm512_permutexvar_epi32(to_lanes, _mm512_maskz_loadu_epi32(mask, roots.roots));
  const auto times_root = [&](Vec a) NAIVE_DP_TARGET {
    if constexpr (shoup) {
      const Vec quotient =
          _mm512_permutexvar_epi32(to_lanes, _mm512_maskz_loadu_epi32(mask, roots.quotients));
      return mul(f, a, Twiddle{root, quotient, high(quotient)});
    } else {
      return mul(f, a, root);
    }
  };
  Vec new_lo, new_hi;
  if constexpr (inverse) {
    new_lo = add(f, lo, hi);
    new_hi = times_root(sub(f, lo, hi));
  } else {
    const Vec v = times_root(hi);
    new_lo = add(f, lo, v);
    new_hi = sub(f, lo, v);
  }
  x = _mm512_permutex2var_epi32(new_lo, lanes_of(stage.join_x), new_hi);
  y = _mm512_permutex2var_epi32(new_lo, lanes_of(stage.join_y), new_hi);
}

// Sixteen groups of 16 words at once, transposed (word r of every group in
// register r), take the four smallest stages as whole-register butterflies:
// no permutation a stage, and each block's roots one register of sixteen
// groups' roots. Two transposes and the roots' deinterleaving cost fewer
// instructions than the stages' permutations of one group at a time.
constexpr std::size_t TRANSPOSED_WORDS = 256;

// The even and the odd words of two registers, in order.
constexpr std::array<int, 16> every_other(int from) {
  std::array<int, 16> lanes{};
  for (int k = 0; k < 16; ++k) lanes[k] = 2 * k + from;
  return lanes;
}

constexpr std::array<int, 16> EVEN_WORDS = every_other(0), ODD_WORDS = every_other(1);

// v[r] lane k becomes v[k] lane r: pairs of words, then of 64-bit words,
// inside each 128-bit lane, then the lanes in two rounds.
NAIVE_DP_TARGET inline void transpose(Vec (&v)[16]) {
  Vec t[16];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    t[2 * i] = _mm512_unpacklo_epi32(v[2 * i], v[2 * i + 1]);
    t[2 * i + 1] = _mm512_unpackhi_epi32(v[2 * i], v[2 * i + 1]);
  }
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    v[4 * i] = _mm512_unpacklo_epi64(t[4 * i], t[4 * i + 2]);
    v[4 * i + 1] = _mm512_unpackhi_epi64(t[4 * i], t[4 * i + 2]);
    v[4 * i + 2] = _mm512_unpacklo_epi64(t[4 * i + 1], t[4 * i + 3]);
    v[4 * i + 3] = _mm512_unpackhi_epi64(t[4 * i + 1], t[4 * i + 3]);
  }
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const int at = i / 4 * 8 + i % 4;
    t[at] = _mm512_shuffle_i32x4(v[at], v[at + 4], 0x88);
    t[at + 4] = _mm512_shuffle_i32x4(v[at], v[at + 4], 0xDD);
  }
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    v[i] = _mm512_shuffle_i32x4(t[i], t[i + 8], 0x88);
    v[i + 8] = _mm512_shuffle_i32x4(t[i], t[i + 8], 0xDD);
  }
}

// The COUNT x 16 words at `words`, read as 16 rows of COUNT, as COUNT
// registers: lane k of register j is words[COUNT k + j]. Each round splits
// every pair of registers into its even and its odd words.
template <int COUNT>
NAIVE_DP_TARGET inline void load_columns(const std::uint32_t* words, Vec (&columns)[COUNT]) {
#pragma GCC unroll 8
  for (int j = 0; j < COUNT; ++j) columns[j] = load(words + 16 * j);
  const Vec even = lanes_of(EVEN_WORDS), odd = lanes_of(ODD_WORDS);
#pragma GCC unroll 3
  for (int round = 1; round < COUNT; round *= 2) {
    Vec split[COUNT];
#pragma GCC unroll 4
    for (int i = 0; i < COUNT / 2; ++i) {
      split[i] = _mm512_permutex2var_epi32(columns[2 * i], even, columns[2 * i + 1]);
      split[i + COUNT / 2] = _mm512_permutex2var_epi32(columns[2 * i], odd, columns[2 * i + 1]);
    }
#pragma GCC unroll 8
    for (int j = 0; j < COUNT; ++j) columns[j] = split[j];
  }
}

// Past the kept quotients a chunk's roots are Montgomery's, and its own
// would be 240 words of a table as large as the transform. Where the
// chunk's first block is a multiple of 16 (in every transform), its block
// (first + k) 2^S + j takes roots[first 2^S] roots[k 2^S + j] instead,
// since the table's entries multiply bit by bit: the columns of block 0's
// chunk, made once a call, times one root a stage. Tails whose last stage's
// roots start this far into the table take them so; nearer ones, in the
// caches, are read about as fast (docs/design.md).
constexpr std::size_t FACTORED_FROM = std::size_t{1} << 20;

// Block 0's chunk's roots as columns (load_columns), by stage.
struct ChunkColumns {
  Vec s0[1], s1[2], s2[4], s3[8];

  // Stage S's 2^S registers.
  template <int S>
  const Vec* stage() const {
    if constexpr (S == 0) return s0;
    if constexpr (S == 1) return s1;
    if constexpr (S == 2) return s2;
    if constexpr (S == 3) return s3;
  }
};

NAIVE_DP_TARGET inline void load_chunk_columns(const std::uint32_t* roots, ChunkColumns& columns) {
  load_columns<1>(roots, columns.s0);
  load_columns<2>(roots, columns.s1);
  load_columns<4>(roots, columns.s2);
  load_columns<8>(roots, columns.s3);
}

// The butterflies of the pairs (v[r], v[r + D]) for r from `from` on, D
// of them, each pair's product taken by times_root: going forward, of its
// second before the sum and difference; going back, of the difference.
template <int D, bool inverse, typename TimesRoot>
NAIVE_DP_TARGET __attribute__((always_inline)) inline void butterflies(
    const Lanes& f, Vec* v, int from, const TimesRoot& times_root) {
#pragma GCC unroll 8
  for (int r = from; r < from + D; ++r) {
    const Vec lo = v[r], hi = v[r + D];
    if constexpr (inverse) {
      v[r] = add(f, lo, hi);
      v[r + D] = times_root(sub(f, lo, hi));
    } else {
      const Vec t = times_root(hi);
      v[r] = add(f, lo, t);
      v[r + D] = sub(f, lo, t);
    }
  }
}

// Stage S of the four (pairs 8 >> S apart) on transposed groups v, whose
// first group's blocks at this stage start at `first` << S: block j of
// group k (registers [16 j, 16 j + 16) >> S) takes root (first + k) 2^S + j,
// lane k of the stage's register j; `factored`, from `columns` (Montgomery
// roots only; else unread).
template <int S, bool inverse, bool shoup, bool factored>
NAIVE_DP_TARGET inline void transposed_stage(const Lanes& f, Vec (&v)[16], const StageRoots& roots,
                                             const ChunkColumns* columns, std::size_t first) {
  static_assert(!(shoup && factored), "factored roots have no quotients");
  constexpr int BLOCKS = 1 << S, HALF = 8 >> S;
  Vec w[BLOCKS], quotients[BLOCKS];
  if constexpr (factored) {
    const Vec factor = broadcast(roots.roots[first << S]);
#pragma GCC unroll 8
    for (int j = 0; j < BLOCKS; ++j) w[j] = mul(f, columns->template stage<S>()[j], factor, factor);
  } else {
    load_columns<BLOCKS>(roots.roots + (first << S), w);
  }
  if constexpr (shoup) load_columns<BLOCKS>(roots.quotients + (first << S), quotients);
#pragma GCC unroll 8
  for (int j = 0; j < BLOCKS; ++j) {
    const auto times_root = [&](Vec a) NAIVE_DP_TARGET {
      if constexpr (shoup) {
        return mul(f, a, Twiddle{w[j], quotients[j], high(quotients[j])});
      } else {
        return mul(f, a, w[j]);
      }
    };
    butterflies<HALF, inverse>(f, v, 2 * HALF * j, times_root);
  }
}

// The stage with pairs D registers apart on R registers of a block: its
// sub-blocks of 2 D registers are blocks (R / 2 D) first + j of the stage,
// and take their roots broadcast.
template <int R, int D, bool inverse, bool shoup>
NAIVE_DP_TARGET __attribute__((always_inline)) inline void between_stage(const Lanes& f, Vec* v,
                                                                         const StageRoots& roots,
                                                                         std::size_t first) {
  constexpr int BLOCKS = R / (2 * D);
  const std::size_t at = first * BLOCKS;
#pragma GCC unroll 8
  for (int j = 0; j < BLOCKS; ++j) {
    const Vec w = broadcast(roots.roots[at + j]);
    const auto times_root = [&](Vec a) NAIVE_DP_TARGET {
      if constexpr (shoup) {
        const Vec quotient = broadcast(roots.quotients[at + j]);
        return mul(f, a, Twiddle{w, quotient, quotient});
      } else {
        return mul(f, a, w, w);
      }
    };
    butterflies<D, inverse>(f, v, 2 * D * j, times_root);
  }
}

// The stages with pairs at least a register apart on R registers of a
// block whose index at the first of them is `first`, in order: forward,
// the farthest pairs first (D from R / 2 down); inverse, last (D from 1 up).
// Forced inline, as the registers must not pass through memory: GCC left
// the recursion as calls.
template <int R, bool inverse, bool shoup, int D = inverse ? 1 : R / 2>
NAIVE_DP_TARGET __attribute__((always_inline)) inline void between_registers(
    const Lanes& f, Vec* v, const StageRoots& roots, std::size_t first) {
  if constexpr (D >= 1 && D < R) {
    between_stage<R, D, inverse, shoup>(f, v, roots, first);
    between_registers<R, inverse, shoup, inverse ? 2 * D : D / 2>(f, v, roots, first);
  }
}

// The eight smallest stages of TRANSPOSED_WORDS words, block `first` at
// the stage with pairs 128 apart: four between its sixteen registers (by
// Shoup's products where `between_shoup`, from `between_roots`), and four
// inside them, transposed (its first group of 16 is block 16 first at the
// stage with pairs 8 apart).
template <bool inverse, bool shoup, bool between_shoup, bool factored>
NAIVE_DP_TARGET __attribute__((always_inline)) inline void transposed_stages(
    const Lanes& f, const StageRoots& roots, const StageRoots& between_roots,
    const ChunkColumns* columns, std::uint32_t* a, std::size_t first) {
  Vec v[16];
#pragma GCC unroll 16
  for (int r = 0; r < 16; ++r) v[r] = load(a + 16 * r);
  if constexpr (!inverse) {
    between_registers<16, false, between_shoup>(f, v, between_roots, first);
  }
  transpose(v);
  const std::size_t groups_first = 16 * first;
  if constexpr (inverse) {
    transposed_stage<3, true, shoup, factored>(f, v, roots, columns, groups_first);
    transposed_stage<2, true, shoup, factored>(f, v, roots, columns, groups_first);
    transposed_stage<1, true, shoup, factored>(f, v, roots, columns, groups_first);
    transposed_stage<0, true, shoup, factored>(f, v, roots, columns, groups_first);
  } else {
    transposed_stage<0, false, shoup, factored>(f, v, roots, columns, groups_first);
    transposed_stage<1, false, shoup, factored>(f, v, roots, columns, groups_first);
    transposed_stage<2, false, shoup, factored>(f, v, roots, columns, groups_first);
    transposed_stage<3, false, shoup, factored>(f, v, roots, columns, groups_first);
  }
  transpose(v);
  if constexpr (inverse) between_registers<16, true, between_shoup>(f, v, between_roots, first);
#pragma GCC unroll 16
  for (int r = 0; r < 16; ++r) store(a + 16 * r, v[r]);
}

// The stages of a block of R registers (32 to 128 words): between
// registers, and inside each pair of them by permutations (`run`).
template <int R, bool inverse, bool shoup, typename Run>
NAIVE_DP_TARGET inline void small_block(const Lanes& f, const StageRoots& roots, std::uint32_t* a,
                                        std::size_t first, const Run& run) {
  Vec v[R];
#pragma GCC unroll 8
  for (int r = 0; r < R; ++r) v[r] = load(a + 16 * r);
  if constexpr (!inverse) between_registers<R, false, shoup>(f, v, roots, first);
#pragma GCC unroll 4
  for (int q = 0; q < R / 2; ++q) run(v[2 * q], v[2 * q + 1], q, 32);
  if constexpr (inverse) between_registers<R, true, shoup>(f, v, roots, first);
#pragma GCC unroll 8
  for (int r = 0; r < R; ++r) store(a + 16 * r, v[r]);
}

// The stages of a block of `size` words (a power of two from 16) with pairs
// less than 256 apart: from 256 words, TRANSPOSED_WORDS at a time; below,
// the whole block, its four smallest stages (pairs 8, 4, 2 and 1 apart
// going forward, the other way round going back) on 32 words at a time.
// `first` is the block's index at the first of these stages (pairs 128
// apart, or half the block apart when it is smaller).
template <bool inverse, bool shoup>
NAIVE_DP_TARGET void small_stages(const PrimeField& field, std::uint32_t* a, std::size_t size,
                                  std::size_t first) {
  const Lanes f = lanes(field);
  const StageRoots roots = root_tables(field, inverse, shoup);
  if (size >= TRANSPOSED_WORDS) {
    const std::size_t chunks = size / TRANSPOSED_WORDS;
    if constexpr (!shoup) {
      // Roots between registers reach only (first + chunks) 8, so they keep
      // their quotients longer than those inside.
      const StageRoots plain = root_tables(field, inverse, true);
      const bool between_shoup = (first + chunks) * 8 <= field.quotients();
      const auto each_chunk = [&](auto between, auto factored,
                                  const ChunkColumns* columns) NAIVE_DP_TARGET {
        for (std::size_t c = 0; c < chunks; ++c) {
          transposed_stages<inverse, false, decltype(between)::value, decltype(factored)::value>(
              f, roots, between ? plain : roots, columns, a + TRANSPOSED_WORDS * c, first + c);
        }
      };
      // The groups' first block at the stage with pairs 8 apart is 16 first,
      // a multiple of 16.
      if ((first << 7) >= FACTORED_FROM) {
        ChunkColumns columns;
        load_chunk_columns(roots.roots, columns);
        if (between_shoup) return each_chunk(std::true_type{}, std::true_type{}, &columns);
        return each_chunk(std::false_type{}, std::true_type{}, &columns);
      }
      if (between_shoup) return each_chunk(std::true_type{}, std::false_type{}, nullptr);
      return each_chunk(std::false_type{}, std::false_type{}, nullptr);
    } else {
      for (std::size_t c = 0; c < chunks; ++c) {
        transposed_stages<inverse, true, true, false>(f, roots, roots, nullptr,
                                                      a + TRANSPOSED_WORDS * c, first + c);
      }
      return;
    }
  }
  // The 16-word blocks' first at the stage with pairs 8 apart.
  const std::size_t groups_first = first * (size / 16);
  // The lambda is compiled for AVX-512 too, or the stages are not inlined.
  const auto run = [&](Vec& x, Vec& y, std::size_t q, unsigned groups_words) NAIVE_DP_TARGET {
    for (int step = 0; step < IN_REGISTER_STAGES; ++step) {
      const int s = inverse ? 3 - step : step;
      const std::size_t half = std::size_t{8} >> s;
      // The stage's blocks start at (groups_first << s); a group of 32
      // words has 16 / half of them.
      const std::size_t group_first = (groups_first << s) + q * (16 / half);
      const auto blocks = static_cast<unsigned>(groups_words / (2 * half));
      small_stage<inverse, shoup>(f, x, y, STAGES[s], roots.from(group_first), blocks);
    }
  };
  switch (size) {
    case 16: {
      Vec x = load(a), y = zero();
      run(x, y, 0, 16);
      store(a, x);
      return;
    }
    case 32:
      return small_block<2, inverse, shoup>(f, roots, a, first, run);
    case 64:
      return small_block<4, inverse, shoup>(f, roots, a, first, run);
    default:
      return small_block<8, inverse, shoup>(f, roots, a, first, run);
  }
}

}  // namespace
}  // namespace naive_dp::ntt::avx512

#include "vector_kernels-inl.h"

namespace naive_dp::ntt {

const TransformKernels* avx512_kernels() {
  static constexpr TransformKernels AVX512 = avx512::vector_kernels("avx512");
  const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
                         __builtin_cpu_supports("popcnt");
  return supported ? &AVX512 : nullptr;
}

}  // namespace naive_dp::ntt

#else

namespace naive_dp::ntt {
const TransformKernels* avx512_kernels() { return nullptr; }
}  // namespace naive_dp::ntt

#endif
