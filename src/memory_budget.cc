// The control group's limit is read from cgroup v2 (memory.max) or v1
// (memory.limit_in_bytes); "max", or no file, is no limit.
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

}  // namespace

std::size_t available_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  std::size_t memory = pages > 0 && page > 0
                           ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page)
                           : std::size_t{1} << 32;
  for (const char* path :
       {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
    if (const auto limit = read_limit(path)) memory = std::min(memory, *limit);
  }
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
