// Moves chains that carry another chain's first point ahead of it: one pass of swaps.
#ifndef RIGMINT_SCENE_ORDER_CHAINS_H
#define RIGMINT_SCENE_ORDER_CHAINS_H

#include "frame/run_state.h"

void orderChains(RunState& run);

#endif  // RIGMINT_SCENE_ORDER_CHAINS_H
