// The memory a count may plan for: how much the machine has, and sizes
// written as for sort -S.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace naive_dp {

// Half of the physical memory, or of the control group's limit if that is
// smaller; the plan steers by it, it is not a cap.
std::size_t default_memory_budget();

// The physical memory, or the control groups' limit if smaller, in bytes.
std::size_t available_memory();

// The smallest memory limit on this process's control group and the groups
// above it, cgroup v2 and v1, under `root` ("" for the system's own /proc
// and /sys); none when no group has one.
std::optional<std::size_t> control_group_limit(const std::string& root);

// A size as sort -S takes it: a decimal number and an optional suffix, b
// (bytes), K (the default), M, G, T, P or E (powers of 1024; either case),
// or % (of the available memory); a size past the available memory is all
// of it. Nothing for anything else, or a size past 2^64.
std::optional<std::size_t> parse_size(const char* text, std::size_t available);

}  // namespace naive_dp
