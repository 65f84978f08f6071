// Helpers for bench/run.sh: writes benchmark inputs, and runs the quadratic
// count that the fast one is compared with, as a process of its own so both
// are timed the same way (reading included).
//
//   naive_dp_bench_tool generate N random|ascents|descents|alternating SEED > input
//   naive_dp_bench_tool quadratic < input
//   naive_dp_bench_tool crossover N...   (times both fast methods by descents)
//   naive_dp_bench_tool plan N THREADS    (the plan of divide and conquer, and its memory)
//   naive_dp_bench_tool products          (one full product by every kernel table on one
//                                          thread, and by the best on every CPU)
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "convolver.h"
#include "count_plan.h"
#include "fast_count.h"
#include "kernels.h"
#include "memory_budget.h"
#include "reference.h"
#include "threads.h"

namespace {

int generate(std::int64_t count, const std::string& pattern, std::uint64_t seed) {
  std::string signs;
  if (pattern == "ascents") {
    signs.assign(count - 1, '<');
  } else if (pattern == "descents") {
    signs.assign(count - 1, '>');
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

// Seconds for one fast count of `signs` by `method`, on every CPU.
double time_count(const std::string& signs, naive_dp::FastCountOptions::Method method) {
  naive_dp::FastCountOptions options;
  options.method = method;
  const auto start = std::chrono::steady_clock::now();
  const auto count = static_cast<std::int64_t>(signs.size()) + 1;
  volatile std::int64_t result = naive_dp::count_fast(count, signs, options);
  (void)result;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// For each n, descents spread evenly with d^2 / n from 16 to 1024: the
// time of the direct sum and of divide and conquer, as a table.
int crossover(int argc, char** argv) {
  using Method = naive_dp::FastCountOptions::Method;
  std::cout << "n\td\td^2/n\tfew_descents_s\tdivide_and_conquer_s\n";
  for (int i = 2; i < argc; ++i) {
    const std::int64_t count = std::atoll(argv[i]);
    for (double ratio : {16.0, 64.0, 256.0, 1024.0}) {
      const auto descents = static_cast<std::int64_t>(std::sqrt(ratio * count));
      std::string signs(count - 1, '<');
      for (std::int64_t k = 0; k < descents; ++k) signs[k * (count - 1) / descents] = '>';
      std::cout << count << '\t' << descents << '\t' << ratio << '\t'
                << time_count(signs, Method::few_descents) << '\t'
                << time_count(signs, Method::divide_and_conquer) << std::endl;
    }
  }
  return 0;
}

// The plan for n on `threads` threads, and the memory it plans for.
int plan(std::int64_t count, int threads) {
  const auto n = static_cast<std::size_t>(count);
  const naive_dp::CountPlan p =
      naive_dp::plan_count(n, threads, naive_dp::ntt::MAX_SIZE, naive_dp::default_memory_budget());
  const std::size_t bytes = naive_dp::planned_bytes(n, p);
  std::cout << "n\tthreads\tlargest_product\ttop_part\ttile_group\tmeet\tplanned_MB\tB/position\n"
            << n << '\t' << p.threads << '\t' << p.largest_product << '\t' << p.top_part << '\t'
            << p.tile_group << '\t' << p.meet << '\t' << bytes / 1e6 << '\t'
            << static_cast<double>(bytes) / n << '\n';
  return 0;
}

// The full product of two random polynomials of size / 2 values modulo MOD,
// for sizes 2^12 to 2^24, by every kernel table this CPU runs, on one
// thread: milliseconds, the best of a few runs, side by side.
// Milliseconds for the best of `runs` products of a and b, on a team of
// `threads` (1: outside a team); checks each against `first` (set by the
// first product when empty).
double time_product(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                    naive_dp::ntt::Convolver& convolver, int threads, int runs,
                    std::vector<std::uint32_t>& first) {
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    std::vector<std::uint32_t> product;
    const auto start = std::chrono::steady_clock::now();
    if (threads == 1) {
      product = naive_dp::ntt::multiply(a, b, convolver);
    } else {
#pragma omp parallel num_threads(threads)
#pragma omp single
      product = naive_dp::ntt::multiply(a, b, convolver);
    }
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
    if (first.empty()) first = product;
    if (product != first) return -1;
  }
  return best;
}

int products() {
  std::mt19937_64 random(1);
  const auto tables = naive_dp::ntt::runnable_kernels();
  const int all = naive_dp::available_cpus();
  std::cout << "size";
  for (const auto* table : tables) std::cout << '\t' << table->name << "_ms";
  std::cout << '\t' << naive_dp::ntt::best_kernels().name << "_" << all << "_threads_ms\n";
  for (std::size_t size = std::size_t{1} << 12; size <= std::size_t{1} << 24; size *= 4) {
    std::vector<std::uint32_t> a(size / 2), b(size / 2);
    for (auto& v : a) v = static_cast<std::uint32_t>(random() % naive_dp::MOD);
    for (auto& v : b) v = static_cast<std::uint32_t>(random() % naive_dp::MOD);
    std::cout << size;
    std::vector<std::uint32_t> first;
    const int runs = size <= (std::size_t{1} << 18) ? 20 : 3;
    for (std::size_t t = 0; t <= tables.size(); ++t) {
      // Kept across runs, as the count keeps its own: its root tables are
      // made once, not in every product.
      const auto* table = t < tables.size() ? tables[t] : &naive_dp::ntt::best_kernels();
      naive_dp::ntt::Convolver convolver(*table);
      const double best = time_product(a, b, convolver, t < tables.size() ? 1 : all, runs, first);
      if (best < 0) {
        std::cerr << "naive_dp_bench_tool: the " << table->name << " product differs\n";
        return 1;
      }
      std::cout << '\t' << best;
    }
    std::cout << std::endl;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 5) {
    return generate(std::atoll(argv[2]), argv[3], std::strtoull(argv[4], nullptr, 10));
  }
  if (mode == "crossover" && argc > 2) return crossover(argc, argv);
  if (mode == "plan" && argc == 4) return plan(std::atoll(argv[2]), std::atoi(argv[3]));
  if (mode == "products" && argc == 2) return products();
  if (mode == "quadratic" && argc == 2) {
    std::int64_t count = 0;
    std::string signs;
    std::cin >> count >> signs;
    std::cout << naive_dp::reference::quadratic_count(count, signs) << '\n';
    return 0;
  }
  std::cerr << "usage: naive_dp_bench_tool generate N random|ascents|descents|alternating SEED\n"
               "       naive_dp_bench_tool quadratic < input\n"
               "       naive_dp_bench_tool crossover N...\n"
               "       naive_dp_bench_tool plan N THREADS\n"
               "       naive_dp_bench_tool products\n";
  return 2;
}
