// The command line: options, thread counts from the option and the
// environment, and usage errors.
#include "command_line.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace naive_dp {
namespace {

using Action = CommandLine::Action;

// Puts a program name at argv[0], since reading starts at argv[1]. The vector is taken by value,
// so the insertion changes a copy. The memory variable stays null and the available memory 0, so
// tests of memory variables or of sizes in % have to build their own Environment.
CommandLine parse(std::vector<const char*> arguments, const char* threads_variable = nullptr,
                  const char* kernels_variable = nullptr) {
  arguments.insert(arguments.begin(), "naive_dp");
  // argc counts the inserted name. Unlike the argv of main, this array has no null pointer after
  // its last entry, so the parser has to stop by argc.
  return parse_command_line(static_cast<int>(arguments.size()), arguments.data(),
                            Environment{threads_variable, kernels_variable});
}

// A count of 0 stands for no choice made; an empty variable has to give the same result as an
// unset one.
TEST(CommandLine, CountsByDefaultOnEveryCpu) {
  const CommandLine line = parse({});
  EXPECT_EQ(line.action, Action::count);
  EXPECT_EQ(line.threads, 0);
  EXPECT_EQ(parse({}, "").threads, 0);
}

// The first of these options settles the action: '--bogus' after '--version' is not reported. The
// thread variable "x" would be an error by itself, but must not hide the help.
TEST(CommandLine, HelpAndVersionWinOverEverythingAfterThem) {
  EXPECT_EQ(parse({"--help"}).action, Action::help);
  EXPECT_EQ(parse({"--version", "--bogus"}).action, Action::version);
  EXPECT_EQ(parse({"--threads", "2", "--help"}, "x").action, Action::help);
  EXPECT_NE(help_text().find("--threads N"), std::string::npos);
  // The same statuses as the manual page and the README.
  EXPECT_NE(help_text().find("n is above 1000000006 and all its signs are there"),
            std::string::npos);
  // rfind with position 0 can match at the start alone, so this checks a prefix and leaves the
  // version number free to change.
  EXPECT_EQ(version_text().rfind("naive_dp ", 0), 0u);
}

TEST(CommandLine, TakesThreadsFromTheOptionBeforeTheEnvironment) {
  EXPECT_EQ(parse({"--threads", "3"}).threads, 3);
  EXPECT_EQ(parse({"--threads=8"}).threads, 8);
  EXPECT_EQ(parse({}, "5").threads, 5);
  EXPECT_EQ(parse({"--threads", "2"}, "5").threads, 2);
  // With the option given, a bad variable must not cause a usage error; the same "junk" alone
  // would be one.
  EXPECT_EQ(parse({"--threads", "2"}, "junk").threads, 2);
  // A repeated option is not an error: the last value replaces the earlier one.
  EXPECT_EQ(parse({"--threads", "1", "--threads", "4"}).threads, 4);
}

// Both ends of the range, 1 and 4096, are accepted here; the rejection table below has their
// neighbours 0 and 4097.
TEST(CommandLine, ThreadCountsAreDecimalFromOneToTheLargest) {
  EXPECT_EQ(parse({"--threads", "1"}).threads, 1);
  EXPECT_EQ(parse({"--threads", "4096"}).threads, 4096);
  EXPECT_EQ(parse({}, "4096").threads, 4096);
  // Leading zeros are decimal, not octal.
  EXPECT_EQ(parse({"--threads", "010"}).threads, 10);
  // Read as octal, "010" would give 8.
  EXPECT_EQ(parse({}, "010").threads, 10);
}

TEST(CommandLine, TakesKernelsByNameFromTheOptionBeforeTheEnvironment) {
  EXPECT_EQ(parse({}).kernels, "");
  EXPECT_EQ(parse({"--kernels", "portable"}).kernels, "portable");
  EXPECT_EQ(parse({"--kernels=avx512"}).kernels, "avx512");
  EXPECT_EQ(parse({}, nullptr, "avx2").kernels, "avx2");
  EXPECT_EQ(parse({"--kernels", "portable"}, nullptr, "avx2").kernels, "portable");
  // The value of one option must not swallow the option after it.
  EXPECT_EQ(parse({"--threads", "2", "--kernels", "avx2"}).threads, 2);
}

TEST(CommandLine, TakesMemorySizesAsSortDoes) {
  // Of the 3 TiB there are here; past them is all of them, and 0 is 0 (the
  // leanest plan), whatever the unit.
  constexpr std::size_t K = 1024, T = std::size_t{1} << 40, THERE = 3 * T;
  // Passes the memory variable and the 3 TiB that percentages and the upper limit are measured
  // against, neither of which parse() can set.
  const auto memory = [&](std::vector<const char*> arguments, const char* variable = nullptr) {
    arguments.insert(arguments.begin(), "naive_dp");
    return parse_command_line(static_cast<int>(arguments.size()), arguments.data(),
                              Environment{nullptr, nullptr, variable, THERE})
        .memory;
  };
  // No value at all, which differs from a size of 0: that one is a request for the leanest plan.
  EXPECT_FALSE(memory({}));
  // A bare number counts KiB, so "100" is 102400 bytes, while "10b" is 10 bytes. "50%" gives 1.5
  // TiB, and "4T" is cut to the 3 TiB there are. "15E" is 15 * 2^60, which still fits in 64 bits
  // and is cut likewise; "16E" is 2^64, and the rejection table expects an error for it.
  const std::pair<const char*, std::size_t> sizes[] = {
      {"1G", K * K * K},
      {"1g", K * K * K},
      {"512M", 512 * K * K},
      {"512m", 512 * K * K},
      {"100", 100 * K},
      {"100K", 100 * K},
      {"100k", 100 * K},
      {"10b", 10},
      {"10B", 10},
      {"2T", 2 * T},
      {"2t", 2 * T},
      {"3T", THERE},
      {"4T", THERE},
      {"1P", THERE},
      {"1p", THERE},
      {"1E", THERE},
      {"1e", THERE},
      {"10E", THERE},
      {"15E", THERE},
      {"50%", THERE / 2},
      {"100%", THERE},
      {"101%", THERE},
      {"200%", THERE},
      {"0", 0},
      {"0b", 0},
      {"0G", 0},
      {"0%", 0},
      {"000", 0},
  };
  for (const auto& [text, bytes] : sizes) {
    // An empty optional equals no number, so a size wrongly rejected fails here even in the rows
    // that expect 0.
    EXPECT_EQ(memory({"--memory", text}), bytes) << text;
    EXPECT_EQ(memory({}, text), bytes) << "NAIVE_DP_MEMORY=" << text;
  }
  EXPECT_EQ(memory({"--memory=512M"}), 512 * K * K);
  // The option's 1 MiB wins over the variable's 3 MiB; the two are neither added nor compared.
  EXPECT_EQ(memory({"--memory", "1M"}, "3M"), K * K);
}

// An empty variable counts as unset, for each of the three.
TEST(CommandLine, EmptyVariablesCountAsUnset) {
  const char* const arguments[] = {"naive_dp"};
  // Each variable is empty once by itself and then all three together, so a failure of one cannot
  // hide behind another.
  for (const Environment& environment :
       {Environment{"", nullptr, nullptr, 1000}, Environment{nullptr, "", nullptr, 1000},
        Environment{nullptr, nullptr, "", 1000}, Environment{"", "", "", 1000}}) {
    const CommandLine line = parse_command_line(1, arguments, environment);
    EXPECT_EQ(line.action, Action::count) << line.error;
    EXPECT_EQ(line.threads, 0);
    EXPECT_TRUE(line.kernels.empty());
    // An empty memory variable must leave no value, not a size of 0.
    EXPECT_FALSE(line.memory);
  }
}

TEST(CommandLine, OperandsAreIgnored) {
  // A lone "-" is an operand, although it begins like an option.
  EXPECT_EQ(parse({"input.txt", "-"}).action, Action::count);
  // "--" ends the options, so what follows is an operand even when it looks like an unknown
  // option.
  EXPECT_EQ(parse({"--", "--bogus"}).action, Action::count);
}

TEST(CommandLine, RejectsUnknownOptionsAndBadThreadCounts) {
  struct Case {
    std::vector<const char*> arguments;
    // The value of NAIVE_DP_THREADS; null leaves it unset.
    const char* variable;
    // The start of the expected message, not necessarily all of it.
    const char* error;
  };
  // Overflow has two forms here: 99999999999999999999 is itself past 2^64, while the 20000000000
  // of "20000000000T" fits and overflows once multiplied by 2^40. Each message names the option or
  // the variable the bad value came from.
  const Case cases[] = {
      {{"--bogus"}, nullptr, "unknown option '--bogus'"},
      {{"-x"}, nullptr, "unknown option '-x'"},
      // An option's name runs to its end or to '='.
      {{"--threads44"}, nullptr, "unknown option '--threads44'"},
      {{"--kernelsXportable"}, nullptr, "unknown option '--kernelsXportable'"},
      {{"--memoryX5G"}, nullptr, "unknown option '--memoryX5G'"},
      {{"--help2"}, nullptr, "unknown option '--help2'"},
      {{"--threads"}, nullptr, "option '--threads' needs a value"},
      {{"--threads", "0"}, nullptr, "invalid thread count '0' in --threads"},
      {{"--threads", "-2"}, nullptr, "invalid thread count '-2' in --threads"},
      {{"--threads=2x"}, nullptr, "invalid thread count '2x' in --threads"},
      {{"--threads="}, nullptr, "invalid thread count '' in --threads"},
      {{"--threads", "4097"}, nullptr, "invalid thread count '4097' in --threads"},
      {{"--threads", "0x10"}, nullptr, "invalid thread count '0x10' in --threads"},
      {{"--threads", "+4"}, nullptr, "invalid thread count '+4' in --threads"},
      {{}, "0x10", "invalid thread count '0x10' in NAIVE_DP_THREADS"},
      {{"--kernels"}, nullptr, "option '--kernels' needs a value"},
      {{"--kernels", "sse2"}, nullptr, "invalid kernels 'sse2' in --kernels"},
      {{"--kernels="}, nullptr, "invalid kernels '' in --kernels"},
      {{"--kernels", "AVX2"}, nullptr, "invalid kernels 'AVX2' in --kernels"},
      {{"--memory"}, nullptr, "option '--memory' needs a value"},
      {{"--memory", "1X"}, nullptr, "invalid memory size '1X' in --memory"},
      {{"--memory", "1.5G"}, nullptr, "invalid memory size '1.5G' in --memory"},
      {{"--memory", "-5"}, nullptr, "invalid memory size '-5' in --memory"},
      {{"--memory", "16E"}, nullptr, "invalid memory size '16E' in --memory"},
      {{"--memory", "5%%"}, nullptr, "invalid memory size '5%%' in --memory"},
      {{"--memory", "%"}, nullptr, "invalid memory size '%' in --memory"},
      {{"--memory", "1Z"}, nullptr, "invalid memory size '1Z' in --memory"},
      {{"--memory", "1GG"}, nullptr, "invalid memory size '1GG' in --memory"},
      {{"--memory", "99999999999999999999"}, nullptr, "invalid memory size"},
      {{"--memory", "20000000000T"}, nullptr, "invalid memory size"},
      {{"--memory="}, nullptr, "invalid memory size '' in --memory"},
      {{"--threads", "99999999999999999999"}, nullptr, "invalid thread count"},
      {{}, "many", "invalid thread count 'many' in NAIVE_DP_THREADS"},
      {{}, " 2", "invalid thread count ' 2' in NAIVE_DP_THREADS"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse(c.arguments, c.variable);
    EXPECT_EQ(line.action, Action::usage_error) << c.error;
    // Compares the beginning alone, so a message may go on after the expected text.
    EXPECT_EQ(line.error.rfind(c.error, 0), 0u) << line.error;
  }
  // The memory variable needs a direct call, since parse() takes just the thread and kernel
  // variables.
  const char* const bad_variable[] = {"naive_dp"};
  const CommandLine bad_memory =
      parse_command_line(1, bad_variable, Environment{nullptr, nullptr, "lots", 1000});
  EXPECT_EQ(bad_memory.action, Action::usage_error);
  EXPECT_EQ(bad_memory.error.rfind("invalid memory size 'lots' in NAIVE_DP_MEMORY", 0), 0u);
  // The null keeps the thread variable unset, so that the error can come from the kernels alone.
  const CommandLine line = parse({}, nullptr, "fast");
  EXPECT_EQ(line.action, Action::usage_error);
  EXPECT_EQ(line.error.rfind("invalid kernels 'fast' in NAIVE_DP_KERNELS", 0), 0u) << line.error;
}

}  // namespace
}  // namespace naive_dp
