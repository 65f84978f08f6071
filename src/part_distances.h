// The spectra of the distances between the parts of a block: for parts of
// `part` positions, the prepared window w[(d - 1) part..(d + 1) part) of
// w[k] = 1/k! is what a part contributes to the one d parts later, in a
// product of 2 part. It is the same for every block of one size, so each
// is made once and kept, by size.
// Threads: a spectrum that nothing else makes or reads meanwhile may be
// made beside the chain, through a window buffer of its own (one for the
// gathers, one for the sums ahead), once a product of 2 part has been
// prepared, so that the fields' tables do not grow meanwhile; each spectrum
// has a flag byte of its own.
// Memory: 12 bytes a word of each spectrum kept, and the windows.
// Tested through the schedule on every plan and thread count
// (online_convolution_test.cc, meeting_chains_test.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convolver.h"
#include "heap.h"
#include "inverse_factorials.h"
#include "uninitialized_words.h"

namespace naive_dp {

class PartDistances {
 public:
  PartDistances(std::size_t n, ntt::Convolver& convolver,
                const InverseFactorials& inverse_factorials);

  // Makes room for the spectra of parts of `part` up to `distances` apart.
  void reserve(std::size_t part, std::size_t distances);
  // The spectrum for parts `distance` apart, made on the chain if it is not
  // yet.
  ntt::Prepared get(std::size_t part, std::size_t distance);
  // The same, made beside the chain, through the gathers' window or the
  // sums ahead's (`ahead`), which run side by side.
  ntt::Prepared get_beside(std::size_t part, std::size_t distance, bool ahead = false);
  // Where get puts that spectrum, made or not.
  ntt::Prepared slot(std::size_t part, std::size_t distance);

  // Adds the memory of its buffers to `blocks`.
  void add_blocks(std::vector<Block>& blocks) const;

 private:
  ntt::Prepared make(std::size_t part, std::size_t distance,
                     std::vector<std::uint32_t>& window_buffer);

  std::size_t n_;
  ntt::Convolver& convolver_;
  const InverseFactorials& w_;
  // By log2 of the part size: the spectra for 1, 2, ... parts apart, one
  // byte a flag, and the windows of 1/k! for those made beside the chain
  // (one block of each size is solved at a time).
  struct OfSize {
    UninitializedWords spectra;
    std::vector<char> ready;
    std::vector<std::uint32_t> beside_window, ahead_window;
  };
  std::vector<OfSize> of_size_;
  std::vector<std::uint32_t> window_buffer_;  // for those made on the chain
};

}  // namespace naive_dp
