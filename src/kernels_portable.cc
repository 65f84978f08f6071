// The portable kernels: plain loops over the field's scalar arithmetic. They
// run on every CPU and are the reference every other table is tested
// against.
#include <algorithm>

#include "kernels.h"

namespace naive_dp::ntt {
namespace {

// One butterfly stage over the 2 * half words at a, which all take the root of block `at`. The
// root multiplies before the add and subtract, while inverse_pass multiplies after them. Neither
// pass halves, so a stage undone by its inverse leaves every word doubled.
void forward_pass(const PrimeField& field, std::uint32_t* a, std::size_t half, std::size_t at) {
  const std::uint32_t root = field.roots()[at];
  for (std::size_t j = 0; j < half; ++j) {
    const std::uint32_t u = a[j], v = field.mul(a[j + half], root);
    a[j] = field.add(u, v);
    a[j + half] = field.sub(u, v);
  }
}

void inverse_pass(const PrimeField& field, std::uint32_t* a, std::size_t half, std::size_t at) {
  const std::uint32_t root = field.inverse_roots()[at];
  for (std::size_t j = 0; j < half; ++j) {
    const std::uint32_t u = a[j], v = a[j + half];
    a[j] = field.add(u, v);
    a[j + half] = field.mul(field.sub(u, v), root);
  }
}

// Two forward stages in one sweep: forward_pass on the whole block, then on its two halves. Block
// `at` splits into blocks 2 * at and 2 * at + 1, so at = 3 uses roots 3, 6 and 7. Only the first
// `count` columns of each quarter are touched.
void forward_pass4(const PrimeField& field, std::uint32_t* a, std::size_t quarter,
                   std::size_t count, std::size_t at) {
  const std::uint32_t* roots = field.roots();
  const std::uint32_t root = roots[at], root0 = roots[2 * at], root1 = roots[2 * at + 1];
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint32_t x2 = field.mul(a2[j], root), x3 = field.mul(a3[j], root);
    const std::uint32_t y0 = field.add(a0[j], x2), y2 = field.sub(a0[j], x2);
    const std::uint32_t y1 = field.mul(field.add(a1[j], x3), root0);
    const std::uint32_t y3 = field.mul(field.sub(a1[j], x3), root1);
    a0[j] = field.add(y0, y1);
    a1[j] = field.sub(y0, y1);
    a2[j] = field.add(y2, y3);
    a3[j] = field.sub(y2, y3);
  }
}

// The mirror of forward_pass4: the two half blocks are undone first with their own roots, then
// joined with the root of block `at`.
void inverse_pass4(const PrimeField& field, std::uint32_t* a, std::size_t quarter,
                   std::size_t count, std::size_t at) {
  const std::uint32_t* roots = field.inverse_roots();
  const std::uint32_t root = roots[at], root0 = roots[2 * at], root1 = roots[2 * at + 1];
  std::uint32_t *a0 = a, *a1 = a + quarter, *a2 = a + 2 * quarter, *a3 = a + 3 * quarter;
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint32_t y0 = field.add(a0[j], a1[j]);
    const std::uint32_t y1 = field.mul(field.sub(a0[j], a1[j]), root0);
    const std::uint32_t y2 = field.add(a2[j], a3[j]);
    const std::uint32_t y3 = field.mul(field.sub(a2[j], a3[j]), root1);
    a0[j] = field.add(y0, y2);
    a2[j] = field.mul(field.sub(y0, y2), root);
    a1[j] = field.add(y1, y3);
    a3[j] = field.mul(field.sub(y1, y3), root);
  }
}

// The portable passes reach pairs 1 apart themselves.
void no_tail(const PrimeField&, std::uint32_t*, std::size_t, std::size_t) {}

// field.reduce also divides by 2^32 modulo the prime, so the result is in[i] / 2^32, not the plain
// residue. Any 32-bit word may go in.
void reduce(const PrimeField& field, const std::uint32_t* in, std::size_t count,
            std::uint32_t* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = field.reduce(in[i]);
}

// field.mul yields a * b / 2^32 modulo the prime; for a plain product, one operand has to carry a
// factor of 2^32.
void multiply(const PrimeField& field, std::uint32_t* a, const std::uint32_t* b,
              std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) a[i] = field.mul(a[i], b[i]);
}

