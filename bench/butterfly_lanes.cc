// One radix-2 stage after another in cache, on one thread: the butterflies
// a second of 32-bit lanes (three primes a position, the AVX-512 table's
// arithmetic) against 52-bit IFMA lanes (two primes a position), both
// lazy (values below 2p) with Shoup's twiddles. It measures the arithmetic
// a two-prime IFMA table would have, which the count does not build
// (docs/design.md, "Kernels").
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#if defined(__x86_64__)
// GCC 12's AVX-512 header makes registers from an undefined one and reports
// that as (maybe) uninitialized once inlined (its bug 105593), as in
// src/vector_avx512.h.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

namespace {

__extension__ using Wide = unsigned __int128;

// Any odd modulus whose lazy values fit the lanes serves: 4p < 2^32 and
// 4p < 2^52.
constexpr std::uint32_t P32 = 998244353u;
constexpr std::uint64_t P52 = (std::uint64_t{1} << 50) - (std::uint64_t{1} << 30) + 1;

// Stage of half-distance h over a[0..n), the twiddle of block b at w[b]
// with its quotient floor(w 2^32 / p) at quotient[b].
__attribute__((target("avx512f"))) void stage32(std::uint32_t* a, std::size_t n, std::size_t h,
                                                const std::uint32_t* w,
                                                const std::uint32_t* quotient) {
  const __m512i p2 = _mm512_set1_epi32(static_cast<int>(2 * P32));
  const __m512i p = _mm512_set1_epi32(static_cast<int>(P32));
  for (std::size_t block = 0, b = 0; block < n; block += 2 * h, ++b) {
    const __m512i root = _mm512_set1_epi32(static_cast<int>(w[b]));
    const __m512i q_root = _mm512_set1_epi32(static_cast<int>(quotient[b]));
    for (std::size_t i = block; i < block + h; i += 16) {
      const __m512i x = _mm512_loadu_si512(a + i), y = _mm512_loadu_si512(a + i + h);
      __m512i sum = _mm512_add_epi32(x, y);
      sum = _mm512_min_epu32(sum, _mm512_sub_epi32(sum, p2));
      const __m512i t = _mm512_add_epi32(_mm512_sub_epi32(x, y), p2);
      const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(t, q_root), 32);
      const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(t, 32), q_root);
      const __m512i q = _mm512_mask_blend_epi32(0xAAAA, even, odd);
      const __m512i difference =
          _mm512_sub_epi32(_mm512_mullo_epi32(t, root), _mm512_mullo_epi32(q, p));
      _mm512_storeu_si512(a + i, sum);
      _mm512_storeu_si512(a + i + h, difference);
    }
  }
}

// The same on 52-bit lanes, the quotient floor(w 2^52 / p).
__attribute__((target("avx512f,avx512ifma"))) void stage52(std::uint64_t* a, std::size_t n,
                                                           std::size_t h, const std::uint64_t* w,
                                                           const std::uint64_t* quotient) {
  const __m512i p2 = _mm512_set1_epi64(static_cast<long long>(2 * P52));
  const __m512i p = _mm512_set1_epi64(static_cast<long long>(P52));
  const __m512i zero = _mm512_setzero_si512();
  const __m512i low52 = _mm512_set1_epi64((std::int64_t{1} << 52) - 1);
  for (std::size_t block = 0, b = 0; block < n; block += 2 * h, ++b) {
    const __m512i root = _mm512_set1_epi64(static_cast<long long>(w[b]));
    const __m512i q_root = _mm512_set1_epi64(static_cast<long long>(quotient[b]));
    for (std::size_t i = block; i < block + h; i += 8) {
      const __m512i x = _mm512_loadu_si512(a + i), y = _mm512_loadu_si512(a + i + h);
      __m512i sum = _mm512_add_epi64(x, y);
      sum = _mm512_min_epu64(sum, _mm512_sub_epi64(sum, p2));
      const __m512i t = _mm512_add_epi64(_mm512_sub_epi64(x, y), p2);
      const __m512i q = _mm512_madd52hi_epu64(zero, t, q_root);
      const __m512i difference = _mm512_and_si512(
          _mm512_sub_epi64(_mm512_madd52lo_epu64(zero, t, root), _mm512_madd52lo_epu64(zero, q, p)),
          low52);
      _mm512_storeu_si512(a + i, sum);
      _mm512_storeu_si512(a + i + h, difference);
    }
  }
}

// n words on a cache line of their own, so that no load is split in two
// whatever the heap gives.
template <typename Word>
struct LineWords {
  explicit LineWords(std::size_t n) : words(n + 64 / sizeof(Word)) {}
  Word* data() {
    const auto at = reinterpret_cast<std::uintptr_t>(words.data());
    return words.data() + ((64 - at % 64) % 64) / sizeof(Word);
  }
  std::vector<Word> words;
};

// Butterflies a second of the best of five rounds, each of `rounds`
// passes through every stage whose half-distance fills a register.
template <typename Word, typename Stage>
double butterflies_a_second(std::size_t n, std::size_t lanes, Stage stage, std::uint64_t p,
                            int bits) {
  LineWords<Word> a_words(n), w_words(n), quotient_words(n);
  Word *const a = a_words.data(), *const w = w_words.data(),
              *const quotient = quotient_words.data();
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = static_cast<Word>((i * 0x9E3779B97F4A7C15ull) % p);
    w[i] = static_cast<Word>((i * 0x2545F4914F6CDD1Dull + 7) % p);
    quotient[i] = static_cast<Word>((static_cast<Wide>(w[i]) << bits) / p);
  }
  const auto pass = [&] {
    double butterflies = 0;
    for (std::size_t h = n / 2; h >= lanes; h /= 2) {
      stage(a, n, h, w, quotient);
      butterflies += static_cast<double>(n / 2);
    }
    return butterflies;
  };
  pass();
  const int rounds = static_cast<int>((std::size_t{1} << 26) / n);
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    double butterflies = 0;
    for (int r = 0; r < rounds; ++r) butterflies += pass();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::max(best, butterflies / seconds);
  }
  return best;
}

}  // namespace

int butterfly_lanes() {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512ifma")) {
    std::fprintf(stderr, "naive_dp_bench_tool: butterflies needs AVX-512 with IFMA\n");
    return 1;
  }
  std::printf("words\tgbf32_per_s\tgbf52_per_s\tthree_primes_ns\ttwo_primes_ns\ttwo_over_three\n");
  for (std::size_t n : {std::size_t{1} << 12, std::size_t{1} << 14, std::size_t{1} << 16}) {
    const double rate32 = butterflies_a_second<std::uint32_t>(n, 16, stage32, P32, 32);
    const double rate52 = butterflies_a_second<std::uint64_t>(n, 8, stage52, P52, 52);
    const double three = 3e9 / rate32, two = 2e9 / rate52;
    std::printf("%zu\t%.2f\t%.2f\t%.3f\t%.3f\t%.2f\n", n, rate32 / 1e9, rate52 / 1e9, three, two,
                two / three);
  }
  return 0;
}

#else

int butterfly_lanes() {
  std::fprintf(stderr, "naive_dp_bench_tool: butterflies needs x86-64 with AVX-512 and IFMA\n");
  return 1;
}

#endif
