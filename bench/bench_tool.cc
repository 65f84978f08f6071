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
//   naive_dp_bench_tool product-runs TABLE|best THREADS REPS K...
//                                         (one product of transform size 2^K, REPS times
//                                          after one warm-up, on the inputs and with the
//                                          hash of bench/flint_products.c, so that the two
//                                          can be run in turn and compared line by line)
//   naive_dp_bench_tool sums              (sums of many products and their pairs, as the
//                                          parts' gathers take them, on one thread)
//   naive_dp_bench_tool butterflies       (in-cache butterflies of 32-bit lanes against
//                                          52-bit IFMA lanes, butterfly_lanes.cc)
//   naive_dp_bench_tool leaves            (leaves of 256 and 512 positions, one
//                                          online_convolve each, by every kernel table
//                                          on one thread)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "convolver.h"
#include "count_plan.h"
#include "fast_count.h"
#include "kernels.h"
#include "memory_budget.h"
#include "reference.h"
#include "threads.h"

int butterfly_lanes();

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

// One full product a b modulo MOD through buffers kept from one product to
// the next, as the count keeps its own (and FLINT its output): a fresh
// block would take its page faults in every product.
class KeptProduct {
 public:
  explicit KeptProduct(const naive_dp::ntt::TransformKernels& kernels) : convolver_(kernels) {}

  // The product, on the team of the enclosing parallel region if any.
  const std::vector<std::uint32_t>& operator()(const std::vector<std::uint32_t>& a,
                                               const std::vector<std::uint32_t>& b) {
    using naive_dp::ntt::Convolver;
    const std::size_t length = a.size() + b.size() - 1;
    const std::size_t size =
        std::max(naive_dp::ntt::MIN_SIZE, naive_dp::power_of_two_at_least(length));
    spectrum_.resize(Convolver::spectrum_words(size));
    product_.assign(length, 0);
    convolver_.multiply_add(a.data(), a.size(), b.data(), b.size(), size, spectrum_.data(), 0,
                            length, product_.data());
    return product_;
  }

 private:
  naive_dp::ntt::Convolver convolver_;
  std::vector<std::uint32_t> spectrum_, product_;
};

// Milliseconds of one product of a and b, on a team of `threads` (1:
// outside a team).
double time_one(KeptProduct& product, const std::vector<std::uint32_t>& a,
                const std::vector<std::uint32_t>& b, int threads) {
  const auto start = std::chrono::steady_clock::now();
  if (threads == 1) {
    product(a, b);
  } else {
#pragma omp parallel num_threads(threads)
#pragma omp single
    product(a, b);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The full product of two random polynomials of size / 2 values modulo MOD,
// for sizes 2^12 to 2^24, by every kernel table this CPU runs, on one
// thread, and by the best on every CPU: milliseconds, the best of a few
// runs, side by side; every table's product must be the first's.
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
      const auto* table = t < tables.size() ? tables[t] : &naive_dp::ntt::best_kernels();
      const int threads = t < tables.size() ? 1 : all;
      KeptProduct product(*table);
      double best = time_one(product, a, b, threads);  // makes the root tables and buffers
      for (int run = 0; run < runs; ++run) best = std::min(best, time_one(product, a, b, threads));
      if (first.empty()) first = product(a, b);
      if (product(a, b) != first) {
        std::cerr << "naive_dp_bench_tool: the " << table->name << " product differs\n";
        return 1;
      }
      std::cout << '\t' << best;
    }
    std::cout << std::endl;
  }
  return 0;
}

// The inputs and hash that bench/flint_products.c uses too: splitmix64
// from seed 12345 + k, each value reduced modulo MOD, a's 2^(k-1) values
// then b's; the hash h = (h xor c) 0x100000001B3 over the product's values.
std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

int product_runs(int argc, char** argv) {
  const std::string name = argv[2];
  const auto* table =
      name == "best" ? &naive_dp::ntt::best_kernels() : naive_dp::ntt::find_kernels(name);
  if (table == nullptr) {
    std::cerr << "naive_dp_bench_tool: this CPU runs no kernel table " << argv[2] << '\n';
    return 1;
  }
  const int threads = std::atoi(argv[3]), reps = std::atoi(argv[4]);
  if (threads < 1 || reps < 1) return 2;
  for (int i = 5; i < argc; ++i) {
    const int k = std::atoi(argv[i]);
    if (k < 2 || k > 26) return 2;
    const std::size_t length = std::size_t{1} << (k - 1);
    std::uint64_t state = 12345 + static_cast<std::uint64_t>(k);
    std::vector<std::uint32_t> a(length), b(length);
    for (auto& v : a) v = static_cast<std::uint32_t>(splitmix64(state) % naive_dp::MOD);
    for (auto& v : b) v = static_cast<std::uint32_t>(splitmix64(state) % naive_dp::MOD);
    KeptProduct product(*table);
    std::uint64_t hash = 0;
    for (const std::uint32_t c : product(a, b)) hash = (hash ^ c) * 0x100000001B3ULL;  // warm-up
    std::vector<double> ms;
    for (int run = 0; run < reps; ++run) ms.push_back(time_one(product, a, b, threads));
    std::sort(ms.begin(), ms.end());
    std::printf("naive_dp_%s\tthreads=%d\tk=%d\tmedian_ms=%.4f\tmin=%.4f\tmax=%.4f\thash=%016llx\n",
                table->name, threads, k, ms[ms.size() / 2], ms.front(), ms.back(),
                static_cast<unsigned long long>(hash));
    std::fflush(stdout);
  }
  return 0;
}

