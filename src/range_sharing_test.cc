// Ranges shared out by invitation: each runs once, all have run when the
// call returns, other threads join while the caller is busy, and calls
// nest; alone, the caller runs them in order.
#include "range_sharing.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace naive_dp {
namespace {

// Runs call() on one thread of a team of `threads` (0: outside any team).
template <typename Call>
void on_team(int threads, const Call& call) {
  if (threads == 0) return call();
#pragma omp parallel num_threads(threads)
#pragma omp single
  call();
}

// Waits until `done` holds, for at most half a minute (a hang, not a
// timing: any thread that is free takes an invitation at once).
template <typename Done>
bool eventually(const Done& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// How often each range ran.
struct Runs {
  explicit Runs(std::size_t n) : count(new std::atomic<int>[n]()), ranges(n) {}
  void run(std::size_t r) {
    if (r < ranges) {
      count[r].fetch_add(1);
    } else {
      past_the_end.fetch_add(1);
    }
  }
  // How many ranges have not run exactly once, and runs past the end.
  std::size_t wrong() const {
    std::size_t wrong = past_the_end.load();
    for (std::size_t r = 0; r < ranges; ++r) wrong += count[r].load() != 1;
    return wrong;
  }
  std::unique_ptr<std::atomic<int>[]> count;
  std::size_t ranges;
  std::atomic<std::size_t> past_the_end{0};
};

TEST(RangeSharing, EveryRangeRunsOnceAndBeforeTheCallReturns) {
  for (const int threads : {0, 1, 2, 3, 8}) {
    for (const std::size_t ranges : {0, 1, 2, 3, 17, 200}) {
      Runs runs(ranges);
      std::size_t wrong_at_return = 0;
      on_team(threads, [&] {
        share_ranges(ranges, [&](std::size_t r) {
          // Slow enough that a range left running past the call shows.
          std::this_thread::sleep_for(std::chrono::microseconds(r % 7 == 0 ? 2000 : 50));
          runs.run(r);
        });
        wrong_at_return = runs.wrong();
      });
      EXPECT_EQ(wrong_at_return, 0u) << ranges << " ranges on " << threads << " threads";
    }
  }
}

TEST(RangeSharing, OtherThreadsJoinWhileTheCallerWorks) {
  // The caller holds range 0 until another thread has run range 1, which
  // only an invitation lets happen.
  std::atomic<bool> second_ran{false};
  bool joined = false;
  Runs runs(40);
  on_team(4, [&] {
    share_ranges(runs.ranges, [&](std::size_t r) {
      if (r == 0) joined = eventually([&] { return second_ran.load(); });
      if (r == 1) second_ran = true;
      runs.run(r);
    });
  });
  EXPECT_TRUE(joined);
  EXPECT_EQ(runs.wrong(), 0u);
}

TEST(RangeSharing, RangesRunBesideTheCallersOwnWork) {
  for (const std::size_t ranges : {1, 2, 30}) {
    Runs runs(ranges);
    bool beside = false;
    std::size_t wrong_at_return = 0;
    on_team(3, [&] {
      share_ranges_beside(
          ranges, [&](std::size_t r) { runs.run(r); },
          [&] { beside = eventually([&] { return runs.count[0].load() == 1; }); });
      wrong_at_return = runs.wrong();
    });
    EXPECT_TRUE(beside) << ranges;
    EXPECT_EQ(wrong_at_return, 0u) << ranges;
  }
  // Alone, the caller does its own work first, then every range.
  Runs runs(5);
  std::size_t ran_before_own_returned = 0;
  share_ranges_beside(
      runs.ranges, [&](std::size_t r) { runs.run(r); },
      [&] {
        for (std::size_t r = 0; r < runs.ranges; ++r) ran_before_own_returned += runs.count[r];
      });
  EXPECT_EQ(ran_before_own_returned, 0u);
  EXPECT_EQ(runs.wrong(), 0u);
}

TEST(RangeSharing, CallsNest) {
  constexpr std::size_t OUTER = 9, INNER = 13;
  Runs runs(OUTER * INNER);
  std::size_t wrong_at_return = 0;
  on_team(5, [&] {
    share_ranges(OUTER, [&](std::size_t outer) {
      share_ranges(INNER, [&](std::size_t inner) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        runs.run(outer * INNER + inner);
      });
    });
    wrong_at_return = runs.wrong();
  });
  EXPECT_EQ(wrong_at_return, 0u);
}

TEST(RangeSharing, AloneTheRangesRunInOrderOnTheCaller) {
  for (const int threads : {0, 1}) {
    std::vector<std::size_t> order;
    on_team(threads, [&] { share_ranges(6, [&](std::size_t r) { order.push_back(r); }); });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << threads;
  }
}

}  // namespace
}  // namespace naive_dp
