/*
 * Generates random skeletons as lists of point numbers and turns them into a RunState. make picks
 * the route: append builds stretches whose chains share a centre or spine, and chainOf builds a
 * single chain, sometimes from those already made. Both draw from rng_ and take new point numbers
 * from nextPoint_, so the order of the draws decides the result. runOf then gives the numbers
 * identifiers and positions.
 */
#include "tests/reference/skeleton_shapes.h"

#include <algorithm>
#include <utility>

namespace skeleton_shapes {

// nextPoint_ is not reset, so a second call on the same maker goes on from the numbers already
// used.
Ids SkeletonMaker::make(Shape shape, size_t chains) {
  Ids out;
  switch (shape) {
    case Shape::kReversedSpine:
    case Shape::kStar:
    case Shape::kOnePoint:
      append(shape, chains, out);
      break;
    case Shape::kBlocks: {
      constexpr Shape kBlockShapes[] = {Shape::kTree, Shape::kStar, Shape::kOnePoint,
                                        Shape::kReversedSpine};
      while (out.size() < chains) {
        // The last block is trimmed to what is left: with 50 chains wanted and 30 made, a draw of
        // 35 becomes 20.
        const size_t block = std::min<size_t>(1 + below(40), chains - out.size());
        append(kBlockShapes[below(4)], block, out);
      }
      break;
    }
    default:
      while (out.size() < chains) {
        // The mixture's chains: any shape that makes chains one by one.
        constexpr Shape kChainShapes[] = {
            Shape::kTree,    Shape::kSharedMiddles, Shape::kRepeatsInChains, Shape::kShortChains,
            Shape::kOneRoot, Shape::kStar,          Shape::kOnePoint};
        // The bound must equal the length of kChainShapes.
        const Shape pick = shape == Shape::kMixture ? kChainShapes[below(7)] : shape;
        out.push_back(chainOf(pick, out));
      }
      // Until now a tree chain stands after the chain it starts on; shuffling breaks that order.
      if (shape == Shape::kTree || shape == Shape::kMixture) {
        std::shuffle(out.begin(), out.end(), rng_);
      }
      break;
  }
  return out;
}

// A stretch of `chains` chains of one shape, on new points or on one point of the earlier ones.
void SkeletonMaker::append(Shape shape, size_t chains, Ids& out) {
  const size_t end = out.size() + chains;
  switch (shape) {
    case Shape::kStar: {
      const uint32_t centre = existing();
      while (out.size() < end) out.push_back({centre, fresh()});
      break;
    }
    case Shape::kOnePoint: {
      const uint32_t point = existing();
      while (out.size() < end) out.push_back({point});
      break;
    }
    case Shape::kReversedSpine: {
      // The spine's polygons from its last segment back to its first, a few side branches
      // sprinkled in, so that nearly every slot swaps all the way down.
      std::vector<uint32_t> spine{existing()};
      for (size_t k = 0; k < chains; ++k) spine.push_back(fresh());
      // With spine 0 1 2 3 this gives {2,3}, {1,2}, {0,1}. Side branches count towards the same
      // total, so one of them pushes {0,1} out.
      for (size_t i = chains; i-- > 0 && out.size() < end;) {
        out.push_back({spine[i], spine[i + 1]});
        if (below(8) == 0 && out.size() < end) out.push_back({spine[i], fresh()});
      }
      break;
    }
    default:
      while (out.size() < end) out.push_back(chainOf(shape, out));
      break;
  }
}

std::vector<uint32_t> SkeletonMaker::chainOf(Shape shape, const Ids& earlier) {
  std::vector<uint32_t> points;
  switch (shape) {
    case Shape::kTree: {
      if (!earlier.empty()) {
        const std::vector<uint32_t>& carrier =
            earlier[below(static_cast<uint32_t>(earlier.size()))];
        // In a mixture the carrier may be an empty chain, and below(0) would wrap its upper limit
        // round. The new chain then starts on a fresh point.
        if (!carrier.empty())
          points.push_back(carrier[below(static_cast<uint32_t>(carrier.size()))]);
      }
      // The length includes the shared starting point, so a length of 1 can give a chain that is
      // only that point.
      const uint32_t length = 1 + below(6);
      while (points.size() < length) points.push_back(fresh());
      break;
    }
    case Shape::kSharedMiddles: {
      const uint32_t length = 1 + below(8);
      for (uint32_t k = 0; k < length; ++k) points.push_back(below(3) == 0 ? existing() : fresh());
      break;
    }
    case Shape::kRepeatsInChains: {
      const uint32_t pool = 1 + below(12);
      const uint32_t length = below(10);
      for (uint32_t k = 0; k < length; ++k) points.push_back(below(pool));
      // Keeps fresh() from handing out a number of this pool later: after a pool of 12 the next
      // new point is at least 12.
      nextPoint_ = std::max(nextPoint_, pool);
      break;
    }
    case Shape::kShortChains: {
      const uint32_t length = below(3);
      for (uint32_t k = 0; k < length; ++k) points.push_back(below(2) == 0 ? existing() : fresh());
      break;
    }
    case Shape::kOneRoot:
    case Shape::kStar:
    case Shape::kOnePoint: {
      // Point 0 is the common root.
      nextPoint_ = std::max(nextPoint_, 1u);
      if (shape == Shape::kOnePoint) {
        points.push_back(0);
      } else if (shape == Shape::kStar) {
        // fresh() is at least 1 here, so the two points always differ.
        points = {0, fresh()};
      } else {
        if (below(4) != 0) {
          points.push_back(0);
        } else {
          points.push_back(fresh());
          points.push_back(0);  // carries the common root further in
        }
        const uint32_t length = below(4);
        for (uint32_t k = 0; k < length; ++k) points.push_back(fresh());
      }
      break;
    }
    // Reversed spines, blocks and mixtures have no single-chain form and would come out empty
    // here.
    default:
      break;
  }
  return points;
}

RunState runOf(const Ids& ids, bool addresses) {
  RunState run;
  run.chains.reserve(ids.size());
  for (size_t c = 0; c < ids.size(); ++c) {
    Chain chain;
    // Counting from 1 keeps the first polygon's identifier from being null.
    chain.polygonId = reinterpret_cast<void*>(static_cast<uintptr_t>(c + 1));
    for (uint32_t p : ids[c]) {
      ChainPoint point;
      // The multiplier is odd, so point numbers below 2^28 keep distinct identifiers after the
      // mask. Point 0 becomes 8, not null, and point 1 becomes 0xE3779B18.
      const uintptr_t value = addresses ? 8 + 16 * uintptr_t{(p * 2654435761u) & 0x0FFFFFFFu} : p;
      point.pointId = reinterpret_cast<void*>(value);
      point.position[0] = p * 0.25;
      chain.points.push_back(point);
    }
    // Must be read before the chain is moved into the run.
    chain.pointCount = static_cast<int32_t>(chain.points.size());
    run.chains.push_back(std::move(chain));
  }
  run.chainCount = static_cast<int32_t>(run.chains.size());
  return run;
}

}  // namespace skeleton_shapes
