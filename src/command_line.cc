// Options are few, so they are matched by hand: "--threads N" and
// "--threads=N", "--help", "--version", and "--" to end them.
#include "command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef NAIVE_DP_VERSION
#define NAIVE_DP_VERSION "unknown"
#endif

namespace naive_dp {
namespace {

// More threads than this is surely a typing slip.
constexpr long MAX_THREADS = 4096;

// Parses a thread count, 1 to MAX_THREADS; 0 when it is not one.
int parse_threads(const char* text) {
  if (text == nullptr || *text < '0' || *text > '9') return 0;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 1 || value > MAX_THREADS) return 0;
  return static_cast<int>(value);
}

CommandLine usage_error(std::string error) {
  CommandLine line;
  line.action = CommandLine::Action::usage_error;
  line.error = std::move(error);
  return line;
}

std::string bad_threads(const std::string& where, const char* value) {
  return "invalid thread count '" + std::string(value) + "' in " + where +
         " (a whole number from 1 to " + std::to_string(MAX_THREADS) + ")";
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv, const char* threads_variable) {
  CommandLine line;
  const char* threads_option = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--") == 0) break;
    if (std::strcmp(argument, "--help") == 0) {
      line.action = CommandLine::Action::help;
      return line;
    }
    if (std::strcmp(argument, "--version") == 0) {
      line.action = CommandLine::Action::version;
      return line;
    }
    if (std::strcmp(argument, "--threads") == 0) {
      if (i + 1 == argc) return usage_error("option '--threads' needs a value");
      threads_option = argv[++i];
    } else if (std::strncmp(argument, "--threads=", 10) == 0) {
      threads_option = argument + 10;
    } else if (argument[0] == '-' && argument[1] != '\0') {
      return usage_error("unknown option '" + std::string(argument) + "'");
    }
  }
  if (threads_option != nullptr) {
    line.threads = parse_threads(threads_option);
    if (line.threads == 0) return usage_error(bad_threads("--threads", threads_option));
  } else if (threads_variable != nullptr && *threads_variable != '\0') {
    line.threads = parse_threads(threads_variable);
    if (line.threads == 0) return usage_error(bad_threads("NAIVE_DP_THREADS", threads_variable));
  }
  return line;
}

std::string help_text() {
  return "Usage: naive_dp [--threads N]\n"
         "Read a count n and a string t of '<' and '>' signs from standard input, and\n"
         "print how many orderings of n distinct values follow t, modulo 1000000007.\n"
         "Sign k is '<' when the value at position k + 1 is larger than the one at\n"
         "position k, and '>' when it is smaller; the first n - 1 signs are read.\n"
         "\n"
         "  --threads N  count on N threads (default: every CPU this process may use)\n"
         "  --help       print this help and exit\n"
         "  --version    print the version and exit\n"
         "\n"
         "Environment: NAIVE_DP_THREADS=N sets the thread count when --threads is absent.\n"
         "Exit status: 0 when the count is printed; 1 when the input cannot be read,\n"
         "n is above 1000000006 and all its signs are there, memory runs out, or the\n"
         "result cannot be written; 2 on a usage error. See naive_dp(1).\n";
}

std::string version_text() { return "naive_dp " NAIVE_DP_VERSION "\n"; }

std::string usage_hint() {
  return "Usage: naive_dp [--threads N] < input; 'naive_dp --help' tells more.\n";
}

}  // namespace naive_dp
