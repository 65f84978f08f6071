// How many threads a count may have: every CPU the process may run on by
// default, and never more than the system will start. An OpenMP runtime
// that cannot start a thread ends the process with its own message, so the
// threads are tried first, and the count runs on those that started; the
// team is started then, while the address space is still free, with the
// heap's room for the runtime's own blocks.
#pragma once

#include <cstddef>

namespace naive_dp {

// The CPUs this process may run on, from its affinity mask (at least 1).
int available_cpus();

// How many of `wanted` threads, the caller's own among them, can run at
// once: the caller tries to start wanted - 1 more, with the stacks an
// OpenMP runtime's workers get, and ends them again. At least 1.
int startable_threads(int wanted);

// Starts the OpenMP runtime's team for a count on `wanted` threads (the
// caller's among them): as many as startable_threads finds, with room in
// the heap for the runtime's blocks of each, before the count has its
// buffers. Returns the team's size (at least 1).
int start_team(int wanted);

// Gives every thread started from now on that does not set its own stack
// size (OpenMP workers among them) a stack of `bytes`.
void set_worker_stack_size(std::size_t bytes);

}  // namespace naive_dp