// `offset` applies to the operands only; sum is indexed from 0. With no terms, sum is cleared, or
// left as it was when accumulating.
void multiply_sum(const PrimeField& field, std::uint32_t* sum, std::size_t terms,
                  const Transformed* a, const Prepared* b, std::size_t offset, std::size_t count,
                  bool accumulate) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t s = accumulate ? sum[i] : 0;
    for (std::size_t j = 0; j < terms; ++j) {
      s = field.add(s, field.mul(a[j].words[offset + i], b[j].words[offset + i]));
    }
    sum[i] = s;
  }
}

// Two sums from one read of a, with b shifted by one, so b needs terms + 1 entries. For two terms,
// sum is a0 b1 + a1 b2 and next is a0 b0 + a1 b1. Both outputs are overwritten.
void multiply_sum_pair(const PrimeField& field, std::uint32_t* sum, std::uint32_t* next,
                       std::size_t terms, const Transformed* a, const Prepared* b,
                       std::size_t offset, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t s = 0, t = 0;
    for (std::size_t j = 0; j < terms; ++j) {
      const std::uint32_t x = a[j].words[offset + i];
      s = field.add(s, field.mul(x, b[j + 1].words[offset + i]));
      t = field.add(t, field.mul(x, b[j].words[offset + i]));
    }
    sum[i] = s;
    next[i] = t;
  }
}

void scale(const PrimeField& field, std::uint32_t* a, std::size_t count, std::uint32_t factor) {
  for (std::size_t i = 0; i < count; ++i) a[i] = field.mul(a[i], factor);
}

// Plain arithmetic modulo MOD, without the 2^32 factor of the field. b points at the partner of
// a[0] and is read downwards, to b[-(count - 1)]. An empty product is 0.
std::uint32_t dot_reversed(const std::uint32_t* a, const std::uint32_t* b, std::size_t count) {
  std::uint64_t sum = 0;
  std::size_t k = 0;
  while (k < count) {
    // A whole batch is added before one division, so its products and the remainder carried over
    // from the batch before must together fit in 64 bits.
    const std::size_t stop = std::min(count, k + TERMS_PER_REDUCTION);
    for (; k < stop; ++k) sum += std::uint64_t{a[k]} * *(b - k);
    sum %= MOD;
  }
  return static_cast<std::uint32_t>(sum);
}

// Adds the sum of h[k] * w[q - k] to out[q]. w points inside its array: 3 inputs and 4 outputs
// read w[-2] to w[3].
void convolve_add(std::uint32_t* out, std::size_t outputs, const std::uint32_t* h,
                  std::size_t inputs, const std::uint32_t* w) {
  for (std::size_t q = 0; q < outputs; ++q) {
    const std::uint32_t sum = out[q] + dot_reversed(h, w + q, inputs);
    // Both addends are below MOD, provided out[q] was on entry, so one subtraction is enough.
    out[q] = sum >= MOD ? sum - MOD : sum;
  }
}

// Each finished value feeds the later sums, so positions must go in ascending order. Position 2
// adds values[0] * w[2] + values[1] * w[1] to its input, then applies its sign; w[0] is not read.
void online_convolve(std::uint32_t* values, std::size_t count, const std::uint32_t* w,
                     const std::uint32_t* signs) {
  for (std::size_t i = 0; i < count; ++i) {
    // A value of sign 0 is 0 whatever its sum.
    if (signs[i] == 0) {
      // The zero has to be stored, or the unfinished input would enter every later sum.
      values[i] = 0;
      continue;
    }
    const std::uint32_t sum = values[i] + (i > 0 ? dot_reversed(values, w + i, i) : 0);
    const std::uint32_t v = sum >= MOD ? sum - MOD : sum;
    values[i] = times_sign(v, signs[i]);
  }
}

// Eight stretches at a time, their products interleaved: each waits for
// the one before it in its stretch.
void walk_inverse_factorials(std::uint32_t* out, std::size_t stretches, std::size_t step,
                             std::size_t first, const std::uint32_t* starts) {
  constexpr std::size_t AT_ONCE = 8;
  for (std::size_t c0 = 0; c0 < stretches; c0 += AT_ONCE) {
    const std::size_t count = std::min(AT_ONCE, stretches - c0);
    std::uint32_t value[AT_ONCE];
    for (std::size_t c = 0; c < count; ++c) value[c] = starts[c0 + c];
    for (std::size_t j = step; j-- > 0;) {
      for (std::size_t c = 0; c < count; ++c) {
        const std::size_t at = (c0 + c) * step + j;
        // Stored before multiplying, so a stretch's last entry is its start. With first = 1, step
        // = 3 and start 1/3!, the entries from the top are 1/3!, 1/3! * 3 = 1/2! and 1/2! * 2 =
        // 1/1!.
        out[at] = value[c];
        value[c] = mul_mod(value[c], static_cast<std::uint32_t>(first + at));
      }
    }
  }
}

