// The entry stages: read n, then t, count, print. Only the signs the count
// reads are kept, so memory follows n and not the length of the input.
#include "naive_dp.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <locale>
#include <new>
#include <ostream>

#include "counting_table.h"
#include "fast_count.h"
#include "heap.h"

namespace naive_dp {
namespace {

// The input, written once per run: n, and the first n - 1 characters of the
// word after it (none when n <= 1 or n is past FAST_MAX_N).
std::int64_t n = 0;
std::string t;

bool is_sign(char s) { return s == '<' || s == '>'; }

// The length of the run of signs that leads [first, last), eight characters
// at a time: '<' and '>' differ only in bit 1.
std::size_t leading_signs(const char* first, const char* last) {
  constexpr std::uint64_t BIT_1 = 0x0202020202020202, GREATER = 0x3e3e3e3e3e3e3e3e;
  static_assert(('<' | 2) == '>', "the signs differ only in bit 1");
  const char* at = first;
  for (; last - at >= 8; at += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, at, sizeof eight);
    if ((eight | BIT_1) != GREATER) break;
  }
  while (at != last && is_sign(*at)) ++at;
  return static_cast<std::size_t>(at - first);
}

// Past this much room, a word read from an input that says how much it
// holds is taken to run to its end, and its room is made once; a short
// word before much else takes no more than it would have.
constexpr std::uint64_t ROOM_TO_THE_END_FROM = std::uint64_t{1} << 20;

// Makes room in `kept` for `wanted` characters, never past `keep`:
// fourfold, since each growth copies the string and faults its pages in
// afresh; or, for a long word in an input of at most `at_most` characters,
// once up to that, with its pages made at once.
void make_room(std::string& kept, std::uint64_t wanted, std::uint64_t keep, std::uint64_t at_most) {
  const std::uint64_t room = std::min(keep, std::max<std::uint64_t>(wanted, 4 * kept.size() + 64));
  if (at_most > room && room >= ROOM_TO_THE_END_FROM) {
    try {
      const PopulatedBlocks populated(true);
      kept.reserve(std::min(keep, at_most));
      return;
    } catch (const std::bad_alloc&) {
      // Without room to the end, it grows as any other.
    }
  }
  kept.reserve(room);
}

// Sign strings of at least this many characters are mapped from a regular
// file, if the word starts within this much white space.
constexpr std::uint64_t MAP_SIGNS_FROM = std::uint64_t{1} << 20;
constexpr std::uint64_t SPACE_BEFORE_MAPPED_SIGNS = std::uint64_t{1} << 20;

// True when the first count - 1 characters of `signs` are all signs.
bool holds_signs(std::int64_t count, std::string_view signs) {
  const auto needed = static_cast<std::uint64_t>(count - 1);
  return signs.size() >= needed && std::all_of(signs.begin(), signs.begin() + needed, is_sign);
}

}  // namespace

std::optional<std::int64_t> count_orderings(std::int64_t count, Signs signs,
                                            const CountSettings& settings) {
  if (count <= 0) return 0;
  if (count <= TABLE_MAX_N) return count_with_table(count, signs.kept);
  // Decided before anything in proportion to count is allocated: a huge
  // count with a short sign string is answered at once.
  if (!signs.all_signs) return 0;
  if (count > FAST_MAX_N) return std::nullopt;
  FastCountOptions options;
  options.request = settings.request;
  options.progress = settings.progress;
  return count_fast(count, signs.kept, options);
}

std::optional<std::int64_t> count_orderings(std::int64_t count, std::string_view signs,
                                            const CountSettings& settings) {
  return count_orderings(count, Signs{signs, count > 0 && holds_signs(count, signs)}, settings);
}

