// A contribution of inputs [a, b) to outputs [c, d) reads the distances
// i - j from c - b + 1 to d - 1 - a: the window of w from there.
#include "contributions.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "bits.h"
#include "modular.h"
#include "product_cost.h"
#include "word_ranges.h"

namespace naive_dp {
namespace {

// Direct sums past the stored 1/k! read windows of this many inputs' reach.
constexpr std::size_t DIRECT_CHUNK = std::size_t{1} << 16;
// Below this many outputs each is one dot product (vector lanes along the
// inputs), from it on the outputs share the lanes.
constexpr std::size_t MANY_OUTPUTS = 16;

}  // namespace

Contributions::Contributions(std::size_t n, const CountPlan& plan, ntt::Convolver& convolver,
                             const InverseFactorials& inverse_factorials, std::uint32_t* f)
    : n_(n),
      plan_(plan),
      convolver_(convolver),
      w_(inverse_factorials),
      f_(f),
      cached_(floor_log2(ntt::MAX_SIZE) + 1) {}

double Contributions::cost(std::size_t inputs, std::size_t outputs) const {
  return cheapest_way(inputs, outputs, plan_.largest_product).cost;
}

const std::uint32_t* Contributions::inverse_factorial(std::size_t k) const {
  assert(k < w_.stored_count());
  return w_.stored() + k;
}

void Contributions::add(std::size_t a, std::size_t b, std::size_t c, std::size_t d,
                        std::uint32_t* out, std::size_t group) {
  if (out == nullptr) out = &f_[c];
  if (group == 0) group = plan_.tile_group;
  const std::size_t inputs = b - a, outputs = d - c;
  if (inputs * outputs <= DIRECT_TERMS) {
    // The distances i - j run from c - b + 1 to d - 1 - a.
    convolver_.convolve_add(out, outputs, &f_[a], inputs, inverse_factorial(c - a));
    return;
  }
  const std::size_t max_size = plan_.largest_product;
  if (outputs > max_size / 2) {
    if (inputs % (max_size / 2) == 0) return add_in_groups(a, b, c, d, out, group);
    for (std::size_t piece = c; piece < d; piece += max_size / 2) {
      add(a, b, piece, std::min(d, piece + max_size / 2), out + (piece - c));
    }
    return;
  }
  const ProductWay way = cheapest_way(inputs, outputs, plan_.largest_product);
  if (way.size == 0) return add_directly(a, b, c, d, out);
  const std::size_t size = way.size, per_chunk = size - outputs + 1;
  if (inputs <= per_chunk) {
    // Distances i - j run from c - b + 1 up; the product's entry
    // inputs - 1 + q is the sum for f[c + q].
    const bool interior = inputs == size / 2 && outputs == size / 2;
    const ntt::Prepared fixed = fixed_operand(size, c - b + 1, interior);
    convolver_.multiply_add(&f_[a], inputs, fixed, size, inputs - 1, outputs, out);
    return;
  }
  // Several chunks. Each is placed as if it had per_chunk values (a short
  // one has zeros below its first), so that entry per_chunk - 1 + q of
  // every product is its part of f[c + q], and the products add up in the
  // transform domain.
  // The sum in the tiles' buffer, which no tile is using now.
  const std::size_t words = ntt::Convolver::spectrum_words(size);
  grow_dropping(tile_sums_, words);
  bool first = true;
  for (std::size_t chunk_end = b; chunk_end > a;) {
    const std::size_t chunk_begin = chunk_end - std::min(per_chunk, chunk_end - a);
    const std::size_t count = chunk_end - chunk_begin;
    // At least 2, since c - a >= inputs > per_chunk.
    const std::size_t base = c + 1 - chunk_begin - per_chunk;
    const bool interior = count == size / 2 && outputs == size / 2;
    const ntt::Prepared fixed = fixed_operand(size, base, interior);
    const ntt::Transformed chunk = convolver_.transform(&f_[chunk_begin], count, size);
    if (first) {
      convolver_.sum_products(tile_sums_.data(), size, 1, &chunk, &fixed);
    } else {
      convolver_.add_products(tile_sums_.data(), size, 1, &chunk, &fixed);
    }
    first = false;
    chunk_end = chunk_begin;
  }
  convolver_.add_window(tile_sums_.data(), size, per_chunk - 1, outputs, out);
}

// The distances i - j run from c - b + 1 to d - 1 - a; past the stored
// 1/k!, a chunk of inputs at a time reads its window of them.
void Contributions::add_directly(std::size_t a, std::size_t b, std::size_t c, std::size_t d,
                                 std::uint32_t* out) {
  const std::size_t outputs = d - c;
  for (std::size_t chunk_begin = a; chunk_begin < b; chunk_begin += DIRECT_CHUNK) {
    const std::size_t chunk_end = std::min(b, chunk_begin + DIRECT_CHUNK);
    const std::size_t inputs = chunk_end - chunk_begin;
    // w[c - chunk_begin] is entry inputs - 1 of the window from
    // c - chunk_end + 1.
    const std::uint32_t* w =
        w_.window(c - chunk_end + 1, inputs + outputs - 1, window_buffer_) + (inputs - 1);
    if (outputs >= MANY_OUTPUTS) {
      convolver_.convolve_add(out, outputs, &f_[chunk_begin], inputs, w);
      continue;
    }
    for (std::size_t q = 0; q < outputs; ++q) {
      const std::uint32_t sum = out[q] + convolver_.dot_reversed(&f_[chunk_begin], w + q, inputs);
      out[q] = sum >= MOD ? sum - MOD : sum;
    }
  }
}

// Output pieces and input chunks of half the largest product, the chunks
// counted from b down. Tile (chunk i, piece p) reads the window of w from
// distance c - b + 1 + (p + i) half, so the pieces of a group share each
// chunk's transform, and the next chunk needs one new window: a group of G
// pieces over K chunks costs K + (K + G - 1) + G transforms, not
// (2 K + 1) G.
void Contributions::add_in_groups(std::size_t a, std::size_t b, std::size_t c, std::size_t d,
                                  std::uint32_t* out, std::size_t group) {
  const std::size_t size = plan_.largest_product, half = size / 2;
  const std::size_t words = ntt::Convolver::spectrum_words(size);
  const std::size_t chunks = (b - a) / half, pieces = (d - c + half - 1) / half;
  grow_dropping(tile_transform_, words);
  grow_dropping(tile_sums_, group * words);
  // The window slot of p + i is (p + i) mod group: slot 0 is the scratch
  // of fixed_operand, the others are the group's own; `held` says whose
  // window each holds.
  grow_dropping(fixed_scratch_, words);
  grow_dropping(tile_windows_, (group - 1) * words);
  if (pieces > group) {
    // More groups than one: one prime at a time, these 6 G + 3 shares hold
    // groups of 2 G pieces, for fewer transforms.
    // (6 G + 2 TILE_CHUNKS_AT_ONCE - 1 of them: one G checks every G.)
    static_assert(one_prime_tile_shares(2 * 1) <= 3 * (2 * 1 + 1),
                  "a group of 2 G one prime at a time fits in the buffers of G in all three");
    return tile_by_prime(
        a, b, c, d, 2 * group,
        [&](std::size_t begin, std::size_t count, const ntt::Convolver::Residues& r) {
          convolver_.add_recombined(r, count, out + (begin - c));
        });
  }
  std::vector<std::size_t> held(group, SIZE_MAX);
  const auto window = [&](std::size_t diagonal) {
    const std::size_t k = diagonal % group;
    std::uint32_t* slot = k == 0 ? fixed_scratch_.data() : &tile_windows_[(k - 1) * words];
    if (held[k] != diagonal) {
      const std::size_t base = c - b + 1 + diagonal * half;
      const std::size_t values = std::min(size, n_ + 1 - base);
      convolver_.prepare(w_.window(base, values, window_buffer_), values, size, slot);
      held[k] = diagonal;
    }
    return ntt::Prepared{slot};
  };
  for (std::size_t first = 0; first < pieces; first += group) {
    const std::size_t count = std::min(group, pieces - first);
    for (std::size_t i = 0; i < chunks; ++i) {
      const ntt::Transformed chunk =
          convolver_.transform(&f_[b - (i + 1) * half], half, size, tile_transform_.data());
      for (std::size_t g = 0; g < count; ++g) {
        const ntt::Prepared spectrum = window(first + g + i);
        std::uint32_t* sum = &tile_sums_[g * words];
        if (i == 0) {
          convolver_.sum_products(sum, size, 1, &chunk, &spectrum);
        } else {
          convolver_.add_products(sum, size, 1, &chunk, &spectrum);
        }
      }
    }
    for (std::size_t g = 0; g < count; ++g) {
      // A chunk's value at offset u and window entry t meet at entry
      // u + t = half - 1 + (offset in the piece).
      const std::size_t begin = c + (first + g) * half;
      convolver_.add_window(&tile_sums_[g * words], size, half - 1, std::min(half, d - begin),
                            out + (begin - c));
    }
  }
}

std::vector<std::uint32_t*> Contributions::tile_shares(std::size_t shares, std::size_t size) {
  std::size_t others = 0;
  for (const UninitializedWords* buffer : {&fixed_scratch_, &tile_transform_, &tile_windows_}) {
    others += buffer->size() / size;
  }
  if (shares > others) grow_dropping(tile_sums_, (shares - others) * size);
  std::vector<std::uint32_t*> share;
  for (UninitializedWords* buffer :
       {&tile_sums_, &fixed_scratch_, &tile_transform_, &tile_windows_}) {
    for (std::size_t at = 0; at + size <= buffer->size() && share.size() < shares; at += size) {
      share.push_back(buffer->data() + at);
    }
  }
  assert(share.size() == shares);
  return share;
}

// As add_in_groups, but one prime at a time, so that a group of G pieces
// holds shares of one prime: each piece's sum, window and first two
// primes' residues, and TILE_CHUNKS_AT_ONCE chunks' with the windows that
// only the later ones reach (one_prime_tile_shares), where all three
// primes at once would hold 2 G + 1 spectra of three. The third prime's
// residues stay in the sums. The chunks are taken a few at a time, so
// that each piece's sum is read and written once for all of them.
template <typename Finish>
void Contributions::tile_by_prime(std::size_t a, std::size_t b, std::size_t c, std::size_t d,
                                  std::size_t group, const Finish& finish) {
  const std::size_t size = plan_.largest_product, half = size / 2;
  assert(d - c > half && b > a && (b - a) % half == 0 && group > 0);
  const std::size_t chunks = (b - a) / half, pieces = (d - c + half - 1) / half;
  group = std::min(group, pieces);
  constexpr std::size_t AT_ONCE = TILE_CHUNKS_AT_ONCE;
  const std::vector<std::uint32_t*> share = tile_shares(one_prime_tile_shares(group), size);
  // Piece g's sum and its residues (two primes' halves), the chunks', and
  // the window slots.
  std::uint32_t* const* const sums = share.data();
  const auto residues = [&](std::size_t g) { return share[group + g]; };
  const auto chunk_share = [&](std::size_t k) { return share[2 * group + k]; };
  const std::size_t slots = group + AT_ONCE - 1;
  const auto window_slot = [&](std::size_t k) { return share[2 * group + AT_ONCE + k]; };
  // Window slot (p + i) mod slots holds the current prime's window of
  // diagonal p + i once made: chunks [i, i + AT_ONCE) and the group's
  // pieces meet on at most `slots` diagonals in a row.
  std::vector<std::size_t> held(slots);
  std::vector<ntt::Transformed> chunk(AT_ONCE);
  std::vector<ntt::Prepared> windows(group * AT_ONCE);
  for (std::size_t first = 0; first < pieces; first += group) {
    const std::size_t count = std::min(group, pieces - first);
    for (int prime = 0; prime < ntt::PRIME_COUNT; ++prime) {
      std::fill(held.begin(), held.end(), SIZE_MAX);
      const auto window = [&](std::size_t diagonal) {
        const std::size_t k = diagonal % slots;
        if (held[k] != diagonal) {
          const std::size_t base = c - b + 1 + diagonal * half;
          const std::size_t values = std::min(size, n_ + 1 - base);
          convolver_.prepare_share(prime, w_.window(base, values, window_buffer_), values, size,
                                   window_slot(k));
          held[k] = diagonal;
        }
        return ntt::Prepared{window_slot(k)};
      };
      for (std::size_t i = 0; i < chunks; i += AT_ONCE) {
        const std::size_t terms = std::min(AT_ONCE, chunks - i);
        for (std::size_t t = 0; t < terms; ++t) {
          chunk[t] = convolver_.transform_share(prime, &f_[b - (i + t + 1) * half], half, size,
                                                chunk_share(t));
        }
        for (std::size_t g = 0; g < count; ++g) {
          for (std::size_t t = 0; t < terms; ++t) {
            windows[g * terms + t] = window(first + g + i + t);
          }
        }
        convolver_.multiply_shares(prime, sums, count, size, chunk.data(), terms, windows.data(),
                                   i == 0);
      }
      for (std::size_t g = 0; g < count; ++g) {
        convolver_.invert_share(prime, sums[g], size);
        // A chunk's value at offset u and window entry t meet at entry
        // u + t = half - 1 + (offset in the piece).
        if (prime + 1 < ntt::PRIME_COUNT) {
          const std::uint32_t* from = sums[g] + (half - 1);
          std::uint32_t* to = residues(g) + prime * half;
          for_word_ranges(half, [&](std::size_t begin, std::size_t end) {
            std::copy(from + begin, from + end, to + begin);
          });
        }
      }
    }
    for (std::size_t g = 0; g < count; ++g) {
      const std::size_t begin = c + (first + g) * half;
      finish(begin, std::min(half, d - begin),
             ntt::Convolver::Residues{residues(g), residues(g) + half, sums[g] + (half - 1)});
    }
  }
}

std::uint32_t Contributions::dot(std::size_t a, std::size_t b, std::size_t c, std::size_t d,
                                 const std::uint32_t* weights, std::size_t group) {
  std::uint64_t total = 0;
  tile_by_prime(a, b, c, d, group,
                [&](std::size_t begin, std::size_t count, const ntt::Convolver::Residues& r) {
                  total =
                      (total + convolver_.recombined_dot(r, count, weights - (begin - c))) % MOD;
                });
  return static_cast<std::uint32_t>(total);
}

ntt::Prepared Contributions::fixed_operand(std::size_t size, std::size_t base, bool recurring) {
  const std::size_t count = std::min(size, n_ + 1 - base);
  // Interior blocks always have base 1.
  const bool keep = recurring && base == 1 && (n_ + 1) / size >= REUSE_TO_CACHE;
  // Checked: a slot too few would otherwise write past the cache.
  UninitializedWords& slot = keep ? cached_.at(floor_log2(size)) : fixed_scratch_;
  if (keep && !slot.empty()) return ntt::Prepared{slot.data()};
  grow_dropping(slot, ntt::Convolver::spectrum_words(size));
  return convolver_.prepare(w_.window(base, count, window_buffer_), count, size, slot.data());
}

void Contributions::add_blocks(std::vector<Block>& blocks) const {
  for (const auto* buffer : {&fixed_scratch_, &tile_transform_, &tile_sums_, &tile_windows_}) {
    add_block(blocks, *buffer);
  }
  for (const UninitializedWords& cached : cached_) add_block(blocks, cached);
  add_block(blocks, window_buffer_);
}

}  // namespace naive_dp
