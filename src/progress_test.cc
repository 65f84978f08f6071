// The progress line on a fake clock: quiet for the first second, a few
// updates a second after that, shares that rise, an estimate of the time
// left, and a line that never reaches the terminal's width; on a model of
// a terminal, one row whether a resize reflows the line or cuts it.
#include "progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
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
  for (std::size_t at = 0, end; (end = written.find("\033[J", at)) != std::string::npos;
       at = end + 3) {
    const std::size_t start = written.rfind('\r', end);
    if (start != std::string::npos && start >= at && end > start + 1) {
      lines.push_back(written.substr(start + 1, end - start - 1));
    }
  }
  return lines;
}

// A terminal's screen as a list of rows, each marked when its text wraps
// on into the next, with the cursor, for the bytes the line writes:
// printable characters, "\r", "erase to the end of the line" (ESC [ K) and
// "to the end of the screen" (ESC [ J). Made narrower, a terminal that
// reflows joins the wrapped rows and wraps them again, keeping the cursor
// at its place in the text; one that does not cuts every row.
class Terminal {
 public:
  Terminal(int width, bool reflows) : width_(width), reflows_(reflows) {}
  int width() const { return width_; }

  void write(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes.compare(i, 3, "\033[K") == 0 || bytes.compare(i, 3, "\033[J") == 0) {
        rows_[row_].text.resize(std::min(rows_[row_].text.size(), column_));
        if (bytes[i + 2] == 'J') {
          rows_[row_].wraps = false;
          rows_.resize(row_ + 1);
        }
        i += 2;
      } else if (bytes[i] == '\r') {
        column_ = 0;
      } else if (bytes[i] == '\n') {
        column_ = 0;
        if (++row_ == rows_.size()) rows_.emplace_back();
      } else {
        if (column_ == static_cast<std::size_t>(width_)) {  // a wrap, deferred to here
          rows_[row_].wraps = true;
          column_ = 0;
          if (++row_ == rows_.size()) rows_.emplace_back();
        }
        std::string& text = rows_[row_].text;
        if (text.size() <= column_) text.resize(column_ + 1, ' ');
        text[column_++] = bytes[i];
      }
    }
  }

  void resize(int width) {
    if (!reflows_) {
      for (Row& row : rows_) row.text.resize(std::min<std::size_t>(row.text.size(), width));
      column_ = std::min<std::size_t>(column_, width);
    } else {
      // The text of each line, and where the cursor is in it.
      std::vector<Row> lines;
      std::size_t cursor_line = 0, cursor_offset = 0;
      for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (r == 0 || !rows_[r - 1].wraps) lines.emplace_back();
        if (r == row_) {
          cursor_line = lines.size() - 1;
          cursor_offset = lines.back().text.size() + column_;
        }
        std::string text = rows_[r].text;
        if (rows_[r].wraps) text.resize(width_, ' ');
        lines.back().text += text;
      }
      rows_.clear();
      for (std::size_t l = 0; l < lines.size(); ++l) {
        const std::string& text = lines[l].text;
        const std::size_t first_row = rows_.size();
        for (std::size_t at = 0; at == 0 || at < text.size(); at += width) {
          rows_.push_back({text.substr(at, width), at + width < text.size()});
        }
        if (l == cursor_line) {
          row_ = first_row + std::min(cursor_offset / width, rows_.size() - 1 - first_row);
          column_ = cursor_offset - (row_ - first_row) * width;
        }
      }
    }
    width_ = width;
  }

  // The rows' text, without trailing blanks or blank rows at the bottom.
  std::vector<std::string> screen() const {
    std::vector<std::string> shown;
    for (const Row& row : rows_) {
      shown.push_back(row.text.substr(0, row.text.find_last_not_of(' ') + 1));
    }
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    return shown;
  }

 private:
  struct Row {
    std::string text;
    bool wraps = false;
  };
  int width_;
  bool reflows_;
  std::vector<Row> rows_{Row{}};
  std::size_t row_ = 0, column_ = 0;
};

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
  EXPECT_EQ(written.substr(written.size() - 4), "\r\033[J");  // cleared at the end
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

// Narrowed below the line's length, then widened again: the screen holds
// the command above and the newest update on one row below it, on a
// terminal that reflows and on one that cuts.
TEST(ProgressLine, KeepsOneRowWhenTheTerminalIsResized) {
  for (const bool reflows : {true, false}) {
    SCOPED_TRACE(reflows ? "reflowing" : "cutting");
    Terminal terminal(80, reflows);
    terminal.write("$ naive_dp\n");
    FakeClock clock;
    std::ostringstream out;
    std::size_t read = 0;
    const auto show = [&] {
      terminal.write(out.str().substr(read));
      read = out.str().size();
    };
    {
      ProgressLine line(
          out, [&] { return terminal.width(); }, clock.clock());
      int done = 0;
      for (const int width : {80, 30, 80, 12, 45}) {
        terminal.resize(width);
        for (int k = 0; k < 3; ++k) {
          clock.advance(1s);
          line.update(done += 30, 1000);
          show();
          const auto screen = terminal.screen();
          ASSERT_EQ(screen.size(), 2u) << width << ": " << screen.back();
          EXPECT_EQ(screen[0], "$ naive_dp");
          EXPECT_EQ(screen[1], updates(out.str()).back());
          EXPECT_LT(static_cast<int>(screen[1].size()), width);
        }
      }
    }
    show();
    EXPECT_EQ(terminal.screen(), std::vector<std::string>{"$ naive_dp"});
  }
}

// The share is rounded down: the line shows 100% only when all is done.
TEST(ProgressLine, ShowsAHundredPercentOnlyAtTheEnd) {
  FakeClock clock;
  std::ostringstream terminal;
  ProgressLine line(terminal, 80, clock.clock());
  clock.advance(2s);
  line.update(999, 1000);
  clock.advance(1s);
  line.update(999999, 1000000);
  const auto lines = updates(terminal.str());
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& text : lines) {
    EXPECT_EQ(text.rfind("naive_dp: counting, 99% done", 0), 0u) << text;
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
