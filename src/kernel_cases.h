// The kernel tables the tests run, as readable test parameters. The AVX2
// entry is null on a CPU without AVX2, and the tests skip it, saying so.
#pragma once

#include <ostream>
#include <vector>

#include "transform.h"

namespace naive_dp::ntt {

struct KernelCase {
  const char* name;
  const TransformKernels* kernels;  // null: not on this CPU
};

inline std::vector<KernelCase> kernel_cases() {
  return {{"portable", &portable_kernels()}, {"avx2", avx2_kernels()}};
}

inline void PrintTo(const KernelCase& kernel_case, std::ostream* os) { *os << kernel_case.name; }

inline std::string kernel_case_name(const KernelCase& kernel_case) { return kernel_case.name; }

}  // namespace naive_dp::ntt
