// The divide and conquer runs over aligned power-of-two blocks of positions
// 0..n. Block [l, r) first has every contribution from positions below l in
// f[l..r); its left half is finished recursively, then one product adds the
// left half's h to the right half's f, then the right half is finished. A
// finished f[j] is overwritten by h[j], the only value later positions need.
#include "fast_count.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <exception>
#include <optional>
#include <vector>

#include "inverse_factorials.h"
#include "threads.h"
#include "uninitialized_words.h"

namespace naive_dp {
namespace {

// Blocks of at most this many positions are finished directly.
constexpr std::size_t LEAF_SIZE = 32;
// Blocks of these sizes are finished in KARY_PARTS parts (solve_in_parts).
// Measured on 10^7 random signs: 16 parts from 2^12 to 2^22 took 4.0 s on
// one thread, halving alone 5.2 s; 8 parts, or 16 up to 2^20, 4.2 to 4.6 s.
// Up to 2^20 the parts' sums and spectra take about 50 MB, a quarter of
// what 2^22 takes.
constexpr std::size_t KARY_MIN_SIZE = std::size_t{1} << 12;
constexpr std::size_t KARY_MAX_SIZE = std::size_t{1} << 20;
constexpr std::size_t KARY_PARTS = 16;
// Positions 0..n are finished in parts of KARY_MAX_SIZE (or of half the
// largest product, if smaller) while there are at most this many: the top
// halvings of a block of 2^24 cost about twice as much as these parts.
// The parts' transforms and spectra take about 48 bytes a position, so
// past n = 2^25 the count halves blocks instead, within 16 bytes.
constexpr std::size_t TOP_MAX_PARTS = 32;
// Products with at most this many terms are summed directly.
constexpr std::size_t DIRECT_TERMS = 1 << 12;
// Products of the same size recur about (n + 1) / size times; their fixed
// operand is kept when that is at least this. At 4, the kept spectra of
// 2^23 words took n = 10^8 past 16 bytes a position; at 16, 10^7 ran no
// slower.
constexpr std::size_t REUSE_TO_CACHE = 16;
// Windows of 1/k! past the stored ones are made from checkpoints this far
// apart (a power of two), so a window costs at most twice this many
// products besides its own values. A contribution with few outputs makes
// millions of small windows (2^27 + 5 does: six outputs, 2^27 inputs); the
// checkpoints take n / 16 bytes.
constexpr std::size_t CHECKPOINT_STEP = 64;
// The direct sums reach 1/k! up to inputs + outputs, or twice the inputs
// and one output piece, all within this; so many are always stored.
constexpr std::size_t DIRECT_REACH = 4 * DIRECT_TERMS;
// Below this n no product is large enough for tasks to pay for starting a
// team of threads (measured: 15 threads made n = 2000 take 25 ms, not 6).
constexpr std::size_t PARALLEL_MIN_N = std::size_t{1} << 17;
// f is zeroed in stretches of this many words, shared among the threads.
constexpr std::size_t ZERO_STRETCH = std::size_t{1} << 20;
// The few-descents sum reports its progress after about this many steps.
constexpr std::uint64_t STEPS_PER_REPORT = std::uint64_t{1} << 24;
// With d descents the direct sum costs d^2 / 2 steps on one thread; it is
// chosen while d^2 is at most this many times n. Measured by bench/run.sh
// (crossover, divide and conquer on 15 threads): the two take the same time
// at d^2 of about 105 n at n = 10^8 and 130 n at 10^7, and the direct sum
// is faster up to 256 n at 10^6 and beyond it at 10^5.
constexpr std::size_t FEW_DESCENTS_WORK = 100;
// A group of G pieces keeps 2 G - 1 more spectra of the largest product
// (12 bytes a word each) beside its tables and buffers (about 60 bytes a
// word). A group of G starts at n + 1 of GROUP_START_HALVES[G - 2] halves
// of that size, where the whole count stays within 16 bytes a position
// (with 1/k! stored only up to 2^25): pairs from 11 sizes (measured: 15.4
// at n = 10^8, 12.0 at 10^9), and, once the size is at its cap, threes from
// 13 (13.6 at 10^9) and fours from 14.5 (15.2 at 10^9, where it took 247 s
// against about 270 with threes).
constexpr std::size_t GROUP_START_HALVES[] = {22, 26, 29};
constexpr std::size_t LARGEST_TILE_GROUP = 4;
// Work per word of a product besides its butterflies (loading, the
// pointwise product, the recombination), in butterfly stages.
constexpr int PRODUCT_OVERHEAD_STAGES = 4;

int floor_log2(std::size_t x) {
  int log = 0;
  while (x >>= 1) ++log;
  return log;
}

// The largest product for a count of n: at most `cap`, and beyond 2^23
// words only while its buffers (about 60 bytes a word, for the root tables,
// scratch, sums and cached spectra) stay within about 8 bytes a position.
std::size_t largest_product(std::size_t n, std::size_t cap) {
  std::size_t size = std::size_t{1} << 23;
  while (size < cap && 2 * size <= (n + 1) / 8) size *= 2;
  return std::min(size, cap);
}

// Output pieces that the tiles of a contribution past the largest product
// (of max_size, capped at `cap`) handle at once: the more, the fewer
// transforms of chunks and windows, but the more memory. A group of G
// pieces over K chunks costs K + (K + G - 1) + G transforms, against
// (2 K + 1) G one piece at a time.
std::size_t tile_group(std::size_t n, std::size_t max_size, std::size_t cap) {
  std::size_t group = 1;
  for (std::size_t g = 2; g <= LARGEST_TILE_GROUP; ++g) {
    if ((g == 2 || max_size == cap) && GROUP_START_HALVES[g - 2] * max_size <= 2 * (n + 1)) {
      group = g;
    }
  }
  return group;
}

class Counter {
 public:
  Counter(std::int64_t n, std::string_view signs, const FastCountOptions& options)
      : n_(static_cast<std::size_t>(n)),
        signs_(signs),
        options_(options),
        max_product_size_(largest_product(n_, options.max_product_size)),
        tile_group_(options.tile_group > 0
                        ? options.tile_group
                        : tile_group(n_, max_product_size_, options.max_product_size)),
        threads_(n_ < PARALLEL_MIN_N
                     ? 1
                     : startable_threads(options.threads > 0 ? options.threads : available_cpus())),
        convolver_(*options.kernels) {
    // Mirror when '>' is the commoner sign, so descents are the rarer one.
    const auto greater = std::count(signs.begin(), signs.begin() + (n_ - 1), '>');
    descent_ = 2 * static_cast<std::size_t>(greater) > n_ - 1 ? '<' : '>';
    descents_ = descent_ == '>' ? greater : (n_ - 1) - greater;
  }

