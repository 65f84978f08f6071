// The rules of the plan. Memory is what limits the large counts: the
// fastest plans keep the top in parts where the budget allows, and the
// leanest stays within 16 bytes a position from n = 10^8
// (docs/design.md, "Memory").
#include "count_plan.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

#include "bits.h"
#include "convolver.h"
#include "product_cost.h"

namespace naive_dp {
namespace {

// The top's parts: at most this many, of TOP_PART_SIZE positions (or half
// the largest product, if smaller) in the leanest plans, and up to
// LARGEST_TOP_PART where the memory allows. Their transforms and spectra
// take about 48 bytes a position; the leanest plan halves the top instead.
constexpr std::size_t TOP_PART_SIZE = std::size_t{1} << 20;
constexpr std::size_t LARGEST_TOP_PART = std::size_t{1} << 24;
constexpr std::size_t TOP_MAX_PARTS = 32;
// Products reach at least this size, and past it grow while their buffers
// (about 60 bytes a word) stay within 8 bytes a position.
constexpr std::size_t BASE_PRODUCT = std::size_t{1} << 23;
constexpr std::size_t POSITIONS_PER_PRODUCT_WORD = 8;
// A group of G tile pieces starts at n + 1 of GROUP_START_HALVES[G - 2]
// halves of the largest product; groups past two only once the product is
// at its cap.
constexpr std::size_t GROUP_START_HALVES[] = {22, 26, 29};
constexpr std::size_t LARGEST_TILE_GROUP = 4;
// 1/k! stored for divide and conquer, which reads the rest in windows.
constexpr std::size_t STORED_INVERSE_FACTORIALS = std::size_t{1} << 25;
constexpr std::size_t CHECKPOINT_STEP = 64;

constexpr std::size_t WORD = sizeof(std::uint32_t);

std::size_t largest_product(std::size_t n, std::size_t cap) {
  std::size_t size = BASE_PRODUCT;
  while (size < cap && 2 * size <= (n + 1) / POSITIONS_PER_PRODUCT_WORD) size *= 2;
  return std::min(size, cap);
}

// A group of G pieces over K chunks costs K + (K + G - 1) + G transforms,
// against (2 K + 1) G one piece at a time, for 2 G - 1 more spectra.
std::size_t tile_group(std::size_t n, std::size_t largest, std::size_t cap) {
  std::size_t group = 1;
  for (std::size_t g = 2; g <= LARGEST_TILE_GROUP; ++g) {
    if ((g == 2 || largest == cap) && GROUP_START_HALVES[g - 2] * largest <= 2 * (n + 1)) {
      group = g;
    }
  }
  return group;
}

// Two chains meet after half the top's parts, so they take at least so
// many: with fewer the halves are uneven or their top parts few and long.
constexpr std::size_t MEETING_MIN_PARTS = 16;
// Each chain solves only half the top's parts: parts of at least
// MEETING_HALVED_PART_MIN positions are halved where that leaves at most
// MEETING_MAX_PARTS, so that a chain's share stays in shorter steps.
constexpr std::size_t MEETING_HALVED_PART_MIN = std::size_t{1} << 18;
constexpr std::size_t MEETING_MAX_PARTS = 48;
// Two chains on a halved top, where nothing larger fits, tile in groups of
// at most this many pieces; then, from so many threads, one piece at a
// time where that holds less than one chain (which then tiles in wider
// groups): on fewer threads one chain ran faster.
constexpr std::size_t LEANEST_MEETING_GROUP = 2;
constexpr int ONE_PIECE_MEETING_MIN_THREADS = 8;

// The top part of two chains that meet, from that of one chain's plan.
std::size_t meeting_top_part(std::size_t n, std::size_t part) {
  part =
      std::min(part, std::max(PARTS_MIN_BLOCK, power_of_two_at_most((n + 1) / MEETING_MIN_PARTS)));
  if (part >= MEETING_HALVED_PART_MIN && n / (part / 2) + 1 <= MEETING_MAX_PARTS) part /= 2;
  return part;
}

std::size_t widest_gather_group(std::size_t n, const CountPlan& plan);

}  // namespace

std::size_t top_block(std::size_t n) { return power_of_two_at_least(n + 1); }

CountPlan with_top(std::size_t n, CountPlan plan) {
  plan.top_block = top_block(n);
  const bool block_in_parts =
      plan.top_block >= PARTS_MIN_BLOCK && plan.top_block <= plan.parts_max_block;
  plan.top_part_size = plan.top_part > 0 ? plan.top_part
                       : block_in_parts  ? plan.top_block / PARTS_PER_BLOCK
                                         : 0;
  return plan;
}

std::size_t meeting_point(std::size_t n, const CountPlan& plan) {
  const std::size_t part = with_top(n, plan).top_part_size;
  // A halved top meets at a power of two: the middle of the top block once
  // n reaches five sixths of it, where the first chain, which also gathers
  // its contribution to the rest, no longer takes longer than the second.
  const std::size_t meet = part > 0 ? (n / part + 1) / 2 * part : power_of_two_at_most(3 * n / 5);
  return meet > 0 && meet < n ? meet : 0;
}

AheadSums::FarSlots meeting_far_slots(std::size_t n, const CountPlan& plan) {
  const std::size_t part = with_top(n, plan).top_part_size;
  if (plan.meet == 0 || part == 0) return {};
  // The first chain's gathers reach its solved parts' count, the second's
  // its parts' less one.
  const std::size_t solved = plan.meet / part, reach = std::max(solved, (n - plan.meet) / part);
  return AheadSums::far_slots(solved, n / part + 1, reach + 1);
}

CountPlan second_chain_plan(std::size_t n, const CountPlan& plan) {
  assert(plan.meet > 0);
  CountPlan second = with_top(n - plan.meet, plan);
  second.meet = 0;
  if (plan.second_largest_product > 0) {
    second.largest_product = plan.second_largest_product;
    second.tile_group = plan.second_tile_group;
  }
  second.second_largest_product = second.second_tile_group = 0;
  return second;
}

std::size_t gather_tile_group(const CountPlan& plan) {
  return plan.gather_group > 0 ? plan.gather_group : plan.tile_group;
}

bool gather_dots(std::size_t n, const CountPlan& plan) {
  const std::size_t half = plan.largest_product / 2;
  return plan.meet > 0 && with_top(n, plan).top_part_size == 0 && n + 1 - plan.meet > half &&
         plan.meet % half == 0;
}

std::size_t gather_piece(std::size_t n, const CountPlan& plan) {
  return std::min(gather_tile_group(plan) * (plan.largest_product / 2), n + 1 - plan.meet);
}

bool chains_meet(int threads) { return threads >= MEETING_CHAINS_MIN_THREADS; }

int threads_for(std::size_t n, int wanted) {
  if (n < PARALLEL_MIN_N || wanted < 1) return 1;
  return static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(wanted), n / POSITIONS_PER_THREAD));
}

