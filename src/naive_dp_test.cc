// The entry stages on in-memory streams: what is read, what is kept of it,
// and how failures are reported (the executable itself is run by
// tests/cli_test.sh).
#include "naive_dp.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <streambuf>

#include "counting_table.h"
#include "fast_count.h"
#include "modular.h"
#include "reference.h"

namespace naive_dp {
namespace {

using reference::alternating;

TEST(CountOrderings, NonPositiveCountsAreZero) {
  for (std::int64_t count : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-505},
                             std::numeric_limits<std::int64_t>::min()}) {
    EXPECT_EQ(count_orderings(count, "<><>"), 0) << count;
  }
}

TEST(CountOrderings, PastTheTableNeedsEverySign) {
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(count_orderings(big, "<>"), 0);
  EXPECT_EQ(count_orderings(std::int64_t{1} << 40, std::string(1000, '<')), 0);
  EXPECT_EQ(count_orderings(600, std::string(598, '<')), 0);
  std::string foreign(599, '<');
  foreign[300] = '=';
  EXPECT_EQ(count_orderings(600, foreign), 0);
  EXPECT_EQ(count_orderings(600, std::string(599, '<') + "x"), 1);
}

TEST(CountOrderings, PastTheTableKeepsTheClosedForms) {
  const auto numbers = reference::up_down_numbers(1200);
  for (std::int64_t count : {506, 507, 777, 1199}) {
    EXPECT_EQ(count_orderings(count, alternating(count, '>')), numbers[count]) << count;
    std::string signs(count - 1, '>');
    signs[count / 3] = '<';
    EXPECT_EQ(count_orderings(count, signs),
              (reference::binomial(count, count / 3 + 1) - 1 + MOD) % MOD)
        << count;
  }
}

struct RunCase {
  const char* name;
  std::string input;
  const char* output;
};

void PrintTo(const RunCase& run_case, std::ostream* os) { *os << run_case.name; }

class Run : public testing::TestWithParam<RunCase> {};

TEST_P(Run, PrintsTheCountLine) {
  std::istringstream in(GetParam().input);
  std::ostringstream out, err;
  EXPECT_EQ(run(in, out, err), 0);
  EXPECT_EQ(out.str(), GetParam().output);
  EXPECT_EQ(err.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Run,
    testing::Values(
        RunCase{"example", "3 <>", "2\n"}, RunCase{"glued", "3<>", "2\n"},
        RunCase{"separate_lines", "\n\n  3\n\n\t<>\n", "2\n"},
        RunCase{"crlf", "3\r\n<>\r\n", "2\n"},
        RunCase{"trailing_input", "3 <> 7 >>>\nmore\n", "2\n"}, RunCase{"only_one", "1", "1\n"},
        RunCase{"empty", "", "0\n"}, RunCase{"letters", "abc <>", "0\n"},
        RunCase{"zero", "0 <>", "0\n"}, RunCase{"negative", "-4 <><>", "0\n"},
        RunCase{"short_signs", "5 <>", "0\n"},
        RunCase{"beyond_int64", "9223372036854775808 <>", "0\n"},
        RunCase{"below_int64", "-9223372036854775809 <>", "0\n"},
        RunCase{"nul_in_signs", std::string("3 <\0>", 5), "0\n"},
        // What is kept of t is bounded by n; what is ignored stays ignored.
        RunCase{"one_then_a_long_word", "1 " + std::string(1 << 20, 'z') + " 5", "1\n"},
        RunCase{"zero_then_a_long_word", "0 " + std::string(1 << 20, '<'), "0\n"},
        RunCase{"three_then_many_signs", "3 <>" + std::string(1 << 20, '>'), "2\n"},
        RunCase{"few_descents_then_one_more", "600 " + std::string(599, '<') + ">", "1\n"},
        RunCase{"past_the_largest_n_short", "1000000007 " + std::string(1000, '<'), "0\n"},
        RunCase{"past_the_largest_n_foreign", "1000000008 <>x", "0\n"}),
    [](const testing::TestParamInfo<RunCase>& param_info) { return param_info.param.name; });

// A stream buffer that hands out `text`, then fails as a broken device would.
class FailingInput : public std::streambuf {
 public:
  explicit FailingInput(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  int_type underflow() override { throw std::ios_base::failure("device error"); }

 private:
  std::string text_;
};

TEST(Run, AnUnreadableSignStringIsAFailureNotACount) {
  FailingInput buffer("3 <>");
  std::istream in(&buffer);
  std::ostringstream out, err;
  EXPECT_NE(run(in, out, err), 0);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "naive_dp: cannot read the input\n");
}

TEST(Run, PastTheLargestNWithEverySignIsRefused) {
  // The signs are checked as they stream by; none is kept.
  std::istringstream in(std::to_string(FAST_MAX_N + 1) + " " + std::string(FAST_MAX_N, '<'));
  std::ostringstream out, err;
  EXPECT_EQ(run(in, out, err), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "naive_dp: n is too large; the largest supported is 1000000006\n");
}

TEST(Run, AnUnwritableResultIsAFailure) {
  std::istringstream in("3 <>");
  std::ostream out(nullptr);  // every write fails
  std::ostringstream err;
  EXPECT_NE(run(in, out, err), 0);
  EXPECT_EQ(err.str(), "naive_dp: cannot write the result\n");
}

}  // namespace
}  // namespace naive_dp
