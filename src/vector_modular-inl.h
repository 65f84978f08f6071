// Arithmetic modulo a prime field's prime over one vector vocabulary
// (vector_avx2.h, vector_avx512.h, vector_neon.h), written once for every
// width.
//
// Included once per target, inside no namespace, by a file that has first
// included its vocabulary and defined NAIVE_DP_TARGET (the function
// attribute that compiles for it) and NAIVE_DP_TARGET_NAMESPACE (the
// vocabulary's namespace); so there is no include guard.
// Residues are below p < 2^31, as 32-bit words; products are Montgomery
// products, a b R^-1 with R = 2^32.
// Tested through every entry of every vector table (kernels_test.cc).

#include "prime_field.h"

namespace naive_dp::ntt::NAIVE_DP_TARGET_NAMESPACE {
namespace {

// A prime and its Montgomery constant in every word.
struct Lanes {
  Vec p, negated_inverse;
};

NAIVE_DP_TARGET inline Lanes lanes(const PrimeField& field) {
  return {broadcast(field.prime()), broadcast(field.negated_inverse())};
}

NAIVE_DP_TARGET inline Vec add(const Lanes& f, Vec a, Vec b) {
  const Vec s = add32(a, b);
  return min32(s, sub32(s, f.p));
}

NAIVE_DP_TARGET inline Vec sub(const Lanes& f, Vec a, Vec b) {
  const Vec d = sub32(a, b);
  return min32(d, add32(d, f.p));
}

// t R^-1 mod p for the 64-bit t of the even and the odd words, each below
// p 2^32 (so t + m p fits).
NAIVE_DP_TARGET inline Vec redc(const Lanes& f, Vec t_even, Vec t_odd) {
  const Vec r_even = add64(t_even, mul_low(mul_low(t_even, f.negated_inverse), f.p));
  const Vec r_odd = add64(t_odd, mul_low(mul_low(t_odd, f.negated_inverse), f.p));
  const Vec r = high_words(r_even, r_odd);
  return min32(r, sub32(r, f.p));
}

// Montgomery products a b R^-1; b_odd holds b's odd words in the low
// halves of its 64-bit lanes (for a broadcast b, b itself).
NAIVE_DP_TARGET inline Vec mul(const Lanes& f, Vec a, Vec b, Vec b_odd) {
  return redc(f, mul_low(a, b), mul_low(high(a), b_odd));
}

NAIVE_DP_TARGET inline Vec mul(const Lanes& f, Vec a, Vec b) { return mul(f, a, b, high(b)); }

// Factors w, their quotients floor(w 2^32 / p), and the quotients of the
// odd words in the low halves of the 64-bit lanes (for a broadcast, the
// quotients themselves): Shoup's product a w mod p then takes four
// multiplications where a Montgomery product takes six.
struct Twiddle {
  Vec w, quotient, quotient_odd;
};

// The roots of blocks from some first, as the field keeps them: in
// Montgomery form, or (for Shoup's products) as plain values with their
// quotients.
struct StageRoots {
  const std::uint32_t* roots;
  const std::uint32_t* quotients;

  // The roots from block b on.
  StageRoots from(std::size_t b) const { return {roots + b, quotients + b}; }
};

// The field's roots (or inverse roots) from block 0, the plain ones where
// `shoup`.
inline StageRoots root_tables(const PrimeField& field, bool inverse, bool shoup) {
  const std::uint32_t* roots = shoup ? (inverse ? field.inverse_plain_roots() : field.plain_roots())
                               : inverse ? field.inverse_roots()
                                         : field.roots();
  return {roots, inverse ? field.inverse_root_quotients() : field.root_quotients()};
}

// a w mod p by Shoup's method, for a < 2^32: q = floor(a quotient / 2^32)
// is floor(a w / p) or one less, so a w - q p, taken modulo 2^32, lies in
// [0, 2 p), which 32 bits hold.
static_assert(2 * std::uint64_t{PRIMES[0]} <= UINT32_MAX &&
                  2 * std::uint64_t{PRIMES[1]} <= UINT32_MAX &&
                  2 * std::uint64_t{PRIMES[2]} <= UINT32_MAX,
              "Shoup's product leaves a w mod p plus at most p in 32 bits");
NAIVE_DP_TARGET inline Vec mul(const Lanes& f, Vec a, const Twiddle& t) {
  const Vec q = high_words(mul_low(a, t.quotient), mul_low(high(a), t.quotient_odd));
  const Vec r = sub32(mullo32(a, t.w), mullo32(q, f.p));
  return min32(r, sub32(r, f.p));
}

// (v >> 32) factor + (v mod 2^32) in each 64-bit lane v: the same residue
// modulo any m with 2^32 = factor (mod m).
NAIVE_DP_TARGET inline Vec fold(Vec v, std::uint64_t factor) {
  return add64(mul_low(high(v), broadcast64(factor)), low(v));
}

}  // namespace
}  // namespace naive_dp::ntt::NAIVE_DP_TARGET_NAMESPACE
