// Helpers for bench/run.sh: writes benchmark inputs, and runs the quadratic
// count that the fast one is compared with, as a process of its own so both
// are timed the same way (reading included).
//
//   naive_dp_bench_tool generate N random|ascents|alternating SEED > input
//   naive_dp_bench_tool quadratic < input
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "reference.h"

namespace {

int generate(std::int64_t count, const std::string& pattern, std::uint64_t seed) {
  std::string signs;
  if (pattern == "ascents") {
    signs.assign(count - 1, '<');
  } else if (pattern == "alternating") {
    signs = naive_dp::reference::alternating(count, '<');
  } else if (pattern == "random") {
    std::mt19937_64 random(seed);
    signs.resize(count - 1);
    for (char& s : signs) s = random() & 1 ? '>' : '<';
  } else {
    std::cerr << "naive_dp_bench_tool: unknown pattern " << pattern << "\n";
    return 2;
  }
  std::cout << count << ' ' << signs << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 5) {
    return generate(std::atoll(argv[2]), argv[3], std::strtoull(argv[4], nullptr, 10));
  }
  if (mode == "quadratic" && argc == 2) {
    std::int64_t count = 0;
    std::string signs;
    std::cin >> count >> signs;
    std::cout << naive_dp::reference::quadratic_count(count, signs) << '\n';
    return 0;
  }
  std::cerr << "usage: naive_dp_bench_tool generate N random|ascents|alternating SEED\n"
               "       naive_dp_bench_tool quadratic < input\n";
  return 2;
}
