#include "program/rig/weld.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "program/rig/point_grid.h"
#include "program/rig/vec3.h"

namespace rigmint::rig {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// How many points ahead the grid's cells are fetched.
constexpr uint32_t kAhead = 8;

bool takes(const std::vector<bool>* takesPart, std::size_t i) {
  return takesPart == nullptr || (i < takesPart->size() && (*takesPart)[i]);
}

std::size_t positionHash(const Vec3& p) {
  uint64_t h = 0;
  for (const double v : p) {
    // Adding 0 makes -0 the +0 it equals.
    h = (h ^ std::bit_cast<uint64_t>(v + 0.0)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
  }
  return static_cast<std::size_t>(h);
}

// Equal positions: one table of the first point at each position. `points[i]` is point i.
template <class Points>
std::vector<uint32_t> weldEqual(const Points& points, std::size_t count,
                                const std::vector<bool>* takesPart) {
  std::vector<uint32_t> into(count);
  std::vector<uint32_t> slots(std::bit_ceil(count * 2 + 16), kNone);
  const std::size_t mask = slots.size() - 1;
  for (uint32_t i = 0; i < count; ++i) {
    into[i] = i;
    const Vec3& p = points[i];
    if (!takes(takesPart, i) || !finite(p)) continue;
    std::size_t s = positionHash(p) & mask;
    for (; slots[s] != kNone; s = (s + 1) & mask) {
      if (points[slots[s]] == p) break;
    }
    if (slots[s] == kNone) {
      slots[s] = i;
    } else {
      into[i] = slots[s];
    }
  }
  return into;
}

template <class Points>
std::vector<uint32_t> weldWithin(const Points& points, std::size_t count, double distance,
                                 const std::vector<bool>* takesPart) {
  if (distance == 0) return weldEqual(points, count, takesPart);
  std::vector<uint32_t> into(count);
  // Cells four times the distance wide: the points within reach of most places lie in one
  // cell a side, of any place in two. Kept points are farther apart than the distance, so a
  // cell holds few.
  PointGrid kept(std::min(distance * 4, std::numeric_limits<double>::max()), count);
  const double reach = distance * distance;
  // The cells of the points ahead, fetched as they are worked out.
  PointGrid::Cells ahead[kAhead];
  auto cellsOf = [&](uint32_t i) {
    const PointGrid::Cells cells = kept.cells(points[i], distance);
    kept.prefetch(cells);
    return cells;
  };
  for (uint32_t i = 0; i < std::min<std::size_t>(kAhead, count); ++i) ahead[i] = cellsOf(i);
  for (uint32_t i = 0; i < count; ++i) {
    into[i] = i;
    const PointGrid::Cells cells = ahead[i % kAhead];
    if (i + kAhead < count) ahead[i % kAhead] = cellsOf(i + kAhead);
    const Vec3& p = points[i];
    if (!takes(takesPart, i) || !finite(p)) continue;
    uint32_t first = kNone;
    kept.near(cells, [&](uint32_t k) {
      if (k < first) {
        const Vec3& q = points[k];
        const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        const double squared = dx * dx + dy * dy + dz * dz;
        // Squares of coordinates past 1e154 overflow; the distance itself does not.
        const bool within =
            std::isfinite(squared) ? squared <= reach : std::hypot(dx, dy, dz) <= distance;
        if (within) first = k;
      }
      return PointGrid::Next::kGoOn;
    });
    if (first == kNone) {
      kept.add(i, p);
    } else {
      into[i] = first;
    }
  }
  return into;
}

// Points handed over one by one.
struct PointsAt {
  const PointAt& at;
  const Vec3& operator[](uint32_t i) const { return at(i); }
};

}  // namespace

std::vector<uint32_t> weldPoints(std::span<const Vec3> points, double distance,
                                 const std::vector<bool>* takesPart) {
  return weldWithin(points, points.size(), distance, takesPart);
}

std::vector<uint32_t> weldPoints(std::size_t count, const PointAt& at, double distance,
                                 const std::vector<bool>* takesPart) {
  return weldWithin(PointsAt{at}, count, distance, takesPart);
}

}  // namespace rigmint::rig
