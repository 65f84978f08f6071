// One finished block's contribution to a later block of the online
// convolution: f[i] += sum over j in [a, b) of h[j] w[i - j] for i in
// [c, d), with w[k] = 1/k!.
//
// How, by size: few terms are summed directly; otherwise one product, or
// several chunks of inputs summed in the transform domain before one
// inverse, at the size that covers them for the least work; outputs past
// half the largest product are tiled, in groups of output pieces that
// share each input chunk's transform and each window of w; where the
// pieces outnumber a group, one prime at a time, so that the same buffers
// hold twice the pieces. The prepared windows of w that recur (interior
// blocks) are kept.
// Preconditions: c >= b; entries of h and f below MOD; the plan's largest
// product at most ntt::MAX_SIZE.
// Memory: the kept spectra (12 bytes a word each), and for tiles a chunk's
// transform and a sum and a window for each piece of a group (one prime at
// a time, one_prime_tile_shares(G) shares of a prime, 4 bytes a word each,
// for G pieces and two chunks at once); dot takes its shares from the
// tiles' buffers first.
// Tested: tiles of every shape against the sum term by term
// (contributions_test.cc); through the schedule, with plans that reach
// every path at small n (online_convolution_test.cc), and the count
// (fast_count_test.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convolver.h"
#include "count_plan.h"
#include "heap.h"
#include "inverse_factorials.h"
#include "uninitialized_words.h"

namespace naive_dp {

class Contributions {
 public:
  // Works on the words of f (h where finished) through `convolver`.
  Contributions(std::size_t n, const CountPlan& plan, ntt::Convolver& convolver,
                const InverseFactorials& inverse_factorials, std::uint32_t* f);

  // Adds sum over j in [a, b) of h[j] w[i - j] to f[i] for i in [c, d),
  // or to out[i - c] where `out` is given; tiles take `group` pieces at
  // once where given, else the plan's tile group.
  void add(std::size_t a, std::size_t b, std::size_t c, std::size_t d, std::uint32_t* out = nullptr,
           std::size_t group = 0);
  // (sum over i in [c, d) of (the sum add adds to f[i]) weights[c - i])
  // mod MOD, `weights` read backwards, without holding the sums: tiles of
  // half the largest product, in groups of `group` output pieces, one
  // prime at a time, each piece's residues recombined as they are dotted.
  // Needs more outputs than half the largest product, and inputs a whole
  // number of halves; runs on one thread of a team.
  std::uint32_t dot(std::size_t a, std::size_t b, std::size_t c, std::size_t d,
                    const std::uint32_t* weights, std::size_t group);

  // The work add takes for so many inputs and outputs (at most half the
  // largest product), in the units of transform_cost (product_cost.h).
  double cost(std::size_t inputs, std::size_t outputs) const;

  // The stored 1/k!, for the short distances of the direct sums.
  const std::uint32_t* inverse_factorial(std::size_t k) const;

  // Adds the memory of its buffers to `blocks`.
  void add_blocks(std::vector<Block>& blocks) const;

 private:
  void add_directly(std::size_t a, std::size_t b, std::size_t c, std::size_t d, std::uint32_t* out);
  void add_in_groups(std::size_t a, std::size_t b, std::size_t c, std::size_t d, std::uint32_t* out,
                     std::size_t group);
  // Tiles of half the largest product one prime at a time, in groups of
  // `group` pieces; finish(begin, count, residues) takes the three primes'
  // residues of each piece of outputs [begin, begin + count).
  template <typename Finish>
  void tile_by_prime(std::size_t a, std::size_t b, std::size_t c, std::size_t d, std::size_t group,
                     const Finish& finish);
  // The tiles' buffers cut into `shares` shares of `size` words, the sums'
  // buffer grown for those the others do not give.
  std::vector<std::uint32_t*> tile_shares(std::size_t shares, std::size_t size);
  // The prepared window w[base..base + size); kept when `recurring`.
  ntt::Prepared fixed_operand(std::size_t size, std::size_t base, bool recurring);

  std::size_t n_;
  const CountPlan& plan_;
  ntt::Convolver& convolver_;
  const InverseFactorials& w_;
  std::uint32_t* f_;
  std::vector<std::uint32_t> window_buffer_;  // windows of 1/k! past the stored ones
  std::vector<UninitializedWords> cached_;    // by log2 of the size
  UninitializedWords fixed_scratch_;          // fixed operands that are not kept
  // A chunk's transform, and the sum of several chunks or of each piece of
  // a group of tiles; and the group's windows beside the one in
  // fixed_scratch_.
  UninitializedWords tile_transform_, tile_sums_, tile_windows_;
};

}  // namespace naive_dp
