// The thread policy: the default follows the affinity mask, and a thread
// that cannot start is found before the count needs it, not by the OpenMP
// runtime, which would end the process.
#include "threads.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace naive_dp {
namespace {

TEST(Threads, TheDefaultIsEveryCpuOfTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(available_cpus(), CPU_COUNT(&all));
  // Narrowed to two CPUs (or the one there is), as taskset would.
  cpu_set_t two;
  CPU_ZERO(&two);
  int kept = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two), ++kept;
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const int narrowed = available_cpus();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(narrowed, kept);
}

TEST(Threads, StartsAsManyAsAskedWhenThereIsRoom) {
  for (int wanted : {1, 2, 15}) EXPECT_EQ(startable_threads(wanted), wanted);
}

// The address space this process has mapped, in bytes.
std::size_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  }
  return 0;
}

TEST(Threads, StartsFewerWhenTheAddressSpaceIsCapped) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve too much address space for a cap";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizers reserve too much address space for a cap";
#endif
#endif
  // In a child, with room for about four stacks of 16 MB beside what is
  // mapped: some start, not all, and none of it ends the process.
  const std::size_t stack = std::size_t{16} << 20;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    set_worker_stack_size(stack);
    const rlimit cap{mapped_bytes() + 4 * stack + (std::size_t{2} << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(100);
    const int started = startable_threads(16);
    _exit(started > 1 && started < 16 ? 0 : started);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "threads started (100: no cap could be set)";
}

}  // namespace
}  // namespace naive_dp
