// naive_dp counts the orderings of n distinct values that follow a string of
// "<" and ">" signs, modulo 1000000007. This header is the program's entry
// stages: read n and t, count, print; main hands them the process's streams.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "progress.h"

namespace naive_dp {

// Counts for any count: 0 for count <= 0, the table up to TABLE_MAX_N, and
// beyond it 0 unless `signs` holds count - 1 valid signs, else the fast
// count on `threads` threads (0: every CPU the process may use); nothing
// when count is past FAST_MAX_N. Throws std::bad_alloc when memory runs out.
std::optional<std::int64_t> count_orderings(std::int64_t count, std::string_view signs,
                                            const Progress& progress = {}, int threads = 0);

struct RunOptions {
  // Show how far a long count has come on `err`, which is a terminal of
  // terminal_width columns; the line is cleared at the end.
  bool show_progress = false;
  int terminal_width = 80;
  // Threads for the count; 0: every CPU the process may use.
  int threads = 0;
};

// One run of the program: reads n and t from `in`, writes the count line to
// `out`, and returns the exit status. Failures get one line on `err` and
// status 1, with nothing on `out`.
int run(std::istream& in, std::ostream& out, std::ostream& err, const RunOptions& options = {});

}  // namespace naive_dp
