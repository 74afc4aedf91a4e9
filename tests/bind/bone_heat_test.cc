#include "program/bind/bone_heat.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "tests/bind/bind_meshes.h"

namespace rigmint::bind {
namespace {

using testing::Rig;

// Every row has weights that sum to 1, strongest first, unused slots 0.
void expectWellFormed(const Binding& binding, std::size_t vertices, std::size_t bones) {
  ASSERT_EQ(binding.weights.size(), vertices);
  for (std::size_t v = 0; v < vertices; ++v) {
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

// The first `vertices` rows of a and b give each bone the same weight, to within `tolerance`
// (exactly, bones and slots alike, for 0).
void expectSameWeights(const Binding& a, const Binding& b, std::size_t vertices, double tolerance) {
  for (std::size_t v = 0; v < vertices; ++v) {
    if (tolerance == 0) {
      EXPECT_EQ(a.weights[v].bone, b.weights[v].bone) << "vertex " << v;
      EXPECT_EQ(a.weights[v].weight, b.weights[v].weight) << "vertex " << v;
      continue;
    }
    std::map<std::uint32_t, double> difference;
    for (int i = 0; i < kMaxInfluences; ++i) {
      difference[a.weights[v].bone[i]] += a.weights[v].weight[i];
      difference[b.weights[v].bone[i]] -= b.weights[v].weight[i];
    }
    for (const auto& [bone, d] : difference) {
      EXPECT_NEAR(d, 0, tolerance) << "vertex " << v << " bone " << bone;
    }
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
  expectWellFormed(binding, rig.mesh.positions.size(), rig.bones.size());
  EXPECT_EQ(binding.report.vertices, rig.mesh.positions.size());
  EXPECT_EQ(binding.report.triangles, rig.mesh.triangles.size());
  EXPECT_EQ(binding.report.parts, 1u);
  EXPECT_TRUE(binding.report.fallbacks.empty());
  EXPECT_TRUE(binding.report.idleBones.empty());
  EXPECT_EQ(binding.report.farVertices, 0u);
  for (std::size_t v = 0; v < rig.mesh.positions.size(); ++v) {
    const double x = rig.mesh.positions[v][0];
    const Influences& row = binding.weights[v];
    if (x < 0.7) {
      EXPECT_EQ(row.bone[0], 0u) << "vertex " << v;
    } else if (x > 1.3) {
      EXPECT_EQ(row.bone[0], 1u) << "vertex " << v;
    } else if (std::fabs(x - 1.0) < 1e-9) {
      EXPECT_NEAR(row.weight[0], 0.5, 1e-6) << "vertex " << v;  // the elbow, by symmetry
    }
    if (x < 0) {
      EXPECT_GT(row.weight[0], 0.98) << "vertex " << v;
    }
    if (x > 0.8 && x < 1.2) {
      EXPECT_GT(row.weight[1], 0.1) << "vertex " << v;  // a smooth blend, not a cut
    }
  }
}

// Moving a joint a little moves the weights a little: the ring of points at the elbow, where the
// two bones are equally near, does not swap between sharing its heat and taking it from one.
TEST(BoneHeat, WeightsFollowAJointSmoothly) {
  const Rig arm = testing::capsuleArm();
  const Binding before = bindByBoneHeat(arm.mesh, arm.bones);
  for (double step : {1e-4, -1e-4}) {
    Rig moved = arm;
    moved.bones[0].tail[0] += step;
    moved.bones[1].head[0] += step;
    const Binding after = bindByBoneHeat(moved.mesh, moved.bones);
    expectSameWeights(before, after, arm.mesh.positions.size(), 2e-4);
  }
}

// Loose parts (eyes inside the head, a bracelet) are weighted by the bones they belong with.
// The bracelet sees its bone only through the arm's skin, and the report says it fell back.
TEST(BoneHeat, FigureWithLooseParts) {
  Rig rig = testing::figure();
  Binding binding = bindByBoneHeat(rig.mesh, rig.bones);
  expectWellFormed(binding, rig.mesh.positions.size(), rig.bones.size());
  EXPECT_EQ(binding.report.parts, 6u);
  ASSERT_EQ(binding.report.fallbacks.size(), 1u);
  EXPECT_EQ(binding.report.fallbacks[0].part, 5u);
  EXPECT_EQ(binding.report.fallbacks[0].vertices, 128u);
  EXPECT_EQ(binding.report.fallbacks[0].reason,
            "sees no bone: heat from the nearest bones through the surface");
  EXPECT_TRUE(binding.report.idleBones.empty());
  for (std::size_t v = 0; v < rig.mesh.positions.size(); ++v) {
    const Vec3& p = rig.mesh.positions[v];
    const bool eye =
        std::fabs(std::fabs(p[0]) - 0.05) <= 0.031 && std::fabs(p[2] - 0.08) <= 0.031 && p[1] > 1.3;
    const bool bracelet = std::fabs(p[0] - 0.85) <= 0.021 && std::hypot(p[1] - 0.9, p[2]) > 0.085;
    if (eye) {
      EXPECT_EQ(binding.weights[v].bone[0], 1u) << "eye vertex " << v;
    }
    if (bracelet) {
      EXPECT_EQ(binding.weights[v].bone[0], 3u) << "bracelet vertex " << v;
    }
  }
}

// The same weights at any scale, and for a mesh whose every triangle has vertices of its own.
TEST(BoneHeat, SameWeightsAtAnyScaleAndAcrossSplitVertices) {
  const Rig rig = testing::figure();
  const Binding reference = bindByBoneHeat(rig.mesh, rig.bones);
  for (double s : {0.01, 100.0, 1e-5}) {
    SCOPED_TRACE(s);
    const Rig scaled = testing::scaled(rig, s);
    const Binding binding = bindByBoneHeat(scaled.mesh, scaled.bones);
    expectSameWeights(binding, reference, rig.mesh.positions.size(), 1e-9);
    EXPECT_EQ(binding.report.farVertices, reference.report.farVertices);
  }

  Rig arm = testing::capsuleArm();
  const Binding welded = bindByBoneHeat(arm.mesh, arm.bones);
  Mesh soup = testing::triangleSoup(arm.mesh);
  const Binding split = bindByBoneHeat(soup, arm.bones);
  EXPECT_EQ(split.report.parts, 1u);
  EXPECT_TRUE(split.report.fallbacks.empty());
  Binding expected;
  for (const auto& t : arm.mesh.triangles) {
    for (std::uint32_t v : t) expected.weights.push_back(welded.weights[v]);
  }
  expectSameWeights(split, expected, soup.positions.size(), 1e-9);
  for (std::size_t a = 0; a < soup.positions.size(); ++a) {  // coincident vertices: the same bytes
    for (std::size_t b = a + 1; b < soup.positions.size(); ++b) {
      if (soup.positions[a] == soup.positions[b]) {
        ASSERT_EQ(split.weights[a].weight, split.weights[b].weight) << a << " " << b;
      }
    }
  }
}

// Faults in the mesh or the bones stay where they are: the rest of the arm keeps its weights.
TEST(BoneHeat, FaultsDoNotPoisonTheRest) {
  const Rig arm = testing::capsuleArm();
  const std::size_t n = arm.mesh.positions.size();
  const Binding clean = bindByBoneHeat(arm.mesh, arm.bones);
  struct Case {
    const char* name;
    Rig rig;
    std::vector<Fallback> fallbacks;
    std::vector<std::uint32_t> idle;
    double tolerance;  // on the arm's own weights
  };
  std::vector<Case> cases;
  {
    Case c{"a bone outside the mesh", arm, {}, {2}, 0};
    c.rig.bones.push_back({{0, 5, 0}, {1, 5, 0}});
    cases.push_back(std::move(c));
  }
  {
    Case c{"zero-area triangles, a collapsed one and an isolated point",
           arm,
           {{0, 1, "a point in no triangle with an area"},
            {1, 3, "a point in no triangle with an area"},
            {2, 1, "a point in no triangle"},
            {3, 3, "a point in no triangle with an area"}},
           {},
           0};
    Mesh& m = c.rig.mesh;
    const auto& t = arm.mesh.triangles[40];  // a sliver on an edge of the arm, of no area
    const Vec3& a = m.positions[t[0]];
    const Vec3& b = m.positions[t[1]];
    m.positions.push_back({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2});
    m.triangles.push_back({t[0], t[1], static_cast<std::uint32_t>(n)});
    m.positions.insert(m.positions.end(),
                       {{0.5, 0.1, 0}, {1, 0.1, 0}, {1.5, 0.1, 0}});  // three in a line
    m.triangles.push_back({static_cast<std::uint32_t>(n + 1), static_cast<std::uint32_t>(n + 2),
                           static_cast<std::uint32_t>(n + 3)});
    m.positions.push_back({1, 0.2, -0.1});  // inside the arm's box, so the frame is the same
    const auto collapsed = static_cast<std::uint32_t>(m.positions.size());  // one point, welded
    m.positions.insert(m.positions.end(), 3, Vec3{1.5, -0.1, 0.1});
    m.triangles.push_back({collapsed, collapsed + 1, collapsed + 2});
    cases.push_back(std::move(c));
  }
  {
    // Clothes over the whole arm see no bone past the arm's skin: they take heat from the
    // nearest bones regardless, and say so.
    Case c{"clothes", arm, {}, {}, 1e-9};
    testing::addCapsule(c.rig.mesh, {0, 0, 0}, {2, 0, 0}, 0.35, 16, 16);
    c.fallbacks = {{1, static_cast<std::uint32_t>(c.rig.mesh.positions.size() - n),
                    "sees no bone: heat from the nearest bones through the surface"}};
    cases.push_back(std::move(c));
  }
  {
    Case c{"an edge of three triangles", arm, {}, {}, 0.05};  // the fin pulls a little on its edge
    Mesh& m = c.rig.mesh;
    const auto& t = arm.mesh.triangles[100];
    m.positions.push_back({m.positions[t[0]][0], 0.6, 0.6});
    m.triangles.push_back({t[0], t[1], static_cast<std::uint32_t>(n)});
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Binding binding = bindByBoneHeat(c.rig.mesh, c.rig.bones);
    expectWellFormed(binding, c.rig.mesh.positions.size(), c.rig.bones.size());
    EXPECT_EQ(binding.report.idleBones, c.idle);
    ASSERT_EQ(binding.report.fallbacks.size(), c.fallbacks.size());
    for (std::size_t i = 0; i < c.fallbacks.size(); ++i) {
      EXPECT_EQ(binding.report.fallbacks[i].part, c.fallbacks[i].part);
      EXPECT_EQ(binding.report.fallbacks[i].vertices, c.fallbacks[i].vertices);
      EXPECT_EQ(binding.report.fallbacks[i].reason, c.fallbacks[i].reason);
    }
    expectSameWeights(binding, clean, n, c.tolerance);
  }
}

}  // namespace
}  // namespace rigmint::bind
