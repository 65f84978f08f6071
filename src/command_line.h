// The command line: options, the help and version texts, and usage errors,
// in the conventions of the standard Unix tools.
#pragma once

#include <string>

namespace naive_dp {

struct CommandLine {
  enum class Action { count, help, version, usage_error } action = Action::count;
  // Threads for the count; 0: every CPU the process may use.
  int threads = 0;
  // For usage_error: what was wrong, without the program's name.
  std::string error;
};

// Reads the arguments (argv[1..argc)) and `threads_variable`, the value of
// NAIVE_DP_THREADS or null; --threads wins over the variable. Operands
// other than options are ignored.
CommandLine parse_command_line(int argc, const char* const* argv, const char* threads_variable);

// The text of --help, and of --version.
std::string help_text();
std::string version_text();
// The usage line a usage error ends with, pointing at --help.
std::string usage_hint();

}  // namespace naive_dp