// Sums of `terms` products of spectra of 2^k words and their pairs (the
// two sums a gather takes at once), by the best table on one thread:
// the median milliseconds of a few runs, by k and terms. Bound by reading
// their operands, they measure the sums' prefetching (docs/design.md).
int sums() {
  using naive_dp::ntt::Convolver;
  Convolver convolver;
  std::cout << "k\tterms\tms\n";
  for (const auto& [k, terms] : {std::pair{13, 8}, std::pair{16, 12}, std::pair{20, 12}}) {
    const std::size_t size = std::size_t{1} << k, words = Convolver::spectrum_words(size);
    // Every operand its own block, as the count keeps them; any residues do.
    std::vector<std::vector<std::uint32_t>> operands(2 * terms + 2,
                                                     std::vector<std::uint32_t>(words, 5));
    std::vector<naive_dp::ntt::Transformed> transformed;
    std::vector<naive_dp::ntt::Prepared> fixed;
    for (int j = 0; j < terms; ++j) transformed.push_back({operands[2 * j].data()});
    for (int j = 0; j <= terms; ++j) fixed.push_back({operands[2 * j + 1].data()});
    std::vector<std::uint32_t> sum(words), next(words);
    std::vector<double> ms;
    const int runs = k <= 16 ? 50 : 9;
    for (int run = 0; run <= runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      convolver.sum_product_pairs(sum.data(), next.data(), size, terms, transformed.data(),
                                  fixed.data());
      convolver.sum_products(sum.data(), size, terms, transformed.data(), fixed.data());
      const auto end = std::chrono::steady_clock::now();
      if (run > 0) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::cout << k << '\t' << terms << '\t' << ms[ms.size() / 2] << std::endl;
  }
  return 0;
}

// The count's leaves: one online_convolve each, of 256 or 512 positions, a
// share of them signed and the rest of sign 0 (random signs sign about
// half), over the same values and signs.
int leaves() {
  constexpr std::size_t WORDS = std::size_t{1} << 19, LARGEST = naive_dp::ntt::ONLINE_MAX_COUNT;
  std::mt19937_64 random(1);
  std::vector<std::uint32_t> w(LARGEST), start(WORDS), values(LARGEST);
  for (auto& v : w) v = static_cast<std::uint32_t>(random() % naive_dp::MOD);
  for (auto& v : start) v = static_cast<std::uint32_t>(random() % naive_dp::MOD);
  const auto tables = naive_dp::ntt::runnable_kernels();
  std::cout << "leaf\tsigned";
  for (const auto* table : tables) std::cout << '\t' << table->name << "_ns_a_position";
  std::cout << '\n';
  for (const double share : {1.0, 0.5, 0.1}) {
    std::vector<std::uint32_t> signs(WORDS);
    std::bernoulli_distribution signed_here(share);
    for (auto& s : signs) {
      s = signed_here(random) ? static_cast<std::uint32_t>(naive_dp::MOD - 1) : 0;
    }
    for (const std::size_t leaf : {std::size_t{256}, LARGEST}) {
      std::cout << leaf << '\t' << share;
      std::uint64_t first = 0;
      for (const auto* table : tables) {
        double best = 1e30;
        std::uint64_t hash = 0;
        for (int run = 0; run < 5; ++run) {
          hash = 0;
          const auto begin = std::chrono::steady_clock::now();
          for (std::size_t at = 0; at < WORDS; at += leaf) {
            std::copy_n(start.begin() + at, leaf, values.begin());
            table->online_convolve(values.data(), leaf, w.data(), signs.data() + at);
            hash = hash * 31 + values[leaf - 1];
          }
          const auto end = std::chrono::steady_clock::now();
          best = std::min(best, std::chrono::duration<double, std::nano>(end - begin).count());
        }
        if (table == tables.front()) first = hash;
        if (hash != first) {
          std::cerr << "naive_dp_bench_tool: the " << table->name << " leaves differ\n";
          return 1;
        }
        std::cout << '\t' << best / WORDS;
      }
      std::cout << std::endl;
    }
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
  if (mode == "product-runs" && argc >= 6) return product_runs(argc, argv);
  if (mode == "sums" && argc == 2) return sums();
  if (mode == "butterflies" && argc == 2) return butterfly_lanes();
  if (mode == "leaves" && argc == 2) return leaves();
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
               "       naive_dp_bench_tool products\n"
               "       naive_dp_bench_tool product-runs TABLE THREADS REPS K...\n"
               "       naive_dp_bench_tool sums\n"
               "       naive_dp_bench_tool butterflies\n"
               "       naive_dp_bench_tool leaves\n";
  return 2;
}
