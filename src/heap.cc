// glibc's malloc: one arena for every thread (a thread's own arena reserves
// 64 MB of address space when it first allocates, whichever thread that
// is), a fixed threshold above which blocks are mapped on their own (a
// moving one would let large blocks into the heap), and a heap grown once
// by a reserve that it keeps (never trimmed), for blocks below it.
#include "heap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
// Pages are handed back in pieces of this many bytes, shared among the
// threads; blocks smaller than one are left to their free.
constexpr std::size_t RELEASE_PIECE = std::size_t{16} << 20;

}  // namespace

void set_up_heap() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * HEAP_RESERVE));
  // The reserve is taken from the heap itself, then handed back to it;
  // through a volatile pointer, or the compiler drops the pair of calls.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * HEAP_RESERVE));
  void* volatile reserve = std::malloc(HEAP_RESERVE);
  std::free(reserve);
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(MAPPED_FROM));
#endif
}

void release_pages(const std::vector<Block>& blocks, int threads) {
#if defined(__linux__) && defined(MADV_DONTNEED)
  if (threads <= 1) return;  // one thread frees them as fast by unmapping
  // The whole pages inside each block (a block's first and last may hold
  // the allocator's own words), cut into pieces.
  constexpr std::uintptr_t page = 4096;
  std::vector<Block> pieces;
  for (const Block& block : blocks) {
    if (block.bytes < RELEASE_PIECE) continue;
    const auto start = reinterpret_cast<std::uintptr_t>(block.data);
    const std::uintptr_t begin = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + block.bytes) & ~(page - 1);
    for (std::uintptr_t at = begin; at < end; at += RELEASE_PIECE) {
      pieces.push_back({reinterpret_cast<const void*>(at), std::min(RELEASE_PIECE, end - at)});
    }
  }
  const auto count = static_cast<std::ptrdiff_t>(pieces.size());
#pragma omp parallel for num_threads(threads) schedule(dynamic)
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    madvise(const_cast<void*>(pieces[i].data), pieces[i].bytes, MADV_DONTNEED);
  }
#else
  (void)blocks;
  (void)threads;
#endif
}

}  // namespace naive_dp