  std::int64_t count() {
    const bool few = options_.method == FastCountOptions::Method::few_descents ||
                     (options_.method == FastCountOptions::Method::automatic &&
                      descents_ * descents_ <= FEW_DESCENTS_WORK * n_);
    // The direct sum reads 1/k! at any distance; divide and conquer reads
    // windows, so it keeps only the first ones.
    const std::size_t kept = few ? n_ : std::max(options_.stored_inverse_factorials, DIRECT_REACH);
    w_.emplace(n_, kept, std::min(CHECKPOINT_STEP, std::size_t{1} << floor_log2(kept)), threads());
    const std::uint32_t f_n = few ? f_n_from_descents() : f_n_by_divide_and_conquer();
    std::uint32_t total = mul_mod(w_->n_factorial(), f_n);
    if (descents_ % 2 == 1 && total != 0) total = MOD - total;
    return total;
  }

 private:
  // The stored 1/k!, for the short distances of the direct sums.
  const std::uint32_t* inverse_factorial(std::size_t k) const {
    assert(k < w_->stored_count());
    return w_->stored() + k;
  }

  // The threads of the count's parallel work.
  int threads() const { return threads_; }

  bool descent_before(std::size_t j) const { return signs_[j - 1] == descent_; }

  // f[j] is needed only at descents, where it becomes h[j], and at n.
  std::uint32_t f_n_from_descents() {
    std::vector<std::size_t> at{0};
    for (std::size_t j = 1; j < n_; ++j) {
      if (descent_before(j)) at.push_back(j);
    }
    at.push_back(n_);
    std::vector<std::uint32_t> h{1};
    std::uint32_t f = 1;
    // The sum for target k takes k steps: k (k + 1) / 2 up to it.
    const auto targets = static_cast<std::int64_t>(at.size() - 1);
    const std::int64_t all_steps = targets * (targets + 1) / 2;
    std::uint64_t steps_since_report = 0;
    for (std::size_t target = 1; target < at.size(); ++target) {
      std::uint64_t sum = 0;
      for (std::size_t i = 0; i < target; ++i) {
        sum += std::uint64_t{h[i]} * w_->stored()[at[target] - at[i]];
        if (i % TERMS_PER_REDUCTION == TERMS_PER_REDUCTION - 1) sum %= MOD;
      }
      f = static_cast<std::uint32_t>(sum % MOD);
      h.push_back(f == 0 ? 0 : MOD - f);
      steps_since_report += target;
      if (steps_since_report >= STEPS_PER_REPORT) {
        steps_since_report = 0;
        const auto done = static_cast<std::int64_t>(target);
        report(done * (done + 1) / 2, all_steps);
      }
    }
    report(all_steps, all_steps);
    return f;
  }

