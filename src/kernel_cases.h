// The kernel tables the tests run, as readable test parameters, and a
// fixture that skips, saying so, a table this CPU does not run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "kernels.h"

namespace naive_dp::ntt {

struct KernelCase {
  const char* name;
  const TransformKernels* kernels;  // null: not on this CPU
};

// Every table of the registry, whether or not this CPU runs it.
inline std::vector<KernelCase> kernel_cases() {
  std::vector<KernelCase> cases;
  for (const KernelTable& table : KERNEL_TABLES) cases.push_back({table.name, table.get()});
  return cases;
}

inline void PrintTo(const KernelCase& kernel_case, std::ostream* os) { *os << kernel_case.name; }

inline std::string kernel_case_name(const KernelCase& kernel_case) { return kernel_case.name; }

// A test on one kernel table.
class KernelTest : public testing::TestWithParam<KernelCase> {
 protected:
  void SetUp() override {
    if (GetParam().kernels == nullptr) {
      GTEST_SKIP() << "this CPU does not run the " << GetParam().name << " kernels";
    }
  }
  const TransformKernels& kernels() const { return *GetParam().kernels; }
};

// Random words below `bound`, one in four at the edges of the range.
inline std::vector<std::uint32_t> random_words(std::mt19937_64& random, std::size_t count,
                                               std::uint64_t bound) {
  std::vector<std::uint32_t> words(count);
  for (auto& w : words) {
    const auto pick = random() % 8;
    w = static_cast<std::uint32_t>(pick == 0   ? bound - 1 - random() % 2
                                   : pick == 1 ? random() % 2
                                               : random() % bound);
  }
  return words;
}

}  // namespace naive_dp::ntt
