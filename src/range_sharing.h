// Work in ranges shared out on the team by invitation. libgomp's team queue
// is first in, first out: ranges made as one task each fill it, and a
// chain's urgent task made after them waits until every one has been
// taken. Here a call keeps at most one task in the queue: the caller takes
// ranges in turn, and a thread that takes the queued task takes one range
// and queues the next invitation, so that free threads join one at a time
// while ranges are left, and a task made later waits behind one at most
// (docs/design.md, "Threads").
//
// Each range must write only its own words, so that whoever takes it the
// result is the same on every number of threads, and throw nothing, as it
// may run in a task. Outside a parallel region, or on a team of one, the
// ranges run in turn on the caller.
// Tested in range_sharing_test.cc: every range once and before the call
// returns, on teams of 1 to 8, nested, beside other work, and in order
// alone.
#pragma once

#include <omp.h>

#include <atomic>
#include <cstddef>

#include "task_handoff.h"

namespace naive_dp {
namespace range_sharing {

// The ranges of one call, taken in order by whoever is free.
struct Claims {
  explicit Claims(std::size_t count) : ranges(count), invites(omp_get_num_threads() > 1) {}
  const std::size_t ranges;
  const bool invites;  // there is a team to invite
  std::atomic<std::size_t> next{0};
  std::atomic<bool> invited{false};  // an invitation is queued
};

template <typename Range>
void take(Claims& claims, const Range& range, bool once);

// Queues one invitation: a task that takes one range.
template <typename Range>
void invite(Claims& claims, const Range& range) {
  const int maker = making_task();
#pragma omp task shared(claims, range) firstprivate(maker)
  {
    claims.invited.store(false, std::memory_order_relaxed);
    take(claims, range, true);
    task_done(maker);
  }
}

// Takes ranges until none are left (or one, when `once`), inviting the
// next thread whenever no invitation is queued and ranges are left.
template <typename Range>
void take(Claims& claims, const Range& range, bool once) {
  do {
    const std::size_t r = claims.next.fetch_add(1, std::memory_order_relaxed);
    if (r >= claims.ranges) return;
    if (claims.invites && r + 1 < claims.ranges &&
        !claims.invited.exchange(true, std::memory_order_relaxed)) {
      invite(claims, range);
    }
    range(r);
  } while (!once);
}

}  // namespace range_sharing

// Runs range(r) for each r in [0, ranges) on the team, the caller among
// it, and returns once all have run.
template <typename Range>
void share_ranges(std::size_t ranges, const Range& range) {
  range_sharing::Claims claims(ranges);
#pragma omp taskgroup
  range_sharing::take(claims, range, false);
}

// Runs own() on the caller and, beside it, range(r) for each r in
// [0, ranges) on the team's other threads; the caller takes the ranges
// still left once own() returns, and returns once all have run.
template <typename Range, typename Own>
void share_ranges_beside(std::size_t ranges, const Range& range, const Own& own) {
  range_sharing::Claims claims(ranges);
#pragma omp taskgroup
  {
    if (claims.invites && ranges > 0) {
      claims.invited.store(true, std::memory_order_relaxed);
      range_sharing::invite(claims, range);
    }
    own();
    range_sharing::take(claims, range, false);
  }
}

}  // namespace naive_dp
