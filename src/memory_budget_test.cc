// The control groups' memory limit, read from fixture trees of /proc and
// /sys as cgroup v2, v1 and both at once lay them out: the process's own
// group and every group above it count, and a group missing where /proc
// says it is leaves the root's limit.
#include "memory_budget.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace naive_dp {
namespace {

// One layout of the control group files and the limit it must give. The file paths are relative to
// sys/fs/cgroup, so v1 entries begin with their hierarchy's directory, as in memory/a.
struct Fixture {
  const char* name;
  const char* proc_self_cgroup;  // null: no such file
  // Files under sys/fs/cgroup, and what each holds.
  std::vector<std::pair<const char*, const char*>> files;
  // In bytes; empty when no file that counts holds a number, which is not the same as a limit of
  // 0.
  std::optional<std::size_t> limit;
};

// In the first fixture the walk goes from /a/b/c to the root and reads max, 2147483648,
// 1073741824, max; the two numbers leave 1073741824, which is 1024 * M. In the cpu fixture no line
// names memory, so the roots' files are read instead and the 1000 is never opened.
TEST(MemoryBudget, TakesTheSmallestLimitOfTheGroupAndTheGroupsAboveIt) {
  constexpr std::size_t M = std::size_t{1} << 20;
  const Fixture fixtures[] = {
      {"v2, the limit two groups up",
       "0::/a/b/c\n",
       {{"memory.max", "max\n"},
        {"a/memory.max", "1073741824\n"},
        {"a/b/memory.max", "2147483648\n"},
        {"a/b/c/memory.max", "max\n"}},
       1024 * M},
      {"v2, the limit on the group itself",
       "0::/user.slice/run-1.scope\n",
       {{"memory.max", "max\n"}, {"user.slice/run-1.scope/memory.max", "104857600\n"}},
       100 * M},
      {"v2, at the root", "0::/\n", {{"memory.max", "536870912\n"}}, 512 * M},
      {"v2, a group mounted at the root",
       "0::/docker/abc\n",
       {{"memory.max", "300000000\n"}},
       300000000},
      {"v2, no limit", "0::/a\n", {{"memory.max", "max\n"}, {"a/memory.max", "max\n"}}, {}},
      {"v1, nested",
       "12:memory:/user/session\n3:cpu,cpuacct:/user\n",
       {{"memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"memory/user/memory.limit_in_bytes", "9223372036854771712\n"},
        {"memory/user/session/memory.limit_in_bytes", "104857600\n"}},
       100 * M},
      {"v1, memory among other controllers",
       "7:blkio,memory:/g\n",
       {{"memory/g/memory.limit_in_bytes", "4096000\n"}},
       4096000},
      {"v1 and v2 at once",
       "5:memory:/a\n0::/b\n",
       {{"memory/a/memory.limit_in_bytes", "838860800\n"}, {"b/memory.max", "629145600\n"}},
       600 * M},
      {"v1's cpu hierarchy has no say",
       "3:cpu,cpuacct:/a\n",
       {{"memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"cpu,cpuacct/a/memory.limit_in_bytes", "1000\n"}},
       std::size_t{9223372036854771712u}},
      {"no /proc file: the roots",
       nullptr,
       {{"memory.max", "max\n"}, {"memory/memory.limit_in_bytes", "734003200\n"}},
       700 * M},
      {"nothing at all", nullptr, {}, {}},
      {"text that is no number",
       "0::/a\n",
       {{"memory.max", "-1\n"}, {"a/memory.max", "12ab\n"}},
       {}},
  };
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    // mkdtemp writes the directory's name over the X's, so this must be a writable array, made
    // anew for each fixture.
    char pattern[] = "/tmp/naive_dp_cgroup_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path root = pattern;
    if (fixture.proc_self_cgroup != nullptr) {
      std::filesystem::create_directories(root / "proc/self");
      // The temporary stream closes at the end of the statement, so the text is on disk before the
      // limit is read.
      std::ofstream(root / "proc/self/cgroup") << fixture.proc_self_cgroup;
    }
    for (const auto& [file, text] : fixture.files) {
      const std::filesystem::path path = root / "sys/fs/cgroup" / file;
      // Files of one fixture can share directories; those that already exist are no error.
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << text;
    }
    // A mismatch does not end the test, so the tree is still removed and the remaining fixtures
    // run.
    EXPECT_EQ(control_group_limit(root.string()), fixture.limit);
    std::filesystem::remove_all(root);
  }
}

// Runs on the machine's own /proc and /sys, whose values differ between machines, so only
// relations between the results are checked.
TEST(MemoryBudget, TheMemoryThereIsIsWithinTheControlGroupsLimit) {
  const std::size_t there = available_memory();
  EXPECT_GT(there, 0u);
  if (const auto limit = control_group_limit("")) {
    EXPECT_LE(there, *limit);
  }
  // The budget reads the memory afresh, and the halving rounds down on both sides.
  EXPECT_EQ(default_memory_budget(), there / 2);
}

}  // namespace
}  // namespace naive_dp
