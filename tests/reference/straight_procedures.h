// The ordering pass and the control bone numbering written the straightforward way: every slot
// scans all later chains, every point searches all earlier chains. Quadratic, and kept for that
// reason: they are the yardstick the fast procedures are compared with, in tests and benchmarks.
#ifndef RIGMINT_TESTS_REFERENCE_STRAIGHT_PROCEDURES_H
#define RIGMINT_TESTS_REFERENCE_STRAIGHT_PROCEDURES_H

#include <cstdint>

#include "plugin/frame/run_state.h"

// Same contract as orderChains.
void orderChainsStraight(RunState& run);

// Same contract as numberControlBones.
int32_t numberControlBonesStraight(RunState& run);

#endif  // RIGMINT_TESTS_REFERENCE_STRAIGHT_PROCEDURES_H
