// The plan of one fast count: the sizes it works with, chosen once from n,
// the threads, the largest product allowed and the memory budget, before
// anything is counted.
//
// What: the largest product (a power of two, 2^23 words and up to 2^26 as
// n grows), whether the whole count runs in parts kept as transforms (and
// their size) or halves its top blocks, how many output pieces the tiles
// past the largest product take at once, how many 1/k! are stored and how
// far apart the checkpoints of the rest are, and the threads.
// Why here: every choice that trades memory for time is made in one place,
// from the rules and constants in count_plan.cc (docs/design.md has the
// figures behind them), so tests can plan small counts as if they were
// large, and a plan can be checked without running it.
// Tested: the choices at their edges, the budget, and the leanest plans'
// memory bound up to the largest n (count_plan_test.cc).
#pragma once

#include <cstddef>

#include "ahead_sums.h"

namespace naive_dp {

// The rules the count follows and the plan models (docs/design.md has the
// figures behind each).
// Products with at most this many terms are summed directly.
constexpr std::size_t DIRECT_TERMS = std::size_t{1} << 12;
// Blocks from this size up to the plan's parts_max_block finish in
// PARTS_PER_BLOCK parts; smaller ones are halved.
constexpr std::size_t PARTS_MIN_BLOCK = std::size_t{1} << 12;
// The largest such block of the leanest plans.
constexpr std::size_t PARTS_MAX_BLOCK = std::size_t{1} << 20;
constexpr std::size_t PARTS_PER_BLOCK = 16;
// Products of one size recur about (n + 1) / size times; their fixed
// operand is kept when that is at least this.
constexpr std::size_t REUSE_TO_CACHE = 16;
// Tiles one prime at a time take this many input chunks at once, so that
// each piece's sum is read and written once for all of them.
constexpr std::size_t TILE_CHUNKS_AT_ONCE = 2;
// The shares of one prime that such a group of `group` pieces holds: each
// piece's sum, window and first two primes' residues, the chunks, and the
// windows that only the chunks past the first reach.
constexpr std::size_t one_prime_tile_shares(std::size_t group) {
  return 3 * group + 2 * TILE_CHUNKS_AT_ONCE - 1;
}

struct CountPlan {
  // Threads of the count's parallel work.
  int threads = 1;
  // Words of the largest product; blocks past it are tiled.
  std::size_t largest_product = 0;
  // Positions 0..n run in parts of this many, each transformed once and
  // kept; 0: the top blocks are halved instead.
  std::size_t top_part = 0;
  // Blocks of up to this many positions finish in parts.
  std::size_t parts_max_block = PARTS_MAX_BLOCK;
  // Output pieces that tiles past the largest product take at once.
  std::size_t tile_group = 1;
  // 1/k! stored (at least DIRECT_REACH); windows past them are made from
  // checkpoints this many positions apart (a power of two).
  std::size_t stored_inverse_factorials = 0;
  std::size_t checkpoint_step = 1;
  // Two chains meet here, at once: one finishes positions [0, meet), the
  // other the rest from n down (meeting_chains.h); 0: one chain does all.
  std::size_t meet = 0;
  // Where they meet on a halved top, the second chain's largest product
  // and tile group, sized for its own positions (second_chain_plan); 0: the
  // first chain's.
  std::size_t second_largest_product = 0;
  std::size_t second_tile_group = 0;
  // Where the first chain on a halved top gathers its contribution to the
  // rest after both chains, the output pieces its tiles take at once
  // there, with the second chain's buffers handed back (widest_gather_group);
  // 0: tile_group.
  std::size_t gather_group = 0;
  // Resolved for the n counted (with_top): the top block, the smallest
  // power of two above n, and the size of the parts the top runs in
  // (top_part, or sixteen of the top block where that finishes in parts),
  // 0 where the top is halved.
  std::size_t top_block = 0;
  std::size_t top_part_size = 0;
};

// The direct sums reach 1/k! up to inputs + outputs, or twice the inputs
// and one output piece, all within this; so many are always stored.
constexpr std::size_t DIRECT_REACH = 4 * DIRECT_TERMS;
// Below this n no product is large enough for tasks to pay for starting a
// team of threads.
constexpr std::size_t PARALLEL_MIN_N = std::size_t{1} << 19;
// From it a team has a thread for every so many positions at most: the idle
// threads of a team spin, which for a small count slows the one that works.
constexpr std::size_t POSITIONS_PER_THREAD = std::size_t{1} << 16;

// From so many threads a count runs in two chains that meet: below it their
// work beside the chains (the gathers, the spectra, the sums ahead) finds
// too few threads to run on.
constexpr int MEETING_CHAINS_MIN_THREADS = 4;

// Whether a count on `threads` threads runs in two chains that meet, where
// the memory allows.
bool chains_meet(int threads);

// The threads a count of n runs on when `wanted` are asked for (at least 1).
int threads_for(std::size_t n, int wanted);

// The plan of divide and conquer for n positions on `threads` threads (as
// many as will start), with products of at most `product_cap` words (a
// power of two from ntt::MIN_SIZE to ntt::MAX_SIZE; tests lower it to plan
// small counts as large ones): the fastest whose planned_bytes fit in
// `memory_budget`, or the leanest when none does (a budget of 0 asks for
// the leanest). The fastest keep the top in the fewest levels of parts.
CountPlan plan_count(std::size_t n, int threads, std::size_t product_cap,
                     std::size_t memory_budget);

// The bytes that the count's buffers take at most under `plan`, by the
// rules the count follows; the signs, the process and the threads' stacks
// are not included.
std::size_t planned_bytes(std::size_t n, const CountPlan& plan);

// The top block of a count of n: the smallest power of two above n.
std::size_t top_block(std::size_t n);
// `plan` with its top's sizes resolved for a count of n.
CountPlan with_top(std::size_t n, CountPlan plan);
// Where two chains of a count of n can meet under `plan`: after half the
// top's parts, or, where the top is halved, at the largest power of two
// within three fifths of the positions; 0 when they cannot (n itself).
std::size_t meeting_point(std::size_t n, const CountPlan& plan);
// The plan of the second of two chains that meet under `plan`: a count of
// the n - plan.meet positions past the meeting point, with the first's
// sizes but for its products where the plan gives it its own.
CountPlan second_chain_plan(std::size_t n, const CountPlan& plan);
// Where two chains meet in top parts: the slots of the first chain's far
// spectra, those past every distance either chain's gathers reach, which
// only its sums ahead read, a step or two each; none elsewhere.
AheadSums::FarSlots meeting_far_slots(std::size_t n, const CountPlan& plan);
// The positions past the meeting point whose contributions from before it
// a halved top's first chain gathers at a time: a gather group's outputs.
std::size_t gather_piece(std::size_t n, const CountPlan& plan);
// The tile group of that gather: the plan's gather_group, or else its
// tile_group.
std::size_t gather_tile_group(const CountPlan& plan);
// Whether that gather tiles every position past the meeting point at once
// and dots each piece as it is made, one prime at a time
// (Contributions::dot), with no gather piece: where those positions are
// more than half the largest product and the meeting point a whole number
// of halves.
bool gather_dots(std::size_t n, const CountPlan& plan);

}  // namespace naive_dp
