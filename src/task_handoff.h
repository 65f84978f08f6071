// What ThreadSanitizer cannot see of the OpenMP runtime, told to it in the
// checking build only.
//
// libomp keeps the memory of a finished task in a pool of the thread that
// made it, and hands it to the next task that thread makes, through an
// allocator the tool does not follow: it then reports the new task's
// arguments, written as the task is made, as racing with the finished
// task's reading of its own (reported in the count's threaded tests). So
// every task ends by releasing a token of the thread that made it, and a
// thread acquires its token before it makes a task. That orders only a
// finished task before its maker's later tasks, as the runtime's reuse of
// its memory does: tasks that run at the same time are not ordered, and a
// race between them is still reported (tests/tsan_selftest.cc).
// Elsewhere both calls are empty.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define NAIVE_DP_TASK_HANDOFF 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NAIVE_DP_TASK_HANDOFF 1
#endif
#endif

#ifdef NAIVE_DP_TASK_HANDOFF
#include <omp.h>
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace naive_dp {

#ifdef NAIVE_DP_TASK_HANDOFF
// One token a thread, by its number in the innermost team.
inline char task_tokens[4096];

// Call just before making a task; pass what it returns to task_done.
inline int making_task() {
  const int maker = omp_get_thread_num() % 4096;
  __tsan_acquire(&task_tokens[maker]);
  return maker;
}
// Call last in every task, with the maker's number.
inline void task_done(int maker) { __tsan_release(&task_tokens[maker]); }
#else
inline int making_task() { return 0; }
inline void task_done(int) {}
#endif

}  // namespace naive_dp
