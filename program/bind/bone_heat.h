// Automatic skin weights: how strongly each bone moves each vertex of a mesh.
//
// Bone heat: for each bone, the equilibrium of heat on the mesh surface (the cotangent
// Laplacian) with every vertex heated by the nearest bones it can see. The surface is solved
// one connected part at a time, with coincident positions welded, in double precision and in a
// frame normalised by the mesh's size, so the weights are the same at any scale and the same
// bytes on every platform. A part that sees no bone, or whose solve fails, takes its weights
// from the nearest bones instead (nearestBoneWeights below), and the report says so.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rigmint::bind {

using Vec3 = std::array<double, 3>;

struct Mesh {  // any frame; bones in the same frame
  std::vector<Vec3> positions;
  std::vector<std::array<std::uint32_t, 3>> triangles;  // indices into positions
};

struct Bone {  // one per joint that may carry weight
  Vec3 head;
  Vec3 tail;
};

constexpr int kMaxInfluences = 4;

struct Influences {                                  // one per vertex
  std::array<std::uint32_t, kMaxInfluences> bone{};  // strongest first
  std::array<double, kMaxInfluences> weight{};       // unused slots 0; the used ones sum to 1
};

struct Fallback {
  std::uint32_t part;      // index of the connected part (in order of its lowest vertex)
  std::uint32_t vertices;  // how many vertices it has
  std::string reason;
};

// A vertex is "far" from its strongest bone when its distance to that bone is more than
// kFarShare of the mesh's bounding-box diagonal.
constexpr double kFarShare = 0.25;

struct BindingReport {
  std::size_t vertices = 0, triangles = 0, parts = 0;
  std::vector<Fallback> fallbacks;       // parts that fell back, and why
  std::size_t farVertices = 0;           // strongest bone farther than kFarShare of the diagonal
  std::vector<std::uint32_t> idleBones;  // bones that move no vertex
};

struct Binding {
  std::vector<Influences> weights;
  BindingReport report;
};

// Throws std::invalid_argument on a triangle index outside the positions, or on a position or
// bone end that is not finite.
Binding bindByBoneHeat(const Mesh& mesh, const std::vector<Bone>& bones);

}  // namespace rigmint::bind
