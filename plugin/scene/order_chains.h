// Moves chains that carry another chain's first point ahead of it: one pass of swaps.
#ifndef RIGMINT_PLUGIN_SCENE_ORDER_CHAINS_H
#define RIGMINT_PLUGIN_SCENE_ORDER_CHAINS_H

#include "plugin/frame/run_state.h"
#include "plugin/scene/point_ids.h"

// For each slot s in turn, and within it each later slot k in increasing order: when the chain
// in slot k holds (anywhere) the first point of the chain now in slot s, the two swap places,
// and the scan goes on from k + 1 with the root of the chain now in slot s. A chain without
// points has no root. Slots passed over are not looked at again for a new root, so this is not
// a full sort; the exact pass decides the bone numbering in the scene file.
// Throws std::bad_alloc when memory runs out (std::length_error beyond 2^31 - 1 chains or 2^32 - 1
// points), leaving the chains in their old order.
void orderChains(RunState& run);

// The same, also leaving in `ids` the dense point ids of the chains in their new order, for the
// numbering that follows.
void orderChains(RunState& run, PointIds& ids);

#endif  // RIGMINT_PLUGIN_SCENE_ORDER_CHAINS_H
