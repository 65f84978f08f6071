// Fuzz target: arbitrary bytes through the same read-count-print path that
// main uses, checking what must hold for every input (one count line below
// MOD and status 0, or one line on stderr and a non-zero status), and, where
// n is small enough, that the table, the fast count and the quadratic count
// agree. Built as a libFuzzer target with NAIVE_DP_FUZZ=ON, and linked into
// fuzz_replay, which runs the committed corpus as a test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "counting_table.h"
#include "fast_count.h"
#include "modular.h"
#include "naive_dp.h"
#include "reference.h"

namespace {

// Past this n the quadratic count would make the fuzzer find slow inputs
// instead of wrong ones; the fast count is still run by the program itself.
constexpr std::int64_t CROSS_CHECK_MAX_N = 1100;

// The input as a C string literal, so a failure can be replayed from the log.
std::string escaped(const std::string& input) {
  static const char digits[] = "0123456789abcdef";
  std::string text = "\"";
  for (unsigned char c : input) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      text += digits[c >> 4];
      text += digits[c & 15];
      text += "\"\"";  // ends the escape, so a following hex digit stays itself
    }
  }
  return text + "\"";
}

[[noreturn]] void fail(const std::string& what, const std::string& input) {
  std::cerr << "fuzz_naive_dp: " << what << " for input of " << input.size()
            << " bytes: " << escaped(input.substr(0, 4096)) << (input.size() > 4096 ? " (cut)" : "")
            << "\n";
  std::abort();
}

bool holds_signs(std::int64_t n, const std::string& t) {
  if (static_cast<std::int64_t>(t.size()) < n - 1) return false;
  for (std::int64_t k = 0; k + 1 < n; ++k) {
    if (t[k] != '<' && t[k] != '>') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = naive_dp::run(in, out, err);

  const std::string printed = out.str();
  if (status != 0) {
    if (!printed.empty() || err.str().empty()) fail("failure without its message", input);
    return 0;
  }
  if (!err.str().empty()) fail("message on success", input);
  if (printed.size() < 2 || printed.size() > 11 || printed.back() != '\n' ||
      printed.find_first_not_of("0123456789") != printed.size() - 1) {
    fail("malformed count line", input);
  }
  const std::int64_t printed_count = std::stoll(printed);
  if (printed_count >= naive_dp::MOD) fail("count out of range", input);

  // Read the input as the program does, and count it other ways.
  std::istringstream again(input);
  std::int64_t n = 0;
  std::string t;
  again >> n >> t;
  if (n < 2 || n > CROSS_CHECK_MAX_N || !holds_signs(n, t)) return 0;
  const std::int64_t fast = naive_dp::count_fast(n, t);
  const std::int64_t reference = n <= naive_dp::TABLE_MAX_N
                                     ? naive_dp::count_with_table(n, t)
                                     : naive_dp::reference::quadratic_count(n, t);
  if (fast != printed_count || reference != printed_count) fail("counts disagree", input);
  return 0;
}
