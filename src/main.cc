// The naive_dp executable: the command line, then the entry stages on the
// process's streams.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "command_line.h"
#include "naive_dp.h"

int main(int argc, char** argv) {
  const naive_dp::CommandLine line =
      naive_dp::parse_command_line(argc, argv, std::getenv("NAIVE_DP_THREADS"));
  switch (line.action) {
    case naive_dp::CommandLine::Action::help:
      std::cout << naive_dp::help_text() << std::flush;
      return std::cout ? 0 : 1;
    case naive_dp::CommandLine::Action::version:
      std::cout << naive_dp::version_text() << std::flush;
      return std::cout ? 0 : 1;
    case naive_dp::CommandLine::Action::usage_error:
      std::cerr << "naive_dp: " << line.error << "\n" << naive_dp::usage_hint();
      return 2;
    case naive_dp::CommandLine::Action::count:
      break;
  }
  // The sign string can be a billion characters; unsynchronised streams
  // read it in blocks rather than a character at a time.
  std::ios::sync_with_stdio(false);
  naive_dp::RunOptions options;
  options.threads = line.threads;
  options.show_progress = isatty(STDERR_FILENO) == 1;
  winsize size{};
  if (options.show_progress && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    options.terminal_width = size.ws_col;
  }
  return naive_dp::run(std::cin, std::cout, std::cerr, options);
}
