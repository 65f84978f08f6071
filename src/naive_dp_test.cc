// The entry stages on in-memory streams and on files mapped: what is read,
// what is kept of it, and how failures are reported (the executable itself
// is run by tests/cli_test.sh).
#include "naive_dp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <streambuf>

#include "counting_table.h"
#include "fast_count.h"
#include "modular.h"
#include "reference.h"
#include "temporary_file.h"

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
        RunCase{"past_the_largest_n_foreign", "1000000008 <>x", "0\n"},
        RunCase{"past_the_largest_n_no_signs", "1000000008", "0\n"},
        RunCase{"past_the_largest_n_blank", "1000000008 \n\n", "0\n"},
        RunCase{"two_ascent", "2 <", "1\n"}, RunCase{"two_descent", "2\n>", "1\n"},
        RunCase{"two_foreign", "2 =", "0\n"}, RunCase{"two_no_sign", "2", "0\n"}),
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

// A stream buffer that hands out `head`, then `count` copies of `fill`,
// then ends, without holding it all in memory.
class GeneratedInput : public std::streambuf {
 public:
  GeneratedInput(std::string head, std::uint64_t count, char fill)
      : head_(std::move(head)), left_(count), chunk_(1 << 16, fill) {
    setg(head_.data(), head_.data(), head_.data() + head_.size());
  }

 protected:
  int_type underflow() override {
    if (left_ == 0) return traits_type::eof();
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left_, chunk_.size()));
    left_ -= size;
    setg(chunk_.data(), chunk_.data(), chunk_.data() + size);
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  std::string head_;
  std::uint64_t left_;
  std::string chunk_;
};

TEST(Run, PastTheLargestNWithEverySignIsRefused) {
  // The signs are checked as they stream by; none is kept. One sign more
  // than n - 1 is still every sign.
  for (std::int64_t signs : {FAST_MAX_N, FAST_MAX_N + 1}) {
    GeneratedInput buffer(std::to_string(FAST_MAX_N + 1) + " ", signs, '<');
    std::istream in(&buffer);
    std::ostringstream out, err;
    EXPECT_EQ(run(in, out, err), 1) << signs;
    EXPECT_EQ(out.str(), "") << signs;
    EXPECT_EQ(err.str(), "naive_dp: n is too large; the largest supported is 1000000006\n")
        << signs;
  }
}

// A stream buffer that hands out `text` at most `chunk` characters at a
// time, as a pipe fed in small writes would.
class TrickledInput : public std::streambuf {
 public:
  TrickledInput(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {
    setg(text_.data(), text_.data(), text_.data());
  }

 protected:
  int_type underflow() override {
    char* const end = text_.data() + text_.size();
    if (egptr() == end) return traits_type::eof();
    setg(egptr(), egptr(), egptr() + std::min<std::size_t>(chunk_, end - egptr()));
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string text_;
  std::size_t chunk_;
};

TEST(Run, CountsTheSameHoweverTheInputArrives) {
  // Every kept sign may start a read, end one, or lie across reads.
  std::mt19937_64 random(9);
  for (std::int64_t count : {2, 3, 4, 506, 8188, 16378, 16385, 24569}) {
    std::string signs;
    for (std::int64_t k = 0; k + 1 < count; ++k) signs += random() % 2 ? '<' : '>';
    const std::string expected = std::to_string(*count_orderings(count, signs)) + "\n";
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4095},
                              std::size_t{1} << 14, std::size_t{1} << 20}) {
      for (const char* tail : {"", "\n", ">> more"}) {
        TrickledInput buffer(std::to_string(count) + " " + signs + tail, chunk);
        std::istream in(&buffer);
        std::ostringstream out, err;
        ASSERT_EQ(run(in, out, err), 0) << count << " " << chunk;
        ASSERT_EQ(out.str(), expected) << "n=" << count << " chunk=" << chunk << " tail=" << tail;
      }
    }
  }
}

