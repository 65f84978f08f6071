// naive_dp counts the orderings of n distinct values that follow a string of
// "<" and ">" signs, modulo 1000000007. This header is the program's entry
// stages (read, count, print) and its counting table for small n; main only
// hands them the process's streams.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "fast_count.h"

namespace naive_dp {

// The largest n the counting table holds: MAXN and its five spare rows.
constexpr std::int64_t TABLE_MAX_N = 505;

// Counts the orderings of `count` values that follow `signs`, with the
// table; needs count <= TABLE_MAX_N. A missing or foreign sign at a position
// below count - 1 gives 0. Safe to call any number of times.
std::int64_t count_with_table(std::int64_t count, const std::string& signs);

// Counts for any count: 0 for count <= 0, the table up to TABLE_MAX_N, and
// beyond it 0 unless `signs` holds count - 1 valid signs, else the fast
// count; nothing when count is past FAST_MAX_N. Throws std::bad_alloc when
// memory runs out.
std::optional<std::int64_t> count_orderings(std::int64_t count, const std::string& signs,
                                            const Progress& progress = {});

// One run of the program: reads n and t from `in`, writes the count line to
// `out`, and returns the exit status. Failures get one line on `err` and a
// non-zero status, with nothing on `out`. With show_progress, a long count
// shows how far it has come on `err` (meant for a terminal) and clears it.
int run(std::istream& in, std::ostream& out, std::ostream& err, bool show_progress = false);

}  // namespace naive_dp
