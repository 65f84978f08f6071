// Linear passes of a large product (loading its values, zeroing, scaling,
// multiplying pointwise, recombining its residues) shared out by word
// range: by prime alone they keep only three threads at work while the
// rest of the team waits (docs/design.md, "Threads").
#pragma once

#include <algorithm>
#include <cstddef>

#include "range_sharing.h"

namespace naive_dp {

// Words of one range task; a pass of fewer than two ranges runs in turn.
constexpr std::size_t WORD_RANGE_TASK_WORDS = std::size_t{1} << 16;

// Runs body(begin, end) over [0, count) in ranges shared out on the team
// (range_sharing.h) when they are several; each range writes only its own
// words.
template <typename Body>
void for_word_ranges(std::size_t count, const Body& body) {
  if (count < 2 * WORD_RANGE_TASK_WORDS) {
    body(std::size_t{0}, count);
    return;
  }
  share_ranges((count + WORD_RANGE_TASK_WORDS - 1) / WORD_RANGE_TASK_WORDS, [&](std::size_t r) {
    const std::size_t begin = r * WORD_RANGE_TASK_WORDS;
    body(begin, std::min(count, begin + WORD_RANGE_TASK_WORDS));
  });
}

}  // namespace naive_dp
