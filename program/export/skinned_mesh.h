// A character mesh skinned to an armature, as the glTF writer takes it: one piece for each part
// of the mesh (an OBJ object or group, an LWO part), each with vertices of its own, triangles,
// and for every vertex at most four of the armature's bones with their weights.
#ifndef RIGMINT_PROGRAM_EXPORT_SKINNED_MESH_H
#define RIGMINT_PROGRAM_EXPORT_SKINNED_MESH_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "program/export/armature.h"

namespace rigmint::exporter {

using Vec2 = std::array<double, 2>;

inline constexpr int kMaxVertexBones = 4;

// The bones that move a vertex: indices into Armature::bones, strongest first; the weights of
// the used slots sum to 1, unused slots are bone 0 with weight 0.
struct VertexWeights {
  std::array<std::uint32_t, kMaxVertexBones> bone{};
  std::array<double, kMaxVertexBones> weight{};
};

struct SkinnedPart {
  std::string name;
  std::vector<Vec3> positions;  // right-handed y-up, as the armature's
  std::vector<Vec3> normals;    // unit length, one per vertex
  std::vector<Vec2> uvs;        // one per vertex (u right, v up, as OBJ and LWO give them), or none
  std::vector<VertexWeights> weights;                   // one per vertex
  std::vector<std::array<std::uint32_t, 3>> triangles;  // counter-clockwise seen from outside
};

struct SkinnedMesh {
  std::vector<SkinnedPart> parts;
};

// A vertex's weights as glTF stores them here: normalised unsigned shorts whose integers sum to
// exactly 65535, strongest first. Each weight is rounded down and what is missing goes, a unit
// at a time, to the largest remainders (the earlier slot on a tie); a slot left at 0 gets joint 0.
struct StoredWeights {
  std::array<std::uint16_t, kMaxVertexBones> joint{};
  std::array<std::uint16_t, kMaxVertexBones> weight{};
};
StoredWeights storedWeights(const VertexWeights& weights);

}  // namespace rigmint::exporter

#endif  // RIGMINT_PROGRAM_EXPORT_SKINNED_MESH_H
