// Part distance d reads w from (d - 1) part, 2 part of it, fewer past n.
#include "part_distances.h"

#include <algorithm>

#include "bits.h"

namespace naive_dp {

PartDistances::PartDistances(std::size_t n, ntt::Convolver& convolver,
                             const InverseFactorials& inverse_factorials)
    : n_(n),
      convolver_(convolver),
      w_(inverse_factorials),
      of_size_(floor_log2(ntt::MAX_SIZE) + 1) {}

void PartDistances::reserve(std::size_t part, std::size_t distances) {
  OfSize& kept = of_size_.at(floor_log2(part));
  if (kept.ready.size() >= distances) return;
  kept.spectra.resize(distances * ntt::Convolver::spectrum_words(2 * part));
  kept.ready.resize(distances, 0);
}

ntt::Prepared PartDistances::get(std::size_t part, std::size_t distance) {
  return make(part, distance, window_buffer_);
}

ntt::Prepared PartDistances::get_beside(std::size_t part, std::size_t distance, bool ahead) {
  OfSize& kept = of_size_.at(floor_log2(part));
  return make(part, distance, ahead ? kept.ahead_window : kept.beside_window);
}

ntt::Prepared PartDistances::slot(std::size_t part, std::size_t distance) {
  const std::size_t words = ntt::Convolver::spectrum_words(2 * part);
  return ntt::Prepared{&of_size_.at(floor_log2(part)).spectra.at((distance - 1) * words)};
}

void PartDistances::add_blocks(std::vector<Block>& blocks) const {
  for (const OfSize& kept : of_size_) {
    add_block(blocks, kept.spectra);
    add_block(blocks, kept.beside_window);
    add_block(blocks, kept.ahead_window);
  }
  add_block(blocks, window_buffer_);
}

ntt::Prepared PartDistances::make(std::size_t part, std::size_t distance,
                                  std::vector<std::uint32_t>& window_buffer) {
  OfSize& kept = of_size_.at(floor_log2(part));
  const std::size_t size = 2 * part;
  const std::size_t words = ntt::Convolver::spectrum_words(size);
  std::uint32_t* const spectrum = &kept.spectra.at((distance - 1) * words);
  if (kept.ready.at(distance - 1) == 0) {
    const std::size_t base = (distance - 1) * part;
    const std::size_t count = std::min(size, n_ + 1 - base);
    convolver_.prepare(w_.window(base, count, window_buffer), count, size, spectrum);
    kept.ready[distance - 1] = 1;
  }
  return ntt::Prepared{spectrum};
}

}  // namespace naive_dp