CountPlan plan_count(std::size_t n, int threads, std::size_t product_cap,
                     std::size_t memory_budget) {
  CountPlan lean;
  lean.threads = threads_for(n, threads);
  lean.largest_product = largest_product(n, product_cap);
  lean.tile_group = tile_group(n, lean.largest_product, product_cap);
  lean.stored_inverse_factorials = std::max(STORED_INVERSE_FACTORIALS, DIRECT_REACH);
  lean.checkpoint_step = std::min(CHECKPOINT_STEP, lean.stored_inverse_factorials);
  // From the fastest to the leanest: the top in the smallest parts of which
  // there are at most TOP_MAX_PARTS; the top halved.
  const std::size_t lean_part = std::min(TOP_PART_SIZE, lean.largest_product / 2);
  const auto in_parts = [&](std::size_t part) {
    CountPlan plan = lean;
    plan.top_part = part;
    plan.parts_max_block = std::max(PARTS_MAX_BLOCK, part);
    plan.largest_product = std::max(lean.largest_product, 2 * part);
    return plan;
  };
  std::vector<CountPlan> plans;
  // Two chains at once where there are threads enough, each plan before
  // its one chain, in top parts of its own (meeting_top_part). On a halved
  // top they are tried leaner before one chain: the second with products
  // sized for its own positions, then both with tiles in groups of at most
  // two, then one piece at a time where that is leaner than one chain; even
  // these ran faster than one chain (docs/design.md, "10^9"), and the last
  // where it is not leaner, or on fewer threads, ran slower.
  const auto add = [&](const CountPlan& plan) {
    CountPlan two = plan;
    if (two.top_part > 0) two.top_part = meeting_top_part(n, two.top_part);
    two.meet = chains_meet(lean.threads) ? meeting_point(n, two) : 0;
    if (two.meet > 0) plans.push_back(with_top(n, two));
    if (two.meet > 0 && with_top(n, two).top_part_size == 0) {
      const std::size_t rest = n - two.meet;
      two.second_largest_product = largest_product(rest, two.largest_product);
      two.second_tile_group = tile_group(rest, two.second_largest_product, two.largest_product);
      const bool leaner = two.second_largest_product < two.largest_product ||
                          two.second_tile_group < two.tile_group;
      if (leaner) plans.push_back(with_top(n, two));
      if (two.tile_group > LEANEST_MEETING_GROUP) {
        two.tile_group = LEANEST_MEETING_GROUP;
        two.second_tile_group = std::min(two.second_tile_group, LEANEST_MEETING_GROUP);
        plans.push_back(with_top(n, two));
      }
      if (two.tile_group > 1 && lean.threads >= ONE_PIECE_MEETING_MIN_THREADS) {
        two.tile_group = 1;
        two.second_tile_group = std::min<std::size_t>(two.second_tile_group, 1);
        // Its gather's groups, widened below, fit in what the chains hold.
        const CountPlan single = with_top(n, two);
        if (planned_bytes(n, single) < planned_bytes(n, with_top(n, plan))) {
          plans.push_back(single);
        }
      }
    }
    plans.push_back(with_top(n, plan));
  };
  for (std::size_t part = lean_part; part <= std::max(lean_part, LARGEST_TOP_PART) &&
                                     2 * part <= product_cap && n / part + 1 >= 2;
       part *= 2) {
    if (n / part + 1 <= TOP_MAX_PARTS) {
      add(in_parts(part));
      break;
    }
  }
  add(lean);
  for (CountPlan& plan : plans) {
    if (plan.meet > 0 && with_top(n, plan).top_part_size == 0) {
      plan.gather_group = widest_gather_group(n, plan);
    }
  }
  const CountPlan* leanest = &plans.back();
  for (const CountPlan& plan : plans) {
    const std::size_t bytes = planned_bytes(n, plan);
    if (bytes <= memory_budget) return plan;
    if (bytes < planned_bytes(n, *leanest)) leanest = &plan;
  }
  return *leanest;
}

