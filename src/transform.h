// Number-theoretic transforms of power-of-two sizes from MIN_SIZE to
// MAX_SIZE, on any kernel table.
//
// How: the "twiddle per block" form: stage s splits every block b of the
// stage before by roots[b] (prime_field.h), and the forward output comes
// out in bit-reversed order, which pointwise products and the inverse
// accept as it is (no permutation pass). Two stages are done per pass;
// sub-transforms of at most CACHE_WORDS words run all their stages in
// cache. Inside an OpenMP parallel region the quarters and top stages of
// large transforms run as tasks, each writing its own words.
// Tested against the portable kernels and their own inverse on every
// kernel table (transform_test.cc).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels.h"
#include "prime_field.h"

namespace naive_dp::ntt {

// Natural order in, bit-reversed out; `size` a power of two from MIN_SIZE
// up to what the field's tables were reserved for.
void forward_transform(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                       std::size_t size);
// The same for an `a` whose upper half is zero (its words there are not
// read): the first stage then only copies the lower half up.
void forward_transform_of_lower_half(const TransformKernels& kernels, const PrimeField& field,
                                     std::uint32_t* a, std::size_t size);
// Bit-reversed in, natural out, times size.
void inverse_transform(const TransformKernels& kernels, const PrimeField& field, std::uint32_t* a,
                       std::size_t size);

}  // namespace naive_dp::ntt
