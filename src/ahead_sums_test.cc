// The sums ahead against what they must be: every product of a solved part
// with a later unsolved one exactly once, each only once its part is
// transformed and its spectrum made, every far spectrum made once, and
// every sum set by its first products; the far spectra's slots.
#include "ahead_sums.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace naive_dp {
namespace {

TEST(AheadSums, EveryProductOnceAndOnlyOnceItsInputsAreReady) {
  for (std::size_t parts = 1; parts <= 40; ++parts) {
    for (std::size_t solved = 1; solved <= parts; ++solved) {
      AheadSums ahead(solved, parts);
      ASSERT_EQ(ahead.count(), solved + 1 < parts ? parts - solved - 1 : 0);
      std::set<std::pair<std::size_t, std::size_t>> added;  // (sum, solved part)
      std::set<std::size_t> made;                           // far spectra
      std::set<std::size_t> started;                        // sums with products
      for (std::size_t i = 0; i <= solved; ++i) {
        const AheadSums::Step step = ahead.step(i);
        // By step i the gathers have made distances up to i, and make
        // i + 1 beside it (all the solved ones' by the last step); this one
        // makes the rest it needs, never one a gather makes.
        const std::size_t near = i < solved ? i : solved;
        const std::size_t gathering = i < solved ? i + 1 : solved;
        for (std::size_t distance : step.distances) {
          EXPECT_GT(distance, gathering) << parts << " " << solved << " step " << i;
          EXPECT_LT(distance, parts);
          EXPECT_TRUE(made.insert(distance).second) << "made twice: " << distance;
        }
        const std::size_t transformed = i < solved ? i : solved;
        for (const AheadSums::Sum& sum : step.sums) {
          ASSERT_LT(sum.index, ahead.count());
          EXPECT_EQ(sum.first, started.insert(sum.index).second) << sum.index;
          EXPECT_FALSE(sum.parts.empty());
          for (std::size_t j : sum.parts) {
            EXPECT_LT(j, transformed) << "part " << j << " not transformed at step " << i;
            const std::size_t distance = ahead.distance(sum.index, j);
            EXPECT_EQ(distance, solved + 1 + sum.index - j);
            EXPECT_TRUE(distance <= near || made.count(distance) == 1)
                << "distance " << distance << " not made at step " << i;
            EXPECT_TRUE(added.insert({sum.index, j}).second) << "added twice";
          }
        }
      }
      EXPECT_EQ(added.size(), ahead.count() * solved) << parts << " " << solved;
    }
  }
}

TEST(AheadSums, FarSpectraKeepPaceWithTheChain) {
  // Half of 24 parts solved: the sums ahead need distances up to 23, which
  // no gather makes past 12; one a part from the first makes them all
  // before the last, so the work left after it is the last part's 11
  // products and the 10 at distance 12, which the last gather was making.
  AheadSums ahead(12, 24);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_LE(ahead.step(i).distances.size(), 1u) << i;
  const AheadSums::Step last = ahead.step(12);
  EXPECT_TRUE(last.distances.empty());
  EXPECT_EQ(last.products(), 11u + 10u);
}

TEST(AheadSums, FarSpectraShareASlotOnlyOnceTheLastOneInItIsRead) {
  // A step makes its spectra, then reads them with the others it sums:
  // every far one read must still be in its slot.
  for (std::size_t parts = 1; parts <= 40; ++parts) {
    for (std::size_t solved = 1; solved <= parts; ++solved) {
      for (std::size_t first = solved + 1; first <= parts; ++first) {
        const AheadSums::FarSlots far = AheadSums::far_slots(solved, parts, first);
        ASSERT_EQ(far.first, first);
        ASSERT_EQ(far.slot.size(), parts - first);
        std::vector<std::size_t> holds(far.count, 0);  // the distance in each slot
        AheadSums ahead(solved, parts);
        for (std::size_t i = 0; i <= solved; ++i) {
          const AheadSums::Step step = ahead.step(i);
          for (std::size_t distance : step.distances) {
            if (distance < first) continue;
            const std::size_t slot = far.slot[distance - first];
            ASSERT_LT(slot, far.count) << parts << " " << solved << " " << first;
            holds[slot] = distance;
          }
          for (const AheadSums::Sum& sum : step.sums) {
            for (std::size_t j : sum.parts) {
              const std::size_t distance = ahead.distance(sum.index, j);
              if (distance < first) continue;
              EXPECT_EQ(holds[far.slot[distance - first]], distance)
                  << "parts " << parts << ", solved " << solved << ", from " << first
                  << ": distance " << distance << " overwritten by step " << i;
            }
          }
        }
      }
    }
  }
  // Made one a part and read beside that part and the next, the far spectra
  // of half the parts solved take two slots.
  EXPECT_EQ(AheadSums::far_slots(24, 48, 25).count, 2u);
  EXPECT_EQ(AheadSums::far_slots(9, 19, 10).count, 2u);
  EXPECT_EQ(AheadSums::far_slots(24, 48, 48).count, 0u);
}

}  // namespace
}  // namespace naive_dp
