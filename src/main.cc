// The naive_dp executable: the command line, then the entry stages on the
// process's streams.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "command_line.h"
#include "heap.h"
#include "memory_budget.h"
#include "naive_dp.h"
#include "progress.h"
#include "threads.h"

namespace {

// The count's workers need little stack: its recursion is shallow and its
// buffers are on the heap. A smaller stack leaves address space to the
// count under a memory cap.
constexpr std::size_t WORKER_STACK_BYTES = std::size_t{1} << 18;

// Writes a help or version text; a failed write is an error, as for a count.
int print_text(const std::string& text) {
  std::cout << text << std::flush;
  if (std::cout) return 0;
  std::cerr << "naive_dp: cannot write the output\n";
  return 1;
}

// The terminal's width at standard error, or 80 columns if it tells none.
int terminal_width() {
  winsize size{};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// At most how many bytes standard input holds from where it stands, when
// it is a regular file; 0 when it cannot say.
std::uint64_t input_at_most() {
  struct stat status {};
  if (fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
  return at >= 0 && status.st_size > at ? static_cast<std::uint64_t>(status.st_size - at) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const naive_dp::CommandLine line = naive_dp::parse_command_line(
      argc, argv,
      {std::getenv("NAIVE_DP_THREADS"), std::getenv("NAIVE_DP_KERNELS"),
       std::getenv("NAIVE_DP_MEMORY"), naive_dp::available_memory()});
  switch (line.action) {
    case naive_dp::CommandLine::Action::help:
      return print_text(naive_dp::help_text());
    case naive_dp::CommandLine::Action::version:
      return print_text(naive_dp::version_text());
    case naive_dp::CommandLine::Action::usage_error:
      std::cerr << "naive_dp: " << line.error << "\n" << naive_dp::usage_hint();
      return 2;
    case naive_dp::CommandLine::Action::count:
      break;
  }
  // The sign string can be a billion characters; unsynchronised streams
  // read it in blocks rather than a character at a time.
  std::ios::sync_with_stdio(false);
  naive_dp::set_up_heap();
  naive_dp::set_worker_stack_size(WORKER_STACK_BYTES);
  naive_dp::RunOptions options;
  options.request.threads = line.threads;
  options.request.memory_budget = line.memory;
  options.input_at_most = input_at_most();
  if (options.input_at_most > 0) options.input_descriptor = STDIN_FILENO;
  if (!line.kernels.empty()) {
    options.request.kernels = naive_dp::ntt::find_kernels(line.kernels);
    if (options.request.kernels == nullptr) {
      std::cerr << "naive_dp: this CPU does not run the " << line.kernels << " kernels\n"
                << naive_dp::usage_hint();
      return 2;
    }
  }
  options.show_progress = isatty(STDERR_FILENO) == 1;
  if (options.show_progress) {
    options.terminal_width = terminal_width;
    naive_dp::clear_progress_on_signals(STDERR_FILENO);
  }
  // A mapped input file cut short under the count fails as a read does.
  naive_dp::end_on_bus_errors_in_mapped_files("naive_dp: cannot read the input",
                                              naive_dp::clear_progress_line_in_handler);
  return naive_dp::run(std::cin, std::cout, std::cerr, options);
}
