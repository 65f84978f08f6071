// How far a long count has come, and the line that shows it on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace naive_dp {

// Called now and then with how much of `total` units of work are done.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// Shows on a terminal how far a long count has come: nothing for the first
// second, then at most five updates a second of the share done, the time
// elapsed and an estimate of the time left, cut to fit in fewer than
// `width` columns (or left out when even the share does not fit), so the
// line never wraps. The width is asked for at every update, so a terminal
// made narrower meanwhile gets no wrapped, stale rows, whether it reflows
// the line or cuts it. Clears the line when destroyed.
class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // The terminal's width in columns, now.
  using Width = std::function<int()>;

  ProgressLine(std::ostream& terminal, Width width, Clock clock = std::chrono::steady_clock::now);
  ProgressLine(std::ostream& terminal, int width, Clock clock = std::chrono::steady_clock::now);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine();

  // Shows `done` out of `total` (0 <= done <= total, total > 0) when due.
  void update(std::int64_t done, std::int64_t total);

 private:
  std::ostream& terminal_;
  Width width_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_, last_;
  bool shown_ = false;
};

// From now on, SIGINT, SIGTERM, SIGQUIT and SIGHUP first clear a progress
// line that is on
// the terminal at file descriptor `fd`, then end the process as they would
// have without this: by the signal, with its default action.
void clear_progress_on_signals(int fd);
// Clears such a line from another signal handler: async-signal-safe.
void clear_progress_line_in_handler();

// A duration in whole seconds as "42s", "3m07s" or "2h05m".
std::string format_duration(double seconds);

}  // namespace naive_dp
