// The indexed ordering pass and numbering against the straightforward procedures, on seeded
// random skeletons of many shapes: same chain order, same bone numbers, same count of bones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "scene/bone_numbering.h"
#include "scene/order_chains.h"
#include "scene_test_support.h"
#include "tests/reference/straight_procedures.h"

namespace {

using Ids = std::vector<std::vector<uint32_t>>;  // point numbers, chain by chain

enum class Shape {
  kTree,             // a tree of chains, each starting on a point of an earlier one, shuffled
  kSharedMiddles,    // chains passing through points of other chains anywhere
  kRepeatsInChains,  // few points, drawn again and again within a chain
  kShortChains,      // many chains of no, one or two points
  kOneRoot,          // most chains start on the same point
  kReversedSpine,    // two-point polygons along a spine, captured from its far end
  kMixture,          // every chain drawn from one of the above at random
};

const std::pair<Shape, const char*> kShapes[] = {
    {Shape::kTree, "tree"},
    {Shape::kSharedMiddles, "shared middles"},
    {Shape::kRepeatsInChains, "repeats in chains"},
    {Shape::kShortChains, "short chains"},
    {Shape::kOneRoot, "one root"},
    {Shape::kReversedSpine, "reversed spine"},
    {Shape::kMixture, "mixture"},
};

class SkeletonMaker {
 public:
  explicit SkeletonMaker(uint32_t seed) : rng_(seed) {}

  Ids make(Shape shape, size_t chains) {
    Ids out;
    if (shape == Shape::kReversedSpine) {
      // The spine's polygons from its last segment back to its first, a few side branches
      // sprinkled in, so that nearly every slot swaps all the way down.
      const uint32_t segments = static_cast<uint32_t>(chains);
      for (uint32_t i = segments; i-- > 0;) {
        out.push_back({i, i + 1});
        if (below(8) == 0) out.push_back({i, segments + 1 + i});
      }
      out.resize(std::min(out.size(), chains));
      return out;
    }
    while (out.size() < chains) {
      const Shape pick = shape == Shape::kMixture ? kShapes[below(5)].first : shape;
      out.push_back(chainOf(pick, out));
    }
    if (shape == Shape::kTree || shape == Shape::kMixture) {
      std::shuffle(out.begin(), out.end(), rng_);
    }
    return out;
  }

 private:
  uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

  uint32_t fresh() { return nextPoint_++; }

  uint32_t existing() { return nextPoint_ == 0 ? fresh() : below(nextPoint_); }

  std::vector<uint32_t> chainOf(Shape shape, const Ids& earlier) {
    std::vector<uint32_t> points;
    switch (shape) {
      case Shape::kTree: {
        if (!earlier.empty()) {
          const std::vector<uint32_t>& carrier =
              earlier[below(static_cast<uint32_t>(earlier.size()))];
          if (!carrier.empty())
            points.push_back(carrier[below(static_cast<uint32_t>(carrier.size()))]);
        }
        const uint32_t length = 1 + below(6);
        while (points.size() < length) points.push_back(fresh());
        break;
      }
      case Shape::kSharedMiddles: {
        const uint32_t length = 1 + below(8);
        for (uint32_t k = 0; k < length; ++k)
          points.push_back(below(3) == 0 ? existing() : fresh());
        break;
      }
      case Shape::kRepeatsInChains: {
        const uint32_t pool = 1 + below(12);
        const uint32_t length = below(10);
        for (uint32_t k = 0; k < length; ++k) points.push_back(below(pool));
        nextPoint_ = std::max(nextPoint_, pool);
        break;
      }
      case Shape::kShortChains: {
        const uint32_t length = below(3);
        for (uint32_t k = 0; k < length; ++k)
          points.push_back(below(2) == 0 ? existing() : fresh());
        break;
      }
      case Shape::kOneRoot: {
        const uint32_t root = 0;
        nextPoint_ = std::max(nextPoint_, root + 1);
        if (below(4) != 0) {
          points.push_back(root);
        } else {
          points.push_back(fresh());
          points.push_back(root);  // carries the common root further in
        }
        const uint32_t length = below(4);
        for (uint32_t k = 0; k < length; ++k) points.push_back(fresh());
        break;
      }
      case Shape::kReversedSpine:
      case Shape::kMixture:
        break;
    }
    return points;
  }

  std::mt19937 rng_;
  uint32_t nextPoint_ = 0;
};

// Point numbers become identifiers either as they are (0 is a null identifier), as a counter
// would hand them out, or as aligned addresses scattered over a wide range.
RunState runOf(const Ids& ids, bool addresses) {
  std::vector<Chain> chains;
  for (size_t c = 0; c < ids.size(); ++c) {
    Chain chain;
    chain.polygonId = reinterpret_cast<void*>(static_cast<uintptr_t>(c + 1));
    for (uint32_t p : ids[c]) {
      ChainPoint point;
      const uintptr_t value = addresses ? 8 + 16 * uintptr_t{(p * 2654435761u) & 0x0FFFFFFFu} : p;
      point.pointId = reinterpret_cast<void*>(value);
      chain.points.push_back(point);
    }
    chain.pointCount = static_cast<int32_t>(chain.points.size());
    chains.push_back(std::move(chain));
  }
  return scene_test::runOf(std::move(chains));
}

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

// Orders and numbers `ids` both ways and compares every chain, number and count.
void expectSameAsStraight(const Ids& ids, bool addresses, const std::string& what) {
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
}

TEST(FastOrderNumbering, MatchesTheStraightProceduresOnRandomSkeletons) {
  for (const auto& [shape, name] : kShapes) {
    for (uint32_t seed = 0; seed < 60; ++seed) {
      SkeletonMaker maker(seed * 7919u + static_cast<uint32_t>(shape));
      const size_t size = seed < 4 ? seed : (seed * 37u) % 201u;
      expectSameAsStraight(maker.make(shape, size), seed % 2 == 1,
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
  expectSameAsStraight(ids, false, "far apart holders");
}

}  // namespace
