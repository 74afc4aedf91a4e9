#include "scene/order_chains.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

bool containsPoint(const Chain& chain, const void* pointId) {
  return std::any_of(chain.points.begin(), chain.points.end(),
                     [pointId](const ChainPoint& point) { return point.pointId == pointId; });
}

}  // namespace

// One pass, not a sort: for each slot s, every later slot k in turn is compared against the root
// (first point) of whatever chain sits in slot s at that moment, and a chain carrying that root is
// swapped into slot s. Slots passed over before a swap are not looked at again for the new root.
// The exact pass decides the bone numbering in the scene file, so it must stay exactly this.
void orderChains(RunState& run) {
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