namespace {

// The stored 1/k! and the checkpoints, which the chains share.
std::size_t inverse_factorial_bytes(std::size_t n, const CountPlan& plan) {
  return WORD * (std::min(plan.stored_inverse_factorials, n) + 1) +
         WORD * (n / plan.checkpoint_step + 2);
}

// Whether a halved top of a count of n tiles some contribution: its left
// half's own halves, or the positions past its middle, have more outputs
// than half the largest product.
bool tiles(std::size_t n, const CountPlan& plan) {
  const std::size_t half = plan.top_block / 2;
  return half > plan.largest_product || n + 1 - half > plan.largest_product / 2;
}

// The largest product a halved top of a count of n makes: its left half's,
// halved in turn (a product of its own size) or in parts, and that of its
// contribution to the positions past its middle, as the cost model takes
// it; the largest product allowed where it tiles.
std::size_t halved_top_product(std::size_t n, const CountPlan& plan) {
  const std::size_t half = plan.top_block / 2;
  if (tiles(n, plan)) return plan.largest_product;
  const std::size_t left =
      half > plan.parts_max_block ? half : std::max(ntt::MIN_SIZE, 2 * half / PARTS_PER_BLOCK);
  return std::max(left, cheapest_way(half, n + 1 - half, plan.largest_product).size);
}

// The bytes of one chain of a count of n; the distances' spectra of its
// parts are its own, or else (`shared_distances`) another chain's.
std::size_t one_chain_bytes(std::size_t n, const CountPlan& unresolved,
                            bool shared_distances = false, std::size_t top_distances = SIZE_MAX) {
  const CountPlan plan = with_top(n, unresolved);
  const std::size_t spectrum = ntt::Convolver::spectrum_words(1) * WORD;  // a word of each prime
  const std::size_t top = plan.top_block;
  // The largest product the chain makes: that of its top parts where it
  // has them, else that of the halved top.
  const std::size_t top_part = plan.top_part_size;
  const std::size_t largest = top_part > 0 ? 2 * top_part : halved_top_product(n, plan);
  // f.
  std::size_t bytes = WORD * (n + 1);
  // The root tables (two of half a size a prime) and their plain values
  // and quotients (four, up to MAX_QUOTIENTS), the products' scratch, a
  // fixed operand's spectrum and a window of 1/k!, at the largest size.
  bytes += 3 * spectrum * largest + 4 * spectrum * std::min(largest / 2, ntt::MAX_QUOTIENTS) +
           WORD * largest;
  // The kept fixed operands of the products that recur.
  for (std::size_t size = ntt::MIN_SIZE; size <= largest; size *= 2) {
    if ((n + 1) / size >= REUSE_TO_CACHE) bytes += spectrum * size;
  }
  // Parts: a block's finished parts' transforms, the spectra of their
  // distances (where its own), and the next two parts' sums, each of two
  // parts' words; and the window of 1/k! for a distance made beside the
  // chain.
  const auto parts_bytes = [&](std::size_t part, std::size_t parts, std::size_t distances) {
    const std::size_t own = shared_distances ? 0 : std::min(distances, parts - 1);
    return (parts - 1 + own + 2) * spectrum * 2 * part + WORD * 2 * part;
  };
  std::size_t block = plan.top_part > 0 ? plan.top_part : top;
  if (plan.top_part > 0) {
    bytes += parts_bytes(plan.top_part, n / plan.top_part + 1, top_distances);
  }
  for (; block >= PARTS_MIN_BLOCK; block /= PARTS_PER_BLOCK) {
    block = std::min(block, plan.parts_max_block);
    // The top block in parts (top_part 0) is the top's parts.
    const bool top_parts = plan.top_part == 0 && block == top;
    bytes +=
        parts_bytes(block / PARTS_PER_BLOCK, PARTS_PER_BLOCK, top_parts ? top_distances : SIZE_MAX);
  }
  // Where the top is halved: tiles, a chunk's transform and a sum and a
  // window for every piece of a group; or else the sum of a contribution's
  // several chunks.
  if (top_part == 0 && tiles(n, plan)) {
    bytes += (1 + 2 * plan.tile_group - 1) * spectrum * plan.largest_product;
  } else if (top_part == 0) {
    bytes += spectrum * largest;
  }
  return bytes;
}

// The bytes of two chains at once; the second, of the positions past the
// meeting point, shares the first's distances' spectra where their parts
// are of the same sizes (the same top parts), and the first keeps a window
// of 1/k! for the far spectra of its sums ahead. On a halved top the
// second's f takes the first's words past the meeting point.
std::size_t chains_bytes(std::size_t n, const CountPlan& plan) {
  CountPlan one = plan;
  one.meet = 0;
  const std::size_t rest = n - plan.meet;
  const CountPlan second = second_chain_plan(n, plan);
  const std::size_t top_part = with_top(n, one).top_part_size;
  const bool shared = top_part == second.top_part_size;
  // The first chain's far spectra take a few slots.
  std::size_t top_distances = SIZE_MAX;
  if (const AheadSums::FarSlots far = meeting_far_slots(n, plan); far.count > 0) {
    top_distances = far.first - 1 + far.count;
  }
  const std::size_t both = inverse_factorial_bytes(n, plan) +
                           one_chain_bytes(n, one, false, top_distances) +
                           one_chain_bytes(rest, second, shared) + WORD * 2 * top_part;
  return top_part > 0 ? both : both - WORD * (rest + 1);
}

// The bytes of a halved top's gather after both chains; the second's
// buffers are handed back by then. Dotted one prime at a time: the first
// chain's, and the shares of a prime its group holds past what its tiles'
// buffers (a fixed operand's and 2 G spectra where it tiles) give. Else:
// the first chain's, its tiles in the gather's groups, and a gather piece.
std::size_t gather_bytes(std::size_t n, const CountPlan& plan) {
  CountPlan first = plan;
  first.meet = 0;
  if (gather_dots(n, plan)) {
    const std::size_t pieces =
        (n + 1 - plan.meet + plan.largest_product / 2 - 1) / (plan.largest_product / 2);
    const std::size_t shares = one_prime_tile_shares(std::min(gather_tile_group(plan), pieces));
    const std::size_t in_tiles =
        tiles(n, with_top(n, first)) ? ntt::PRIME_COUNT * (2 * plan.tile_group + 1) : 0;
    return inverse_factorial_bytes(n, plan) + one_chain_bytes(n, first) +
           WORD * plan.largest_product * (shares > in_tiles ? shares - in_tiles : 0);
  }
  first.tile_group = gather_tile_group(plan);
  return inverse_factorial_bytes(n, plan) + one_chain_bytes(n, first) +
         WORD * gather_piece(n, plan);
}

// The widest group the gather of a halved top's first chain takes within
// what the chains hold before it (a group of G costs K + (K + G - 1) + G
// transforms over K chunks, see tile_group), evened out over the pieces so
// that the last group is not the only full one; the chains' own where
// their top does not tile, which the model then holds no tiles for.
std::size_t widest_gather_group(std::size_t n, const CountPlan& plan) {
  if (!tiles(n, with_top(n, plan))) return plan.tile_group;
  const std::size_t half = plan.largest_product / 2;
  const std::size_t pieces = (n + 1 - plan.meet + half - 1) / half;
  const std::size_t held = chains_bytes(n, plan);
  // A group one prime at a time holds a third of what one of all three
  // would, so it may be narrower than the chains'.
  const std::size_t least = gather_dots(n, plan) ? 1 : plan.tile_group;
  CountPlan wider = plan;
  std::size_t group = least;
  for (wider.gather_group = group + 1; wider.gather_group <= pieces; ++wider.gather_group) {
    if (gather_bytes(n, wider) > held) break;
    group = wider.gather_group;
  }
  const std::size_t groups = (pieces + group - 1) / group;
  return std::max(least, (pieces + groups - 1) / groups);
}

}  // namespace

std::size_t planned_bytes(std::size_t n, const CountPlan& plan) {
  if (plan.meet == 0) return inverse_factorial_bytes(n, plan) + one_chain_bytes(n, plan);
  const std::size_t held = chains_bytes(n, plan);
  return with_top(n, plan).top_part_size > 0 ? held : std::max(held, gather_bytes(n, plan));
}

}  // namespace naive_dp
