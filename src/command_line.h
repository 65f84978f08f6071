// The command line: options, the help and version texts, and usage errors,
// in the conventions of the standard Unix tools.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace naive_dp {

struct CommandLine {
  enum class Action { count, help, version, usage_error } action = Action::count;
  // Threads for the count; 0: every CPU the process may use.
  int threads = 0;
  // The kernel table asked for by name; empty: the best the CPU runs.
  std::string kernels;
  // The memory the count may plan for, in bytes; none: the default.
  std::optional<std::size_t> memory;
  // For usage_error: what was wrong, without the program's name.
  std::string error;
};

// The environment variables the command line reads; null when unset.
struct Environment {
  const char* threads = nullptr;  // NAIVE_DP_THREADS
  const char* kernels = nullptr;  // NAIVE_DP_KERNELS
  const char* memory = nullptr;   // NAIVE_DP_MEMORY
  // The memory a size in % is a share of.
  std::size_t available_memory = 0;
};

// Reads the arguments (argv[1..argc)) and the environment; an option wins
// over its variable. Operands other than options are ignored.
CommandLine parse_command_line(int argc, const char* const* argv, const Environment& environment);

// The text of --help, and of --version.
std::string help_text();
std::string version_text();
// The usage line a usage error ends with, pointing at --help.
std::string usage_hint();

}  // namespace naive_dp
