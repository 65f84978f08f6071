// Products: load and transform each operand once per prime, multiply
// pointwise (or multiply and add, for sums), transform back, and recombine
// the three residues.
#include "convolver.h"

#include <algorithm>
#include <cassert>

#include "range_sharing.h"
#include "task_failures.h"
#include "task_handoff.h"
#include "word_ranges.h"

namespace naive_dp::ntt {
namespace {

// Products of at least this size run their primes as separate tasks.
constexpr std::size_t TASK_SIZE = std::size_t{1} << 13;
// Words of a sum that sum_products takes through all its products at once.
constexpr std::size_t ACCUMULATE_STRETCH = 2048;
// Sums of many products share each prime's words out in up to this many
// ranges of at least RANGE_TASK_WORDS (docs/design.md).
constexpr std::size_t RANGES_PER_PRIME = 16;
constexpr std::size_t RANGE_TASK_WORDS = std::size_t{1} << 14;

// The 128-bit type is a compiler extension; __extension__ keeps pedantic builds from warning about
// it.
__extension__ typedef unsigned __int128 Wide;
// Each product starts with a Wide, so the multiplications run in 128 bits from left to right. With
// MOD = 1000000007 the left side is about 2^30 * 10^18, near 2^90, which would overflow 64 bits.
// Raising MAX_SUMMED_VALUES or changing a prime must keep this true, or recombined coefficients
// would come out wrong by a multiple of the primes' product.
static_assert(Wide{MAX_SUMMED_VALUES} * (MOD - 1) * (MOD - 1) <
                  Wide{PRIMES[0]} * PRIMES[1] * PRIMES[2],
              "every coefficient of a sum must be below the primes' product");

}  // namespace

// The kernel table is held by reference, so it must outlive the convolver.
Convolver::Convolver(const TransformKernels& kernels)
    : kernels_(kernels),
      fields_{PrimeField(PRIMES[0]), PrimeField(PRIMES[1]), PrimeField(PRIMES[2])} {}

void Convolver::reserve(std::size_t size) {
  reserve_fields(size);
  grow_dropping(scratch_, spectrum_words(size));
}

void Convolver::add_blocks(std::vector<Block>& blocks) const {
  add_block(blocks, scratch_);
  for (const PrimeField& field : fields_) field.add_blocks(blocks);
}

// Below TASK_SIZE the if clause makes each task run at once on the thread that meets it, so small
// bodies go in the order of k. Above it they may run in any order and on any thread, so bodies
// must not depend on one another. The group ends only when all have finished, which is why `body`
// can be shared by reference. A body must not throw, because an exception may not leave an OpenMP
// task.
template <typename Body>
void Convolver::for_each_task(std::size_t size, int count, const Body& body) {
  // A task group, not a taskwait: the caller's other tasks may go on.
#pragma omp taskgroup
  for (int k = 0; k < count; ++k) {
    // Taken before the task is created and copied into it, so that task_done gets the value of the
    // thread that made the task, whichever thread runs it.
    const int maker = making_task();
#pragma omp task if (size >= TASK_SIZE) firstprivate(k, maker) shared(body)
    {
      body(k);
      task_done(maker);
    }
  }
}

template <typename Body>
void Convolver::for_each_prime(std::size_t size, const Body& body) {
  for_each_task(size, PRIME_COUNT, body);
}

void Convolver::reserve_fields(std::size_t size) {
  const auto serve = [size](const PrimeField& field) { return field.serves(size); };
  // Once all three tables serve this size, later calls return here without making a task.
  if (std::all_of(std::begin(fields_), std::end(fields_), serve)) return;
  // The primes' root tables side by side, each in word ranges too; what
  // their memory throws is carried out of the tasks.
  TaskFailures failures;
  // An exception may not cross a task's boundary, so each reserve runs inside failures.run. The
  // rethrow comes after the task group has ended, when no task still refers to `failures`.
  for_each_prime(size, [&](int k) { failures.run([&] { fields_[k].reserve(size, kernels_); }); });
  failures.rethrow();
}

// Fills `out` in three steps that must stay in order: residues of the values, then zeros, then the
// transform in place. The word ranges of one step write separate words, and the transform needs
// all of them written.
void Convolver::load_and_transform(int prime, const std::uint32_t* values, std::size_t count,
                                   std::size_t size, std::uint32_t* out) const {
  const PrimeField& field = fields_[prime];
  for_word_ranges(count, [&](std::size_t begin, std::size_t end) {
    kernels_.reduce(field, values + begin, end - begin, out + begin);
  });
  // With size 16 and count 5 the values fit the lower half, so only words 5 to 7 are zeroed; the
  // upper eight are not written here, and the lower-half transform takes them as zero. With count
  // 9 the whole size is needed and words 9 to 15 are zeroed.
  const bool lower_half = count <= size / 2;
  const std::size_t zeros = (lower_half ? size / 2 : size) - count;
  for_word_ranges(zeros, [&](std::size_t begin, std::size_t end) {
    std::fill(out + count + begin, out + count + end, 0);
  });
  if (lower_half) {
    forward_transform_of_lower_half(kernels_, field, out, size);
  } else {
    forward_transform(kernels_, field, out, size);
  }
}

void Convolver::prepare_prime(int prime, const std::uint32_t* values, std::size_t count,
                              std::size_t size, std::uint32_t* out) const {
  load_and_transform(prime, values, count, size, out);
  // The factor depends on the prime and the size, and is applied here once so that no product has
  // to scale its result after the inverse. A product therefore needs exactly one prepared operand,
  // made for the same size: with none the factor would be missing, with two it would be applied
  // twice.
  const std::uint32_t factor = fields_[prime].prepare_factor(size);
  for_word_ranges(size, [&](std::size_t begin, std::size_t end) {
    kernels_.scale(fields_[prime], out + begin, end - begin, factor);
  });
}

// `work` goes in as a transformed operand and comes out as residues, so its spectrum is lost;
// `factors` is only read and can serve further products.
void Convolver::multiply_and_invert(int prime, std::uint32_t* work, const std::uint32_t* factors,
                                    std::size_t size) const {
  for_word_ranges(size, [&](std::size_t begin, std::size_t end) {
    kernels_.multiply(fields_[prime], work + begin, factors + begin, end - begin);
  });
  inverse_transform(kernels_, fields_[prime], work, size);
}

Prepared Convolver::prepare(const std::uint32_t* values, std::size_t count, std::size_t size,
                            std::uint32_t* out) {
  assert(count <= size && valid_size(size));
  reserve_fields(size);
  // Prime k's share starts at word k * size, the layout that every product over all three primes
  // relies on. The result only points at `out`, so that memory must stay alive and unchanged while
  // the operand is in use.
  for_each_prime(size, [&](int k) { prepare_prime(k, values, count, size, out + k * size); });
  return Prepared{out};
}

void Convolver::multiply_add(const std::uint32_t* values, std::size_t count, Prepared fixed,
                             std::size_t size, std::size_t first, std::size_t out_count,
                             std::uint32_t* out) {
  assert(count <= size && first + out_count <= size && valid_size(size));
  // Must come before the tasks, since they take pointers into scratch_ that growing it could
  // invalidate.
  reserve(size);
  for_each_prime(size, [&](int k) {
    std::uint32_t* work = scratch_.data() + k * size;
    load_and_transform(k, values, count, size, work);
    multiply_and_invert(k, work, fixed.words + k * size, size);
  });
  recombine(scratch_.data(), size, first, out_count, out);
}

void Convolver::multiply_add(const std::uint32_t* a, std::size_t a_count, const std::uint32_t* b,
                             std::size_t b_count, std::size_t size, std::uint32_t* spectrum,
                             std::size_t first, std::size_t out_count, std::uint32_t* out) {
  assert(a_count <= size && b_count <= size && first + out_count <= size && valid_size(size));
  reserve(size);
  // Both operands' transforms at once: six tasks where prepare and the
  // product above would run three and three.
  for_each_task(size, 2 * PRIME_COUNT, [&](int task) {
    // Even tasks take a and odd ones b: task 5 is prime 2 with operand b. They write to different
    // buffers or different shares, so all six can run together.
    const int k = task / 2;
    if (task % 2 == 0) {
      load_and_transform(k, a, a_count, size, scratch_.data() + k * size);
    } else {
      prepare_prime(k, b, b_count, size, spectrum + k * size);
    }
  });
  // A separate group, because each prime's product needs both of its spectra complete; the first
  // group has waited for them.
  for_each_prime(size, [&](int k) {
    multiply_and_invert(k, scratch_.data() + k * size, spectrum + k * size, size);
  });
  recombine(scratch_.data(), size, first, out_count, out);
}

// Shifts all three shares by the same window start: with size 16 and first 3, the residues are
// read from words 3, 19 and 35. The results are added to `out`, so a caller who wants the plain
// product must zero it first.
void Convolver::recombine(const std::uint32_t* residues, std::size_t size, std::size_t first,
                          std::size_t out_count, std::uint32_t* out) const {
  const std::uint32_t* const from = residues + first;
  add_recombined({from, from + size, from + 2 * size}, out_count, out);
}

void Convolver::add_recombined(const Residues& residues, std::size_t count,
                               std::uint32_t* out) const {
  for_word_ranges(count, [&](std::size_t begin, std::size_t end) {
    kernels_.recombine(fields_[1], fields_[2], residues[0] + begin, residues[1] + begin,
                       residues[2] + begin, out + begin, end - begin);
  });
}

Transformed Convolver::transform(const std::uint32_t* values, std::size_t count, std::size_t size,
                                 std::uint32_t* out) {
  assert(count <= size && valid_size(size));
  reserve_fields(size);
  for_each_prime(size, [&](int k) { load_and_transform(k, values, count, size, out + k * size); });
  return Transformed{out};
}

Transformed Convolver::transform(const std::uint32_t* values, std::size_t count, std::size_t size) {
  // Reserving first settles where the scratch lies before its address is passed on; the call below
  // then finds the tables ready.
  reserve(size);
  return transform(values, count, size, scratch_.data());
}

void Convolver::sum_products(std::uint32_t* sum, std::size_t size, std::size_t count,
                             const Transformed* transformed, const Prepared* fixed) {
  multiply_into(sum, size, count, transformed, fixed, true);
}

void Convolver::add_products(std::uint32_t* sum, std::size_t size, std::size_t count,
                             const Transformed* transformed, const Prepared* fixed) {
  multiply_into(sum, size, count, transformed, fixed, false);
}

void Convolver::sum_product_pairs(std::uint32_t* sum, std::uint32_t* next, std::size_t size,
                                  std::size_t count, const Transformed* transformed,
                                  const Prepared* fixed) {
  assert(valid_size(size));
  // Each transformed operand goes into two sums, so the work is counted as 2 * count products when
  // deciding whether to split it into ranges.
  over_sum_words(size, 2 * count, [&](int k, std::size_t offset, std::size_t words) {
    kernels_.multiply_sum_pair(fields_[k], sum + offset, next + offset, count, transformed, fixed,
                               offset, words);
  });
}

void Convolver::multiply_into(std::uint32_t* sum, std::size_t size, std::size_t count,
                              const Transformed* transformed, const Prepared* fixed,
                              bool from_zero) {
  assert(valid_size(size));
  over_sum_words(size, count, [&](int k, std::size_t offset, std::size_t words) {
    // The sum pointer is moved to the stretch, but the operands are arrays of pointers to whole
    // spectra, so the kernel gets the offset to apply to each. Its last argument asks for adding,
    // the reverse of from_zero.
    kernels_.multiply_sum(fields_[k], sum + offset, count, transformed, fixed, offset, words,
                          !from_zero);
  });
}

template <typename Stretch>
void Convolver::over_sum_words(std::size_t size, std::size_t products, const Stretch& stretch) {
  // Words [begin, end) of prime k's share, a stretch of the sum at a time,
  // so that it stays in the nearest cache while every product passes over
  // it.
  const auto accumulate = [&](int k, std::size_t begin, std::size_t end) {
    // `begin` may step past `end` after the last stretch; the min below cuts that stretch short.
    for (; begin < end; begin += ACCUMULATE_STRETCH) {
      stretch(k, k * size + begin, std::min(ACCUMULATE_STRETCH, end - begin));
    }
  };
  // Large sums read many operands for every word; their primes' shares are
  // split into ranges, so every thread takes part.
  const std::size_t range = std::max(RANGE_TASK_WORDS, size / RANGES_PER_PRIME);
  // The split needs at least 2^18 words of products in all: at size 2^16 that is four products.
  // Below that, one task a prime is enough.
  if (size < TASK_SIZE || products * size < RANGE_TASK_WORDS * RANGES_PER_PRIME) {
    return for_each_prime(size, [&](int k) { accumulate(k, 0, size); });
  }
  // Rounded up so that a partial range is counted. At size 2^16 a range is 2^14 words, giving four
  // ranges a prime and twelve in all; r = 6 is then prime 1 from word 32768. At size 2^13 the
  // single range is longer than the share, and the min below trims it to the size.
  const std::size_t per_prime = (size + range - 1) / range;
  share_ranges(PRIME_COUNT * per_prime, [&](std::size_t r) {
    const auto k = static_cast<int>(r / per_prime);
    const std::size_t begin = r % per_prime * range;
    accumulate(k, begin, std::min(size, begin + range));
  });
}

// Unlike transform and prepare, this does not reserve: the root tables must already serve `size`,
// through reserve or an earlier transform on this convolver.
void Convolver::add_window(std::uint32_t* sum, std::size_t size, std::size_t first,
                           std::size_t out_count, std::uint32_t* out) {
  assert(first + out_count <= size && valid_size(size));
  for_each_prime(size,
                 [&](int k) { inverse_transform(kernels_, fields_[k], sum + k * size, size); });
  recombine(sum, size, first, out_count, out);
}

void Convolver::add_product_window(std::uint32_t* sum, std::size_t size, Transformed transformed,
                                   Prepared fixed, bool from_zero, std::size_t first,
                                   std::size_t out_count, std::uint32_t* out) {
  assert(first + out_count <= size && valid_size(size));
  for_each_prime(size, [&](int k) {
    for_word_ranges(size, [&](std::size_t begin, std::size_t end) {
      // One product, so the addresses of the two parameters serve as arrays of length one; they
      // stay valid because the task group ends before this method returns.
      kernels_.multiply_sum(fields_[k], sum + k * size + begin, 1, &transformed, &fixed,
                            k * size + begin, end - begin, !from_zero);
    });
    // The inverse mixes words from the whole share, so it can start only when every range of the
    // product is done. As in add_window, the tables must already serve `size`.
    inverse_transform(kernels_, fields_[k], sum + k * size, size);
  });
  recombine(sum, size, first, out_count, out);
}

Transformed Convolver::transform_share(int prime, const std::uint32_t* values, std::size_t count,
                                       std::size_t size, std::uint32_t* out) {
  assert(count <= size && valid_size(size));
  // Only this prime's tables are made ready, and `out` holds just this share, starting at word 0
  // rather than at prime * size.
  fields_[prime].reserve(size, kernels_);
  load_and_transform(prime, values, count, size, out);
  return Transformed{out};
}

Prepared Convolver::prepare_share(int prime, const std::uint32_t* values, std::size_t count,
                                  std::size_t size, std::uint32_t* out) {
  assert(count <= size && valid_size(size));
  fields_[prime].reserve(size, kernels_);
  prepare_prime(prime, values, count, size, out);
  return Prepared{out};
}

void Convolver::multiply_shares(int prime, std::uint32_t* const* sums, std::size_t count,
                                std::size_t size, const Transformed* transformed, std::size_t terms,
                                const Prepared* fixed, bool from_zero) {
  assert(valid_size(size) && terms > 0);
  for_word_ranges(size, [&](std::size_t begin, std::size_t end) {
    for (std::size_t at = begin; at < end; at += ACCUMULATE_STRETCH) {
      const std::size_t words = std::min(ACCUMULATE_STRETCH, end - at);
      for (std::size_t g = 0; g < count; ++g) {
        // Sum g's operands lie together in `fixed`: with two terms, sum 2 uses fixed[4] and
        // fixed[5]. Since every buffer here is a single share, the same `at` serves as the offset
        // into sums and operands.
        kernels_.multiply_sum(fields_[prime], sums[g] + at, terms, transformed, &fixed[g * terms],
                              at, words, !from_zero);
      }
    }
  });
}

void Convolver::invert_share(int prime, std::uint32_t* sum, std::size_t size) {
  assert(valid_size(size));
  fields_[prime].reserve(size, kernels_);
  inverse_transform(kernels_, fields_[prime], sum, size);
}

std::uint32_t Convolver::recombined_dot(const Residues& residues, std::size_t count,
                                        const std::uint32_t* b) const {
  // Each range's dot is a word of its own, summed once all are done; a
  // range recombines a stretch at a time into its own zeroed words.
  constexpr std::size_t STRETCH = 1024;
  // One slot for each WORD_RANGE_TASK_WORDS words, rounded up and starting at zero. A range finds
  // its slot by dividing its begin, so ranges must start at different multiples of that length;
  // otherwise two tasks would write the same slot.
  std::vector<std::uint32_t> dots((count + WORD_RANGE_TASK_WORDS - 1) / WORD_RANGE_TASK_WORDS);
  for_word_ranges(count, [&](std::size_t begin, std::size_t end) {
    std::uint32_t dot = 0;
    for (std::size_t at = begin; at < end; at += STRETCH) {
      const std::size_t words = std::min(STRETCH, end - at);
      // Zeroed anew for each stretch because the recombine kernel adds to its output; old values
      // would otherwise enter the dot.
      std::array<std::uint32_t, STRETCH> c{};
      kernels_.recombine(fields_[1], fields_[2], residues[0] + at, residues[1] + at,
                         residues[2] + at, c.data(), words);
      // b is read backwards, so moving on by `at` means stepping b back: at 1024, c[5] is paired
      // with b[-1029].
      const std::uint32_t part = kernels_.dot_reversed(c.data(), b - at, words);
      dot = static_cast<std::uint32_t>((std::uint64_t{dot} + part) % MOD);
    }
    dots[begin / WORD_RANGE_TASK_WORDS] = dot;
  });
  std::uint64_t total = 0;
  for (const std::uint32_t dot : dots) total = (total + dot) % MOD;
  return static_cast<std::uint32_t>(total);
}

std::vector<std::uint32_t> multiply(const std::vector<std::uint32_t>& a,
                                    const std::vector<std::uint32_t>& b, Convolver& convolver) {
  // Returning early also keeps the length below from wrapping around when both are empty.
  if (a.empty() || b.empty()) return {};
  const std::size_t length = a.size() + b.size() - 1;
  assert(length <= MAX_SIZE);
  // A size of at least the full length keeps the cyclic product from folding high entries onto low
  // ones, so it equals the linear one. Lengths 10 and 8 give 17 entries and a transform of 32
  // words.
  const std::size_t size = std::max(MIN_SIZE, power_of_two_at_least(length));
  // Needs no zeroing, since b's transform fills it before it is read, while `product` must start
  // at zero because multiply_add adds to it.
  UninitializedWords spectrum(Convolver::spectrum_words(size));
  std::vector<std::uint32_t> product(length, 0);
  convolver.multiply_add(a.data(), a.size(), b.data(), b.size(), size, spectrum.data(), 0, length,
                         product.data());
  return product;
}

std::vector<std::uint32_t> multiply(const std::vector<std::uint32_t>& a,
                                    const std::vector<std::uint32_t>& b,
                                    const TransformKernels& kernels) {
  // The tables and scratch last for this call only; callers with many products should keep one
  // Convolver and use the overload above.
  Convolver convolver(kernels);
  return multiply(a, b, convolver);
}

}  // namespace naive_dp::ntt
