#include "program/export/armature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "program/export/names.h"
#include "rig_maker.h"

namespace rigmint::exporter {
namespace {

using ::testing::ElementsAre;
using testing::RigMaker;

struct Expected {
  std::string name;
  std::string parent;  // "" for the root
  Vec3 start, end;     // right-handed
  bool tip;
};

std::string parentName(const Armature& a, const ArmatureBone& b) {
  return b.parent < 0 ? "" : a.name(static_cast<std::size_t>(b.parent));
}

void expectBones(const Armature& a, const std::vector<Expected>& expected) {
  ASSERT_EQ(a.bones.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ArmatureBone& b = a.bones[i];
    const Mat3& frame = a.frames[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(a.name(i), e.name);
    EXPECT_EQ(parentName(a, b), e.parent);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(b.start[k], e.start[k], 1e-12);
      EXPECT_NEAR(b.end[k], e.end[k], 1e-12);
    }
    EXPECT_EQ(b.hasTip, e.tip);
    // The joint's +y runs along the bone, and its axes are square.
    const Vec3 d = {b.end[0] - b.start[0], b.end[1] - b.start[1], b.end[2] - b.start[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(frame[k][1], d[k] / len, 1e-12);
    for (int i2 = 0; i2 < 3; ++i2) {
      for (int j = 0; j < 3; ++j) {
        double dotp = 0;
        for (int k = 0; k < 3; ++k) dotp += frame[k][i2] * frame[k][j];
        EXPECT_NEAR(dotp, i2 == j ? 1 : 0, 1e-12);
      }
    }
  }
}

RigMaker points(std::map<int, Vec3> p, double rate = 1) {
  RigMaker m;
  m.points = std::move(p);
  m.rate = rate;
  return m;
}

// Scene z turns into -z throughout.
TEST(Armature, ChainFollowsItsPointsWithZMirrored) {
  const auto rig = points({{1, {0, 0, 0}}, {2, {0, 1, 2}}, {3, {1, 1, 2}}}).make({{1, 2, 3}});
  const Armature a = buildArmature(rig);
  expectBones(a, {{"TRANS1", "", {0, 0, 0}, {0, 1, -2}, false},
                  {"TRANS2", "TRANS1", {0, 1, -2}, {1, 1, -2}, true}});
  EXPECT_EQ(a.rootName, "Null");
  EXPECT_EQ(a.tipName(1), "TRANS2_end");
  EXPECT_TRUE(a.leftOut.empty());
  // The drawing: a point per joint, each bound to the bone that leads into it.
  EXPECT_EQ(a.points.size(), 3u);
  EXPECT_THAT(a.pointBone, ElementsAre(0, 0, 1));
  ASSERT_EQ(a.lines.size(), 2u);
  EXPECT_EQ(a.lines[1].from, 1);
  EXPECT_EQ(a.lines[1].to, 2);
}

TEST(Armature, BranchesHangFromTheBoneLeadingIntoTheirStart) {
  // A Y: 1-2-3 and 2-4, where both segments leaving CONTROL2 carry the name TRANS2.
  const auto rig = points({{1, {0, 0, 0}}, {2, {0, 1, 0}}, {3, {-1, 2, 0}}, {4, {1, 2, 0}}})
                       .make({{1, 2, 3}, {2, 4}});
  expectBones(buildArmature(rig), {{"TRANS1", "", {0, 0, 0}, {0, 1, 0}, false},
                                   {"TRANS2", "TRANS1", {0, 1, 0}, {-1, 2, 0}, true},
                                   {"TRANS2_2", "TRANS1", {0, 1, 0}, {1, 2, 0}, true}});
}

TEST(Armature, StarAtARootAndSeparateSkeletonsHangFromTheRoot) {
  const auto rig = points({{1, {0, 0, 0}},
                           {2, {1, 0, 0}},
                           {3, {0, 1, 0}},
                           {4, {0, 0, 1}},
                           {5, {5, 0, 0}},
                           {6, {5, 1, 0}}})
                       .make({{1, 2}, {1, 3}, {1, 4}, {5, 6}});
  const Armature a = buildArmature(rig);
  expectBones(a, {{"TRANS1", "", {0, 0, 0}, {1, 0, 0}, true},
                  {"TRANS1_2", "", {0, 0, 0}, {0, 1, 0}, true},
                  {"TRANS1_3", "", {0, 0, 0}, {0, 0, -1}, true},
                  {"TRANS5", "", {5, 0, 0}, {5, 1, 0}, true}});
  EXPECT_THAT(hierarchyOf(a).roots, ElementsAre(0, 1, 2, 3));
}

// A hub with more spokes than are searched one by one, each spoke continued outwards: every
// outer bone must hang from its own spoke, which ends exactly at its point.
TEST(Armature, EverySpokeOfAWideFanFindsItsOwnEnd) {
  constexpr int kSpokes = 40;
  std::map<int, Vec3> at{{0, {0, 0, 0}}};
  std::vector<std::vector<int>> chains;
  for (int k = 1; k <= kSpokes; ++k) {
    const double a = 2 * 3.141592653589793 * k / kSpokes;
    at[k] = {std::cos(a), std::sin(a), 0};
    at[100 + k] = {2 * std::cos(a), 2 * std::sin(a), 0.5};
    chains.push_back({0, k, 100 + k});
  }
  const auto rig = points(at).make(chains);
  const Armature a = buildArmature(rig);
  ASSERT_EQ(a.bones.size(), 2u * kSpokes);
  int outer = 0;
  for (std::size_t n = 0; n < a.bones.size(); ++n) {
    const ArmatureBone& b = a.bones[n];
    SCOPED_TRACE(a.name(n));
    if (b.parent < 0) {
      EXPECT_FALSE(b.hasTip);
      continue;
    }
    ++outer;
    const ArmatureBone& spoke = a.bones[b.parent];
    EXPECT_LT(spoke.parent, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(spoke.end[i], b.start[i]);
  }
  EXPECT_EQ(outer, kSpokes);
}

TEST(Armature, AtOtherRatesBonesSpanTheirShareAndKeepTheirParents) {
  // Rate 0.5: each bone covers the middle half of its segment; no child starts at a bone's
  // end, so every bone has a tip.
  const auto rig = points({{1, {0, 0, 0}}, {2, {0, 4, 0}}, {3, {4, 4, 0}}}, 0.5).make({{1, 2, 3}});
  expectBones(buildArmature(rig), {{"TRANS1", "", {0, 1, 0}, {0, 3, 0}, true},
                                   {"TRANS2", "TRANS1", {1, 4, 0}, {3, 4, 0}, true}});
}

TEST(Armature, ZeroLengthSegmentsAreLeftOutAndTheirChildrenMoveUp) {
  // 1-2-2'-3 with 2' at the same place as 2: the segment 2-2' has no direction.
  const auto rig =
      points({{1, {0, 0, 0}}, {2, {0, 1, 0}}, {7, {0, 1, 0}}, {3, {0, 2, 0}}}).make({{1, 2, 7, 3}});
  const Armature a = buildArmature(rig);
  expectBones(a, {{"TRANS1", "", {0, 0, 0}, {0, 1, 0}, false},
                  {"TRANS3", "TRANS1", {0, 1, 0}, {0, 2, 0}, true}});
  ASSERT_EQ(a.leftOut.size(), 1u);
  EXPECT_EQ(rig.name(rig.bones[a.leftOut[0].sceneBone]), "TRANS2");
}

TEST(Armature, AClosedLoopIsAChainWhoseLastPointIsANewJoint) {
  const auto rig = points({{1, {0, 0, 0}}, {2, {1, 0, 0}}, {3, {0, 1, 0}}}).make({{1, 2, 3, 1}});
  expectBones(buildArmature(rig), {{"TRANS1", "", {0, 0, 0}, {1, 0, 0}, false},
                                   {"TRANS2", "TRANS1", {1, 0, 0}, {0, 1, 0}, false},
                                   {"TRANS3", "TRANS2", {0, 1, 0}, {0, 0, 0}, true}});
}

TEST(Armature, BonesOfOtherWritersKeepTheirPlaceInTheHierarchy) {
  // A plain bone under a control bone, a transform bone under the plain bone, and a transform
  // bone that ends at no control bone.
  auto rig = points({{1, {0, 0, 0}}, {2, {0, 1, 0}}}).make({{1, 2}});
  rig::Bone plain = rig.bones[2];  // TRANS1, from 1 to 2
  plain.kind = rig::BoneKind::kOther;
  rig.setName(plain, "Hip bone");
  plain.parent = 1;  // CONTROL2
  plain.worldStart = {0, 1, 0};
  plain.worldAxis = {0, 1, 0};
  plain.restLength = 1;
  rig.bones.push_back(plain);
  rig::Bone dangling = plain;
  dangling.kind = rig::BoneKind::kTransform;
  rig.setName(dangling, "TRANS1.2");  // made portable, a name the numbered ones must step around
  dangling.parent = 3;
  dangling.worldStart = {0, 2, 0};
  dangling.worldAxis = {1, 0, 0};
  rig.bones.push_back(dangling);
  rig.bones.push_back(rig.bones[2]);  // a second TRANS1 on the same segment
  const Armature a = buildArmature(rig);
  expectBones(a, {{"TRANS1", "", {0, 0, 0}, {0, 1, 0}, false},
                  {"Hip_bone", "TRANS1", {0, 1, 0}, {0, 2, 0}, false},
                  {"TRANS1_2", "Hip_bone", {0, 2, 0}, {1, 2, 0}, true},
                  {"TRANS1_3", "", {0, 0, 0}, {0, 1, 0}, true}});
}

// Each joint's axes are its parent's turned by the shortest arc onto its bone: seen from the
// parent, the turn's axis is square to the parent's +y, so the joint has no twist about it. A
// bone straight back along its parent turns half a turn about the parent's x.
TEST(Armature, JointsTurnByTheShortestArcFromTheirParent) {
  const auto rig = points({{1, {0, 1, 0}},
                           {2, {0.05, 0.5, 0.1}},
                           {3, {0, 0, 0}},
                           {4, {0, 0, 0.3}},
                           {5, {0.2, 0.1, 0.5}},
                           {6, {0, 0, 0.3}},  // straight back along the bone before
                           {7, {0, 0, 0.2}}})
                       .make({{1, 2, 3, 4, 5, 6, 7}});
  const Armature a = buildArmature(rig);
  ASSERT_EQ(a.bones.size(), 6u);
  const Mat3 world = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (std::size_t n = 0; n < a.bones.size(); ++n) {
    const ArmatureBone& b = a.bones[n];
    const Mat3& frame = a.frames[n];
    SCOPED_TRACE(a.name(n));
    const Mat3& p = b.parent < 0 ? world : a.frames[b.parent];
    Mat3 local{};  // p^T frame
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) local[i][j] += p[k][i] * frame[k][j];
      }
    }
    // The quaternion's y part, 4 w y = m02 - m20, is 0: no turn about the parent's +y.
    EXPECT_NEAR(local[0][2] - local[2][0], 0, 1e-12);
    if (local[1][1] < -1 + 1e-9) {  // turned back: half a turn about x
      EXPECT_NEAR(local[0][0], 1, 1e-12);
      EXPECT_NEAR(local[2][2], -1, 1e-12);
    }
  }
  // The one from point 5 to point 6 is the bone that turns back.
  int back = 0;
  for (std::size_t n = 0; n < a.bones.size(); ++n) {
    const int parent = a.bones[n].parent;
    if (parent < 0) continue;
    const Mat3& p = a.frames[parent];
    const Mat3& f = a.frames[n];
    back += p[0][1] * f[0][1] + p[1][1] * f[1][1] + p[2][1] * f[2][1] < -0.999;
  }
  EXPECT_EQ(back, 1);
}

// A bone shorter than the tolerance whose segment's end is its own start: it keeps the scene's
// end, so that it has a direction (it had none, and its rotation was written as NaN).
TEST(Armature, ABoneMatchedToASegmentWithoutDirectionKeepsItsOwnEnd) {
  auto rig = points({{1, {0, 0, 0}}, {2, {0, 0, 0}}}).make({{1, 2}});
  rig::Bone& t = rig.bones[2];
  ASSERT_EQ(rig.name(t), "TRANS1");
  t.restLength = 1e-6;
  t.worldAxis = {0, 0, 1};
  const Armature a = buildArmature(rig);
  expectBones(a, {{"TRANS1", "", {0, 0, 0}, {0, 0, -1e-6}, true}});
}

TEST(Names, MadeUpNamesNeverTakeASceneName) {
  NameTable names({"TRANS3", "TRANS3", "TRANS3_2", "Null", "a b", "a_b", "x.y", "x:y"});
  EXPECT_EQ(names.own("TRANS3"), "TRANS3");
  EXPECT_EQ(names.own("TRANS3"), "TRANS3_3");  // TRANS3_2 is the scene's
  EXPECT_EQ(names.own("TRANS3_2"), "TRANS3_2");
  EXPECT_EQ(names.own("TRANS3"), "TRANS3_4");
  EXPECT_EQ(names.made("Null"), "Null_2");
  EXPECT_EQ(names.own("a b"), "a_b_2");  // a_b is the scene's own
  EXPECT_EQ(names.own("a_b"), "a_b");
  EXPECT_EQ(names.own("x.y"), "x_y");
  EXPECT_EQ(names.own("x:y"), "x_y_2");
  EXPECT_EQ(names.made("TRANS3_end"), "TRANS3_end");
}

TEST(Names, PortableNamesKeepUtf8AndReplaceWhatImportersChange) {
  const std::string longName(70, 'a');
  const std::string longUtf8 =
      std::string(62, 'a') + "\xc3\xb6";  // the 2-byte letter would end past 63
  const struct {
    std::string scene, portable;
  } cases[] = {
      {"Kn\xc3\xb6"
       "chel",
       "Kn\xc3\xb6"
       "chel"},
      {"Kn\xf6"
       "chel",
       "Kn_chel"},  // Latin-1, not UTF-8
      {"a\tb\x7f"
       "c d",
       "a_b_c_d"},
      {"\xc0\xaf", "__"},  // an overlong '/'
      {"[a].b:c/d@e\"f%g", "_a__b_c_d_e_f_g"},
      {"", "bone"},
      {longName, std::string(63, 'a')},
      {longUtf8, std::string(62, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(portableName(c.scene), c.portable) << c.scene;
  // Numbered names stay within the length too.
  NameTable names({longName, longName});
  EXPECT_EQ(names.own(longName), std::string(63, 'a'));
  EXPECT_EQ(names.own(longName), std::string(61, 'a') + "_2");
}

// The armature keeps names of the plug-in's numbering as a number: every other name, however
// like one, comes back as it was set, and a tip named after its bone keeps its name when the
// bone is named again.
TEST(Armature, NamesComeBackAsSet) {
  const std::string names[] = {"TRANS1",
                               "CONTROL12",
                               "TRANS0",
                               "TRANS01",
                               "TRANS",
                               "TRANS-1",
                               "TRANS1_end",
                               "CONTROL4294967295",
                               "TRANS4294967296",
                               "trans1",
                               "",
                               "Kn\xc3\xb6"
                               "chel"};
  Armature a;
  a.bones.resize(std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    a.setName(i, names[i]);
    a.setTipName(i, names[i].empty() ? "" : names[i] + "_end");
  }
  a.setTipName(1, "elsewhere");
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(a.name(i), names[i]);
    EXPECT_EQ(a.tipName(i), i == 1 ? "elsewhere" : names[i].empty() ? "" : names[i] + "_end");
  }
  a.setName(0, "TRANS7");
  EXPECT_EQ(a.name(0), "TRANS7");
  EXPECT_EQ(a.tipName(0), "TRANS1_end");
}

}  // namespace
}  // namespace rigmint::exporter
