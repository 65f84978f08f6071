// The entry stages: read n, then t, count, print. Only the signs the count
// reads are kept, so memory follows n and not the length of the input.
#include "naive_dp.h"

#include <algorithm>
#include <istream>
#include <locale>
#include <new>
#include <ostream>
#include <string>

#include "counting_table.h"
#include "fast_count.h"

namespace naive_dp {
namespace {

// The input, written once per run: n, and the first n - 1 characters of the
// word after it (none when n <= 1 or n is past FAST_MAX_N).
std::int64_t n = 0;
std::string t;

// True when the first count - 1 characters of `signs` are all signs.
bool holds_signs(std::int64_t count, std::string_view signs) {
  const auto needed = static_cast<std::uint64_t>(count - 1);
  if (signs.size() < needed) return false;
  return std::all_of(signs.begin(), signs.begin() + needed,
                     [](char s) { return s == '<' || s == '>'; });
}

// Extracts the word after n as `in >> t` would (leading white space
// skipped, then everything up to the next white space or the end), keeping
// only its first `keep` characters in t. Returns whether the word's first
// `needed` characters are all signs. What the stream holds in its buffer is
// taken a block at a time, so characters past the word may be consumed too
// (nothing reads after it), but no read waits for more input than a
// character at a time would. A read error sets badbit, as the standard
// extraction does; running out of memory throws std::bad_alloc.
bool read_signs(std::istream& in, std::uint64_t keep, std::uint64_t needed) {
  using traits = std::istream::traits_type;
  const std::istream::sentry sentry(in);  // skips white space; fails at the end
  if (!sentry) return needed == 0;
  const auto& ctype = std::use_facet<std::ctype<char>>(in.getloc());
  std::streambuf& buffer = *in.rdbuf();
  std::uint64_t length = 0, signs = 0;
  char block[1 << 14];
  try {
    for (;;) {
      // sgetc waits for input only when the buffer is empty.
      if (traits::eq_int_type(buffer.sgetc(), traits::eof())) {
        in.setstate(std::ios::eofbit);
        break;
      }
      const auto available = std::max<std::streamsize>(1, buffer.in_avail());
      const auto got = static_cast<std::size_t>(
          buffer.sgetn(block, std::min<std::streamsize>(available, sizeof block)));
      const char* const end = std::find_if(
          block, block + got, [&](char ch) { return ctype.is(std::ctype_base::space, ch); });
      const auto word = static_cast<std::uint64_t>(end - block);
      if (length < keep) {
        const auto take = std::min(word, keep - length);
        // Grown by doubling up to what is kept, never past it.
        if (t.size() + take > t.capacity()) {
          t.reserve(std::min<std::uint64_t>(keep, std::max(t.size() + take, 2 * t.size() + 64)));
        }
        t.append(block, take);
      }
      if (signs == length && length < needed) {
        const char* const first = block;
        const char* const stop = first + std::min(word, needed - length);
        signs += std::find_if(first, stop, [](char ch) { return ch != '<' && ch != '>'; }) - first;
      }
      length += word;
      if (end != block + got) break;  // the word ended at white space
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    in.setstate(std::ios::badbit);
  }
  return signs == needed;
}

}  // namespace

std::optional<std::int64_t> count_orderings(std::int64_t count, std::string_view signs,
                                            const Progress& progress, int threads) {
  if (count <= 0) return 0;
  if (count <= TABLE_MAX_N) return count_with_table(count, signs);
  // Checked before anything in proportion to count is allocated: a huge
  // count with a short sign string is answered at once.
  if (!holds_signs(count, signs)) return 0;
  if (count > FAST_MAX_N) return std::nullopt;
  FastCountOptions options;
  options.progress = progress;
  options.threads = threads;
  return count_fast(count, signs, options);
}

int run(std::istream& in, std::ostream& out, std::ostream& err, const RunOptions& options) {
  std::optional<std::int64_t> total;
  try {
    n = 0;
    t.clear();
    t.shrink_to_fit();
    bool all_signs = false;
    if (in >> n) {
      const std::uint64_t needed = n > 1 ? static_cast<std::uint64_t>(n - 1) : 0;
      all_signs = read_signs(in, n <= FAST_MAX_N ? needed : 0, needed);
    }
    // A failed extraction (no number, end of input) leaves n at 0 and counts
    // 0; a bad stream means the input could not be read.
    if (in.bad()) {
      err << "naive_dp: cannot read the input\n";
      return 1;
    }
    ProgressLine progress_line(err, options.terminal_width);
    Progress progress;
    if (options.show_progress) {
      progress = [&progress_line](std::int64_t done, std::int64_t all) {
        progress_line.update(done, all);
      };
    }
    if (n <= FAST_MAX_N) {
      total = count_orderings(n, t, progress, options.threads);
    } else if (!all_signs) {
      total = 0;  // as for any n past the table whose signs are not all there
    }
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
