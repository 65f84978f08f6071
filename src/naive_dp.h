// naive_dp counts the orderings of n distinct values that follow a string of
// "<" and ">" signs, modulo 1000000007. This header is the program's entry
// stages: read n and t, count, print; main hands them the process's streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "fast_count.h"
#include "mapped_input.h"
#include "progress.h"

namespace naive_dp {

// A sign string as the count needs it: its first characters, and whether
// the first count - 1 characters of the whole string are all signs (the
// reader knows this for strings it did not keep).
struct Signs {
  std::string_view kept;
  bool all_signs = false;
};

// How the fast count runs, as asked for, reporting its progress.
struct CountSettings {
  CountRequest request;
  Progress progress;
};

// Counts for any count: 0 for count <= 0, the table up to TABLE_MAX_N, and
// beyond it 0 unless all count - 1 signs are there, else the fast count;
// nothing when count is past FAST_MAX_N, so that is the only rule for a
// count too large. Throws std::bad_alloc when memory runs out.
std::optional<std::int64_t> count_orderings(std::int64_t count, Signs signs,
                                            const CountSettings& settings = {});
// The same for a sign string held in full.
std::optional<std::int64_t> count_orderings(std::int64_t count, std::string_view signs,
                                            const CountSettings& settings = {});

// Extracts the word after n as `in >> word` would (leading white space
// skipped, then everything up to the next white space or the end), keeping
// only its first `keep` characters, in `kept`; returns whether its first
// `needed` characters are all signs. It answers as soon as the word ends,
// without waiting for more input. Where the input says it holds at most
// `at_most` more characters (a regular file's size; 0: it cannot say), a
// long word's room is made once up to that size, its pages at once,
// rather than grown.
// A read error sets badbit, as the standard extraction does; running out
// of memory throws std::bad_alloc.
bool read_signs(std::istream& in, std::uint64_t keep, std::uint64_t needed, std::string& kept,
                std::uint64_t at_most = 0);

// Takes the word after n as read_signs does when `keep` and `needed` are
// both `needed`, from a mapping of the regular file at `fd` from where `in`
// stands: its first `needed` characters in `kept`, a view of `mapping`;
// returns whether they are all signs. Returns nothing where it cannot (a
// stream that cannot tell where it stands, a file that is not regular or
// cannot be mapped, or more white space before the word than it maps);
// `in` then stands where it did.
std::optional<bool> map_signs(std::istream& in, int fd, std::uint64_t needed, MappedFile& mapping,
                              std::string_view& kept);

struct RunOptions {
  // Show how far a long count has come on `err`, a terminal whose width
  // this tells at each update; the line is cleared at the end.
  bool show_progress = false;
  ProgressLine::Width terminal_width = [] { return 80; };
  CountRequest request;
  // At most how many characters `in` holds (0: it cannot say), for
  // read_signs.
  std::uint64_t input_at_most = 0;
  // The descriptor of the regular file `in` reads (-1: none), whose long
  // sign strings are then mapped (map_signs) rather than copied.
  int input_descriptor = -1;
};

// One run of the program: reads n and t from `in`, writes the count line to
// `out`, and returns the exit status. Failures get one line on `err` and
// status 1, with nothing on `out`.
int run(std::istream& in, std::ostream& out, std::ostream& err, const RunOptions& options = {});

}  // namespace naive_dp
