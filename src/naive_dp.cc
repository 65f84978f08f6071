// The entry stages and the counting table. The table is the program's
// original design and is kept as it was: a static 505 x 505 grid, row r
// filled from the running sums of row r - 1. Rows grow to n, so it serves
// n <= 505 only; larger n go to the subquadratic count.
#include "naive_dp.h"

#include <algorithm>
#include <chrono>
#include <istream>
#include <new>
#include <ostream>
#include <vector>

#include "fast_count.h"
#include "modular.h"

namespace naive_dp {
namespace {

constexpr std::int64_t MAXN = 500;

// The input, written once per run.
std::int64_t n = 0;
std::string t;

// dp[r][c]: orderings of the first r + 1 positions that follow t[0..r-1] and
// in which the value at position r has exactly c smaller values before it.
std::int64_t dp[MAXN + 5][MAXN + 5];

// Rows an earlier fill wrote. The fill adds to cells instead of assigning
// them, so a second fill in one process (tests, the fuzzer) clears these.
std::int64_t rows_written = 0;

// Returns sign k of `signs`; positions past the end match neither sign.
char sign_at(const std::string& signs, std::int64_t k) {
  return k < static_cast<std::int64_t>(signs.size()) ? signs[k] : '\0';
}

// Fills rows 0 to count - 1 of dp from the signs.
void fill_table(std::int64_t count, const std::string& signs) {
  for (std::int64_t r = 0; r < rows_written; ++r) {
    std::fill(std::begin(dp[r]), std::end(dp[r]), 0);
  }
  rows_written = std::max<std::int64_t>(count, 1);

  dp[0][0] = 1;
  for (std::int64_t r = 1; r < count; ++r) {
    std::vector<std::int64_t> prefix(r);
    for (std::int64_t x = 0; x < r; ++x) {
      prefix[x] = ((x > 0 ? prefix[x - 1] : 0) + dp[r - 1][x]) % MOD;
    }
    const char s = sign_at(signs, r - 1);
    for (std::int64_t c = 0; c <= r; ++c) {
      const std::int64_t L = c > 0 ? prefix[c - 1] : 0;
      if (s == '<') {
        dp[r][c] = (dp[r][c] + L) % MOD;
      } else if (s == '>') {
        // Both running sums are residues, so their difference may be
        // negative; lift it so every cell, and the total, stays in range.
        dp[r][c] = (dp[r][c] + prefix[r - 1] - L + MOD) % MOD;
      }
    }
  }
}

// Sums row count - 1 of dp.
std::int64_t final_sum(std::int64_t count) {
  std::int64_t total = 0;
  for (std::int64_t c = 0; c < count; ++c) {
    total = (dp[count - 1][c] + total) % MOD;
  }
  return total;
}

// True when the first count - 1 characters of `signs` are all signs.
bool holds_signs(std::int64_t count, const std::string& signs) {
  const auto needed = static_cast<std::uint64_t>(count - 1);
  if (signs.size() < needed) return false;
  return std::all_of(signs.begin(), signs.begin() + needed,
                     [](char s) { return s == '<' || s == '>'; });
}

// Shows, on a terminal, how far a long count has come, and clears it after.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& terminal)
      : terminal_(terminal), start_(std::chrono::steady_clock::now()), last_(start_) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() {
    if (shown_) terminal_ << "\r\033[K" << std::flush;
  }

  void update(std::int64_t done, std::int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    // Quiet for short runs, and a few updates a second for long ones.
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) {
      return;
    }
    last_ = now;
    shown_ = true;
    terminal_ << "\rnaive_dp: counting, " << done * 100 / total << "% done" << std::flush;
  }

 private:
  std::ostream& terminal_;
  std::chrono::steady_clock::time_point start_, last_;
  bool shown_ = false;
};

}  // namespace

std::int64_t count_with_table(std::int64_t count, const std::string& signs) {
  fill_table(count, signs);
  return final_sum(count);
}

std::optional<std::int64_t> count_orderings(std::int64_t count, const std::string& signs,
                                            const Progress& progress) {
  if (count <= 0) return 0;
  if (count <= TABLE_MAX_N) return count_with_table(count, signs);
  // Checked before anything in proportion to count is allocated: a huge
  // count with a short sign string is answered at once.
  if (!holds_signs(count, signs)) return 0;
  if (count > FAST_MAX_N) return std::nullopt;
  FastCountOptions options;
  options.progress = progress;
  return count_fast(count, signs, options);
}

int run(std::istream& in, std::ostream& out, std::ostream& err, bool show_progress) {
  n = 0;
  t.clear();
  in >> n >> t;
  // A failed extraction (no number, end of input) leaves n at 0 and counts
  // 0, as it always has; a bad stream means the input could not be read.
  if (in.bad()) {
    err << "naive_dp: cannot read the input\n";
    return 1;
  }

  std::optional<std::int64_t> total;
  try {
    ProgressLine progress_line(err);
    Progress progress;
    if (show_progress) {
      progress = [&progress_line](std::int64_t done, std::int64_t all) {
        progress_line.update(done, all);
      };
    }
    total = count_orderings(n, t, progress);
  } catch (const std::bad_alloc&) {
    err << "naive_dp: out of memory\n";
    return 1;
  }
  if (!total) {
    err << "naive_dp: n is too large; the largest supported is " << FAST_MAX_N << "\n";
    return 1;
  }

  out << *total << '\n' << std::flush;
  if (!out) {
    err << "naive_dp: cannot write the result\n";
    return 1;
  }
  return 0;
}

}  // namespace naive_dp
