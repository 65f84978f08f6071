// Handing pages back: only whole pages inside a block, never a byte
// beside it (where the allocator keeps its own words), and the block stays
// usable until it is freed.
#include "heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace naive_dp {
namespace {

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
