// The one dispatch point: the fastest table this CPU runs, or one by name.
#include "kernels.h"

namespace naive_dp::ntt {

// From the slowest to the fastest, as the registry lists them.
std::vector<const TransformKernels*> runnable_kernels() {
  std::vector<const TransformKernels*> tables;
  for (const KernelTable& table : KERNEL_TABLES) {
    if (const TransformKernels* kernels = table.get()) tables.push_back(kernels);
  }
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
