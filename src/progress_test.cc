// The progress line on a fake clock: quiet for the first second, a few
// updates a second after that, shares that rise, an estimate of the time
// left, and a line that never reaches the terminal's width.
#include "progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace naive_dp {
namespace {

using namespace std::chrono_literals;

class FakeClock {
 public:
  std::chrono::steady_clock::time_point now() const { return now_; }
  void advance(std::chrono::steady_clock::duration step) { now_ += step; }
  ProgressLine::Clock clock() const {
    return [this] { return now(); };
  }

 private:
  std::chrono::steady_clock::time_point now_{};
};

// The updates written so far, each without its "\r" and erase sequence;
// the final clearing is no update.
std::vector<std::string> updates(const std::string& written) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while ((at = written.find('\r', at)) != std::string::npos) {
    const std::size_t end = written.find("\033[K", at);
    if (end > at + 1) lines.push_back(written.substr(at + 1, end - at - 1));
    at = end;
  }
  return lines;
}

TEST(ProgressLine, IsQuietForTheFirstSecond) {
  FakeClock clock;
  std::ostringstream terminal;
  {
    ProgressLine line(terminal, 80, clock.clock());
    for (int k = 0; k < 9; ++k) {
      clock.advance(100ms);
      line.update(k, 100);
    }
  }
  EXPECT_EQ(terminal.str(), "");  // nothing shown, so nothing to clear
}

TEST(ProgressLine, ShowsRisingSharesElapsedTimeAndTimeLeftThenClears) {
  FakeClock clock;
  std::ostringstream terminal;
  {
    ProgressLine line(terminal, 80, clock.clock());
    for (int k = 1; k <= 40; ++k) {
      clock.advance(100ms);
      line.update(25 * k, 1000);  // 2.5% a tenth of a second: 4 s in all
    }
  }
  const std::string written = terminal.str();
  const auto lines = updates(written);
  ASSERT_FALSE(lines.empty());
  // After the quiet second, at most one update per 200 ms.
  EXPECT_LE(lines.size(), 17u);
  EXPECT_GE(lines.size(), 14u);
  EXPECT_EQ(lines.front(), "naive_dp: counting, 25% done, 1s elapsed, about 3s left");
  int last_percent = -1;
  bool strictly_between = false;
  const std::string prefix = "naive_dp: counting, ";
  for (const auto& text : lines) {
    // "naive_dp: counting, P% done, Es elapsed, about Ls left", E and L one digit.
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    std::size_t digits = 0;
    const int percent = std::stoi(text.substr(prefix.size()), &digits);
    const std::string rest = text.substr(prefix.size() + digits);
    ASSERT_EQ(rest.size(), std::string("% done, 1s elapsed, about 3s left").size()) << text;
    ASSERT_EQ(rest.substr(0, 8), "% done, ") << text;
    ASSERT_EQ(rest.substr(9, 17), "s elapsed, about ") << text;
    ASSERT_EQ(rest.substr(27), "s left") << text;
    EXPECT_GT(percent, last_percent) << text;
    last_percent = percent;
    strictly_between = strictly_between || (percent > 0 && percent < 100);
  }
  EXPECT_TRUE(strictly_between);
  EXPECT_EQ(written.substr(written.size() - 4), "\r\033[K");  // cleared at the end
}

TEST(ProgressLine, FitsNarrowTerminalsOrStaysOut) {
  for (int width : {200, 60, 40, 12, 5, 4, 3, 1}) {
    FakeClock clock;
    std::ostringstream terminal;
    {
      ProgressLine line(terminal, width, clock.clock());
      clock.advance(2min + 5s);
      line.update(420, 1000);
    }
    for (const auto& text : updates(terminal.str())) {
      EXPECT_LT(static_cast<int>(text.size()), width) << text;
    }
    if (width >= 4) {
      EXPECT_NE(terminal.str().find("42%"), std::string::npos) << width;
    } else {
      EXPECT_EQ(terminal.str(), "") << width;
    }
  }
}

TEST(FormatDuration, UsesTheLargestUnitsThatMatter) {
  EXPECT_EQ(format_duration(0), "0s");
  EXPECT_EQ(format_duration(59.9), "59s");
  EXPECT_EQ(format_duration(60), "1m00s");
  EXPECT_EQ(format_duration(187), "3m07s");
  EXPECT_EQ(format_duration(7500), "2h05m");
  EXPECT_EQ(format_duration(1e30), format_duration(1e9));
}

}  // namespace
}  // namespace naive_dp
