// The progress line writes "\r", its text and "erase to the end of the
// line", so each update overwrites the last one in place; a line as wide as
// the terminal would wrap and leave a stale row behind, so it is kept
// shorter than the width.
#include "progress.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace naive_dp {

ProgressLine::ProgressLine(std::ostream& terminal, int width, Clock clock)
    : terminal_(terminal),
      width_(width),
      clock_(std::move(clock)),
      start_(clock_()),
      last_(start_) {}

ProgressLine::~ProgressLine() {
  if (shown_) terminal_ << "\r\033[K" << std::flush;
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
  for (const std::string& form : forms) {
    if (static_cast<int>(form.size()) < width_) {
      terminal_ << '\r' << form << "\033[K" << std::flush;
      shown_ = true;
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
