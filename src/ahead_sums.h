// Which work runs ahead of the chain by more than one part, and when: the
// sums of the parts that a chain meeting another leaves unsolved.
//
// What: a block of `parts` parts whose first `solved` are solved in turn;
// each later part q past the first unsolved one takes the sum over
// j < solved of part j's products with the spectrum of distance q - j, in a
// buffer of its own (the first unsolved part's sum is the usual one). A
// product can be added once part j is transformed and that spectrum made.
// The near spectra (up to i + 1 apart while part i is solved) are made by
// the gathers beside the chain, side by side with the sums ahead, which
// use them from the next part on; the far ones, which no gather makes, are
// made here from the farthest down, one a part, so that the sums keep pace
// with the chain. At each solved part the work whose inputs are ready is
// handed out, and what is left after the last.
// Tested on its own: every product once, only when its inputs are ready,
// every spectrum once, the far ones' slots never shared by two read at
// one step (ahead_sums_test.cc); and through the count.
#pragma once

#include <cstddef>
#include <vector>

namespace naive_dp {

class AheadSums {
 public:
  // One sum's products in a step: parts[t] with distance target's part
  // minus parts[t].
  struct Sum {
    std::size_t index;  // of the sum: part solved + 1 + index
    bool first;         // sets the sum, or adds to it
    std::vector<std::size_t> parts;
  };
  struct Step {
    std::vector<std::size_t> distances;  // spectra to make, before the sums
    std::vector<Sum> sums;
    std::size_t products() const;
  };

  // Slots for the far spectra from `first` on, which only these sums read
  // and each for a step or two: a slot is taken again only by a spectrum
  // made at a later step than any that read its last one, so, since a
  // step's work ends before the next step's begins, none is overwritten
  // while it is read.
  struct FarSlots {
    std::size_t first = 0;
    std::size_t count = 0;          // slots
    std::vector<std::size_t> slot;  // of distance first + k, or NONE
    static constexpr std::size_t NONE = ~std::size_t{0};
  };

  AheadSums(std::size_t solved, std::size_t parts);

  // The slots of the far spectra of these sums from distance `first` on,
  // where no gather reaches, by the steps they are made and read in.
  static FarSlots far_slots(std::size_t solved, std::size_t parts, std::size_t first);

  // How many sums are taken ahead.
  std::size_t count() const { return count_; }
  // The distance from solved part j to the part of sum `index`.
  std::size_t distance(std::size_t index, std::size_t j) const { return solved_ + 1 + index - j; }

  // The work beside part i's solving, for i = 0, 1, ... in turn (parts
  // [0, i) transformed, the spectra of distances up to i made, and i + 1
  // being made beside); step(solved): all that is left, once every solved
  // part is transformed and every near spectrum made.
  Step step(std::size_t i);

 private:
  std::size_t solved_, count_;
  std::size_t far_low_;                   // the far spectra made are [far_low_, parts)
  std::vector<std::vector<bool>> added_;  // by sum, the solved parts added
};

}  // namespace naive_dp
