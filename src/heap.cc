// glibc's malloc: one arena for every thread (a thread's own arena reserves
// 64 MB of address space when it first allocates, whichever thread that
// is), and a heap grown once by a reserve that it keeps (never trimmed).
// malloc serves even a large block from the heap's free top when it fits
// there, so the program's own large blocks do not go through it
// (mapped_new.cc), and the heap keeps the reserve for the small blocks of
// the program and of the runtime.
#include "heap.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace naive_dp {
namespace {

// Room for small blocks (the runtime's tasks, the count's lists): a few MB
// at most are live at once, besides what a team's threads keep
// (reserve_heap_for_runtime).
constexpr std::size_t HEAP_RESERVE = std::size_t{8} << 20;
// Pages are handed back in pieces of at most this many bytes, shared among
// the threads; a smaller mapped block is a piece of its own, since
// unmapping it later would free its pages one at a time on one thread.
constexpr std::size_t RELEASE_PIECE = std::size_t{16} << 20;

// Grows the heap until its free top holds at least `bytes`, which it then
// keeps (trimming is off): pieces are taken from the heap itself, chained
// through their first words so that the compiler cannot drop the calls,
// then handed back, where they merge into the top.
void grow_heap_room(std::size_t bytes) {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * HEAP_RESERVE));
  void* chain = nullptr;
  for (std::size_t had = 0; had < bytes; had += HEAP_RESERVE) {
    void* const piece = std::malloc(std::min(HEAP_RESERVE, bytes - had));
    if (piece == nullptr) break;
    std::memcpy(piece, &chain, sizeof chain);
    chain = piece;
  }
  while (chain != nullptr) {
    void* next;
    std::memcpy(&next, chain, sizeof next);
    std::free(chain);
    chain = next;
  }
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(MAPPED_FROM));
#else
  (void)bytes;
#endif
}

}  // namespace

void set_up_heap() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
  grow_heap_room(HEAP_RESERVE);
}

void reserve_heap_for_runtime(std::size_t bytes) { grow_heap_room(HEAP_RESERVE + bytes); }

void release_pages(const std::vector<Block>& blocks, int threads) {
#if defined(__linux__) && defined(MADV_DONTNEED)
  if (threads <= 1) return;  // one thread frees them as fast by unmapping
  // The whole pages inside each block (a block's first and last may hold
  // the allocator's own words), cut into pieces.
  constexpr std::uintptr_t page = 4096;
  std::vector<Block> pieces;
  for (const Block& block : blocks) {
    if (block.bytes < MAPPED_FROM) continue;  // malloc's: back to its heap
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
