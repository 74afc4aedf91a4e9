/*
 * Numbers chain points from 1 in chain order, reusing the number an earlier chain gave the same
 * point id.
 */
#include "scene/bone_numbering.h"

#include <cstddef>

namespace {

// The number of the point's last occurrence in chains[0] to chains[before - 1], or -1.
int32_t lastEarlierNumber(const RunState& run, size_t before, const void* pointId) {
  int32_t found = -1;
  for (size_t c = 0; c < before; ++c) {
    for (const ChainPoint& point : run.chains[c].points) {
      if (point.pointId == pointId) found = point.boneNumber;
    }
  }
  return found;
}

}  // namespace

int32_t numberControlBones(RunState& run) {
  int32_t next = 1;
  for (size_t c = 0; c < run.chains.size(); ++c) {
    for (ChainPoint& point : run.chains[c].points) {
      // Only chains before c are searched, so a point repeated within one chain gets two numbers,
      // say 1 and 2; later chains reuse 2.
      const int32_t found = lastEarlierNumber(run, c, point.pointId);
      point.boneNumber = found >= 0 ? found : next++;
    }
  }
  // Count of distinct numbers handed out; 0 without points.
  return next - 1;
}
