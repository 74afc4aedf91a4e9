#include "plugin/scene/bone_numbering.h"

#include <cstddef>
#include <vector>

int32_t numberControlBones(RunState& run) {
  return numberControlBones(run, densePointIds(run.chains));
}

// last[p] is the number of point p's latest occurrence in the chains done so far. A chain's own
// points go into it only once the whole chain is numbered, since a point is not looked up among
// the earlier points of its own chain.
int32_t numberControlBones(RunState& run, PointIds ids) {
  if (ids.start.size() != run.chains.size() + 1) ids = densePointIds(run.chains);
  std::vector<int32_t> last(ids.count, -1);
  int32_t next = 1;
  for (size_t c = 0; c < run.chains.size(); ++c) {
    if (c + kPrefetchChains < run.chains.size()) {
      const size_t ahead = c + kPrefetchChains;
      if (ids.start[ahead] < ids.start[ahead + 1]) {
        prefetch(&last[ids.ids[ids.start[ahead]]]);
        prefetch(&last[ids.ids[ids.start[ahead + 1] - 1]]);
        prefetchPoints(run.chains[ahead]);
      }
    }
    std::vector<ChainPoint>& points = run.chains[c].points;
    const uint32_t* chainIds = ids.ids.data() + ids.start[c];
    for (size_t k = 0; k < points.size(); ++k) {
      const int32_t found = last[chainIds[k]];
      points[k].boneNumber = found >= 0 ? found : next++;
    }
    for (size_t k = 0; k < points.size(); ++k) last[chainIds[k]] = points[k].boneNumber;
  }
  return next - 1;
}
