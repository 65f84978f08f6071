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

AheadSums::FarSlots AheadSums::far_slots(std::size_t solved, std::size_t parts, std::size_t first) {
  FarSlots slots;
  slots.first = first;
  if (first >= parts) return slots;
  // The steps each far spectrum is made and last read in.
  const std::size_t far = parts - first;
  std::vector<std::size_t> last_read(far, 0);
  std::vector<std::vector<std::size_t>> made_at(solved + 1);
  AheadSums ahead(solved, parts);
  for (std::size_t i = 0; i <= solved; ++i) {
    const Step step = ahead.step(i);
    for (std::size_t d : step.distances) {
      if (d >= first) made_at[i].push_back(d);
    }
    for (const Sum& sum : step.sums) {
      for (std::size_t j : sum.parts) {
        const std::size_t d = ahead.distance(sum.index, j);
        if (d >= first) last_read[d - first] = i;
      }
    }
  }
  // Each spectrum takes the lowest slot whose last spectrum was last read
  // before this step.
  slots.slot.assign(far, FarSlots::NONE);
  std::vector<std::size_t> free_from;  // by slot: the first step it is free at
  for (std::size_t i = 0; i <= solved; ++i) {
    for (std::size_t d : made_at[i]) {
      std::size_t s = 0;
      while (s < free_from.size() && free_from[s] > i) ++s;
      if (s == free_from.size()) free_from.push_back(0);
      free_from[s] = std::max(i, last_read[d - first]) + 1;
      slots.slot[d - first] = s;
    }
  }
  slots.count = free_from.size();
  return slots;
}

}  // namespace naive_dp
