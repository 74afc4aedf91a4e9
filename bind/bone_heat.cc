/*
 * Gives every mesh vertex bone weights taken from the bones nearest to its position. The input is
 * checked first, then the mesh is welded and split into connected parts, and weights are worked
 * out once per welded point. Each part is also recorded as a fallback in the report, which travels
 * inside the returned binding.
 */
#include "bind/bone_heat.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "bind/geometry.h"
#include "bind/nearest.h"
#include "bind/parts.h"

namespace rigmint::bind {
namespace {

bool finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

void validate(const Mesh& mesh, const std::vector<Bone>& bones) {
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    if (!finite(mesh.positions[i])) {
      throw std::invalid_argument("position " + std::to_string(i) + " is not finite");
    }
  }
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    for (std::uint32_t index : mesh.triangles[t]) {
      // Indices count from zero: with 3 positions, 2 is the last one accepted and 3 throws.
      if (index >= mesh.positions.size()) {
        throw std::invalid_argument("triangle " + std::to_string(t) + " refers to vertex " +
                                    std::to_string(index) + " of " +
                                    std::to_string(mesh.positions.size()));
      }
    }
  }
  for (std::size_t b = 0; b < bones.size(); ++b) {
    if (!finite(bones[b].head) || !finite(bones[b].tail)) {
      throw std::invalid_argument("bone " + std::to_string(b) + " is not finite");
    }
  }
  // A mesh without vertices passes even with no bones.
  if (bones.empty() && !mesh.positions.empty()) throw std::invalid_argument("no bone to bind to");
}

}  // namespace

Binding bindByBoneHeat(const Mesh& mesh, const std::vector<Bone>& bones) {
  validate(mesh, bones);
  Binding binding;
  BindingReport& report = binding.report;
  report.vertices = mesh.positions.size();
  report.triangles = mesh.triangles.size();
  // Past this point there is at least one vertex and, thanks to validate, at least one bone.
  if (mesh.positions.empty()) return binding;

  const Welded welded = weld(mesh);
  const Parts parts = connectedParts(welded);
  report.parts = parts.count;
  const double diagonal = boundsDiagonal(mesh.positions);

  // Weights for each welded point, then handed to every vertex at that point.
  std::vector<Influences> pointWeights(welded.positions.size());
  for (std::uint32_t part = 0; part < parts.count; ++part) {
    const std::vector<std::uint32_t>& points = parts.points[part];
    for (std::uint32_t p : points) pointWeights[p] = nearestBoneWeights(welded.positions[p], bones);
    std::uint32_t vertices = 0;
    // Counts mesh vertices, not welded points: points standing for 2, 1 and 3 vertices add up to
    // 6.
    for (std::uint32_t p : points) vertices += welded.vertexCount[p];
    report.fallbacks.push_back({part, vertices, "weights from the nearest bones (no heat solve yet)"});
  }

  binding.weights.resize(mesh.positions.size());
  // Vertices welded to one point get identical weights, so a seam between them cannot open through
  // differing weights.
  for (std::size_t v = 0; v < mesh.positions.size(); ++v) binding.weights[v] = pointWeights[welded.pointOf[v]];
  summarise(mesh.positions, bones, diagonal, binding);
  return binding;
}

}  // namespace rigmint::bind
