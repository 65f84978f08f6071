// The schedule of the online convolution that divide and conquer solves:
// f[0] = 1, f[i] = sum over j < i of h[j] / (i - j)!, where h[j] = -f[j]
// at descents and 0 elsewhere (h[0] = 1), each f[i] needed once every
// h[j] before it is known.
//
// How: aligned power-of-two blocks of positions 0..n. A block first has
// every contribution from positions below it in its f; small blocks are
// halved (the left half finished, its contribution added to the right
// half, then the right half finished), the smallest (256) finished by one
// kernel that pushes each finished value to every later position;
// blocks of 2^12 to 2^20 finish in 16 parts, and the whole count in the
// plan's top parts where it has them, each part transformed once and kept
// (block_parts.h). Which work runs where: the chain, all of the above,
// runs on the count's own thread, in order; beside it, as tasks, run what
// later parts need (block_parts.h), and large products hand their primes
// and transform stages to the team as tasks (convolver.h) and wait for
// them.
// Preconditions: 1 <= n < MOD; the first n - 1 signs are '<' or '>'.
// Time O(n log^2 n) while blocks fit the largest product; memory as
// planned (count_plan.h).
// Tested on hand-set plans that reach every path at small n, on every
// number of threads, against the quadratic count (online_convolution_test.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "block_parts.h"
#include "contributions.h"
#include "convolver.h"
#include "count_plan.h"
#include "inverse_factorials.h"
#include "progress.h"
#include "uninitialized_words.h"

namespace naive_dp {

// The signs a chain reads, boundary k's at signs[k], or where `from_end`
// at signs[size - 1 - k]: a chain over the reversed signs reads them in
// place, with no reversed copy to make.
struct ChainSigns {
  // Not explicit: a chain over the signs as they stand takes a view of them.
  ChainSigns(std::string_view all, bool read_from_end = false)
      : signs(all), from_end(read_from_end) {}
  char operator[](std::size_t k) const { return signs[from_end ? signs.size() - 1 - k : k]; }
  // out[j] = to((*this)[begin + j]) for j < end - begin, as one run read
  // forward or from the end: no test a sign, for loops that compile
  // without branches.
  template <typename T, typename To>
  void map(std::size_t begin, std::size_t end, T* out, To to) const {
    if (from_end) {
      const char* const at = signs.data() + signs.size() - 1 - begin;
      for (std::size_t j = 0; j < end - begin; ++j) out[j] = to(*(at - j));
    } else {
      const char* const at = signs.data() + begin;
      for (std::size_t j = 0; j < end - begin; ++j) out[j] = to(at[j]);
    }
  }

  std::string_view signs;
  bool from_end;
};

class OnlineConvolution {
 public:
  // Boundary j - 1 is a descent where signs[j - 1] == descent. With a
  // `meet` (0 < meet <= n, from meeting_point), only positions [0, meet)
  // are finished, and each later one gathers their contributions alone
  // (on a halved top, only when asked: gather). The spectra of the parts'
  // distances are `shared` with another chain, or else its own. Its values
  // are the n + 1 words at `storage`, or else its own.
  OnlineConvolution(std::size_t n, ChainSigns signs, char descent, const CountPlan& plan,
                    ntt::Convolver& convolver, const InverseFactorials& inverse_factorials,
                    const Progress& progress, std::size_t meet = 0,
                    DistanceSpectra* shared = nullptr, std::uint32_t* storage = nullptr);
  // Its parts call back into it, and hold its buffers: it stays in place.
  OnlineConvolution(const OnlineConvolution&) = delete;
  OnlineConvolution& operator=(const OnlineConvolution&) = delete;

  // Solves the whole convolution on the plan's threads; returns f[n].
  std::uint32_t f_n();

  // f_n's two steps, for a team that runs other work beside: zero f on the
  // plan's threads (outside a team), then solve on one thread of a team,
  // which takes the products' tasks. With a meeting point on a halved top,
  // only f on [0, meet) is zeroed and solved; the words past it are free.
  // Where the top runs in parts on a team, only its first part is zeroed
  // here, and the rest beside that part's solving (zeroes_beside).
  void zero();
  void solve_in_team();
  // Whether solve_in_team leaves the contributions of [0, meet) to the
  // rest to gather: on a halved top with a meeting point.
  bool gathers_later() const { return meet_ > 0 && plan_.top_part_size == 0; }
  // Then, after solve_in_team, on one thread of a team: adds the
  // contribution of [0, meet) to positions [begin, end) (meet <= begin) to
  // out[0..end - begin).
  void gather(std::size_t begin, std::size_t end, std::uint32_t* out);
  // Or, where gather_dots (count_plan.h): the sum over i in [meet, n] of
  // c[i] weights[meet - i], mod MOD, c never held (Contributions::dot).
  std::uint32_t gather_dot(const std::uint32_t* weights);
  // The words of f past the meeting point, which then are free.
  std::uint32_t* words_past_meet() { return f_ + meet_; }
  // After solve_in_team: h[i] where finished, f[i] where not (f[n], or the
  // contributions of [0, meet) from meet on, where not gathered later).
  const std::uint32_t* values() const { return f_; }
  // Adds the memory of its buffers, and of its convolver's, to `blocks`.
  void add_blocks(std::vector<Block>& blocks) const;

 private:
  // Finishes f on block [l, r) (clipped to positions 0..n).
  void solve(std::size_t l, std::size_t r);
  // Finishes positions l..end-1 one by one, adding h[l..i) to each f[i],
  // and stores each h[i] over its f[i].
  void finish_directly(std::size_t l, std::size_t end);
  void report(std::size_t done) const;
  // Whether f past the top's first part is zeroed beside that part, on the
  // threads the chain leaves idle, rather than before the count.
  bool zeroes_beside() const;

  std::size_t n_;
  ChainSigns signs_;
  char descent_;
  const CountPlan& plan_;
  ntt::Convolver& convolver_;
  const Progress& progress_;
  UninitializedWords own_;  // f's words, unless the caller's
  std::uint32_t* f_;        // f, overwritten by h as positions finish
  std::uint32_t f_n_ = 0;
  std::size_t meet_;
  Contributions contributions_;
  BlockParts block_parts_;
  BlockParts::SolveRange solve_;  // solve, for the parts
};

}  // namespace naive_dp
