// The process's heap, set up so that running out of memory under a cap on
// the address space (ulimit -v) depends only on n, the threads and the cap:
// the program's large blocks are mapped on their own (operator new) and
// fail as std::bad_alloc, while the small blocks of the OpenMP runtime,
// which ends the process with its own message (or crashes) when one fails,
// come from room the heap set aside at the start and for each team.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace naive_dp {

// Blocks of this many bytes and more are mapped on their own, by operator
// new and by malloc.
constexpr std::size_t MAPPED_FROM = std::size_t{64} << 10;

// The most bytes operator new had mapped at once since the last reset
// (0 where the sanitizers keep the standard operator new), and the reset:
// how the tests hold the plan's memory model to what the count takes.
std::size_t mapped_peak_bytes();
void reset_mapped_peak();

// Grows a block of operator new that is mapped on its own to at least
// `bytes`, by moving its mapping (mremap): what it held stays, and so do
// the pages it has made, which a block mapped anew would fault in again.
// Returns its new address, or nullptr where it cannot (a block from malloc,
// the sanitizers' builds, or the kernel's refusal): the block is then as
// it was.
void* grow_mapped_block(void* block, std::size_t bytes) noexcept;

// While one lives, operator new maps large blocks with all their pages
// made at once (`on`), which spares a count on one thread a fault a page;
// a team takes its faults side by side on first touch, faster than one
// thread makes them all. Restores the way before when it ends.
class PopulatedBlocks {
 public:
  explicit PopulatedBlocks(bool on);
  PopulatedBlocks(const PopulatedBlocks&) = delete;
  PopulatedBlocks& operator=(const PopulatedBlocks&) = delete;
  ~PopulatedBlocks();

 private:
  bool was_;
};

// Call once, first thing in main, before any thread starts.
void set_up_heap();

// Keeps room in the heap for `bytes` of the OpenMP runtime's blocks beside
// the first reserve: for a team's threads, before they start.
void reserve_heap_for_runtime(std::size_t bytes);

// A buffer's memory, whose pages may be handed back before it is freed.
struct Block {
  const void* data;
  std::size_t bytes;
};

// Adds a vector's memory to `blocks`.
template <typename Vector>
void add_block(std::vector<Block>& blocks, const Vector& buffer) {
  if (buffer.capacity() > 0)
    blocks.push_back({buffer.data(), buffer.capacity() * sizeof(buffer[0])});
}

// Hands the pages of blocks that nothing reads any more back to the kernel
// on `threads` threads at once, outside a parallel region: the kernel
// frees them side by side, where unmapping the blocks goes one at a time.
// The blocks stay mapped, with zero pages, until they are freed.
void release_pages(const std::vector<Block>& blocks, int threads);

// release_pages of the blocks the owners' add_blocks give; an optimization
// only, so without room to list them it does nothing.
template <typename... Owners>
void release_pages_of(int threads, const Owners&... owners) noexcept {
  try {
    std::vector<Block> blocks;
    (owners.add_blocks(blocks), ...);
    release_pages(blocks, threads);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace naive_dp
