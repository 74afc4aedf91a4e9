/*
 * Reduces a mesh to distinct points and splits them into connected parts. weld sorts the vertices
 * by position to find coincident ones, then renumbers the triangles in points. connectedParts
 * takes that result and merges the corners of each triangle in a union-find forest, so triangles
 * that met only through duplicate vertices end up in the same part. boundsDiagonal stands alone
 * and measures a set of points.
 */
#include "program/bind/parts.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace rigmint::bind {

Welded weld(const Mesh& mesh) {
  const std::size_t n = mesh.positions.size();
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  // Equal positions side by side, and among them the lowest vertex first.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Vec3& pa = mesh.positions[a];
    const Vec3& pb = mesh.positions[b];
    for (int k = 0; k < 3; ++k) {
      // Testing both ways with < treats 0 and -0 as equal, in agreement with the == that finds the
      // runs below.
      if (pa[k] < pb[k]) return true;
      if (pb[k] < pa[k]) return false;
    }
    return a < b;
  });
  // Each vertex's first coincident vertex.
  std::vector<std::uint32_t> first(n);
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && mesh.positions[order[j]] == mesh.positions[order[i]]) ++j;
    for (std::size_t k = i; k < j; ++k) first[order[k]] = order[i];
    i = j;
  }
  Welded welded;
  welded.pointOf.assign(n, 0);
  for (std::uint32_t v = 0; v < n; ++v) {
    // The first coincident vertex never has a higher index than v, so its point is already set
    // when a later duplicate reads it. Positions A, B, A give points 0, 1, 0 and vertex counts 2,
    // 1.
    if (first[v] == v) {
      welded.pointOf[v] = static_cast<std::uint32_t>(welded.positions.size());
      welded.positions.push_back(mesh.positions[v]);
      welded.vertexCount.push_back(0);
    } else {
      welded.pointOf[v] = welded.pointOf[first[v]];
    }
    ++welded.vertexCount[welded.pointOf[v]];
  }
  welded.triangles.reserve(mesh.triangles.size());
  for (const auto& t : mesh.triangles) {
    welded.triangles.push_back({welded.pointOf[t[0]], welded.pointOf[t[1]], welded.pointOf[t[2]]});
  }
  return welded;
}

namespace {

std::uint32_t findRoot(std::vector<std::uint32_t>& parent, std::uint32_t x) {
  while (parent[x] != x) {
    // Points each visited entry at its grandparent, which shortens later searches without changing
    // any root.
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

void unite(std::vector<std::uint32_t>& parent, std::uint32_t a, std::uint32_t b) {
  a = findRoot(parent, a);
  b = findRoot(parent, b);
  if (a == b) return;
  // The lower root wins, so a set's root is its lowest point.
  if (a < b) {
    parent[b] = a;
  } else {
    parent[a] = b;
  }
}

}  // namespace

Parts connectedParts(const Welded& welded) {
  const std::size_t n = welded.positions.size();
  std::vector<std::uint32_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0u);
  for (const auto& t : welded.triangles) {
    unite(parent, t[0], t[1]);
    unite(parent, t[1], t[2]);
  }
  Parts parts;
  parts.partOf.assign(n, 0);
  std::vector<std::uint32_t> partOfRoot(n, UINT32_MAX);
  for (std::uint32_t p = 0; p < n; ++p) {
    std::uint32_t root = findRoot(parent, p);
    // UINT32_MAX marks a root that has no part number yet; numbers are handed out as the ascending
    // scan meets new roots.
    if (partOfRoot[root] == UINT32_MAX) {
      partOfRoot[root] = parts.count++;
      parts.points.emplace_back();
      parts.triangles.emplace_back();
    }
    parts.partOf[p] = partOfRoot[root];
    parts.points[parts.partOf[p]].push_back(p);
  }
  for (std::uint32_t t = 0; t < welded.triangles.size(); ++t) {
    // One corner is enough, since all three were united above.
    parts.triangles[parts.partOf[welded.triangles[t][0]]].push_back(t);
  }
  return parts;
}

double boundsDiagonal(const std::vector<Vec3>& points) {
  if (points.empty()) return 0;
  Vec3 lo = points[0], hi = points[0];
  for (const Vec3& p : points) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace rigmint::bind
