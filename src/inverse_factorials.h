// The inverse factorials modulo MOD that the fast count's products read
// windows of.
//
// What: n! and 1/k! for 0 <= k <= n. The first ones, up to k = `kept`, are
// stored; any other window is made on request from checkpoints 1/(q S)!
// every S = `step` positions, walking down by 1/(k - 1)! = k / k!. At
// n = 10^9 storing them all would take 4 GB, a quarter of the count's
// memory, while the count reads them one product's window at a time.
// Preconditions: 1 <= n < MOD, kept >= 1, step >= 1.
// Time: O(n) to start (n! and the checkpoints), shared among threads and
// walked in vector lanes; a window of c values costs
// about c + 2 S products. Each product waits for the one before, so the
// stretches between checkpoints run as chains that interleave (a window's
// whole stretches in a kernel's vector lanes), and a large window shares
// its stretches out as OpenMP tasks (each writes its own words).
// Memory: kept + n / step words.
// Tested against factorials computed one by one (inverse_factorials_test.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "heap.h"
#include "kernels.h"
#include "uninitialized_words.h"

namespace naive_dp {

class InverseFactorials {
 public:
  // Starts on `threads` threads (OpenMP; 1 runs on the caller's alone);
  // windows walk their stretches through `kernels`.
  InverseFactorials(std::size_t n, std::size_t kept, std::size_t step, int threads = 1,
                    const ntt::TransformKernels& kernels = ntt::best_kernels());

  std::uint32_t n_factorial() const { return n_factorial_; }
  // 1/k! for k from 0 up to the stored ones (at least min(kept, n)).
  const std::uint32_t* stored() const { return stored_.data(); }
  std::size_t stored_count() const { return stored_.size(); }

  // Points to 1/k! for k in [base, base + count), base + count <= n + 1:
  // into the stored ones when they hold it all, else into `buffer`, which
  // this fills.
  const std::uint32_t* window(std::size_t base, std::size_t count,
                              std::vector<std::uint32_t>& buffer) const;

  // Adds the memory of the stored ones and the checkpoints to `blocks`
  // (heap.h).
  void add_blocks(std::vector<Block>& blocks) const {
    add_block(blocks, stored_);
    add_block(blocks, checkpoints_);
  }

 private:
  std::size_t n_, step_;
  const ntt::TransformKernels& kernels_;
  std::uint32_t n_factorial_;
  // Every one is written as the threads walk down their stretches, which
  // take its pages' first faults side by side.
  UninitializedWords stored_;
  std::vector<std::uint32_t> checkpoints_;  // 1 / min(q step, n)!

  // Segments wholly among the stored values (segment 0 holds only k = 0).
  std::size_t whole_stored_segments() const;
  // Puts the product of segment q's k in checkpoints_[q] for q in
  // [q_begin, q_end).
  void segment_products(std::size_t q_begin, std::size_t q_end);
  // Writes the stored values of segments [q_begin, q_end) from their
  // checkpoints.
  void store_segments(std::size_t q_begin, std::size_t q_end);
  // Fills the window [base, base + count) of `out` from segments
  // [q_begin, q_end), segment q holding k in (q step - step, min(q step, n)].
  void fill(std::size_t base, std::size_t count, std::size_t q_begin, std::size_t q_end,
            std::uint32_t* out) const;
  // fill's segments one value at a time, for those the window cuts.
  void fill_ends(std::size_t base, std::size_t count, std::size_t q_begin, std::size_t q_end,
                 std::uint32_t* out) const;
};

}  // namespace naive_dp
