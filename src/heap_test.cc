// The heap's room for the runtime's small blocks is left alone by the
// program's large ones, and every form of operator new gives a usable,
// aligned block. Handing pages back: only whole pages inside a block, never
// a byte beside it (where the allocator keeps its own words), and the
// block stays usable until it is freed.
#include "heap.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "uninitialized_words.h"

namespace naive_dp {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define STANDARD_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define STANDARD_NEW 1
#endif
#endif

// The free room in the heap, where malloc's small blocks come from.
[[maybe_unused]] std::size_t heap_room() {
#if defined(__GLIBC__)
  return mallinfo2().fordblks;
#else
  return 0;
#endif
}

TEST(Heap, LargeBlocksLeaveTheRoomKeptForTheRuntime) {
#if !defined(__GLIBC__) || defined(STANDARD_NEW)
  GTEST_SKIP() << "the sanitizers' builds keep the standard operator new";
#else
  const std::size_t runtime = std::size_t{32} << 20;
  reserve_heap_for_runtime(runtime);
  const std::size_t room = heap_room();
  EXPECT_GE(room, runtime);
  {
    // Blocks from just past the mapping threshold to several MB, of every
    // kind the count has: none of them may come out of the kept room.
    std::vector<std::uint32_t> words(MAPPED_FROM / 4);
    std::vector<char> bytes(std::size_t{1} << 20);
    UninitializedWords uninitialized(std::size_t{1} << 21);
    std::string text(std::size_t{5} << 20, '<');
    const auto array = std::make_unique<double[]>(std::size_t{3} << 17);
    EXPECT_GE(heap_room(), room - MAPPED_FROM);
  }
  EXPECT_GE(heap_room(), room - MAPPED_FROM);
#endif
}

// The pages of a block's mapping that are in memory, its first (where the
// header is) left out.
[[maybe_unused]] std::size_t resident_pages(const char* block, std::size_t bytes) {
  constexpr std::uintptr_t page = 4096;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + page) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
  std::vector<unsigned char> in_memory((end - begin) / page);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, in_memory.data()) != 0) return 0;
  std::size_t resident = 0;
  for (const unsigned char flags : in_memory) resident += flags & 1;
  return resident;
}

TEST(Heap, PopulatedBlocksHaveTheirPagesMadeAtOnce) {
#if !defined(__linux__) || defined(STANDARD_NEW)
  GTEST_SKIP() << "the sanitizers' builds keep the standard operator new";
#else
  const std::size_t bytes = std::size_t{8} << 20, pages = bytes / 4096 - 1;
  for (const bool on : {true, false}) {
    const PopulatedBlocks populated(on);
    const std::unique_ptr<char[]> block(new char[bytes]);  // left unwritten
    const std::size_t resident = resident_pages(block.get(), bytes);
    if (on) {
      EXPECT_GE(resident, pages - 1);
    } else {
      EXPECT_LE(resident, 1u);
    }
  }
  // Made at once only while one lives.
  const std::unique_ptr<char[]> after(new char[bytes]);
  EXPECT_LE(resident_pages(after.get(), bytes), 1u);
#endif
}

// A buffer grows keeping its words, from the small blocks of malloc to
// mapped ones and across the mapping threshold, and grow_dropping always
// leaves it holding what was asked. A mapped block grows by moving its
// mapping: its pages stay made, and the bytes mapped at once grow by the
// new end alone, never by the old block beside the new one.
TEST(Heap, BuffersGrowKeepingTheirWordsAndPages) {
  for (const std::size_t from :
       {std::size_t{100}, MAPPED_FROM / 4 - 100, MAPPED_FROM / 4 + 1, std::size_t{1} << 20}) {
    for (const std::size_t to : {from + 1, 2 * from + 4096, 5 * from}) {
      SCOPED_TRACE(std::to_string(from) + " words to " + std::to_string(to));
      UninitializedWords kept(from), dropped(from);
      for (std::size_t i = 0; i < from; ++i) kept[i] = dropped[i] = static_cast<std::uint32_t>(i);
      kept.resize(to);
      dropped.grow_dropping(to);
      ASSERT_EQ(kept.size(), to);
      ASSERT_EQ(dropped.size(), to);
      ASSERT_GE(dropped.capacity(), to);
      for (std::size_t i = 0; i < from; ++i) ASSERT_EQ(kept[i], i);
      kept[to - 1] = dropped[to - 1] = 7;  // the new end takes writes
      dropped.grow_dropping(from);         // never shrinks
      EXPECT_EQ(dropped.size(), to);
    }
  }
#if defined(__linux__) && !defined(STANDARD_NEW)
  const std::size_t words = std::size_t{4} << 20, bytes = 4 * words;
  UninitializedWords buffer(words);
  std::memset(buffer.data(), 0x11, bytes);
  reset_mapped_peak();
  const std::size_t before = mapped_peak_bytes();
  buffer.grow_dropping(2 * words);
  EXPECT_LE(mapped_peak_bytes(), before + bytes + 4096);
  for (std::size_t i = 0; i < words; i += 1024) ASSERT_EQ(buffer[i], 0x11111111u);
  EXPECT_GE(resident_pages(reinterpret_cast<const char*>(buffer.data()), bytes), bytes / 4096 - 2);
#endif
}

