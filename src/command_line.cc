// Options are few, so they are matched by hand: "--threads N",
// "--kernels NAME" and "--memory SIZE" (each also as "--option=VALUE"),
// "--help", "--version", and "--" to end them.
#include "command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "kernels.h"
#include "memory_budget.h"

#ifndef NAIVE_DP_VERSION
// Must be a quoted string literal when the build defines it, since version_text() joins it to its
// neighbours by literal concatenation.
#define NAIVE_DP_VERSION "unknown"
#endif

namespace naive_dp {
namespace {

// More threads than this is surely a typing slip.
constexpr long MAX_THREADS = 4096;

// Parses a thread count, 1 to MAX_THREADS; 0 when it is not one.
int parse_threads(const char* text) {
  // The first character must be a digit because strtol itself would skip leading blanks and take a
  // sign: " 4" and "+4" give 0 here, as does an empty text.
  if (text == nullptr || *text < '0' || *text > '9') return 0;
  // strtol reports overflow through errno but never clears it, so a value left by an earlier call
  // would make a good number look bad.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // A stop before the terminator means trailing characters, as in "4x". The upper bound also keeps
  // the cast to int exact.
  if (errno != 0 || *end != '\0' || value < 1 || value > MAX_THREADS) return 0;
  return static_cast<int>(value);
}

// Builds a fresh CommandLine, so settings taken from earlier options are dropped along with the
// failed parse.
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

// Whether a kernel table of the build has that name, whether or not this
// CPU runs it.
bool is_kernel_name(const char* text) {
  for (const ntt::KernelTable& table : ntt::KERNEL_TABLES) {
    if (std::strcmp(text, table.name) == 0) return true;
  }
  return false;
}

// The tables' names, as "a, b or c".
std::string kernel_names() {
  std::string names;
  const std::size_t count = std::size(ntt::KERNEL_TABLES);
  for (std::size_t k = 0; k < count; ++k) {
    // The k == 0 test comes first so that a single name gets no separator. With three names the
    // separators are "", ", " and " or ", giving "a, b or c".
    names += k == 0 ? "" : k + 1 == count ? " or " : ", ";
    names += ntt::KERNEL_TABLES[k].name;
  }
  return names;
}

std::string bad_memory(const std::string& where, const char* value) {
  return "invalid memory size '" + std::string(value) + "' in " + where +
         " (a number with an optional suffix b, K, M, G, T, P, E or %)";
}

std::string bad_kernels(const std::string& where, const char* value) {
  return "invalid kernels '" + std::string(value) + "' in " + where + " (" + kernel_names() + ")";
}

// Matches "--name VALUE" and "--name=VALUE" at argv[i], moving i past the
// value. Returns false when argv[i] is another argument; sets `missing`
// when the value is.
bool take_value(int argc, const char* const* argv, int& i, const char* name, const char*& value,
                bool& missing) {
  const std::size_t length = std::strlen(name);
  if (std::strcmp(argv[i], name) == 0) {
    if (i + 1 == argc) {
      // Still returns true below, so that the caller reports a missing value and not an unknown
      // option.
      missing = true;
    } else {
      // The next argument is taken whatever it looks like: in "--threads --help" the value is
      // "--help", which parse_threads then refuses.
      value = argv[++i];
    }
    return true;
  }
  // An equal prefix proves that argv[i] has at least `length` characters, so index `length` is at
  // worst the terminator. "--threads=" matches with an empty value, left for the caller to judge.
  if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
    value = argv[i] + length + 1;
    return true;
  }
  return false;
}

}  // namespace

