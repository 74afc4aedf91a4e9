#include "bind/bone_heat.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/bind/bind_meshes.h"

namespace rigmint::bind {
namespace {

using testing::Rig;

// Every row has weights that sum to 1, strongest first, unused slots 0.
void expectWellFormed(const Binding& binding, std::size_t bones) {
  for (std::size_t v = 0; v < binding.weights.size(); ++v) {
    const Influences& row = binding.weights[v];
    double sum = 0;
    for (int i = 0; i < kMaxInfluences; ++i) {
      sum += row.weight[i];
      if (row.weight[i] == 0) {
        EXPECT_EQ(row.bone[i], 0u) << "vertex " << v;
      } else {
        EXPECT_LT(row.bone[i], bones) << "vertex " << v;
      }
      if (i > 0) {
        EXPECT_LE(row.weight[i], row.weight[i - 1]) << "vertex " << v;
      }
    }
    EXPECT_NEAR(sum, 1.0, 1e-12) << "vertex " << v;
  }
}

TEST(BoneHeat, RefusesBadInput) {
  Rig rig = testing::capsuleArm();
  Mesh badIndex = rig.mesh;
  badIndex.triangles.push_back({0, 1, static_cast<std::uint32_t>(badIndex.positions.size())});
  EXPECT_THROW(bindByBoneHeat(badIndex, rig.bones), std::invalid_argument);
  Mesh notFinite = rig.mesh;
  notFinite.positions[3][1] = std::nan("");
  EXPECT_THROW(bindByBoneHeat(notFinite, rig.bones), std::invalid_argument);
  EXPECT_THROW(bindByBoneHeat(rig.mesh, {}), std::invalid_argument);
  EXPECT_TRUE(bindByBoneHeat(Mesh{}, {}).weights.empty());
}

TEST(BoneHeat, ArmEndsFollowTheirBoneAndTheElbowBlends) {
  Rig rig = testing::capsuleArm();
  Binding binding = bindByBoneHeat(rig.mesh, rig.bones);
  ASSERT_EQ(binding.weights.size(), rig.mesh.positions.size());
  expectWellFormed(binding, rig.bones.size());
  EXPECT_EQ(binding.report.vertices, rig.mesh.positions.size());
  EXPECT_EQ(binding.report.triangles, rig.mesh.triangles.size());
  EXPECT_EQ(binding.report.parts, 1u);
  EXPECT_TRUE(binding.report.idleBones.empty());
  EXPECT_EQ(binding.report.farVertices, 0u);
  for (std::size_t v = 0; v < rig.mesh.positions.size(); ++v) {
    const double x = rig.mesh.positions[v][0];
    const Influences& row = binding.weights[v];
    if (x < 0.5) {
      EXPECT_EQ(row.bone[0], 0u) << "vertex " << v;
    } else if (x > 1.5) {
      EXPECT_EQ(row.bone[0], 1u) << "vertex " << v;
    } else if (std::fabs(x - 1.0) < 1e-9) {
      EXPECT_NEAR(row.weight[0], 0.5, 0.1) << "vertex " << v;
    }
  }
}

}  // namespace
}  // namespace rigmint::bind
