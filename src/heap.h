// The process's heap, set up so that running out of memory under a cap on
// the address space (ulimit -v) depends only on n, the threads and the cap:
// the count's large buffers are mapped on their own and fail as
// std::bad_alloc, while the small blocks of the OpenMP runtime, which ends
// the process with its own message when one fails, come from room the heap
// set aside at the start.
#pragma once

namespace naive_dp {

// Call once, first thing in main, before any thread starts.
void set_up_heap();

}  // namespace naive_dp
