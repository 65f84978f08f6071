// The spectra of the distances between the parts of a block: for parts of
// `part` positions, the prepared window w[(d - 1) part..(d + 1) part) of
// w[k] = 1/k! is what a part contributes to the one d parts later, in a
// product of 2 part. It is the same for every block of one size, so each
// is made once and kept, by size; and the same for two chains that meet,
// whose parts are of the same sizes where their top parts are, so they
// share them (DistanceSpectra).
// Threads: a spectrum is made once, by whichever caller comes first, and
// any other caller waits for it. A chain makes spectra beside it through
// window buffers of its own (one for the gathers, one for the sums ahead),
// once a product of 2 part has been prepared, so that its fields' tables
// do not grow meanwhile.
// The top's far spectra, which only a meeting chain's sums ahead read and
// each for a step or two, may share a few slots (keep_far_in_slots).
// Memory: 12 bytes a word of each spectrum kept, and each chain's windows.
// Tested through the schedule on every plan and thread count
// (online_convolution_test.cc, meeting_chains_test.cc).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ahead_sums.h"
#include "convolver.h"
#include "heap.h"
#include "inverse_factorials.h"
#include "uninitialized_words.h"

namespace naive_dp {

// The kept spectra of a count of n, by part size, for one chain or two.
class DistanceSpectra {
 public:
  // The top's parts, if any, are of `top_part` positions.
  DistanceSpectra(std::size_t n, std::size_t top_part);

  // Keeps the spectra of the top's parts from far.first apart in the slots
  // far gives them (AheadSums::far_slots), before any room is made: only
  // the sums ahead that far was made for may read them.
  void keep_far_in_slots(AheadSums::FarSlots far) { far_ = std::move(far); }

  // Makes room for the spectra of parts of `part` up to `distances` apart.
  // The first call for a size makes room for all any block of that size
  // takes (n / part for the top's parts, a block's parts less one below),
  // so that two chains that share the spectra, each asking in turn, never
  // move those the other is making.
  void reserve(std::size_t part, std::size_t distances);
  // Where the spectrum for parts `distance` apart goes, made or not.
  ntt::Prepared slot(std::size_t part, std::size_t distance) {
    return ntt::Prepared{words(part, distance)};
  }
  // The spectrum for parts `distance` apart: the first caller makes it,
  // by its convolver from the window of w through `window_buffer`; any
  // other waits for it.
  ntt::Prepared get(std::size_t part, std::size_t distance, ntt::Convolver& convolver,
                    const InverseFactorials& w, std::vector<std::uint32_t>& window_buffer);

  // Adds the memory of its spectra to `blocks`.
  void add_blocks(std::vector<Block>& blocks) const;

 private:
  // The words of that spectrum, checked against the room made.
  std::uint32_t* words(std::size_t part, std::size_t distance);

  // The states of a spectrum.
  enum : char { UNMADE, MAKING, READY };
  // By log2 of the part size: the spectra for 1, 2, ... parts apart, and
  // the state of each.
  struct OfSize {
    UninitializedWords spectra;
    std::unique_ptr<std::atomic<char>[]> states;
    std::size_t distances = 0;
  };

  // Whether the spectrum of parts of `part`, `distance` apart, is a far one.
  bool far(std::size_t part, std::size_t distance) const {
    return part == top_part_ && far_.count > 0 && distance >= far_.first;
  }

  std::size_t n_, top_part_;
  AheadSums::FarSlots far_;
  std::vector<OfSize> of_size_;
  std::mutex reserving_;
};

// One chain's way to the spectra: its convolver, 1/k!, and its windows.
class PartDistances {
 public:
  // The spectra are `shared` (by two chains that meet), or else its own,
  // for a count of n whose top parts are of `top_part`.
  PartDistances(std::size_t n, std::size_t top_part, ntt::Convolver& convolver,
                const InverseFactorials& inverse_factorials, DistanceSpectra* shared = nullptr);

  // Makes room for the spectra of parts of `part` up to `distances` apart.
  void reserve(std::size_t part, std::size_t distances) { spectra_.reserve(part, distances); }
  // The spectrum for parts `distance` apart, made on the chain if it is not
  // yet.
  ntt::Prepared get(std::size_t part, std::size_t distance);
  // The same, made beside the chain, through the gathers' window or the
  // sums ahead's (`ahead`), which run side by side.
  ntt::Prepared get_beside(std::size_t part, std::size_t distance, bool ahead = false);
  // Where get puts that spectrum, made or not.
  ntt::Prepared slot(std::size_t part, std::size_t distance) {
    return spectra_.slot(part, distance);
  }

  // Adds the memory of its windows, and of its spectra unless shared, to
  // `blocks`.
  void add_blocks(std::vector<Block>& blocks) const;

 private:
  ntt::Convolver& convolver_;
  const InverseFactorials& w_;
  std::unique_ptr<DistanceSpectra> own_;
  DistanceSpectra& spectra_;
  // By log2 of the part size: the windows of 1/k! for those made beside
  // the chain (one block of each size is solved at a time).
  struct Windows {
    std::vector<std::uint32_t> beside, ahead;
  };
  std::vector<Windows> windows_;
  std::vector<std::uint32_t> window_buffer_;  // for those made on the chain
};

}  // namespace naive_dp
