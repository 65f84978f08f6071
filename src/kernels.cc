// The one dispatch point: the fastest table this CPU runs, or one by name.
#include "kernels.h"

namespace naive_dp::ntt {

// From the slowest to the fastest.
std::vector<const TransformKernels*> runnable_kernels() {
  std::vector<const TransformKernels*> tables{&portable_kernels()};
  if (const TransformKernels* avx2 = avx2_kernels()) tables.push_back(avx2);
  if (const TransformKernels* avx512 = avx512_kernels()) tables.push_back(avx512);
  return tables;
}

const TransformKernels& best_kernels() {
  static const TransformKernels& best = *runnable_kernels().back();
  return best;
}

const TransformKernels* find_kernels(std::string_view name) {
  for (const TransformKernels* table : runnable_kernels()) {
    if (name == table->name) return table;
  }
  return nullptr;
}

}  // namespace naive_dp::ntt
