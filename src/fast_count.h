// Counts the orderings of n values that follow a sign string, in
// O(n log^2 n) time, for every n the table cannot hold.
//
// What: with D the set of descents (boundaries k where t[k] is '>'), the
// orderings whose descents all lie in a set S number n! / (b1! ... bm!), the
// bs being the lengths of the increasing blocks that cutting at S leaves. By
// inclusion-exclusion the count is the alternating sum over S inside D,
// computed as the recurrence f[0] = 1, f[i] = sum over j < i of
// h[j] / (i - j)!, with h[0] = 1 and h[j] = -f[j] where boundary j - 1 is a
// descent (0 elsewhere): the count is (-1)^|D| n! f[n] mod MOD.
// How: mirroring every sign keeps the count, so the rarer sign plays the
// descent. With few descents (d^2 small against n) f is needed only at them:
// O(d^2). Otherwise f is an online convolution of h with 1/k!, computed by
// divide and conquer: below n = 2^25 the positions run in parts of 2^20
// (at most 32), each part transformed once and kept, and each part's sum
// of the kept parts' products with the spectra of their distances read
// through one inverse transform; a part is a block of 2^20 positions, and
// blocks of 2^12 to 2^20 finish in 16 parts the same way; small blocks are
// halved, finishing a left half, adding its contribution to the right half
// with one middle product (convolver.h), then the right half, and the
// smallest directly. From n = 2^25 the top blocks are halved too. Large
// products spread over threads (OpenMP tasks); every task writes its own
// words, so the count is the same on any number of threads.
// Preconditions: 1 <= n <= FAST_MAX_N (n! and 1/k! need n < MOD), and the
// first n - 1 characters of the signs are '<' or '>'.
// Time O(n log^2 n) while the blocks fit one product. Larger blocks are
// tiled into products of the largest size (2^23 words, and up to 2^26 from
// n of about 1.3 x 10^8, as memory allows); the tiles of one output piece
// are summed before one inverse transform, and from n of 11 times the
// largest product two pieces (three from about 8.7 x 10^8, four from 9.7 x
// 10^8) share each chunk's transform and the windows of 1/k!. The tiles
// grow with the square of the block over the largest product: at most
// 16 x 16 at the top block of n = 10^9. 1/k! is stored up to 2^25, and windows past it are
// made from checkpoints (inverse_factorials.h). Memory about 60 to 80
// bytes a position below 2^25 (the parts' transforms and spectra), and at
// most 16 from 10^8 (bench/run.sh has the figures).
// Tested against the table, a quadratic count and closed forms
// (fast_count_test.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convolver.h"
#include "modular.h"
#include "progress.h"

namespace naive_dp {

constexpr std::int64_t FAST_MAX_N = MOD - 1;

struct FastCountOptions {
  // Which way to count; `automatic` picks by the number of descents.
  enum class Method { automatic, few_descents, divide_and_conquer } method = Method::automatic;
  const ntt::TransformKernels* kernels = &ntt::best_kernels();
  // Threads for the products; 0: every CPU the process may use. The count
  // is the same for every number of threads.
  int threads = 0;
  // A cap on the largest product, a power of two from ntt::MIN_SIZE to
  // ntt::MAX_SIZE; the count may use less, to save memory. Larger blocks
  // are split into products of at most this size; tests lower it to reach
  // the splitting at small n.
  std::size_t max_product_size = ntt::MAX_SIZE;
  // How many 1/k! divide and conquer stores (at least 1); its products make
  // windows past them from checkpoints. Beyond 2^25 it reads them only in
  // the windows of large products, so storing them all would cost 4 bytes
  // a position for little; tests lower it to reach the windows at small n.
  std::size_t stored_inverse_factorials = std::size_t{1} << 25;
  // Output pieces that a contribution past the largest product takes at
  // once, sharing each input chunk's transform; 0 picks the most that
  // memory allows. With a small cap tiles begin only where the most fit, so
  // tests set it to reach every group size.
  std::size_t tile_group = 0;
  Progress progress;
};

// The count mod MOD, in [0, MOD). Throws std::bad_alloc when memory runs out.
std::int64_t count_fast(std::int64_t n, std::string_view signs,
                        const FastCountOptions& options = {});

}  // namespace naive_dp
