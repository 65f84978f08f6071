// Mapped files against their bytes: any offset and length, a mapping
// replaced and moved; and the end of a process whose mapped input is cut
// short, against a bus error of any other kind.
#include "mapped_input.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "temporary_file.h"

namespace naive_dp {
namespace {

// The letters repeat every 23 bytes, and the page term shifts them by up to 2 more, so they run
// from 'a' to 'y'.
std::string numbered_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + i % 23 + i / 4096 % 3);
  return bytes;
}

TEST(MappedFile, HoldsTheFilesBytesFromAnyOffset) {
  const std::string bytes = numbered_bytes(3 * 4096 + 100);
  const TemporaryFile file(bytes);
  MappedFile mapped;
  for (std::size_t offset : {0, 1, 4095, 4096, 4097, 9000}) {
    for (std::size_t length : {1, 100, 4096, 8192}) {
      // The file has 12388 bytes, so offset 9000 takes only lengths 1 and 100. The last mapping
      // made is therefore 100 bytes from 9000, which the moved object is checked against below.
      if (offset + length > bytes.size()) continue;
      ASSERT_TRUE(mapped.map(file.fd(), offset, length)) << offset << " " << length;
      ASSERT_EQ(std::string_view(mapped.data(), mapped.size()), bytes.substr(offset, length))
          << offset << " " << length;
    }
  }
  MappedFile moved(std::move(mapped));
  EXPECT_EQ(mapped.data(), nullptr);
  EXPECT_EQ(std::string_view(moved.data(), moved.size()), bytes.substr(9000, 100));
  // A zero length fails, yet the mapping held before is gone.
  EXPECT_FALSE(moved.map(file.fd(), 0, 0));
  EXPECT_EQ(moved.size(), 0u);
  EXPECT_FALSE(moved.map(-1, 0, 10));
}

TEST(MappedFileDeathTest, AFileCutShortEndsTheProcessAsAFailedRead) {
  const TemporaryFile file(numbered_bytes(4 * 4096));
  // EXPECT_EXIT runs this in a child process, so the handler set here does not stay in the test's
  // own process.
  const auto read_after_cut = [&] {
    end_on_bus_errors_in_mapped_files("naive_dp: cannot read the input", [] {
      [[maybe_unused]] const auto written = write(STDERR_FILENO, "[before] ", 9);
    });
    MappedFile mapped;
    // A failed setup aborts, which ends the child by a signal and so cannot pass for the expected
    // status 1.
    if (!mapped.map(file.fd(), 10, 4 * 4096 - 10)) std::abort();
    if (ftruncate(file.fd(), 0) != 0) std::abort();
    // The file is now empty, so no page of the mapping has bytes behind it and this read raises
    // SIGBUS. The volatile variable keeps the compiler from dropping the read.
    volatile char last = mapped.data()[3 * 4096];
    static_cast<void>(last);
  };
  // The anchored pattern checks that the callback's text comes before the message and that nothing
  // else is written.
  EXPECT_EXIT(read_after_cut(), testing::ExitedWithCode(1),
              "^\\[before\\] naive_dp: cannot read the input\n$");
}

TEST(MappedFileDeathTest, OtherBusErrorsEndTheProcessByTheSignal) {
  const auto other_bus_error = [] {
    end_on_bus_errors_in_mapped_files("naive_dp: cannot read the input", nullptr);
    // Nothing is mapped here, so the handler's range is empty and it falls through to the default
    // action.
    raise(SIGBUS);
  };
  EXPECT_EXIT(other_bus_error(), testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
}  // namespace naive_dp
