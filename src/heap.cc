// glibc's malloc: one arena for every thread (a thread's own arena reserves
// 64 MB of address space when it first allocates, whichever thread that
// is), a fixed threshold above which blocks are mapped on their own (a
// moving one would let large blocks into the heap), and a heap grown once
// by a reserve that it keeps (never trimmed), for blocks below it.
#include "heap.h"

#include <cstddef>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace naive_dp {
namespace {

// Blocks of this size and more are mapped on their own.
constexpr std::size_t MAPPED_FROM = std::size_t{64} << 10;
// Room for small blocks (the runtime's tasks, the count's lists): a few MB
// at most are live at once.
constexpr std::size_t HEAP_RESERVE = std::size_t{8} << 20;

}  // namespace

void set_up_heap() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * HEAP_RESERVE));
  // The reserve is taken from the heap itself, then handed back to it.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * HEAP_RESERVE));
  std::free(std::malloc(HEAP_RESERVE));
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(MAPPED_FROM));
#endif
}

}  // namespace naive_dp
