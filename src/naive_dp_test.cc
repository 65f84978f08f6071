// The table against enumeration and closed forms, and the entry stages on
// in-memory streams (the executable itself is run by tests/cli_test.sh).
#include "naive_dp.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <streambuf>

#include "modular.h"
#include "reference.h"

namespace naive_dp {
namespace {

using reference::alternating;

TEST(Table, MatchesEnumerationForEveryPatternUpToTen) {
  for (int count = 1; count <= 10; ++count) {
    const auto expected = reference::brute_force_counts(count);
    for (std::uint32_t mask = 0; mask < expected.size(); ++mask) {
      const std::string signs = reference::pattern_from_mask(count, mask);
      ASSERT_EQ(count_with_table(count, signs), expected[mask]) << "n=" << count << " t=" << signs;
    }
  }
}

TEST(Table, AlternatingSignsGiveTheUpDownNumbers) {
  const std::int64_t small[] = {1, 1, 1, 2, 5, 16, 61, 272, 1385};
  for (int count = 1; count <= 8; ++count) {
    EXPECT_EQ(count_with_table(count, alternating(count, '<')), small[count]);
    EXPECT_EQ(count_with_table(count, alternating(count, '>')), small[count]);
  }
  // From n = 15 on the exact counts exceed the modulus.
  const auto numbers = reference::up_down_numbers(TABLE_MAX_N + 1);
  for (std::int64_t count : {15, 16, 100, 504, 505}) {
    EXPECT_EQ(count_with_table(count, alternating(count, '<')), numbers[count]) << count;
  }
}

TEST(Table, MonotoneSignsGiveOneUpToTheLastRow) {
  for (std::int64_t count = 1; count <= TABLE_MAX_N; ++count) {
    ASSERT_EQ(count_with_table(count, std::string(count - 1, '<')), 1) << count;
    ASSERT_EQ(count_with_table(count, std::string(count - 1, '>')), 1) << count;
  }
}

TEST(Table, OneDescentGivesABinomialLessOne) {
  for (std::int64_t count : {2, 3, 7, 64, 505}) {
    for (std::int64_t first_block = 1; first_block < count; ++first_block) {
      std::string signs(count - 1, '<');
      signs[first_block - 1] = '>';
      ASSERT_EQ(count_with_table(count, signs),
                (reference::binomial(count, first_block) - 1 + MOD) % MOD)
          << "n=" << count << " descent after " << first_block;
    }
  }
}

TEST(Table, MirroredSignsGiveTheSameCount) {
  std::string signs = "<<><>>><<<>><><>>>><<<<<>><>";
  std::string mirrored = signs;
  for (char& s : mirrored) s = s == '<' ? '>' : '<';
  for (std::int64_t count = 1; count <= static_cast<std::int64_t>(signs.size()) + 1; ++count) {
    EXPECT_EQ(count_with_table(count, signs), count_with_table(count, mirrored)) << count;
  }
}

TEST(Table, ForeignOrMissingSignsGiveZeroOnlyWhereTheyAreRead) {
  EXPECT_EQ(count_with_table(5, "<>x<"), 0);
  EXPECT_EQ(count_with_table(5, "x><>"), 0);
  EXPECT_EQ(count_with_table(5, "<><"), 0);  // one sign short
  EXPECT_EQ(count_with_table(5, "<><>x"), 16);
  EXPECT_EQ(count_with_table(5, "<><>>>>"), 16);
  EXPECT_EQ(count_with_table(1, "garbage"), 1);
  EXPECT_EQ(count_with_table(1, ""), 1);
  EXPECT_EQ(count_with_table(505, ""), 0);
}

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
    testing::Values(RunCase{"example", "3 <>", "2\n"}, RunCase{"glued", "3<>", "2\n"},
                    RunCase{"separate_lines", "\n\n  3\n\n\t<>\n", "2\n"},
                    RunCase{"crlf", "3\r\n<>\r\n", "2\n"},
                    RunCase{"trailing_input", "3 <> 7 >>>\nmore\n", "2\n"},
                    RunCase{"only_one", "1", "1\n"}, RunCase{"empty", "", "0\n"},
                    RunCase{"letters", "abc <>", "0\n"}, RunCase{"zero", "0 <>", "0\n"},
                    RunCase{"negative", "-4 <><>", "0\n"}, RunCase{"short_signs", "5 <>", "0\n"},
                    RunCase{"beyond_int64", "9223372036854775808 <>", "0\n"},
                    RunCase{"below_int64", "-9223372036854775809 <>", "0\n"},
                    RunCase{"nul_in_signs", std::string("3 <\0>", 5), "0\n"}),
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

TEST(Run, AnUnwritableResultIsAFailure) {
  std::istringstream in("3 <>");
  std::ostream out(nullptr);  // every write fails
  std::ostringstream err;
  EXPECT_NE(run(in, out, err), 0);
  EXPECT_EQ(err.str(), "naive_dp: cannot write the result\n");
}

}  // namespace
}  // namespace naive_dp
