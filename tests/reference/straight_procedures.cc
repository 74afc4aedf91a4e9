#include "tests/reference/straight_procedures.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

bool containsPoint(const Chain& chain, const void* pointId) {
  return std::any_of(chain.points.begin(), chain.points.end(),
                     [pointId](const ChainPoint& point) { return point.pointId == pointId; });
}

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

// For each slot s, every later slot k in turn is compared against the root (first point) of
// whatever chain sits in slot s at that moment, and a chain carrying that root is swapped into
// slot s. Slots passed over before a swap are not looked at again for the new root.
void orderChainsStraight(RunState& run) {
  std::vector<Chain>& chains = run.chains;
  const size_t n = chains.size();
  for (size_t s = 0; s + 1 < n; ++s) {
    for (size_t k = s + 1; k < n; ++k) {
      if (chains[s].points.empty()) break;  // a chain without points has no root
      if (containsPoint(chains[k], chains[s].points.front().pointId)) {
        std::swap(chains[s], chains[k]);
      }
    }
  }
}

int32_t numberControlBonesStraight(RunState& run) {
  int32_t next = 1;
  for (size_t c = 0; c < run.chains.size(); ++c) {
    for (ChainPoint& point : run.chains[c].points) {
      const int32_t found = lastEarlierNumber(run, c, point.pointId);
      point.boneNumber = found >= 0 ? found : next++;
    }
  }
  return next - 1;
}
