// The table against enumeration and closed forms.
#include "counting_table.h"

#include <gtest/gtest.h>

#include "modular.h"
#include "reference.h"

namespace naive_dp {
namespace {

using reference::alternating;

TEST(Table, MatchesEnumerationForEveryPatternUpToTen) {
  for (int count = 1; count <= 10; ++count) {
    // One enumeration per n gives the counts of all its patterns, indexed by mask, so
    // pattern_from_mask must number the signs the same way.
    const auto expected = reference::brute_force_counts(count);
    for (std::uint32_t mask = 0; mask < expected.size(); ++mask) {
      const std::string signs = reference::pattern_from_mask(count, mask);
      ASSERT_EQ(count_with_table(count, signs), expected[mask]) << "n=" << count << " t=" << signs;
    }
  }
}

TEST(Table, AlternatingSignsGiveTheUpDownNumbers) {
  // Indexed by n, so the entry for n = 0 is only a placeholder that the loop skips; n = 4 reads 5.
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

// Choosing which values form the first block fixes the ordering, as both blocks increase; the one
// choice that puts the smallest values first has no descent, hence the minus one. For n = 3 and
// "><", 3 - 1 = 2: 213 and 312.
TEST(Table, OneDescentGivesABinomialLessOne) {
  for (std::int64_t count : {2, 3, 7, 64, 505}) {
    for (std::int64_t first_block = 1; first_block < count; ++first_block) {
      std::string signs(count - 1, '<');
      signs[first_block - 1] = '>';
      // Adding MOD keeps the difference from going negative when the binomial's residue is 0.
      ASSERT_EQ(count_with_table(count, signs),
                (reference::binomial(count, first_block) - 1 + MOD) % MOD)
          << "n=" << count << " descent after " << first_block;
    }
  }
}

// Replacing each value v by n + 1 - v turns every ascent into a descent and keeps the number of
// orderings.
TEST(Table, MirroredSignsGiveTheSameCount) {
  std::string signs = "<<><>>><<<>><><>>>><<<<<>><>";
  std::string mirrored = signs;
  for (char& s : mirrored) s = s == '<' ? '>' : '<';
  // The last n reads every sign; beyond it both sides would be 0 and agree trivially.
  for (std::int64_t count = 1; count <= static_cast<std::int64_t>(signs.size()) + 1; ++count) {
    EXPECT_EQ(count_with_table(count, signs), count_with_table(count, mirrored)) << count;
  }
}

TEST(Table, ForeignOrMissingSignsGiveZeroOnlyWhereTheyAreRead) {
  EXPECT_EQ(count_with_table(5, "<>x<"), 0);
  EXPECT_EQ(count_with_table(5, "x><>"), 0);
  EXPECT_EQ(count_with_table(5, "<><"), 0);  // one sign short
  // Five values read four signs, so the fifth character is ignored.
  EXPECT_EQ(count_with_table(5, "<><>x"), 16);
  EXPECT_EQ(count_with_table(5, "<><>>>>"), 16);
  EXPECT_EQ(count_with_table(1, "garbage"), 1);
  EXPECT_EQ(count_with_table(1, ""), 1);
  EXPECT_EQ(count_with_table(505, ""), 0);
}

}  // namespace
}  // namespace naive_dp
