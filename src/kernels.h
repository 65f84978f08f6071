// The kernel tables: the loops of one instruction set that the transforms
// and products are made of, and the one place where a table is chosen.
//
// A table holds the passes and pointwise loops of one instruction set; the
// drivers (transform.h) and the convolver sequence them. The portable table
// runs everywhere (kernels_portable.cc). The vector tables are written once
// over a small vocabulary a target (vector_avx2.h, vector_avx512.h,
// vector_neon.h), by the shared loops of vector_kernels-inl.h, compiled for
// each target function by function; each target's file (kernels_avx2.cc,
// kernels_avx512.cc, kernels_neon.cc) adds only its tails, and its getter
// offers the table only where the CPU runs it. KERNEL_TABLES names them
// all; best_kernels() and find_kernels() are the dispatch point.
// Tested: every table's entries against independent modular arithmetic,
// its transforms against the portable table's, and its products against
// schoolbook products (kernels_test.cc), on every table the CPU runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "prime_field.h"

namespace naive_dp::ntt {

// A fixed operand, made by Convolver::prepare (convolver.h): the spectra of its values
// for each prime (spectrum_words(size) words), scaled for products.
struct Prepared {
  const std::uint32_t* words = nullptr;
};

// An operand made by Convolver::transform: the spectra of its values for
// each prime, as they are.
struct Transformed {
  const std::uint32_t* words = nullptr;
};

// The most values one online_convolve call takes.
constexpr std::size_t ONLINE_MAX_COUNT = 512;

// The loops of one instruction set. Every pointer is set; every count may be
// any size unless a comment says otherwise.
struct TransformKernels {
  const char* name;
  // The tail runs every stage whose pairs are less than tail_span apart (1:
  // no tail), all of a smaller block; the passes run the others. A power of
  // two.
  std::size_t tail_span;
  // One stage on block `at` of its stage: pairs (a[j], a[j + half]) with
  // the root of that block (the field's roots, or inverse roots).
  // `half` is a multiple of tail_span.
  void (*forward_pass)(const PrimeField&, std::uint32_t* a, std::size_t half, std::size_t at);
  void (*inverse_pass)(const PrimeField&, std::uint32_t* a, std::size_t half, std::size_t at);
  // Two stages on block `at` of four quarters, with its root and then its
  // two halves' roots (those of blocks 2 at and 2 at + 1 of the next
  // stage): half the loads and stores of two passes. This runs the
  // quadruples (a[j], a[j + quarter], ...) for j < count, so that a large
  // block can be shared out; `quarter` and `count` are multiples of
  // tail_span.
  void (*forward_pass4)(const PrimeField&, std::uint32_t* a, std::size_t quarter, std::size_t count,
                        std::size_t at);
  void (*inverse_pass4)(const PrimeField&, std::uint32_t* a, std::size_t quarter, std::size_t count,
                        std::size_t at);
  // The tail's stages on a[0..size); `first` is the index of a's first block
  // at the first of them, whose pairs are min(tail_span, size) / 2 apart.
  void (*forward_tail)(const PrimeField&, std::uint32_t* a, std::size_t size, std::size_t first);
  void (*inverse_tail)(const PrimeField&, std::uint32_t* a, std::size_t size, std::size_t first);
  // out[i] = in[i] R^-1 mod p, for i < count and in[i] < 2^32.
  void (*reduce)(const PrimeField&, const std::uint32_t* in, std::size_t count, std::uint32_t* out);
  // a[i] = a[i] b[i] R^-1 mod p, for i < count.
  void (*multiply)(const PrimeField&, std::uint32_t* a, const std::uint32_t* b, std::size_t count);
  // sum[i] = (sum[i] if `accumulate`, else 0) plus the sum over j < terms
  // of a[j] b[j] R^-1 at word offset + i, mod p, for i < count.
  void (*multiply_sum)(const PrimeField&, std::uint32_t* sum, std::size_t terms,
                       const Transformed* a, const Prepared* b, std::size_t offset,
                       std::size_t count, bool accumulate);
  // The sums of two parts at once, whose distances to each earlier part
  // differ by one, reading each operand once for both: sum[i] = the sum
  // over j < terms of a[j] b[j + 1] R^-1, and next[i] = that of a[j] b[j]
  // R^-1, at word offset + i, mod p, for i < count; `b` has terms + 1
  // entries.
  void (*multiply_sum_pair)(const PrimeField&, std::uint32_t* sum, std::uint32_t* next,
                            std::size_t terms, const Transformed* a, const Prepared* b,
                            std::size_t offset, std::size_t count);
  // a[i] = a[i] factor R^-1 mod p, for i < count.
  void (*scale)(const PrimeField&, std::uint32_t* a, std::size_t count, std::uint32_t factor);
  // Returns (sum over k < count of a[k] b[-k]) mod MOD, `b` read backwards
  // from the given element; entries below MOD.
  std::uint32_t (*dot_reversed)(const std::uint32_t* a, const std::uint32_t* b, std::size_t count);
  // out[q] = (out[q] + sum over k < inputs of h[k] w[q - k]) mod MOD for
  // q < outputs: a window of a convolution, `w` read from w[1 - inputs] to
  // w[outputs - 1]; entries below MOD.
  void (*convolve_add)(std::uint32_t* out, std::size_t outputs, const std::uint32_t* h,
                       std::size_t inputs, const std::uint32_t* w);
  // Solves a short online convolution in place, for i < count in turn:
  // v = (values[i] + sum over j < i of values[j] w[i - j]) mod MOD, then
  // values[i] = times_sign(v, signs[i]) (modular.h); `w` is
  // read from w[1] to w[count - 1]. count <= ONLINE_MAX_COUNT; entries below
  // MOD.
  void (*online_convolve)(std::uint32_t* values, std::size_t count, const std::uint32_t* w,
                          const std::uint32_t* signs);
  // Walks stretches of inverse factorials down: out[c step + j] = 1/(first
  // + c step + j)! mod MOD for c < stretches and j < step, from starts[c]
  // = 1/(first + c step + step - 1)!, each value the one above times its
  // k. Needs first >= 1 and first + stretches step <= MOD.
  void (*walk_inverse_factorials)(std::uint32_t* out, std::size_t stretches, std::size_t step,
                                  std::size_t first, const std::uint32_t* starts);
  // out[c] = the product of the k in [first + c step, first + c step +
  // step) mod MOD, for c < stretches. Needs first >= 1 and first +
  // stretches step <= MOD.
  void (*multiply_stretches)(std::uint32_t* out, std::size_t stretches, std::size_t step,
                             std::size_t first);
  // Adds to out[i] (below MOD) the residue modulo MOD of the number whose
  // residues modulo PRIMES are r0[i], r1[i], r2[i], for i < count; field1
  // and field2 are the fields of PRIMES[1] and PRIMES[2].
  void (*recombine)(const PrimeField& field1, const PrimeField& field2, const std::uint32_t* r0,
                    const std::uint32_t* r1, const std::uint32_t* r2, std::uint32_t* out,
                    std::size_t count);
};

// The kernels every CPU runs.
const TransformKernels& portable_kernels();
// The AVX2 kernels, or nullptr when this build or this CPU has none.
const TransformKernels* avx2_kernels();
// The AVX-512 kernels (F, BW, DQ and VL), or nullptr likewise.
const TransformKernels* avx512_kernels();
// The NEON kernels of aarch64, or nullptr likewise.
const TransformKernels* neon_kernels();

// A kernel table of the build: its name, and the getter that gives it, or
// nullptr when this CPU does not run it.
struct KernelTable {
  const char* name;
  const TransformKernels* (*get)();
};

inline const TransformKernels* get_portable_kernels() { return &portable_kernels(); }

// The registry: every table of the build, from the slowest to the fastest
// (a CPU runs the tables of one instruction set only).
// The command line, its help, the dispatch and the tests' parameters all
// read it, so a new table is its file, a line here and one in the build.
inline constexpr KernelTable KERNEL_TABLES[] = {
    {"portable", get_portable_kernels},
    {"avx2", avx2_kernels},
    {"avx512", avx512_kernels},
    {"neon", neon_kernels},
};
// The fastest kernels this CPU runs.
const TransformKernels& best_kernels();
// Every table this CPU runs, the portable one first.
std::vector<const TransformKernels*> runnable_kernels();
// The table of that name if this CPU runs it, else nullptr.
const TransformKernels* find_kernels(std::string_view name);

}  // namespace naive_dp::ntt
