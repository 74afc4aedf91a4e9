// Stands in for the fast ordering and numbering in the benchmarks' straight module: the same
// entry points, answered by the straightforward reference procedures.
#include "plugin/scene/bone_numbering.h"
#include "plugin/scene/order_chains.h"
#include "tests/reference/straight_procedures.h"

void orderChains(RunState& run) {
  orderChainsStraight(run);
}

void orderChains(RunState& run, PointIds&) {
  orderChainsStraight(run);
}

int32_t numberControlBones(RunState& run) {
  return numberControlBonesStraight(run);
}

int32_t numberControlBones(RunState& run, PointIds) {
  return numberControlBonesStraight(run);
}
