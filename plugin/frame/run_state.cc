/*
 * Keeps the chain array and its count together: creating, appending and releasing each set
 * chainCount again, so it matches the array's size.
 */
#include "plugin/frame/run_state.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "plugin/frame/prefetch.h"

RunState makeRunState(HostMeshEdit* meshEdit, int capacity) {
  RunState run;
  run.meshEdit = meshEdit;
  // The guard keeps a negative capacity from turning into a huge size_t.
  if (capacity > 0) run.chains.reserve(static_cast<size_t>(capacity));
  run.chainCount = 0;
  return run;
}

void appendChain(RunState& run, Chain&& chain) {
  // Counted before the move, which takes the points out of chain.
  chain.pointCount = static_cast<int32_t>(chain.points.size());
  run.chains.push_back(std::move(chain));
  run.chainCount = static_cast<int32_t>(run.chains.size());
}

void releaseChains(RunState& run) {
  constexpr size_t kAhead = 8;
  std::vector<Chain>& chains = run.chains;
  for (size_t c = 0; c < chains.size(); ++c) {
    if (c + kAhead < chains.size()) {
      // The block's own header, just before it, and the next block's, just after its room.
      const std::vector<ChainPoint>& ahead = chains[c + kAhead].points;
      // A vector without capacity owns no block to ask for.
      if (ahead.capacity() != 0) {
        prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(ahead.data()) -
                                               2 * sizeof(void*)));
        prefetch(ahead.data() + ahead.capacity());
      }
    }
    // Swapping with an empty temporary frees the block at once, in the index order the requests
    // above count on.
    std::vector<ChainPoint>().swap(chains[c].points);
  }
  chains.clear();
  run.chainCount = 0;
}
