// Whether a straight segment crosses a set of triangles, with a bounding volume hierarchy so
// that a query looks at a few triangles, not all of them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "program/bind/bone_heat.h"

namespace rigmint::bind {

class SegmentBlocker {
 public:
  // `triangles` index `points`; both must outlive the blocker.
  SegmentBlocker(const std::vector<Vec3>& points,
                 const std::vector<std::array<std::uint32_t, 3>>& triangles,
                 std::vector<std::uint32_t> use);

  // Whether the segment from point `from` (one of the points) to `to` crosses a triangle that
  // does not have `from` as a corner.
  bool blocked(std::uint32_t from, const Vec3& to) const;

 private:
  struct Node {
    Vec3 lo, hi;
    std::uint32_t first, count;  // a leaf: its triangles in order_; otherwise count 0 and
    std::uint32_t right;         // the left child follows the node, the right one is `right`
  };
  std::uint32_t build(std::uint32_t first, std::uint32_t count);

  const std::vector<Vec3>& points_;
  const std::vector<std::array<std::uint32_t, 3>>& triangles_;
  std::vector<std::uint32_t> order_;
  std::vector<Vec3> centre_;
  std::vector<Node> nodes_;
};

}  // namespace rigmint::bind
