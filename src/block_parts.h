// A block of the online convolution finished in parts kept as transforms.
//
// What: the block's positions in `parts` parts of `part` each, of which the
// first `solved` are finished in turn (by the schedule, through a callback);
// the rest only gather the solved ones' contributions. Before part i
// starts, its f holds every contribution from below the block and from
// parts [0, i): the products of the kept transforms of the earlier parts
// with the spectra of their distances (PartDistances), summed in the
// transform domain and read through one inverse with part i - 1's window.
// Only part i - 1's product is urgent; the others are gathered beside the
// chain, as a task, while part i - 1 is solved, with the sums that a
// meeting chain takes ahead (ahead_sums.h) and the first write to the new
// transform slot.
// Why: two levels of halving would transform each position four times;
// parts do it twice, for (parts - 1) / 2 pointwise products a position.
// Preconditions: the block's f holds every contribution from below it;
// part is a power of two with 2 part a valid product size.
// Memory: by part size, the kept transforms of one block, two sums and the
// sums ahead (12 bytes a word of 2 part each), and the distances' spectra.
// Tested through the schedule on hand-set plans that reach every path at
// small n, on every number of threads (online_convolution_test.cc,
// meeting_chains_test.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ahead_sums.h"
#include "contributions.h"
#include "convolver.h"
#include "count_plan.h"
#include "heap.h"
#include "inverse_factorials.h"
#include "part_distances.h"
#include "uninitialized_words.h"

namespace naive_dp {

class BlockParts {
 public:
  // Finishes f on [l, r), every contribution from below l already in it.
  using SolveRange = std::function<void(std::size_t l, std::size_t r)>;

  // Works on the words of f (h where finished) of a count of n, with the
  // distances' spectra `shared` with another chain, or else its own.
  BlockParts(std::size_t n, const CountPlan& plan, ntt::Convolver& convolver,
             const InverseFactorials& inverse_factorials, Contributions& contributions,
             std::uint32_t* f, DistanceSpectra* shared = nullptr);
  BlockParts(const BlockParts&) = delete;
  BlockParts& operator=(const BlockParts&) = delete;

  // Finishes the first `solved` of `parts` parts of `part` positions from
  // l in turn, each by finish; the rest take the solved ones' sums. f on
  // [l + part, unzeroed_end), where not empty, is zeroed here, beside the
  // first part (whose own f must already be zero).
  void solve(std::size_t l, std::size_t part, std::size_t parts, std::size_t solved,
             const SolveRange& finish, std::size_t unzeroed_end = 0);

  // Adds the memory of its buffers to `blocks`.
  void add_blocks(std::vector<Block>& blocks) const;

 private:
  // One block's sizes, buffers and transforms so far.
  struct Run;
  // Adds the nearest part's product to part i's sum, and reads the sum
  // through its window into part i's f.
  void take_sum(Run& run, std::size_t i);
  // Solves part i, with the gather of the next sums and the sums ahead
  // beside it, and keeps its transform where a later part reads it.
  void solve_part(Run& run, std::size_t i, const SolveRange& finish);
  // Makes the step's spectra, then adds its products to the sums ahead,
  // from the solved parts' transforms.
  void sum_ahead(const Run& run, const AheadSums::Step& step, const ntt::Transformed* transformed);
  // Words that a part's solving zeroes beside it.
  struct Touch {
    std::uint32_t* words;
    std::size_t count;
  };
  // finish(l, r), with the words of every touch zeroed beside it, on the
  // team's other threads, before it returns.
  void solve_touching(std::size_t l, std::size_t r, const std::vector<Touch>& touches,
                      const SolveRange& finish);

  std::size_t n_;
  const CountPlan& plan_;
  ntt::Convolver& convolver_;
  Contributions& contributions_;
  std::uint32_t* f_;
  PartDistances distances_;
  // By log2 of the part size: a block's finished parts' transforms, and
  // the next two parts' sums.
  struct Buffers {
    UninitializedWords transforms;
    UninitializedWords sum;
    UninitializedWords ahead;  // the sums of unsolved parts, taken ahead
    std::size_t touched = 0;   // words of transforms written at least once
  };
  std::vector<Buffers> buffers_;
};

}  // namespace naive_dp
