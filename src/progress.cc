// The progress line writes "\r", its text, "erase to the end of the
// screen" and "\r" again, so each update overwrites the last one in place.
// A line as wide as the terminal would wrap and leave a stale row behind,
// so it is kept shorter than the width. The cursor rests at the line's
// start: a terminal made narrower that reflows the line into several rows
// keeps the cursor at its first, and the next update erases them all; one
// that does not reflow only cuts the line.
#include "progress.h"

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <ostream>

namespace naive_dp {
namespace {

constexpr char CLEAR_LINE[] = "\r\033[J";

// Whether a progress line is on the terminal, and which descriptor that is,
// for the signal handler; -1: no handler installed.
volatile std::sig_atomic_t line_on_terminal = 0;
volatile std::sig_atomic_t signal_fd = -1;

extern "C" void clear_then_die(int signal_number) {
  clear_progress_line_in_handler();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void clear_progress_line_in_handler() {
  if (line_on_terminal && signal_fd >= 0) {
    [[maybe_unused]] const auto written = write(signal_fd, CLEAR_LINE, sizeof CLEAR_LINE - 1);
  }
}

ProgressLine::ProgressLine(std::ostream& terminal, Width width, Clock clock)
    : terminal_(terminal),
      width_(std::move(width)),
      clock_(std::move(clock)),
      start_(clock_()),
      last_(start_) {}

ProgressLine::ProgressLine(std::ostream& terminal, int width, Clock clock)
    : ProgressLine(terminal, Width([width] { return width; }), std::move(clock)) {}

ProgressLine::~ProgressLine() {
  if (!shown_) return;
  terminal_ << CLEAR_LINE << std::flush;
  line_on_terminal = 0;
}

void clear_progress_on_signals(int fd) {
  signal_fd = fd;
  for (const int signal_number : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = clear_then_die;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

void ProgressLine::update(std::int64_t done, std::int64_t total) {
  const auto now = clock_();
  // Quiet for short runs, and a few updates a second for long ones.
  if (now - start_ < std::chrono::seconds(1) ||
      (shown_ && now - last_ < std::chrono::milliseconds(200))) {
    return;
  }
  last_ = now;
  const double share = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0;
  const int percent = static_cast<int>(std::floor(100 * share));
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const std::string took = format_duration(elapsed);
  const std::string percent_text = std::to_string(percent) + "%";
  std::string left;
  if (done > 0) left = format_duration(elapsed * (1 - share) / share);

  // From the fullest form to the barest, the first that fits.
  const std::string forms[] = {
      "naive_dp: counting, " + percent_text + " done, " + took + " elapsed" +
          (left.empty() ? "" : ", about " + left + " left"),
      "naive_dp: " + percent_text + ", " + took + (left.empty() ? "" : ", " + left + " left"),
      percent_text + " done",
      percent_text,
  };
  const int width = width_();
  for (const std::string& form : forms) {
    if (static_cast<int>(form.size()) < width) {
      terminal_ << '\r' << form << "\033[J\r" << std::flush;
      shown_ = true;
      line_on_terminal = 1;
      return;
    }
  }
}

std::string format_duration(double seconds) {
  // Clamped, so an early estimate far in the future still converts.
  const auto whole = static_cast<long long>(std::fmin(std::fmax(seconds, 0.0), 1e9));
  char text[32];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%llds", whole);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lldm%02llds", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lldh%02lldm", whole / 3600, whole / 60 % 60);
  }
  return text;
}

}  // namespace naive_dp