bool read_signs(std::istream& in, std::uint64_t keep, std::uint64_t needed, std::string& kept,
                std::uint64_t at_most) {
  using traits = std::istream::traits_type;
  kept.clear();
  const std::istream::sentry sentry(in);  // skips white space; fails at the end
  if (!sentry) return needed == 0;
  const auto& ctype = std::use_facet<std::ctype<char>>(in.getloc());
  const auto is_space = [&](char ch) { return ctype.is(std::ctype_base::space, ch); };
  // A run of signs holds no white space, unless the locale says otherwise.
  const bool signs_are_words = !is_space('<') && !is_space('>');
  std::streambuf& buffer = *in.rdbuf();
  // Characters of the word so far, and how many of them lead it as signs.
  std::uint64_t length = 0, signs = 0;
  // What the buffer holds is taken a block at a time, so characters past
  // the word may be consumed too (nothing reads after it).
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
      const std::size_t lead = signs_are_words ? leading_signs(block, block + got) : 0;
      const char* const end = std::find_if(block + lead, block + got, is_space);
      const auto in_word = static_cast<std::uint64_t>(end - block);
      if (length < keep) {
        const auto take = std::min(in_word, keep - length);
        if (kept.size() + take > kept.capacity()) {
          make_room(kept, kept.size() + take, keep, at_most);
        }
        kept.append(block, take);
      }
      if (signs == length && length < needed) {
        const std::uint64_t most = std::min(in_word, needed - length);
        signs += signs_are_words ? std::min<std::uint64_t>(lead, most)
                                 : leading_signs(block, block + most);
      }
      length += in_word;
      if (end != block + got) break;  // the word ended at white space
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    in.setstate(std::ios::badbit);
  }
  return signs == needed;
}

std::optional<bool> map_signs(std::istream& in, int fd, std::uint64_t needed, MappedFile& mapping,
                              std::string_view& kept) {
  kept = {};
  const auto& ctype = std::use_facet<std::ctype<char>>(in.getloc());
  const auto is_space = [&](char ch) { return ctype.is(std::ctype_base::space, ch); };
  if (is_space('<') || is_space('>')) return std::nullopt;
  const std::streamoff at = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
  struct stat status {};
  if (at < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= at) {
    return std::nullopt;
  }
  const auto position = static_cast<std::uint64_t>(at);
  const auto rest = static_cast<std::uint64_t>(status.st_size) - position;
  const std::uint64_t length = std::min(rest, SPACE_BEFORE_MAPPED_SIGNS + needed);
  if (length > SIZE_MAX || !mapping.map(fd, position, static_cast<std::size_t>(length))) {
    return std::nullopt;
  }
  const char* const first = mapping.data();
  const char* const last = first + mapping.size();
  const char* const space_end = first + std::min(length, SPACE_BEFORE_MAPPED_SIGNS);
  const char* const word = std::find_if_not(first, space_end, is_space);
  if (word == space_end) {
    if (length == rest && space_end == last) return needed == 0;  // nothing but white space
    mapping = MappedFile();
    return std::nullopt;
  }
  const auto take = static_cast<std::size_t>(
      std::min<std::uint64_t>(needed, static_cast<std::uint64_t>(last - word)));
  const std::size_t lead = leading_signs(word, word + take);
  kept = std::string_view(
      word, static_cast<std::size_t>(std::find_if(word + lead, word + take, is_space) - word));
  return lead == needed;
}

int run(std::istream& in, std::ostream& out, std::ostream& err, const RunOptions& options) {
  std::optional<std::int64_t> total;
  std::string failure;
  {
    // Made first, so that its quiet second counts from the start of the
    // run; gone, and the line cleared, before anything else is written.
    ProgressLine progress_line(err, options.terminal_width);
    try {
      n = 0;
      t.clear();
      t.shrink_to_fit();
      bool all_signs = false;
      std::string_view signs;  // t, or a view of `mapped`
      MappedFile mapped;
      if (in >> n) {
        const std::uint64_t needed = n > 1 ? static_cast<std::uint64_t>(n - 1) : 0;
        std::optional<bool> mapped_signs;
        if (options.input_descriptor >= 0 && n <= FAST_MAX_N && needed >= MAP_SIGNS_FROM) {
          mapped_signs = map_signs(in, options.input_descriptor, needed, mapped, signs);
        }
        if (mapped_signs) {
          all_signs = *mapped_signs;
        } else {
          all_signs =
              read_signs(in, n <= FAST_MAX_N ? needed : 0, needed, t, options.input_at_most);
          signs = t;
        }
      }
      // A failed extraction (no number, end of input) leaves n at 0 and
      // counts 0; a bad stream means the input could not be read.
      if (in.bad()) {
        failure = "cannot read the input";
      } else {
        CountSettings settings;
        settings.request = options.request;
        if (options.show_progress) {
          settings.progress = [&progress_line](std::int64_t done, std::int64_t all) {
            progress_line.update(done, all);
          };
        }
        total = count_orderings(n, Signs{signs, all_signs}, settings);
      }
    } catch (const std::bad_alloc&) {
      failure = "out of memory";
    }
  }
  if (failure.empty() && !total) {
    failure = "n is too large; the largest supported is " + std::to_string(FAST_MAX_N);
  }
  if (!failure.empty()) {
    err << "naive_dp: " << failure << "\n";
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
