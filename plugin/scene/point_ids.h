// Dense numbers for the points' identifiers, so that ordering and numbering can index flat
// arrays by point instead of comparing opaque identifiers.
#ifndef RIGMINT_PLUGIN_SCENE_POINT_IDS_H
#define RIGMINT_PLUGIN_SCENE_POINT_IDS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/frame/prefetch.h"
#include "plugin/frame/run_state.h"

// Every point of every chain as a number 0 .. count - 1: equal identifiers get equal numbers,
// numbered in order of first occurrence. Chain c's points are ids[start[c]] .. ids[start[c+1] - 1],
// in the chain's point order. Four bytes per point and per chain.
struct PointIds {
  uint32_t count = 0;
  std::vector<uint32_t> start;
  std::vector<uint32_t> ids;
};

// Asks for every point of `chain`: walks that take the chains in another order than their points
// were allocated in ask a few chains ahead.
inline void prefetchPoints(const Chain& chain) {
  prefetchRange(chain.points.data(), chain.points.data() + chain.points.size());
}

// How many chains ahead the walks ask for their points' entries. The ordering and numbering
// walk chains in one order and points in another: asking a few chains ahead lets the memory
// system fetch several scattered entries at once.
inline constexpr size_t kPrefetchChains = 8;

// One pass over the chains through an open-addressing hash of the identifiers (expected linear
// time). Throws std::bad_alloc when memory runs out, std::length_error when there are 2^32 - 1
// points or more.
PointIds densePointIds(const std::vector<Chain>& chains);

#endif  // RIGMINT_PLUGIN_SCENE_POINT_IDS_H
