// The indexed ordering and numbering against the straightforward procedures, on seeded random
// skeletons of many shapes: same chain order, same bone numbers, same count of bones; and each
// of the ordering's procedures on its own, and handing over to the one by runs mid-way.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "plugin/scene/bone_numbering.h"
#include "plugin/scene/order_chains.h"
#include "plugin/scene/order_chains_passes.h"
#include "tests/fake_host/fake_host.h"
#include "tests/reference/skeleton_shapes.h"
#include "tests/reference/straight_procedures.h"

namespace {

using skeleton_shapes::Ids;
using skeleton_shapes::kShapes;
using skeleton_shapes::runOf;
using skeleton_shapes::Shape;
using skeleton_shapes::SkeletonMaker;

// The chains as "polygon: point point ..., bone bone ..." lines, for a readable difference.
std::vector<std::string> described(const RunState& run) {
  std::vector<std::string> lines;
  for (const Chain& chain : run.chains) {
    std::string line = std::to_string(reinterpret_cast<uintptr_t>(chain.polygonId)) + ":";
    for (const ChainPoint& point : chain.points) {
      line += " " + std::to_string(reinterpret_cast<uintptr_t>(point.pointId));
    }
    line += " |";
    for (const ChainPoint& point : chain.points) line += " " + std::to_string(point.boneNumber);
    if (chain.pointCount != static_cast<int32_t>(chain.points.size())) line += " (count off)";
    lines.push_back(line);
  }
  return lines;
}

// The capture numbers of the chains in their order (polygon identifiers count from 1).
std::vector<uint32_t> slotsOf(const RunState& run) {
  std::vector<uint32_t> slots;
  for (const Chain& chain : run.chains) {
    slots.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(chain.polygonId) - 1));
  }
  return slots;
}

// Orders and numbers `ids` both ways and compares every chain, number and count; then each
// procedure on slot numbers against the same order.
void expectSameAsStraight(const Ids& ids, bool addresses, uint32_t handOver,
                          const std::string& what) {
  RunState straight = runOf(ids, addresses);
  RunState fast = runOf(ids, addresses);

  orderChainsStraight(straight);
  const int32_t straightBones = numberControlBonesStraight(straight);
  // The writer's way: the ordering hands its point ids on to the numbering.
  PointIds pointIds;
  orderChains(fast, pointIds);
  const int32_t fastBones = numberControlBones(fast, std::move(pointIds));

  ASSERT_EQ(described(straight), described(fast)) << what;
  ASSERT_EQ(straightBones, fastBones) << what;
  ASSERT_EQ(straight.chainCount, fast.chainCount) << what;

  const std::vector<uint32_t> expected = slotsOf(straight);
  const PointIds captured = densePointIds(runOf(ids, addresses).chains);
  const uint32_t n = static_cast<uint32_t>(ids.size());
  std::vector<uint32_t> capture(n);
  for (uint32_t c = 0; c < n; ++c) capture[c] = c;

  std::vector<uint32_t> slots = capture;
  orderSlotsStraight(captured, slots, 0);
  ASSERT_EQ(expected, slots) << what << ", straight";
  uint32_t rounds = n;
  ASSERT_EQ(expected, orderSlotsBySwaps(captured, rounds, nullptr)) << what << ", swaps";
  slots = capture;
  orderSlotsByRuns(captured, slots, 0);
  ASSERT_EQ(expected, slots) << what << ", runs";
  rounds = handOver;
  slots = orderSlotsBySwaps(captured, rounds, nullptr);
  orderSlotsByRuns(captured, slots, rounds);
  ASSERT_EQ(expected, slots) << what << ", runs after " << rounds << " rounds of swaps";
}

TEST(FastOrderNumbering, MatchesTheStraightProceduresOnRandomSkeletons) {
  for (const auto& [shape, name] : kShapes) {
    for (uint32_t seed = 0; seed < 60; ++seed) {
      SkeletonMaker maker(seed * 7919u + static_cast<uint32_t>(shape));
      // One large one, where the swaps hand over to another procedure by themselves.
      const size_t size = seed < 4 ? seed : seed == 59 ? 1200 : (seed * 37u) % 201u;
      expectSameAsStraight(maker.make(shape, size), seed % 2 == 1, seed * 13 % 50,
                           std::string(name) + ", seed " + std::to_string(seed));
      if (HasFatalFailure()) return;
    }
  }
}

// A common root held by 70 chains at the start of a long skeleton and 70 at its end, with over
// 4096 unrelated chains between: finding the next holder has to skip far.
TEST(FastOrderNumbering, MatchesWhenTheNextHolderIsFarAway) {
  Ids ids;
  const uint32_t root = 0;
  uint32_t next = 1;
  for (int c = 0; c < 70; ++c) ids.push_back({root, next++});
  for (int c = 0; c < 4200; ++c) ids.push_back({next++});
  for (int c = 0; c < 70; ++c) ids.push_back({next++, root});
  expectSameAsStraight(ids, false, 35, "far apart holders");
}

// Out of memory anywhere in the ordering, whichever procedure runs, leaves the chains in their
// capture order.
TEST(FastOrderNumbering, RunningOutOfMemoryLeavesTheChainsAsTheyWere) {
  const std::pair<Shape, size_t> kCases[] = {
      {Shape::kStar, 10},              // a handful: straightforward, in place
      {Shape::kRepeatsInChains, 600},  // short runs through most slots: straightforward
      {Shape::kTree, 300},             // swaps
      {Shape::kStar, 3000},            // swaps, then runs
  };
  for (const auto& [shape, size] : kCases) {
    const Ids ids = SkeletonMaker(7).make(shape, size);
    const std::vector<std::string> before = described(runOf(ids, false));
    for (long n = 0;; ++n) {
      RunState run = runOf(ids, false);
      PointIds pointIds;
      fake::failAllocationAfter(n);
      bool threw = false;
      try {
        orderChains(run, pointIds);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      const bool failed = fake::stopFailingAllocations();
      if (threw) {
        ASSERT_EQ(before, described(run)) << size << " chains, allocation " << n;
      }
      if (!failed) break;
    }
  }
}

}  // namespace
