// The control groups' limits are read for the process's own group and
// every group above it (a limit on any of them holds), from cgroup v2
// (memory.max) and v1 (memory.limit_in_bytes); "max", or no file, is no
// limit. A group that is not where /proc says (a container that mounts its
// own group at the root) is still read at the root.
#include "memory_budget.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

namespace naive_dp {
namespace {

std::optional<std::size_t> read_limit(const char* path) {
  std::ifstream file(path);
  std::string text;
  if (!(file >> text) || text.empty() ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || value > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(value);
}

// The smallest limit in `file` of the groups from `group` (a path below
// `mount`, from "/") up to the mount's root.
std::optional<std::size_t> limit_up_from(const std::string& mount, std::string group,
                                         const char* file) {
  std::optional<std::size_t> smallest;
  for (;;) {
    while (!group.empty() && group.back() == '/') group.pop_back();
    if (const auto limit = read_limit((mount + group + "/" + file).c_str())) {
      smallest = std::min(smallest.value_or(*limit), *limit);
    }
    if (group.empty()) return smallest;
    group.erase(group.rfind('/') == std::string::npos ? 0 : group.rfind('/'));
  }
}

}  // namespace

std::optional<std::size_t> control_group_limit(const std::string& root) {
  std::optional<std::size_t> smallest;
  const auto take = [&](std::optional<std::size_t> limit) {
    if (limit) smallest = std::min(smallest.value_or(*limit), *limit);
  };
  // Lines "hierarchy:controllers:path": v2's is "0::path", v1's memory
  // hierarchy lists "memory" among its controllers.
  std::ifstream groups(root + "/proc/self/cgroup");
  bool listed = false;
  for (std::string line; std::getline(groups, line);) {
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::string group = line.substr(second + 1);
    if (line.compare(0, first, "0") == 0 && controllers == ",,") {
      take(limit_up_from(root + "/sys/fs/cgroup", group, "memory.max"));
      listed = true;
    } else if (controllers.find(",memory,") != std::string::npos) {
      take(limit_up_from(root + "/sys/fs/cgroup/memory", group, "memory.limit_in_bytes"));
      listed = true;
    }
  }
  if (!listed) {
    take(read_limit((root + "/sys/fs/cgroup/memory.max").c_str()));
    take(read_limit((root + "/sys/fs/cgroup/memory/memory.limit_in_bytes").c_str()));
  }
  return smallest;
}

std::size_t available_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  std::size_t memory = pages > 0 && page > 0
                           ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page)
                           : std::size_t{1} << 32;
  if (const auto limit = control_group_limit("")) memory = std::min(memory, *limit);
  return memory;
}

std::size_t default_memory_budget() { return available_memory() / 2; }

std::optional<std::size_t> parse_size(const char* text, std::size_t available) {
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long number = std::strtoull(text, &end, 10);
  if (errno != 0 || (*end != '\0' && end[1] != '\0')) return std::nullopt;
  if (*end == '%') {
    const long double share = static_cast<long double>(available) * number / 100;
    return share >= available ? available : static_cast<std::size_t>(share);
  }
  // The powers of 1024 by suffix, K when there is none.
  static constexpr char SUFFIXES[] = "bkmgtpe";
  const char* const suffix =
      *end == '\0' ? SUFFIXES + 1
                   : std::strchr(SUFFIXES, std::tolower(static_cast<unsigned char>(*end)));
  if (*end != '\0' && (suffix == nullptr || *suffix == '\0')) return std::nullopt;
  const int shift = 10 * static_cast<int>(suffix - SUFFIXES);
  if (number > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
  const std::uint64_t bytes = std::uint64_t{number} << shift;
  return bytes >= available ? available : static_cast<std::size_t>(bytes);
}

}  // namespace naive_dp
