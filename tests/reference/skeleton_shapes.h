// Seeded skeletons of many shapes, as point numbers chain by chain, for comparing the fast
// ordering and numbering with the straightforward ones in tests and benchmarks.
#ifndef RIGMINT_TESTS_REFERENCE_SKELETON_SHAPES_H
#define RIGMINT_TESTS_REFERENCE_SKELETON_SHAPES_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "plugin/frame/run_state.h"

namespace skeleton_shapes {

using Ids = std::vector<std::vector<uint32_t>>;  // point numbers, chain by chain

enum class Shape {
  kTree,             // a tree of chains, each starting on a point of an earlier one, shuffled
  kSharedMiddles,    // chains passing through points of other chains anywhere
  kRepeatsInChains,  // few points, drawn again and again within a chain
  kShortChains,      // many chains of no, one or two points
  kOneRoot,          // most chains start on the same point
  kReversedSpine,    // two-point polygons along a spine, captured from its far end
  kStar,             // two-point polygons all from one point
  kOnePoint,         // one-point polygons all on one point
  kBlocks,           // stretches of trees, stars, one-point polygons and reversed spines
  kMixture,          // every chain drawn from one of the shapes above at random, shuffled
};

struct NamedShape {
  Shape shape;
  const char* name;
};

inline constexpr NamedShape kShapes[] = {
    {Shape::kTree, "tree"},
    {Shape::kSharedMiddles, "shared middles"},
    {Shape::kRepeatsInChains, "repeats in chains"},
    {Shape::kShortChains, "short chains"},
    {Shape::kOneRoot, "one root"},
    {Shape::kReversedSpine, "reversed spine"},
    {Shape::kStar, "star"},
    {Shape::kOnePoint, "one point"},
    {Shape::kBlocks, "blocks"},
    {Shape::kMixture, "mixture"},
};

class SkeletonMaker {
 public:
  explicit SkeletonMaker(uint32_t seed) : rng_(seed) {}

  // About `chains` chains (exactly that many, except for blocks cut at a block's end).
  Ids make(Shape shape, size_t chains);

 private:
  uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
  uint32_t fresh() { return nextPoint_++; }
  uint32_t existing() { return nextPoint_ == 0 ? fresh() : below(nextPoint_); }
  void append(Shape shape, size_t chains, Ids& out);
  std::vector<uint32_t> chainOf(Shape shape, const Ids& earlier);

  std::mt19937 rng_;
  uint32_t nextPoint_ = 0;
};

// The chains as a run's captured chains: polygon identifiers 1, 2, ... in this order, and point
// numbers as identifiers either as they are (0 is a null identifier) or as aligned addresses
// scattered over a wide range.
RunState runOf(const Ids& ids, bool addresses);

}  // namespace skeleton_shapes

#endif  // RIGMINT_TESTS_REFERENCE_SKELETON_SHAPES_H
