// Linear passes of a large product (loading its values, zeroing, scaling,
// multiplying pointwise, recombining its residues) shared out by word
// range: by prime alone they keep only three threads at work while the
// rest of the team waits (docs/design.md, "Threads").
#pragma once

#include <algorithm>
#include <cstddef>

#include "task_handoff.h"

namespace naive_dp {

// Words of one range task; a pass of fewer than two ranges runs in turn.
constexpr std::size_t WORD_RANGE_TASK_WORDS = std::size_t{1} << 16;

// Runs body(begin, end) over [0, count) in ranges, as tasks of one group
// (inside an OpenMP parallel region; elsewhere in turn) when they are
// several; each range writes only its own words.
template <typename Body>
void for_word_ranges(std::size_t count, const Body& body) {
  if (count < 2 * WORD_RANGE_TASK_WORDS) {
    body(std::size_t{0}, count);
    return;
  }
#pragma omp taskgroup
  for (std::size_t begin = 0; begin < count; begin += WORD_RANGE_TASK_WORDS) {
    const int maker = making_task();
#pragma omp task firstprivate(begin, maker) shared(body, count)
    {
      body(begin, std::min(count, begin + WORD_RANGE_TASK_WORDS));
      task_done(maker);
    }
  }
}

}  // namespace naive_dp