TEST(Heap, EveryFormOfNewGivesAnAlignedUsableBlock) {
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{24}, MAPPED_FROM - 64, MAPPED_FROM,
                                  MAPPED_FROM + 1, std::size_t{3} << 20}) {
    for (const std::size_t alignment :
         {std::size_t{0}, std::size_t{32}, std::size_t{64}, std::size_t{4096}, std::size_t{8192}}) {
      SCOPED_TRACE(std::to_string(bytes) + " bytes, alignment " + std::to_string(alignment));
      const std::size_t want = alignment > 0 ? alignment : alignof(std::max_align_t);
      void* blocks[4];
      if (alignment == 0) {
        blocks[0] = ::operator new(bytes);
        blocks[1] = ::operator new[](bytes);
        blocks[2] = ::operator new(bytes, std::nothrow);
        blocks[3] = ::operator new[](bytes, std::nothrow);
      } else {
        const auto align = static_cast<std::align_val_t>(alignment);
        blocks[0] = ::operator new(bytes, align);
        blocks[1] = ::operator new[](bytes, align);
        blocks[2] = ::operator new(bytes, align, std::nothrow);
        blocks[3] = ::operator new[](bytes, align, std::nothrow);
      }
      for (void* block : blocks) {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % want, 0u);
        std::memset(block, 0x5a, bytes);
      }
      if (alignment == 0) {
        ::operator delete(blocks[0]);
        ::operator delete[](blocks[1]);
        ::operator delete(blocks[2], std::nothrow);
        ::operator delete[](blocks[3], std::nothrow);
      } else {
        const auto align = static_cast<std::align_val_t>(alignment);
        ::operator delete(blocks[0], align);
        ::operator delete[](blocks[1], align);
        ::operator delete(blocks[2], align, std::nothrow);
        ::operator delete[](blocks[3], align, std::nothrow);
      }
    }
  }
  // The count's buffers start on a cache line, where no vector load splits.
  const UninitializedWords large(std::size_t{1} << 20);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.data()) % 64, 0u);
}

TEST(Heap, ReleasesOnlyWholePagesInsideTheBlocks) {
  const std::size_t bytes = std::size_t{64} << 20;
  std::vector<unsigned char> memory(bytes + 3 * 4096, 0xab);
  // A block that starts and ends inside a page, and one too small to
  // release: neither its neighbours nor the small one lose a byte.
  const std::size_t offset = 4096 + 123;
  const Block inside{memory.data() + offset, bytes};
  std::vector<unsigned char> small(4096 * 4, 0xcd);
  release_pages({inside, Block{small.data(), small.size()}}, 4);
  for (std::size_t i = 0; i < memory.size(); ++i) {
    const bool whole_page_inside =
        (reinterpret_cast<std::uintptr_t>(&memory[i]) & ~std::uintptr_t{4095}) >=
            reinterpret_cast<std::uintptr_t>(memory.data() + offset) &&
        (reinterpret_cast<std::uintptr_t>(&memory[i]) | std::uintptr_t{4095}) <
            reinterpret_cast<std::uintptr_t>(memory.data() + offset + bytes);
    if (!whole_page_inside) {
      ASSERT_EQ(memory[i], 0xab) << i;
    }
  }
  for (unsigned char byte : small) ASSERT_EQ(byte, 0xcd);
  // Released pages read as zero here, and take writes again.
  memory[offset + bytes / 2] = 7;
  EXPECT_EQ(memory[offset + bytes / 2], 7);
}

}  // namespace
}  // namespace naive_dp
