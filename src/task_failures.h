// Work that runs beside the count's chain as OpenMP tasks. An exception must
// not leave a task, nor unwind the code that made the tasks before their
// wait (they would outlive it, reading buffers that unwinding frees), so
// each piece of work keeps what it throws here, and the maker rethrows it
// once the tasks have been waited for.
#pragma once

#include <exception>
#include <mutex>

#include "task_handoff.h"

namespace naive_dp {

class TaskFailures {
 public:
  // Runs work() at once, keeping what it throws.
  template <typename Work>
  void run(const Work& work) noexcept {
    try {
      work();
    } catch (...) {
      keep(std::current_exception());
    }
  }

  // Runs work() as a task of the enclosing task group (or of the next
  // taskwait) when `as_task`, else at once; what it throws is kept.
  template <typename Work>
  void run(const Work& work, bool as_task) {
    if (!as_task) return run(work);
    TaskFailures* const failures = this;
    const int maker = making_task();
#pragma omp task firstprivate(work, failures, maker)
    {
      failures->run(work);
      task_done(maker);
    }
  }

  // After the tasks' wait: rethrows the first exception kept, if any.
  void rethrow() const {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  void keep(std::exception_ptr thrown) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!first_) first_ = thrown;
  }

  std::mutex mutex_;
  std::exception_ptr first_;
};

}  // namespace naive_dp
