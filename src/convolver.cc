// Products: load and transform each operand once per prime, multiply
// pointwise (or multiply and add, for sums), transform back, and recombine
// the three residues.
#include "convolver.h"

#include <algorithm>
#include <cassert>

namespace naive_dp::ntt {
namespace {

// Products of at least this size run their primes as separate tasks.
constexpr std::size_t TASK_SIZE = std::size_t{1} << 14;

__extension__ typedef unsigned __int128 Wide;
static_assert(Wide{MAX_SUMMED_VALUES} * (MOD - 1) * (MOD - 1) <
                  Wide{PRIMES[0]} * PRIMES[1] * PRIMES[2],
              "every coefficient of a sum must be below the primes' product");

[[maybe_unused]] bool valid_size(std::size_t size) {
  return size >= MIN_SIZE && size <= MAX_SIZE && (size & (size - 1)) == 0;
}

}  // namespace

Convolver::Convolver(const TransformKernels& kernels)
    : kernels_(kernels),
      fields_{PrimeField(PRIMES[0]), PrimeField(PRIMES[1]), PrimeField(PRIMES[2])} {}

void Convolver::reserve(std::size_t size) {
  for (int k = 0; k < PRIME_COUNT; ++k) {
    fields_[k].reserve(size);
    if (scratch_[k].size() < size) scratch_[k].resize(size);
  }
}

void Convolver::load_and_transform(int prime, const std::uint32_t* values, std::size_t count,
                                   std::size_t size) {
  const PrimeField& field = fields_[prime];
  std::uint32_t* work = scratch_[prime].data();
  kernels_.reduce(field, values, count, work);
  std::fill(work + count, work + size, 0);
  forward_transform(kernels_, field, work, size);
}

void Convolver::prepare(const std::uint32_t* values, std::size_t count, std::size_t size,
                        std::uint32_t* spectrum) {
  assert(count <= size && valid_size(size));
  for (PrimeField& field : fields_) field.reserve(size);
  for (int k = 0; k < PRIME_COUNT; ++k) {
#pragma omp task if (size >= TASK_SIZE) firstprivate(k)
    {
      const PrimeField& field = fields_[k];
      std::uint32_t* out = spectrum + k * size;
      kernels_.reduce(field, values, count, out);
      std::fill(out + count, out + size, 0);
      forward_transform(kernels_, field, out, size);
      kernels_.scale(field, out, size, field.prepare_factor(size));
    }
  }
#pragma omp taskwait
}

void Convolver::multiply_add(const std::uint32_t* values, std::size_t count,
                             const std::uint32_t* spectrum, std::size_t size, std::size_t first,
                             std::size_t out_count, std::uint32_t* out) {
  assert(count <= size && first + out_count <= size && valid_size(size));
  reserve(size);
  for (int k = 0; k < PRIME_COUNT; ++k) {
#pragma omp task if (size >= TASK_SIZE) firstprivate(k)
    {
      load_and_transform(k, values, count, size);
      std::uint32_t* work = scratch_[k].data();
      kernels_.multiply(fields_[k], work, spectrum + k * size, size);
      inverse_transform(kernels_, fields_[k], work, size);
    }
  }
#pragma omp taskwait
  kernels_.recombine(fields_[1], fields_[2], scratch_[0].data() + first, scratch_[1].data() + first,
                     scratch_[2].data() + first, out, out_count);
}

void Convolver::start_sum(std::size_t size) {
  assert(valid_size(size));
  reserve(size);
  for (auto& sum : sum_) sum.assign(size, 0);
  sum_size_ = size;
  summed_values_ = 0;
}

void Convolver::add_product(const std::uint32_t* values, std::size_t count,
                            const std::uint32_t* spectrum) {
  const std::size_t size = sum_size_;
  summed_values_ += count;
  assert(count <= size && summed_values_ <= MAX_SUMMED_VALUES);
  for (int k = 0; k < PRIME_COUNT; ++k) {
#pragma omp task if (size >= TASK_SIZE) firstprivate(k)
    {
      load_and_transform(k, values, count, size);
      kernels_.multiply_accumulate(fields_[k], sum_[k].data(), scratch_[k].data(),
                                   spectrum + k * size, size);
    }
  }
#pragma omp taskwait
}

void Convolver::add_sum_window(std::size_t first, std::size_t out_count, std::uint32_t* out) {
  const std::size_t size = sum_size_;
  assert(first + out_count <= size);
  for (int k = 0; k < PRIME_COUNT; ++k) {
#pragma omp task if (size >= TASK_SIZE) firstprivate(k)
    inverse_transform(kernels_, fields_[k], sum_[k].data(), size);
  }
#pragma omp taskwait
  kernels_.recombine(fields_[1], fields_[2], sum_[0].data() + first, sum_[1].data() + first,
                     sum_[2].data() + first, out, out_count);
}

std::vector<std::uint32_t> multiply(const std::vector<std::uint32_t>& a,
                                    const std::vector<std::uint32_t>& b,
                                    const TransformKernels& kernels) {
  if (a.empty() || b.empty()) return {};
  const std::size_t length = a.size() + b.size() - 1;
  assert(length <= MAX_SIZE);
  std::size_t size = MIN_SIZE;
  while (size < length) size *= 2;
  Convolver convolver(kernels);
  std::vector<std::uint32_t> spectrum(Convolver::spectrum_words(size));
  std::vector<std::uint32_t> product(length, 0);
  convolver.prepare(b.data(), b.size(), size, spectrum.data());
  convolver.multiply_add(a.data(), a.size(), spectrum.data(), size, 0, length, product.data());
  return product;
}

}  // namespace naive_dp::ntt
