/*
 * Builds a RunState and appends chains to it, setting the stored counts from the vectors' sizes.
 */
#include "frame/run_state.h"

#include <utility>

RunState makeRunState(HostMeshEdit* meshEdit, int capacity) {
  RunState run;
  run.meshEdit = meshEdit;
  if (capacity > 0) run.chains.reserve(static_cast<size_t>(capacity));
  run.chainCount = 0;
  return run;
}

void appendChain(RunState& run, Chain&& chain) {
  // Counted before the move, which may empty the points.
  chain.pointCount = static_cast<int32_t>(chain.points.size());
  run.chains.push_back(std::move(chain));
  run.chainCount = static_cast<int32_t>(run.chains.size());
}
