// Threads are tried with the default attributes, which are the ones an
// OpenMP runtime's workers get, so a thread that starts here also starts
// there: the stacks of the tried threads stay in the C library's cache and
// are handed to the workers.
#include "threads.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "heap.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace naive_dp {
namespace {

// The heap's room for the runtime's blocks, a thread: libomp takes a
// thread's task memory in pools of 1 MB (KMP_MALLOC_POOL_INCR), libgomp a
// block a task.
#ifdef KMP_VERSION_MAJOR
constexpr std::size_t RUNTIME_HEAP_PER_THREAD = std::size_t{2} << 20;
#else
constexpr std::size_t RUNTIME_HEAP_PER_THREAD = std::size_t{64} << 10;
#endif

// The tried threads wait here until every one of them has started.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
};

extern "C" void* wait_at_gate(void* argument) {
  Gate& gate = *static_cast<Gate*>(argument);
  std::unique_lock<std::mutex> lock(gate.mutex);
  gate.opened.wait(lock, [&] { return gate.open; });
  return nullptr;
}

}  // namespace

int available_cpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

int startable_threads(int wanted) {
  Gate gate;
  std::vector<pthread_t> started;
  started.reserve(static_cast<std::size_t>(std::max(wanted - 1, 0)));
  for (int k = 1; k < wanted; ++k) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, wait_at_gate, &gate) != 0) break;
    started.push_back(thread);
  }
  {
    const std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = true;
  }
  gate.opened.notify_all();
  for (const pthread_t thread : started) pthread_join(thread, nullptr);
  return static_cast<int>(started.size()) + 1;
}

int start_team(int wanted) {
  if (wanted <= 1) return 1;
  const int threads = startable_threads(wanted);
  reserve_heap_for_runtime(static_cast<std::size_t>(threads) * RUNTIME_HEAP_PER_THREAD);
  // The workers take the stacks the tried threads left in the C library's
  // cache, and stay in the runtime's pool for the count's regions.
#pragma omp parallel num_threads(threads)
  {}
  return threads;
}

void set_worker_stack_size(std::size_t bytes) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  if (pthread_attr_setstacksize(&attributes, bytes) == 0) {
    pthread_setattr_default_np(&attributes);
  }
  pthread_attr_destroy(&attributes);
#ifdef KMP_VERSION_MAJOR
  // libomp sets its workers' stack size itself rather than taking the
  // default, and makes each one a little larger than the last unless told
  // not to: then no worker could take a tried thread's cached stack.
  kmp_set_defaults("KMP_STACKOFFSET=0");
  kmp_set_stacksize_s(bytes);
#endif
}

}  // namespace naive_dp
