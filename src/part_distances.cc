// Part distance d reads w from (d - 1) part, 2 part of it, fewer past n.
#include "part_distances.h"

#include <algorithm>
#include <cassert>
#include <thread>

#include "bits.h"
#include "count_plan.h"

namespace naive_dp {

// Holds one entry for each log2 of a part size, 0 to 26 with MAX_SIZE at 2^26. The vector never
// grows afterwards, so references to its entries stay good while other sizes are reserved.
DistanceSpectra::DistanceSpectra(std::size_t n, std::size_t top_part)
    : n_(n), top_part_(top_part), of_size_(floor_log2(ntt::MAX_SIZE) + 1) {}

void DistanceSpectra::reserve(std::size_t part, std::size_t distances) {
  const std::lock_guard<std::mutex> lock(reserving_);
  OfSize& kept = of_size_.at(floor_log2(part));
  if (kept.distances >= distances) return;
  assert(kept.distances == 0 && "no block of a size takes more than the first was given");
  // Positions run from 0 to n, so n / part is the furthest two top parts can lie apart: for n =
  // 1000 and parts of 256, the last part starts at 768, 3 parts from the first.
  distances = std::max(distances, part == top_part_ ? n_ / part : PARTS_PER_BLOCK - 1);
  // The far spectra take their slots past the others.
  const std::size_t room = far(part, distances) ? far_.first - 1 + far_.count : distances;
  kept.spectra.resize(room * ntt::Convolver::spectrum_words(2 * part));
  // One state a distance, even where far distances share a slot: with far_.first = 5, far_.count =
  // 3 and 20 distances, there is room for 7 spectra but there are 20 states.
  kept.states = std::make_unique<std::atomic<char>[]>(distances);
  for (std::size_t d = 0; d < distances; ++d) kept.states[d].store(UNMADE);
  kept.distances = distances;
}

// Distances count from 1. A far one goes past the near ones by its slot: with far_.first = 5, slot
// 2 is spectrum 6, counted from 0.
std::uint32_t* DistanceSpectra::words(std::size_t part, std::size_t distance) {
  const std::size_t words = ntt::Convolver::spectrum_words(2 * part);
  std::size_t at = distance - 1;
  if (far(part, distance)) {
    const std::size_t slot = far_.slot.at(distance - far_.first);
    assert(slot != AheadSums::FarSlots::NONE && "only a far spectrum the sums ahead make");
    at = far_.first - 1 + slot;
  }
  return &of_size_.at(floor_log2(part)).spectra.at(at * words);
}

ntt::Prepared DistanceSpectra::get(std::size_t part, std::size_t distance,
                                   ntt::Convolver& convolver, const InverseFactorials& w,
                                   std::vector<std::uint32_t>& window_buffer) {
  std::uint32_t* const spectrum = words(part, distance);
  std::atomic<char>& state = of_size_.at(floor_log2(part)).states[distance - 1];
  for (;;) {
    char seen = UNMADE;
    // A failed exchange leaves the current state in `seen`, read below. Its acquire pairs with the
    // release of READY, so whoever sees READY also sees the finished words.
    if (state.compare_exchange_strong(seen, MAKING, std::memory_order_acquire)) {
      const std::size_t size = 2 * part, base = (distance - 1) * part;
      // For n = 1000, parts of 256 and distance 3, this is w[512..1000], 489 words of a product of
      // 512. The distance must keep base at or below n, or the unsigned difference wraps.
      const std::size_t count = std::min(size, n_ + 1 - base);
      try {
        convolver.prepare(w.window(base, count, window_buffer), count, size, spectrum);
      } catch (...) {
        // Left unmade, so that a chain waiting for it does not wait forever.
        state.store(UNMADE, std::memory_order_release);
        throw;
      }
      state.store(READY, std::memory_order_release);
      return ntt::Prepared{spectrum};
    }
    if (seen == READY) return ntt::Prepared{spectrum};
    // The other chain makes it, waiting on nothing of this one's.
    std::this_thread::yield();
  }
}

void DistanceSpectra::add_blocks(std::vector<Block>& blocks) const {
  for (const OfSize& kept : of_size_) add_block(blocks, kept.spectra);
}

// spectra_ may bind to *own_, so own_ has to stay declared before it.
PartDistances::PartDistances(std::size_t n, std::size_t top_part, ntt::Convolver& convolver,
                             const InverseFactorials& inverse_factorials, DistanceSpectra* shared)
    : convolver_(convolver),
      w_(inverse_factorials),
      own_(shared == nullptr ? std::make_unique<DistanceSpectra>(n, top_part) : nullptr),
      spectra_(shared == nullptr ? *own_ : *shared),
      windows_(floor_log2(ntt::MAX_SIZE) + 1) {}

ntt::Prepared PartDistances::get(std::size_t part, std::size_t distance) {
  return spectra_.get(part, distance, convolver_, w_, window_buffer_);
}

// Separate buffers keep a window being read from being overwritten by a call running beside it.
ntt::Prepared PartDistances::get_beside(std::size_t part, std::size_t distance, bool ahead) {
  Windows& windows = windows_.at(floor_log2(part));
  return spectra_.get(part, distance, convolver_, w_, ahead ? windows.ahead : windows.beside);
}

void PartDistances::add_blocks(std::vector<Block>& blocks) const {
  if (own_) own_->add_blocks(blocks);
  for (const Windows& windows : windows_) {
    add_block(blocks, windows.beside);
    add_block(blocks, windows.ahead);
  }
  add_block(blocks, window_buffer_);
}

}  // namespace naive_dp
