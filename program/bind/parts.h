// The mesh as the solve sees it: coincident positions welded into one point, and the points
// grouped into connected parts.
#pragma once

#include <cstdint>
#include <vector>

#include "program/bind/bone_heat.h"

namespace rigmint::bind {

struct Welded {
  std::vector<Vec3> positions;                          // one a point, in order of first vertex
  std::vector<std::uint32_t> pointOf;                   // for each vertex, its point
  std::vector<std::uint32_t> vertexCount;               // for each point, the vertices at it
  std::vector<std::array<std::uint32_t, 3>> triangles;  // the mesh's, in points
};

// Vertices at exactly the same position (0 and -0 alike) become one point.
Welded weld(const Mesh& mesh);

struct Parts {
  std::uint32_t count = 0;
  std::vector<std::uint32_t> partOf;                  // for each point
  std::vector<std::vector<std::uint32_t>> points;     // for each part, its points in order
  std::vector<std::vector<std::uint32_t>> triangles;  // for each part, its triangles in order
};

// Points joined by triangles are one part; a point in no triangle is a part of its own. Parts
// are numbered in order of their first point.
Parts connectedParts(const Welded& welded);

// The length of the diagonal of the points' bounding box.
double boundsDiagonal(const std::vector<Vec3>& points);

}  // namespace rigmint::bind