  std::uint32_t f_n_by_divide_and_conquer() {
    const int threads = this->threads();
    // Zeroed by every thread: 4 GB at n = 10^9 took 4.6 s on one, most of
    // it in first-touch page faults.
    f_.resize(n_ + 1);
    const std::size_t stretches = (n_ + 1 + ZERO_STRETCH - 1) / ZERO_STRETCH;
#pragma omp parallel for num_threads(threads) schedule(static)
    for (std::size_t i = 0; i < stretches; ++i) {
      std::fill(f_.begin() + i * ZERO_STRETCH,
                f_.begin() + std::min(n_ + 1, (i + 1) * ZERO_STRETCH), 0);
    }
    cached_.assign(floor_log2(ntt::MAX_SIZE) + 1, {});
    part_buffers_.assign(floor_log2(ntt::MAX_SIZE) + 1, {});
    part_distances_.assign(floor_log2(ntt::MAX_SIZE) + 1, {});
    // One team for the whole count: the products hand their large pieces to
    // it as tasks, and everything else runs on the thread that began.
    // An exception must not leave the parallel region; it is carried out.
    std::exception_ptr failure;
#pragma omp parallel num_threads(threads)
#pragma omp single
    try {
      solve_all();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    return f_n_;
  }

  // Finishes f on positions 0..n: in parts of the largest part size while
  // there are few enough to keep all their transforms, otherwise in the
  // smallest power-of-two block that holds them.
  void solve_all() {
    const std::size_t part = std::min(KARY_MAX_SIZE, max_product_size_ / 2);
    const std::size_t parts = n_ / part + 1;
    if (parts >= 2 && parts <= TOP_MAX_PARTS) return solve_in_parts(0, part, parts);
    std::size_t top = 1;
    while (top < n_ + 1) top *= 2;
    solve(0, top);
  }

  // Finishes f on block [l, r) (clipped to positions 0..n).
  void solve(std::size_t l, std::size_t r) {
    const std::size_t end = std::min(r, n_ + 1);
    if (l >= end) return;
    if (r - l <= LEAF_SIZE) return finish_directly(l, end);
    if (r - l >= KARY_MIN_SIZE && r - l <= KARY_MAX_SIZE) {
      return solve_in_parts(l, (r - l) / KARY_PARTS, KARY_PARTS);
    }
    const std::size_t m = l + (r - l) / 2;
    solve(l, m);
    if (m >= end) return;
    contribute(l, m, m, end);
    solve(m, r);
  }

  // Finishes `parts` parts of `part` positions from l in turn (those up to
  // n). Each finished part is transformed once and kept; before a part is
  // finished, the products of the kept transforms with the spectra of their
  // distances to it are summed, and one inverse transform adds the sum to
  // its f. Two levels of halving would transform each position four times;
  // this does it twice, for (parts - 1) / 2 pointwise products a position.
  void solve_in_parts(std::size_t l, std::size_t part, std::size_t parts) {
    const std::size_t size = 2 * part, words = ntt::Convolver::spectrum_words(size);
    parts = std::min(parts, (n_ - l) / part + 1);
    PartBuffers& buffers = part_buffers_.at(floor_log2(part));
    if (buffers.transforms.size() < (parts - 1) * words) {
      buffers.transforms.resize((parts - 1) * words);
    }
    buffers.sum.resize(words);
    std::uint32_t* const sum = buffers.sum.data();
    reserve_distance_spectra(part, parts - 1);
    std::vector<const std::uint32_t*> transformed, spectra;
    for (std::size_t i = 0; i < parts; ++i) {
      const std::size_t begin = l + i * part;
      if (i > 0) {
        transformed.clear();
        spectra.clear();
        for (std::size_t j = 0; j < i; ++j) {
          transformed.push_back(&buffers.transforms[j * words]);
          spectra.push_back(distance_spectrum(part, i - j));
        }
        convolver_.sum_products(sum, size, i, transformed.data(), spectra.data());
        // Part j's values at offsets u, and distances (i - j - 1) part + t
        // for t < size, meet at entry u + t = part + (offset in part i): the
        // entries [part, size), which no wrapped-around term reaches.
        convolver_.add_window(sum, size, part, std::min(part, n_ + 1 - begin), &f_[begin]);
      }
      solve(begin, begin + part);
      if (i + 1 == parts) break;
      convolver_.transform(&f_[begin], part, size, &buffers.transforms[i * words]);
    }
  }

  // Makes room for the spectra of parts of `part` up to `distances` apart.
  void reserve_distance_spectra(std::size_t part, std::size_t distances) {
    DistanceSpectra& kept = part_distances_.at(floor_log2(part));
    if (kept.ready.size() >= distances) return;
    kept.spectra.resize(distances * ntt::Convolver::spectrum_words(2 * part));
    kept.ready.resize(distances, false);
  }

  // The prepared spectrum of w[(distance - 1) part..(distance + 1) part),
  // the distances from a part to the one `distance` parts later, in a
  // product of 2 part; the same for every block of one size, so it is kept
  // (reserve_distance_spectra makes the room).
  const std::uint32_t* distance_spectrum(std::size_t part, std::size_t distance) {
    DistanceSpectra& kept = part_distances_.at(floor_log2(part));
    const std::size_t size = 2 * part, words = ntt::Convolver::spectrum_words(size);
    std::uint32_t* spectrum = &kept.spectra.at((distance - 1) * words);
    if (!kept.ready[distance - 1]) {
      const std::size_t base = (distance - 1) * part;
      const std::size_t count = std::min(size, n_ + 1 - base);
      convolver_.prepare(w_->window(base, count, window_buffer_), count, size, spectrum);
      kept.ready[distance - 1] = true;
    }
    return spectrum;
  }

  // Finishes positions l..end-1 one by one, adding h[l..i) to each f[i].
  void finish_directly(std::size_t l, std::size_t end) {
    for (std::size_t i = l; i < end; ++i) {
      const std::uint32_t sum =
          f_[i] + options_.kernels->dot_reversed(&f_[l], inverse_factorial(i - l), i - l);
      finish(i, sum >= MOD ? sum - MOD : sum);
    }
    report(static_cast<std::int64_t>(end), static_cast<std::int64_t>(n_ + 1));
  }

  // Stores h[i] over the finished f[i]; f[n] is the result and has no h.
  void finish(std::size_t i, std::uint32_t f) {
    if (i == n_) {
      f_n_ = f;
    } else if (i == 0) {
      f_[i] = 1;
    } else {
      f_[i] = descent_before(i) && f != 0 ? MOD - f : 0;
    }
  }

  // Adds sum over j in [a, b) of h[j] w[i - j] to f[i] for i in [c, d), c >= b.
  void contribute(std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
    const std::size_t inputs = b - a, outputs = d - c;
    if (inputs * outputs <= DIRECT_TERMS) {
      // The distances i - j run from c - b + 1 to d - 1 - a.
      options_.kernels->convolve_add(&f_[c], outputs, &f_[a], inputs, inverse_factorial(c - a));
      return;
    }
    const std::size_t max_size = max_product_size_;
    if (outputs > max_size / 2) {
      if (tile_group_ > 1 && inputs % (max_size / 2) == 0) return contribute_in_groups(a, b, c, d);
      for (std::size_t piece = c; piece < d; piece += max_size / 2) {
        contribute(a, b, piece, std::min(d, piece + max_size / 2));
      }
      return;
    }
    // A product of size S serves S - outputs + 1 inputs; pick the size that
    // covers all inputs for the least work. One chunk costs three
    // transforms; each further one two, since the chunks' products are
    // summed before the one inverse transform.
    std::size_t best_size = 0;
    double best_cost = 0;
    for (std::size_t size = ntt::MIN_SIZE; size <= max_size; size *= 2) {
      if (size < outputs + 1) continue;
      const std::size_t per_chunk = size - outputs + 1;
      const std::size_t chunks = (inputs + per_chunk - 1) / per_chunk;
      const double cost = static_cast<double>((2 * chunks + 1) * size) *
                          (floor_log2(size) + PRODUCT_OVERHEAD_STAGES);
      if (best_size == 0 || cost < best_cost) best_size = size, best_cost = cost;
      if (chunks == 1) break;
    }
    const std::size_t size = best_size, per_chunk = size - outputs + 1;
    if (inputs <= per_chunk) {
      // Distances i - j run from c - b + 1 up; the product's entry
      // inputs - 1 + q is the sum for f[c + q].
      const bool interior = inputs == size / 2 && outputs == size / 2;
      const std::uint32_t* spectrum = fixed_operand(size, c - b + 1, interior);
      convolver_.multiply_add(&f_[a], inputs, spectrum, size, inputs - 1, outputs, &f_[c]);
      return;
    }
    // Several chunks. Each is placed as if it had per_chunk values (a short
    // one has zeros below its first), so that entry per_chunk - 1 + q of
    // every product is its part of f[c + q], and the products add up in
    // the transform domain.
    convolver_.start_sum(size);
    for (std::size_t chunk_end = b; chunk_end > a;) {
      const std::size_t chunk_begin = chunk_end - std::min(per_chunk, chunk_end - a);
      const std::size_t count = chunk_end - chunk_begin;
      // At least 2, since c - a >= inputs > per_chunk.
      const std::size_t base = c + 1 - chunk_begin - per_chunk;
      const bool interior = count == size / 2 && outputs == size / 2;
      convolver_.add_product(&f_[chunk_begin], count, fixed_operand(size, base, interior));
      chunk_end = chunk_begin;
    }
    convolver_.add_sum_window(per_chunk - 1, outputs, &f_[c]);
  }

  // Adds the contribution of h[a..b) to f[c..d) in tiles: output pieces
  // and input chunks of half the largest product, the chunks counted from b
  // down. Tile (chunk i, piece p) reads the window of w from distance
  // c - b + 1 + (p + i) half, so the pieces of a group share each chunk's
  // transform, and the next chunk needs one new window: a group of G pieces
  // over K chunks costs K + (K + G - 1) + G transforms, not (2 K + 1) G.
  void contribute_in_groups(std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
    const std::size_t size = max_product_size_, half = size / 2;
    const std::size_t words = ntt::Convolver::spectrum_words(size), group = tile_group_;
    const std::size_t chunks = (b - a) / half, pieces = (d - c + half - 1) / half;
    tile_transform_.resize(words);
    tile_sums_.resize(group * words);
    // The window slot of p + i is (p + i) mod group: slot 0 is the scratch
    // of fixed_operand (grown in place, as a copy would briefly hold both),
    // the others are the group's own; `held` says whose window each holds.
    spectra_scratch_.resize(words);
    tile_windows_.resize((group - 1) * words);
    std::vector<std::size_t> held(group, SIZE_MAX);
    const auto window = [&](std::size_t diagonal) {
      const std::size_t k = diagonal % group;
      std::uint32_t* slot = k == 0 ? spectra_scratch_.data() : &tile_windows_[(k - 1) * words];
      if (held[k] != diagonal) {
        const std::size_t base = c - b + 1 + diagonal * half;
        const std::size_t values = std::min(size, n_ + 1 - base);
        convolver_.prepare(w_->window(base, values, window_buffer_), values, size, slot);
        held[k] = diagonal;
      }
      return static_cast<const std::uint32_t*>(slot);
    };
    const std::uint32_t* const transformed = tile_transform_.data();
    for (std::size_t first = 0; first < pieces; first += group) {
      const std::size_t count = std::min(group, pieces - first);
      for (std::size_t i = 0; i < chunks; ++i) {
        convolver_.transform(&f_[b - (i + 1) * half], half, size, tile_transform_.data());
        for (std::size_t g = 0; g < count; ++g) {
          const std::uint32_t* spectrum = window(first + g + i);
          std::uint32_t* sum = &tile_sums_[g * words];
          if (i == 0) {
            convolver_.sum_products(sum, size, 1, &transformed, &spectrum);
          } else {
            convolver_.add_products(sum, size, 1, &transformed, &spectrum);
          }
        }
      }
      for (std::size_t g = 0; g < count; ++g) {
        // A chunk's value at offset u and window entry t meet at entry
        // u + t = half - 1 + (offset in the piece).
        const std::size_t begin = c + (first + g) * half;
        convolver_.add_window(&tile_sums_[g * words], size, half - 1, std::min(half, d - begin),
                              &f_[begin]);
      }
    }
  }

  // The prepared spectrum of w[base..base + size); kept for reuse when
  // `recurring` (an interior block, which always has base 1).
  const std::uint32_t* fixed_operand(std::size_t size, std::size_t base, bool recurring) {
    const std::size_t count = std::min(size, n_ + 1 - base);
    const bool keep = recurring && base == 1 && (n_ + 1) / size >= REUSE_TO_CACHE;
    // Checked: a slot too few would otherwise write past the cache.
    UninitializedWords& slot = keep ? cached_.at(floor_log2(size)) : spectra_scratch_;
    if (keep && !slot.empty()) return slot.data();
    slot.resize(ntt::Convolver::spectrum_words(size));
    convolver_.prepare(w_->window(base, count, window_buffer_), count, size, slot.data());
    return slot.data();
  }

  void report(std::int64_t done, std::int64_t total) {
    if (options_.progress) options_.progress(done, total);
  }

  std::size_t n_;
  std::string_view signs_;
  const FastCountOptions& options_;
  std::size_t max_product_size_;
  std::size_t tile_group_;  // output pieces that grouped tiles handle at once
  int threads_;             // as many as asked for, or as started
  char descent_;
  std::size_t descents_;
  std::optional<InverseFactorials> w_;
  std::vector<std::uint32_t> window_buffer_;  // windows of 1/k! past the stored ones
  UninitializedWords f_;                      // f, overwritten by h as positions finish
  std::uint32_t f_n_ = 0;
  ntt::Convolver convolver_;
  std::vector<UninitializedWords> cached_;  // by log2 of the size
  // Fixed operands that are not kept, and the windows of grouped tiles.
  UninitializedWords spectra_scratch_;
  // A chunk's transform, and the sums and further windows of grouped tiles.
  UninitializedWords tile_transform_;
  UninitializedWords tile_windows_;
  UninitializedWords tile_sums_;
  // By log2 of the part size: the transforms of a block's finished parts,
  // and the spectra of the distances between parts.
  struct DistanceSpectra {
    UninitializedWords spectra;  // for 1, 2, ... parts apart
    std::vector<bool> ready;
  };
  struct PartBuffers {
    UninitializedWords transforms;  // of a block's finished parts
    UninitializedWords sum;         // the next part's
  };
  std::vector<PartBuffers> part_buffers_;
  std::vector<DistanceSpectra> part_distances_;
};

}  // namespace

std::int64_t count_fast(std::int64_t n, std::string_view signs, const FastCountOptions& options) {
  assert(n >= 1 && n <= FAST_MAX_N && signs.size() >= static_cast<std::size_t>(n - 1));
  if (n == 1) return 1;
  return Counter(n, signs, options).count();
}

}  // namespace naive_dp
