// The bookkeeping of the sums ahead: a bit a product, and the far spectra
// made from the farthest down.
#include "ahead_sums.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace naive_dp {
namespace {

// Far spectra made beside each solved part.
constexpr std::size_t FAR_SPECTRA_PER_PART = 1;

}  // namespace

std::size_t AheadSums::Step::products() const {
  std::size_t products = 0;
  for (const Sum& sum : sums) products += sum.parts.size();
  return products;
}

AheadSums::AheadSums(std::size_t solved, std::size_t parts)
    : solved_(solved),
      count_(solved + 1 < parts ? parts - solved - 1 : 0),
      far_low_(parts),
      added_(count_, std::vector<bool>(solved, false)) {
  assert(solved >= 1 && solved <= parts);
}

AheadSums::Step AheadSums::step(std::size_t i) {
  Step step;
  if (count_ == 0) return step;
  const bool last = i >= solved_;
  // The gathers' near spectra: made by now, and being made beside.
  const std::size_t near = last ? solved_ : i, gathering = last ? solved_ : i + 1;
  while (far_low_ - 1 > gathering && (last || step.distances.size() < FAR_SPECTRA_PER_PART)) {
    step.distances.push_back(--far_low_);
  }
  const auto ready = [&](std::size_t d) { return d <= near || d >= far_low_; };
  const std::size_t transformed = last ? solved_ : i;
  for (std::size_t index = 0; index < count_; ++index) {
    std::vector<bool>& added = added_[index];
    Sum sum{index, std::find(added.begin(), added.end(), true) == added.end(), {}};
    for (std::size_t j = 0; j < transformed; ++j) {
      if (!added[j] && ready(distance(index, j))) {
        sum.parts.push_back(j);
        added[j] = true;
      }
    }
    if (!sum.parts.empty()) step.sums.push_back(std::move(sum));
  }
  return step;
}

}  // namespace naive_dp