// Works in two passes: the scan only records where each value stands, and the values are checked
// after it. So --help or --version wins over a bad value before it, as in "--threads x --help",
// but not over an unknown option before it.
CommandLine parse_command_line(int argc, const char* const* argv, const Environment& environment) {
  CommandLine line;
  const char* threads_option = nullptr;
  const char* kernels_option = nullptr;
  const char* memory_option = nullptr;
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
    bool missing = false;
    // A repeated option overwrites the pointer, so the last one counts and earlier values are
    // never checked: "--threads x --threads 4" gives 4.
    if (take_value(argc, argv, i, "--threads", threads_option, missing) ||
        take_value(argc, argv, i, "--kernels", kernels_option, missing) ||
        take_value(argc, argv, i, "--memory", memory_option, missing)) {
      if (missing) return usage_error("option '" + std::string(argument) + "' needs a value");
    } else if (argument[0] == '-' && argument[1] != '\0') {
      // A lone "-" and words without a leading dash don't get here; they are passed over silently.
      return usage_error("unknown option '" + std::string(argument) + "'");
    }
  }
  // The environment is read only when the option is absent, so a bad NAIVE_DP_THREADS does no harm
  // beside a good --threads.
  if (threads_option != nullptr) {
    line.threads = parse_threads(threads_option);
    if (line.threads == 0) return usage_error(bad_threads("--threads", threads_option));
  } else if (environment.threads != nullptr && *environment.threads != '\0') {
    line.threads = parse_threads(environment.threads);
    if (line.threads == 0) return usage_error(bad_threads("NAIVE_DP_THREADS", environment.threads));
  }
  if (kernels_option != nullptr) {
    if (!is_kernel_name(kernels_option))
      return usage_error(bad_kernels("--kernels", kernels_option));
    line.kernels = kernels_option;
  } else if (environment.kernels != nullptr && *environment.kernels != '\0') {
    if (!is_kernel_name(environment.kernels)) {
      return usage_error(bad_kernels("NAIVE_DP_KERNELS", environment.kernels));
    }
    line.kernels = environment.kernels;
  }
  const char* memory = memory_option != nullptr ? memory_option : environment.memory;
  // An empty value is skipped only when it comes from the environment; an empty --memory still
  // goes to parse_size.
  if (memory != nullptr && (memory_option != nullptr || *memory != '\0')) {
    line.memory = parse_size(memory, environment.available_memory);
    if (!line.memory) {
      return usage_error(
          bad_memory(memory_option != nullptr ? "--memory" : "NAIVE_DP_MEMORY", memory));
    }
  }
  return line;
}

// The kernel names come from the tables, so the list follows the build; the line breaks around
// them are fixed by hand.
std::string help_text() {
  return "Usage: naive_dp [--threads N] [--kernels NAME] [--memory SIZE]\n"
         "Read a count n and a string t of '<' and '>' signs from standard input, and\n"
         "print how many orderings of n distinct values follow t, modulo 1000000007.\n"
         "Sign k is '<' when the value at position k + 1 is larger than the one at\n"
         "position k, and '>' when it is smaller; the first n - 1 signs are read.\n"
         "\n"
         "  --threads N      count on N threads (default: every CPU this process may use)\n"
         "  --kernels NAME   use the " +
         kernel_names() +
         " kernels (default: the\n"
         "                   fastest this CPU runs); the count is the same with each\n"
         "  --memory SIZE    plan for SIZE of memory (suffix b, K, M, G, T, P, E or %,\n"
         "                   as for sort -S; 0: the leanest plan; default: half the\n"
         "                   memory, or of the control group's limit): the fastest\n"
         "                   plan that fits, or the leanest; a budget, not a cap\n"
         "                   (ulimit -v caps)\n"
         "  --help           print this help and exit\n"
         "  --version        print the version and exit\n"
         "\n"
         "Environment: NAIVE_DP_THREADS, NAIVE_DP_KERNELS and NAIVE_DP_MEMORY stand\n"
         "for the options when these are absent; an empty one counts as unset.\n"
         "Exit status: 0 when the count is printed; 1 when the input cannot be read,\n"
         "n is above 1000000006 and all its signs are there, memory runs out, or the\n"
         "result cannot be written; 2 on a usage error. See naive_dp(1).\n";
}

std::string version_text() { return "naive_dp " NAIVE_DP_VERSION "\n"; }

// Repeats the synopsis that opens help_text(), so a new option has to be added in both.
std::string usage_hint() {
  return "Usage: naive_dp [--threads N] [--kernels NAME] [--memory SIZE] < input;\n"
         "'naive_dp --help' tells more.\n";
}

}  // namespace naive_dp
