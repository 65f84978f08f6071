// operator new and delete for the whole program: blocks of MAPPED_FROM
// bytes and more are mapped on their own, and the rest come from malloc.
// malloc itself would serve a large block from the heap's free top when it
// fits there, and so eat the room that the heap keeps for the OpenMP
// runtime's small blocks (heap.h). A file of its own, so that nothing
// inlines these and tools that replace them (valgrind) see every call.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "heap.h"

// The sanitizers must see every block to check it, so their builds keep the
// standard operator new.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NAIVE_DP_STANDARD_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define NAIVE_DP_STANDARD_NEW 1
#endif
#endif

#if !defined(NAIVE_DP_STANDARD_NEW)
namespace {

// Every block of operator new starts `front` bytes into its memory, after
// a header that says how it was had: mapped (its mapping's length) or from
// malloc (0).
struct Header {
  std::size_t mapped;
  std::size_t front;
};

// Large blocks start on a cache line, so that no vector load splits one.
constexpr std::size_t LARGE_ALIGNMENT = 64;
constexpr std::size_t PAGE = 4096;

// The bytes mapped now, and the most since the last reset.
std::atomic<std::size_t> mapped_now{0}, mapped_most{0};
// Whether new mappings have their pages made at once (PopulatedBlocks).
std::atomic<bool> populate{false};
// Whether this operator new has mapped a block: where a tool replaces it
// (valgrind), no block has the header that grow_mapped_block reads.
std::atomic<bool> mapped_any{false};

void count_mapped(std::size_t bytes) noexcept {
  const std::size_t now = mapped_now.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  std::size_t most = mapped_most.load(std::memory_order_relaxed);
  while (now > most && !mapped_most.compare_exchange_weak(most, now, std::memory_order_relaxed)) {
  }
}

void* allocate(std::size_t bytes, std::size_t alignment) noexcept {
  const std::size_t front = std::max(alignment, sizeof(Header));
  if (bytes > SIZE_MAX - PAGE - front) return nullptr;
  char* start = nullptr;
  Header header{0, 0};
  if (bytes + front >= naive_dp::MAPPED_FROM && alignment <= PAGE) {
    header.front = std::max(front, LARGE_ALIGNMENT);
    header.mapped = (bytes + header.front + PAGE - 1) / PAGE * PAGE;
    const int flags =
        MAP_PRIVATE | MAP_ANONYMOUS | (populate.load(std::memory_order_relaxed) ? MAP_POPULATE : 0);
    void* const mapping = mmap(nullptr, header.mapped, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    start = static_cast<char*>(mapping);
    count_mapped(header.mapped);
    mapped_any.store(true, std::memory_order_relaxed);
  } else {
    header.front = front;
    void* const block = alignment <= alignof(std::max_align_t)
                            ? std::malloc(bytes + front)
                            : std::aligned_alloc(alignment, (bytes + front + alignment - 1) /
                                                                alignment * alignment);
    if (block == nullptr) return nullptr;
    start = static_cast<char*>(block);
  }
  char* const user = start + header.front;
  std::memcpy(user - sizeof header, &header, sizeof header);
  return user;
}

void deallocate(void* pointer) noexcept {
  if (pointer == nullptr) return;
  Header header;
  std::memcpy(&header, static_cast<char*>(pointer) - sizeof header, sizeof header);
  char* const start = static_cast<char*>(pointer) - header.front;
  if (header.mapped > 0) {
    munmap(start, header.mapped);
    mapped_now.fetch_sub(header.mapped, std::memory_order_relaxed);
  } else {
    std::free(start);
  }
}

// Runs the new-handler until a block is had, as the standard operator new does.
void* allocate_or_throw(std::size_t bytes, std::size_t alignment) {
  for (;;) {
    if (void* const block = allocate(bytes, alignment)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* operator new(std::size_t bytes) { return allocate_or_throw(bytes, 0); }
void* operator new(std::size_t bytes, std::align_val_t alignment) {
  return allocate_or_throw(bytes, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes, 0); }
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes) { return allocate_or_throw(bytes, 0); }
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
  return allocate_or_throw(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return allocate(bytes, 0);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return allocate(bytes, static_cast<std::size_t>(alignment));
}
void operator delete(void* pointer) noexcept { deallocate(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { deallocate(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { deallocate(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { deallocate(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { deallocate(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  deallocate(pointer);
}
void operator delete[](void* pointer) noexcept { deallocate(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { deallocate(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { deallocate(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
  deallocate(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { deallocate(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  deallocate(pointer);
}

namespace naive_dp {

std::size_t mapped_peak_bytes() { return mapped_most.load(std::memory_order_relaxed); }

void reset_mapped_peak() {
  mapped_most.store(mapped_now.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void* grow_mapped_block(void* pointer, std::size_t bytes) noexcept {
  if (pointer == nullptr || !mapped_any.load(std::memory_order_relaxed)) return nullptr;
  Header header;
  std::memcpy(&header, static_cast<char*>(pointer) - sizeof header, sizeof header);
  if (header.mapped == 0 || bytes > SIZE_MAX - PAGE - header.front) return nullptr;
  const std::size_t mapped = (bytes + header.front + PAGE - 1) / PAGE * PAGE;
  if (mapped <= header.mapped) return pointer;
  char* const start = static_cast<char*>(pointer) - header.front;
  // The kernel moves the page tables, so the pages made stay made; only
  // the new end faults, and the address space grows by that end alone.
  void* const moved = mremap(start, header.mapped, mapped, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return nullptr;
  char* const grown = static_cast<char*>(moved);
  if (populate.load(std::memory_order_relaxed)) {
#ifdef MADV_POPULATE_WRITE
    madvise(grown + header.mapped, mapped - header.mapped, MADV_POPULATE_WRITE);
#endif
  }
  count_mapped(mapped - header.mapped);
  header.mapped = mapped;
  char* const user = grown + header.front;
  std::memcpy(user - sizeof header, &header, sizeof header);
  return user;
}

PopulatedBlocks::PopulatedBlocks(bool on) : was_(populate.exchange(on)) {}
PopulatedBlocks::~PopulatedBlocks() { populate.store(was_); }

}  // namespace naive_dp
#else
namespace naive_dp {

std::size_t mapped_peak_bytes() { return 0; }
void reset_mapped_peak() {}
void* grow_mapped_block(void*, std::size_t) noexcept { return nullptr; }
PopulatedBlocks::PopulatedBlocks(bool on) : was_(on) {}
PopulatedBlocks::~PopulatedBlocks() { static_cast<void>(was_); }

}  // namespace naive_dp
#endif
