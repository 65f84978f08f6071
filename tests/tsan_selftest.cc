// A deliberate race between two tasks that run at the same time, made the
// way the count makes its tasks: the ThreadSanitizer build must still
// report it, so the tokens that tell the tool of the runtime's task memory
// (task_handoff.h) hide no race between tasks.
#include <omp.h>
#include <unistd.h>

#include <cstdio>

#include "task_handoff.h"

int main() {
  // Until the two tasks have run on two threads (each sleeps, so the other
  // thread takes the second); nothing orders their writes.
  for (int attempt = 0; attempt < 20; ++attempt) {
    int shared_word = 0;
    int ran_on[2] = {-1, -1};
#pragma omp parallel num_threads(2)
#pragma omp single
    {
      for (int k = 0; k < 2; ++k) {
        const int maker = naive_dp::making_task();
#pragma omp task firstprivate(k, maker) shared(shared_word, ran_on)
        {
          ran_on[k] = omp_get_thread_num();
          usleep(50000);
          shared_word += k + 1;
          naive_dp::task_done(maker);
        }
      }
#pragma omp taskwait
    }
    if (ran_on[0] != ran_on[1]) {
      std::printf("two tasks on two threads wrote %d\n", shared_word);
      return 0;
    }
  }
  std::printf("the tasks never ran on two threads\n");
  return 1;
}
