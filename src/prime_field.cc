// The root tables and the factor that prepares a fixed operand.
#include "prime_field.h"

#include <algorithm>
#include <cstring>

#include "kernels.h"
#include "word_ranges.h"

namespace naive_dp::ntt {

std::uint32_t PrimeField::prepare_factor(std::size_t size) const {
  const std::uint64_t r2 = std::uint64_t{r_mod_p_} * r_mod_p_ % p_;
  const std::uint64_t r4 = r2 * r2 % p_;
  return static_cast<std::uint32_t>(r4 * pow_mod(size, p_ - 2, p_) % p_);
}

namespace {

// table[begin, 2 begin) = table[0, begin) times `step`, by word range.
void multiply_out(const PrimeField& field, const TransformKernels& kernels, std::uint32_t* table,
                  std::size_t begin, std::uint32_t step) {
  for_word_ranges(begin, [&](std::size_t from, std::size_t to) {
    std::memcpy(table + begin + from, table + from, (to - from) * sizeof *table);
    kernels.scale(field, table + begin + from, to - from, step);
  });
}

}  // namespace

void PrimeField::reserve(std::size_t size, const TransformKernels& kernels) {
  if (serves(size)) return;
  const std::size_t needed = root_entries(size);
  // Every entry but the first is made from an earlier one below.
  grow_dropping(roots_, needed);
  grow_dropping(inverse_roots_, needed);
  roots_[0] = inverse_roots_[0] = to_montgomery(1);
  // A non-residue's powers (p - 1) / 2^j are primitive 2^j-th roots of unity.
  std::uint32_t non_residue = 2;
  while (pow_mod(non_residue, (p_ - 1) / 2, p_) != p_ - 1) ++non_residue;
  // roots[2^k + c] = roots[c] * (a primitive 2^(k+2)-th root of unity).
  for (std::size_t k = 0; (std::size_t{1} << k) < needed; ++k) {
    const std::uint32_t root = pow_mod(non_residue, (p_ - 1) >> (k + 2), p_);
    const std::size_t begin = std::size_t{1} << k;
    multiply_out(*this, kernels, roots_.data(), begin, to_montgomery(root));
    multiply_out(*this, kernels, inverse_roots_.data(), begin,
                 to_montgomery(pow_mod(root, p_ - 2, p_)));
  }
  const std::size_t quotients = std::min(needed, MAX_QUOTIENTS);
  if (root_quotients_.size() >= quotients) return;
  for (auto* table :
       {&plain_roots_, &inverse_plain_roots_, &root_quotients_, &inverse_root_quotients_}) {
    grow_dropping(*table, quotients);
  }
  kernels.reduce(*this, roots_.data(), quotients, plain_roots_.data());
  kernels.reduce(*this, inverse_roots_.data(), quotients, inverse_plain_roots_.data());
  // Shoup's quotient floor(w 2^32 / p) is W (-1/p) mod 2^32 for the
  // Montgomery form W = w 2^32 mod p, since q p + W = w 2^32: no division.
  for (std::size_t b = 0; b < quotients; ++b) {
    root_quotients_[b] = roots_[b] * negated_inverse_;
    inverse_root_quotients_[b] = inverse_roots_[b] * negated_inverse_;
  }
}

}  // namespace naive_dp::ntt
