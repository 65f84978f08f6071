// The root tables and the factor that prepares a fixed operand.
#include "prime_field.h"

#include <algorithm>

#include "uninitialized_words.h"

namespace naive_dp::ntt {

std::uint32_t PrimeField::prepare_factor(std::size_t size) const {
  const std::uint64_t r2 = std::uint64_t{r_mod_p_} * r_mod_p_ % p_;
  const std::uint64_t r4 = r2 * r2 % p_;
  return static_cast<std::uint32_t>(r4 * pow_mod(size, p_ - 2, p_) % p_);
}

void PrimeField::reserve(std::size_t size) {
  const std::size_t needed = std::max<std::size_t>(size / 2, 1);
  if (roots_.size() >= needed) return;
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
    const std::uint32_t step = to_montgomery(root);
    const std::uint32_t inverse_step = to_montgomery(pow_mod(root, p_ - 2, p_));
    const std::size_t begin = std::size_t{1} << k;
    for (std::size_t c = 0; c < begin; ++c) {
      roots_[begin + c] = mul(roots_[c], step);
      inverse_roots_[begin + c] = mul(inverse_roots_[c], inverse_step);
    }
  }
  const std::size_t quotients = std::min(needed, MAX_QUOTIENTS);
  if (root_quotients_.size() >= quotients) return;
  for (auto* table :
       {&plain_roots_, &inverse_plain_roots_, &root_quotients_, &inverse_root_quotients_}) {
    grow_dropping(*table, quotients);
  }
  for (std::size_t b = 0; b < quotients; ++b) {
    plain_roots_[b] = reduce(roots_[b]);
    inverse_plain_roots_[b] = reduce(inverse_roots_[b]);
    root_quotients_[b] = quotient(plain_roots_[b]);
    inverse_root_quotients_[b] = quotient(inverse_plain_roots_[b]);
  }
}

}  // namespace naive_dp::ntt
