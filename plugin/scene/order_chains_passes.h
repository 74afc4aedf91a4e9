// The ordering pass's procedures on slot numbers, behind orderChains: slotChain[s] is the
// chain in slot s, chain c's points those of `ids`. All give exactly the pass's outcome; they
// differ in what their cost follows. Internal to orderChains and its tests.
#ifndef RIGMINT_PLUGIN_SCENE_ORDER_CHAINS_PASSES_H
#define RIGMINT_PLUGIN_SCENE_ORDER_CHAINS_PASSES_H

#include <cstdint>
#include <vector>

#include "plugin/scene/point_ids.h"

// A stretch of numbers: a chain's points, a point's holders.
struct IdSpan {
  const uint32_t* b;
  const uint32_t* e;
  const uint32_t* begin() const { return b; }
  const uint32_t* end() const { return e; }
};

// Chain `chain`'s points.
inline IdSpan pointsOf(const PointIds& ids, uint32_t chain) {
  const uint32_t* all = ids.ids.data();
  return {all + ids.start[chain], all + ids.start[chain + 1]};
}

// The three procedures.
enum class Procedure { kStraight, kSwaps, kRuns };

// Rounds first .. n - 2 on slotChain, each later slot compared in turn: cost in proportion to
// the slots compared and their chains' points, cheapest where nearly every slot swaps anyway
// or for a handful of chains.
void orderSlotsStraight(const PointIds& ids, std::vector<uint32_t>& slotChain, uint32_t first);

// Rounds 0 .. rounds - 1 from the capture order, all swaps of a round at once: cost in
// proportion to the slots the rounds visit. With `handOver`, it stops after a round where
// another procedure is expected to do the rest faster, and says which there; `rounds` is left
// at the number of rounds done. Returns the slot order.
std::vector<uint32_t> orderSlotsBySwaps(const PointIds& ids, uint32_t& rounds, Procedure* handOver);

// Rounds first .. n - 2 on slotChain, a run of consecutive slots at a time: cost in proportion
// to a round's runs and jumps times a logarithm, not to its slots. Slots before `first` are
// neither read nor changed.
void orderSlotsByRuns(const PointIds& ids, std::vector<uint32_t>& slotChain, uint32_t first);

// The whole pass: straightforwardly where that is expected to be cheapest from the start (a
// handful of chains; chains that swap through most slots in short runs, up to a bounded
// cost), otherwise by swaps, which hand over to another procedure once theirs is expected to
// cost more. The rule and its measured constants are in order_chains.cc.
std::vector<uint32_t> orderSlots(const PointIds& ids);

#endif  // RIGMINT_PLUGIN_SCENE_ORDER_CHAINS_PASSES_H