TEST(Run, AnswersWhenTheSignsEndWithoutWaitingForMoreInput) {
  // The stream fails when asked for anything past the line: a reader that
  // looked beyond the white space after the signs would report it.
  for (const char* line : {"3 <>\n", "3 <> ", "1 zz\n", "700 " /* signs follow */}) {
    std::string text = line;
    if (text == "700 ") text += std::string(699, '<') + "\t";
    FailingInput buffer(text);
    std::istream in(&buffer);
    std::ostringstream out, err;
    EXPECT_EQ(run(in, out, err), 0) << line << err.str();
    EXPECT_EQ(out.str(), text[0] == '3' ? "2\n" : "1\n") << line;
  }
}

TEST(ReadSigns, KeepsWhatIsAskedForAndTellsWhetherTheSignsAreThere) {
  struct Case {
    const char* input;
    std::uint64_t keep, needed;
    const char* kept;
    bool all_signs;
  };
  const Case cases[] = {
      {"<><", 3, 3, "<><", true},  {"<><", 2, 3, "<>", true},  {"<><", 5, 5, "<><", false},
      {"<=<", 3, 3, "<=<", false}, {"<=<", 3, 1, "<=<", true}, {"  <>  x", 9, 2, "<>", true},
      {"", 0, 0, "", true},        {"", 3, 1, "", false},      {"<>", 0, 2, "", true},
      {"ab", 1, 0, "a", true},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    std::string kept = "stale";
    const bool all_signs = read_signs(in, c.keep, c.needed, kept);
    EXPECT_EQ(kept, c.kept) << c.input;
    EXPECT_EQ(all_signs, c.all_signs) << c.input;
  }
}

TEST(ReadSigns, KeepsTheSameWhateverSizeTheInputSaysItHas) {
  // A size is only a hint for the string's room: one too small must not
  // cut the word short, one too large must not make room past `keep` (or
  // twice the room the string had, which is how it rounds a growth), and a
  // short word must not take room for the whole input. Words of a few
  // megabytes reach the room made at once.
  const std::uint64_t mb = std::uint64_t{1} << 20;
  for (const std::uint64_t length : {std::uint64_t{3}, 1000 * std::uint64_t{1}, 3 * mb + 5}) {
    const std::string word(length, '>');
    for (const std::uint64_t keep : {std::uint64_t{0}, std::uint64_t{1}, length - 1, length,
                                     length + 5000, std::uint64_t{1} << 40}) {
      for (const std::uint64_t at_most :
           {std::uint64_t{0}, std::uint64_t{1}, mb, length + 2, std::uint64_t{1} << 30}) {
        std::istringstream in(word + " <");
        std::string kept;
        const bool all_signs = read_signs(in, keep, keep, kept, at_most);
        const std::uint64_t kept_length = std::min(keep, length);
        EXPECT_EQ(kept, word.substr(0, kept_length)) << length << " " << keep << " " << at_most;
        EXPECT_EQ(all_signs, keep <= length) << length << " " << keep << " " << at_most;
        const std::uint64_t most_room = length < mb ? 8 * length : 2 * keep;
        EXPECT_LE(kept.capacity(), std::max<std::uint64_t>(most_room, 64))
            << length << " " << keep << " " << at_most;
      }
    }
  }
}

TEST(ReadSigns, StopsTheSignsAtTheFirstOtherCharacterWhereverItLies) {
  // A run of signs broken at every offset within and past eight of them,
  // by characters next to the signs ('=' and '?' differ from '>' in one
  // bit), by others and by white space, with signs after the break; read
  // whole and in reads that start the run at every alignment.
  for (std::size_t run : {0, 1, 7, 8, 9, 15, 16, 17, 23, 40}) {
    for (char breaker : {'=', '?', ';', '|', '~', 'x', '\0', ' ', '\n'}) {
      const std::string word = std::string(run, '>') + breaker + "<<<<<<<<<<";
      // The word as `in >> word` reads it, and whether it leads with
      // `needed` signs.
      std::string whole;
      std::istringstream(word) >> whole;
      const std::size_t signs = std::min(whole.find_first_not_of("<>"), whole.size());
      for (std::uint64_t needed : {run, run + 1, run + 5}) {
        const bool all_signs = needed <= signs;
        for (std::size_t chunk :
             {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{9}, std::size_t{4096}}) {
          TrickledInput buffer(word, chunk);
          std::istream in(&buffer);
          std::string kept;
          const bool got_all_signs = read_signs(in, needed, needed, kept);
          EXPECT_EQ(kept, whole.substr(0, needed))
              << "run " << run << " breaker " << int{breaker} << " chunk " << chunk;
          EXPECT_EQ(got_all_signs, all_signs) << "run " << run << " breaker " << int{breaker}
                                              << " needed " << needed << " chunk " << chunk;
        }
      }
    }
  }
}