// Eight stretches at a time, their products interleaved.
void multiply_stretches(std::uint32_t* out, std::size_t stretches, std::size_t step,
                        std::size_t first) {
  constexpr std::size_t AT_ONCE = 8;
  for (std::size_t c0 = 0; c0 < stretches; c0 += AT_ONCE) {
    const std::size_t count = std::min(AT_ONCE, stretches - c0);
    std::uint32_t product[AT_ONCE];
    std::fill(product, product + count, 1);
    for (std::size_t j = 0; j < step; ++j) {
      for (std::size_t c = 0; c < count; ++c) {
        // Stretch c multiplies the step consecutive numbers from first + c * step: with first = 1
        // and step = 3, the products are 1 * 2 * 3 and 4 * 5 * 6, modulo MOD.
        product[c] = mul_mod(product[c], static_cast<std::uint32_t>(first + (c0 + c) * step + j));
      }
    }
    std::copy(product, product + count, out + c0);
  }
}

// Rebuilds x = r0 + k1 * p0 + k2 * p0 * p1 from its residues and adds it to out modulo MOD. With
// primes 3, 5, 7 and residues 1, 2, 3: k1 = (2 - 1) / 3 = 2 modulo 5, k2 = (3 - 1 - 2 * 3) / 15 =
// 3 modulo 7, and x = 1 + 6 + 45 = 52.
void recombine(const PrimeField& field1, const PrimeField& field2, const std::uint32_t* r0,
               const std::uint32_t* r1, const std::uint32_t* r2, std::uint32_t* out,
               std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // r0 is a residue of another prime and may exceed this one, so it is multiplied, which reduces
    // it, before the subtraction.
    const std::uint32_t k1 = field1.sub(field1.mul(r1[i], GARNER.inverse_p0_mod_p1),
                                        field1.mul(r0[i], GARNER.inverse_p0_mod_p1));
    const std::uint32_t k2 = field2.sub(field2.sub(field2.mul(r2[i], GARNER.inverse_p01_mod_p2),
                                                   field2.mul(r0[i], GARNER.inverse_p01_mod_p2)),
                                        field2.mul(k1, GARNER.p0_over_p01_mod_p2));
    // The product p0 * p1 enters by its residue modulo MOD, which keeps x within 64 bits; x is
    // then only congruent to the full number.
    const std::uint64_t x =
        r0[i] + std::uint64_t{k1} * PRIMES[0] + std::uint64_t{k2} * GARNER.p01_mod_mod;
    const auto sum = static_cast<std::uint32_t>(out[i] + x % MOD);
    out[i] = sum >= MOD ? sum - MOD : sum;
  }
}

constexpr TransformKernels make_portable() {
  TransformKernels k{};
  k.name = "portable";
  // Goes with the empty tails: the passes run down to half = 1 and leave nothing over.
  k.tail_span = 1;
  k.forward_pass = forward_pass;
  k.inverse_pass = inverse_pass;
  k.forward_pass4 = forward_pass4;
  k.inverse_pass4 = inverse_pass4;
  k.forward_tail = no_tail;
  k.inverse_tail = no_tail;
  k.reduce = reduce;
  k.multiply = multiply;
  k.multiply_sum = multiply_sum;
  k.multiply_sum_pair = multiply_sum_pair;
  k.scale = scale;
  k.dot_reversed = dot_reversed;
  k.convolve_add = convolve_add;
  k.online_convolve = online_convolve;
  k.walk_inverse_factorials = walk_inverse_factorials;
  k.multiply_stretches = multiply_stretches;
  k.recombine = recombine;
  return k;
}

constexpr TransformKernels PORTABLE = make_portable();

}  // namespace

// Needs no CPU check, so it returns a reference where neon_kernels() may return null.
const TransformKernels& portable_kernels() { return PORTABLE; }

}  // namespace naive_dp::ntt
