/*
 * Answers whether a segment is blocked by triangles, using a tree of bounding boxes. The
 * constructor computes triangle centres and build splits the triangles by them, reordering order_
 * so that each leaf is a contiguous range of it. blocked then walks the tree with its own stack,
 * dropping boxes the segment misses and testing the triangles of the leaves it reaches. It relies
 * on the node layout that build leaves behind.
 */
#include "program/bind/visibility.h"

#include <algorithm>
#include <cmath>

#include "program/bind/geometry.h"

namespace rigmint::bind {
namespace {

constexpr std::uint32_t kLeafSize = 4;

// Whether the segment from `o` along `d` crosses the triangle a, b, c. Contacts that rounding
// decides are settled one way with a margin, so the answer does not depend on it (nor so on the
// mesh's scale): a segment through an edge or a corner is blocked (as where it passes between
// two triangles), one in the triangle's plane is not, and neither is a meeting at the segment's
// very ends (it starts on the surface and may end on it).
bool crosses(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c) {
  constexpr double kMargin = 1e-7;
  const Vec3 e1 = sub(b, a), e2 = sub(c, a);
  const Vec3 q = cross(d, e2);
  const double det = dot(e1, q);
  const Vec3 normal = cross(e1, e2);
  // The determinant scales with both lengths, so this compares only the angle to the plane. A
  // triangle without area gives 0 > 0 and is rejected here, before the division.
  if (!(std::fabs(det) > kMargin * length(d) * length(normal))) return false;
  const double inv = 1.0 / det;
  const Vec3 s = sub(o, a);
  const double u = dot(s, q) * inv;
  // u and v are the hit's weights towards b and c, and t below is the fraction along the segment,
  // so one margin without units serves all three.
  if (!(u >= -kMargin && u <= 1 + kMargin)) return false;
  const Vec3 r = cross(s, e1);
  const double v = dot(d, r) * inv;
  if (!(v >= -kMargin && u + v <= 1 + kMargin)) return false;
  const double t = dot(e2, r) * inv;
  return t > kMargin && t < 1 - kMargin;
}

// Narrows [t0, t1], the stretch of the segment inside the box on the axes seen so far; an empty
// stretch is a miss, mere touching a hit. With a box from 2 to 4, origin 0 and d 8, an axis leaves
// 0.25 to 0.5.
bool boxMeetsSegment(const Vec3& lo, const Vec3& hi, const Vec3& o, const Vec3& d) {
  double t0 = 0, t1 = 1;
  for (int k = 0; k < 3; ++k) {
    // Dividing by 0 could give 0 times infinity, a NaN, for an origin lying on a face.
    if (d[k] == 0) {
      if (o[k] < lo[k] || o[k] > hi[k]) return false;
      continue;
    }
    const double inv = 1.0 / d[k];
    double a = (lo[k] - o[k]) * inv, b = (hi[k] - o[k]) * inv;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

SegmentBlocker::SegmentBlocker(const std::vector<Vec3>& points,
                               const std::vector<std::array<std::uint32_t, 3>>& triangles,
                               std::vector<std::uint32_t> use)
    : points_(points), triangles_(triangles), order_(std::move(use)) {
  // Sized for all the triangles because it is indexed by triangle number, though only those in use
  // are filled.
  centre_.resize(triangles.size());
  for (std::uint32_t t : order_) {
    const auto& tri = triangles[t];
    centre_[t] = scale(add(add(points[tri[0]], points[tri[1]]), points[tri[2]]), 1.0 / 3);
  }
  if (!order_.empty()) {
    nodes_.reserve(2 * order_.size() / kLeafSize + 2);
    build(0, static_cast<std::uint32_t>(order_.size()));
  }
}

std::uint32_t SegmentBlocker::build(std::uint32_t first, std::uint32_t count) {
  // Kept as an index because the recursive calls grow nodes_, which may move its elements and
  // leave a reference dangling.
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back({});
  Vec3 lo = points_[triangles_[order_[first]][0]], hi = lo;
  Vec3 clo = centre_[order_[first]], chi = clo;
  for (std::uint32_t i = first; i < first + count; ++i) {
    const std::uint32_t t = order_[i];
    for (std::uint32_t p : triangles_[t]) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], points_[p][k]);
        hi[k] = std::max(hi[k], points_[p][k]);
      }
    }
    for (int k = 0; k < 3; ++k) {
      clo[k] = std::min(clo[k], centre_[t][k]);
      chi[k] = std::max(chi[k], centre_[t][k]);
    }
  }
  nodes_[index].lo = lo;
  nodes_[index].hi = hi;
  if (count <= kLeafSize) {
    nodes_[index].first = first;
    nodes_[index].count = count;
    return index;
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k) {
    if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
  }
  // Splitting by count, not by position, ends even when all centres coincide: 10 triangles become
  // 5 and 5, then leaves of 2 and 3.
  const std::uint32_t half = count / 2;
  std::nth_element(order_.begin() + first, order_.begin() + first + half,
                   order_.begin() + first + count, [&](std::uint32_t a, std::uint32_t b) {
                     return centre_[a][axis] < centre_[b][axis] ||
                            (centre_[a][axis] == centre_[b][axis] && a < b);
                   });
  // The left half must be built first, so that its node lands at index + 1, where blocked looks
  // for it.
  build(first, half);
  const std::uint32_t right = build(first + half, count - half);
  nodes_[index].first = 0;
  nodes_[index].count = 0;
  nodes_[index].right = right;
  return index;
}

bool SegmentBlocker::blocked(std::uint32_t from, const Vec3& to) const {
  if (nodes_.empty()) return false;
  const Vec3& o = points_[from];
  const Vec3 d = sub(to, o);
  // Each inner node pops one entry and pushes two, so the stack grows by at most one per level;
  // halving a 32-bit count down to leaves takes about 30 levels.
  std::uint32_t stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = nodes_[stack[--top]];
    if (!boxMeetsSegment(node.lo, node.hi, o, d)) continue;
    if (node.count > 0) {
      for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
        const auto& tri = triangles_[order_[i]];
        // Triangles around the starting point touch the segment at its origin and do not count as
        // blocking it.
        if (tri[0] == from || tri[1] == from || tri[2] == from) continue;
        if (crosses(o, d, points_[tri[0]], points_[tri[1]], points_[tri[2]])) return true;
      }
      continue;
    }
    const auto self = static_cast<std::uint32_t>(&node - nodes_.data());
    stack[top++] = nodes_[self].right;
    stack[top++] = self + 1;
  }
  return false;
}

}  // namespace rigmint::bind