std::string random_signs(std::size_t count, std::mt19937_64& random) {
  std::string signs(count, '<');
  for (char& sign : signs) sign = random() % 2 ? '<' : '>';
  return signs;
}

TEST(MapSigns, ReadsWhatTheStreamReadsFromTheSameFile) {
  // Words that start anywhere in a page, run on, end short, or break at a
  // non-sign or white space, after white space within what is mapped and
  // past it; each against read_signs on the same file, which also reads on
  // from where a refused mapping left the stream.
  const std::size_t needed = 5000, mb = std::size_t{1} << 20;
  std::mt19937_64 random(26);
  const std::string signs = random_signs(needed + 100, random);
  const std::string words[] = {signs.substr(0, needed),
                               signs,
                               signs.substr(0, needed - 1),
                               signs.substr(0, 2500) + "x" + signs.substr(0, 2600),
                               signs.substr(0, needed - 1) + " " + signs.substr(0, 10),
                               "x" + signs,
                               ""};
  const std::string befores[] = {" ", "\n\t \n", std::string(4093, ' '), std::string(mb - 1, ' '),
                                 std::string(mb + 7, '\n')};
  for (const std::string& before : befores) {
    for (const std::string& word : words) {
      for (const char* after : {"", "\n", " <<<<"}) {
        const std::string rest = before + word + after;
        const TemporaryFile file("5001" + rest);
        std::ifstream in(file.path()), again(file.path());
        std::int64_t count = 0;
        ASSERT_TRUE(in >> count && again >> count);
        std::string expected_kept;
        const bool expected = read_signs(again, needed, needed, expected_kept);
        MappedFile mapping;
        std::string_view kept = "stale";
        const std::optional<bool> mapped = map_signs(in, file.fd(), needed, mapping, kept);
        const std::string name = std::to_string(before.size()) + " before, " +
                                 std::to_string(word.size()) + " in the word, after '" + after +
                                 "'";
        // Refused only where a megabyte of white space leads what is longer.
        const std::size_t space = std::min(rest.find_first_not_of(" \n\t"), rest.size());
        const bool refused = space >= mb && rest.size() > mb;
        ASSERT_EQ(!mapped, refused) << name;
        if (mapped) {
          EXPECT_EQ(*mapped, expected) << name;
          EXPECT_EQ(kept, expected_kept) << name;
        } else {
          std::string read_on;
          EXPECT_EQ(read_signs(in, needed, needed, read_on), expected) << name;
          EXPECT_EQ(read_on, expected_kept) << name;
        }
      }
    }
  }
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  std::istringstream from_pipe("<<<");
  MappedFile mapping;
  std::string_view kept;
  EXPECT_FALSE(map_signs(from_pipe, pipe_ends[0], 3, mapping, kept));
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

TEST(Run, CountsTheSameFromAMappedFile) {
  // Long enough a sign string to be mapped, against the same text read
  // from memory; and one whose last sign is missing.
  std::mt19937_64 random(27);
  const std::int64_t count = (std::int64_t{1} << 20) + 3;
  const std::string signs = random_signs(count - 1, random);
  for (const std::string& text : {std::to_string(count) + "\n" + signs + "\n",
                                  std::to_string(count) + " " + signs.substr(1)}) {
    std::istringstream from_memory(text);
    std::ostringstream expected, out, err;
    ASSERT_EQ(run(from_memory, expected, err), 0);
    const TemporaryFile file(text);
    std::ifstream in(file.path());
    RunOptions options;
    options.input_descriptor = file.fd();
    ASSERT_EQ(run(in, out, err, options), 0) << err.str();
    EXPECT_EQ(out.str(), expected.str());
  }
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
