/*
 * Checks what analyzeRig tells of a rig: its hierarchies, branch points and warnings. Some
 * skeletons are lists of points that the real writer turns into a scene file, with points of one
 * id shared between chains. Others are scene text put together by hand, for bones such as a
 * dangling transform with an exact offset and length. Either way the scene reader makes the Rig,
 * analyzeRig works on it, and the result is compared as one line of text, as counts or as bone
 * indices.
 */
#include "program/rig/rig_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "program/rig/scene_reader.h"
#include "tests/rig/rig_test_support.h"
#include "tests/rig/scene_reading.h"

namespace {

using namespace rig_test;
using rigmint::rig::analyzeRig;
using rigmint::rig::RigAnalysis;
using rigmint::rig::Warning;

// "hierarchies | branch points | warnings", each item as ROOT:BONES:DEPTH, NAME, or
// KIND NAMES @X,Y,Z.
std::string summary(const Rig& rig, const RigAnalysis& a) {
  // Each hierarchy is followed by a space, while each branch point and warning is preceded by one,
  // so a rig with neither ends in "| |". The expected strings depend on exactly this spacing.
  std::ostringstream out;
  for (const auto& h : a.hierarchies)
    out << rig.name(rig.bones[h.root]) << ":" << h.bones << ":" << h.depth << " ";
  out << "|";
  for (const int b : a.branchPoints) out << " " << rig.name(rig.bones[b]);
  out << " |";
  for (const Warning& w : a.warnings) {
    out << " " << rigmint::rig::warningName(w.kind);
    for (std::size_t i = 0; i < w.bones.size(); ++i)
      out << (i == 0 ? " " : ",") << rig.name(rig.bones[w.bones[i]]);
    // Six decimals, as the file has them.
    auto rounded = [](double v) { return std::round(v * 1e6) / 1e6 + 0.0; };
    // The + 0.0 in rounded turns a negative zero into a plain one. A coordinate of -1e-9 rounds to
    // -0.0, which would print as "-0" and miss the expected "0".
    out << " @" << rounded(w.position[0]) << "," << rounded(w.position[1]) << ","
        << rounded(w.position[2]);
  }
  return out.str();
}

TEST(RigAnalysis, FindsHierarchiesBranchPointsAndWarningsOfWrittenSkeletons) {
  struct Case {
    const char* what;
    std::vector<std::vector<ChainPointAt>> chains;
    std::string expected;
  };
  // BONES and DEPTH count control bones only: in the first case the shared point 2 gives one bone,
  // so there are four in all, and the longest path 1-2-3 is three deep. In the closed loop the
  // return to point 1 gets a bone of its own, CONTROL4, which is why the loop shows up as two
  // coincident bones rather than as a cycle.
  const Case cases[] = {
      {"a branch: 1-2-3 and 2-4",
       {{{1, {0, 0, 0}}, {2, {0, 1, 0}}, {3, {0, 2, 0}}}, {{2, {0, 1, 0}}, {4, {1, 1, 0}}}},
       "CONTROL1:4:3 | CONTROL2 |"},
      {"a branch at the root: 1-2 and 1-3",
       {{{1, {0, 0, 0}}, {2, {0, 1, 0}}}, {{1, {0, 0, 0}}, {3, {1, 0, 0}}}},
       "CONTROL1:3:2 | CONTROL1 |"},
      {"a chain that goes on from another's end is no branch",
       {{{1, {0, 0, 0}}, {2, {0, 1, 0}}}, {{2, {0, 1, 0}}, {3, {0, 2, 0}}}},
       "CONTROL1:3:3 | |"},
      {"two separate skeletons",
       {{{1, {0, 0, 0}}, {2, {0, 1, 0}}}, {{3, {5, 0, 0}}, {4, {5, 1, 0}}, {5, {5, 2, 0}}}},
       "CONTROL1:2:2 CONTROL3:3:3 | |"},
      {"an unmerged Y: three chains from three points at one place",
       {{{1, {0, 1, 0}}, {2, {1, 2, 0}}},
        {{3, {0, 1, 0}}, {4, {-1, 2, 0}}},
        {{5, {0, 1, 0}}, {6, {0, 0, 0}}}},
       "CONTROL1:2:2 CONTROL3:2:2 CONTROL5:2:2 | | coincident-control-bones "
       "CONTROL1,CONTROL3,CONTROL5 @0,1,0"},
      {"a closed loop 1-2-3-1",
       {{{1, {0, 0, 0}}, {2, {1, 0, 0}}, {3, {1, 1, 0}}, {1, {0, 0, 0}}}},
       "CONTROL1:4:4 | | coincident-control-bones CONTROL1,CONTROL4 @0,0,0"},
      {"a zero-length segment 1-2-3, 3 where 2 is",
       {{{1, {0, 0, 0}}, {2, {0, 1, 0}}, {3, {0, 1, 0}}}},
       "CONTROL1:3:3 | | coincident-control-bones CONTROL2,CONTROL3 @0,1,0 zero-length-segment "
       "TRANS2 @0,1,0"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // At rate 0.5 a transform bone covers only the middle half of its segment. The expected text
    // is the same for both rates, so the analysis has to work from the whole segment.
    for (const double rate : {1.0, 0.5}) {
      const fs::path file = dir.path() / "case.lws";
      writeChains(c.chains, rate, file);
      const Rig rig = rigmint::rig::readSceneFile(file.string());
      EXPECT_EQ(summary(rig, analyzeRig(rig)), c.expected) << c.what << ", rate " << rate;
    }
  }
}

// Positions given exactly, from the skeleton, decide what coincides.
TEST(RigAnalysis, TakesControlPositionsGivenExactly) {
  TempDir dir;
  const fs::path file = dir.path() / "near.lws";
  writeChains({{{1, {0, 0, 0}}, {2, {0, 1, 0}}}, {{3, {0, 1e-7, 0}}, {4, {0, -1, 0}}}}, 1, file);
  const Rig rig = rigmint::rig::readSceneFile(file.string());
  // The file rounds both roots to 0.000000.
  EXPECT_EQ(analyzeRig(rig).warnings.size(), 1u);
  rigmint::rig::AnalysisOptions exact;
  // One entry per bone of the rig, transform bones included. The four control bones come first in
  // a written scene, so indices 0 to 3 are CONTROL1 to CONTROL4.
  exact.controlPositions.resize(rig.bones.size());
  exact.controlPositions[0] = {0, 0, 0};
  exact.controlPositions[1] = {0, 1, 0};
  exact.controlPositions[2] = {0, 1e-7, 0};
  exact.controlPositions[3] = {0, -1, 0};
  // With no tolerance, the gap of 1e-7 between the two roots is enough to keep them apart, and the
  // warning goes away.
  exact.coincidence = 0;
  EXPECT_EQ(summary(rig, analyzeRig(rig, exact)), "CONTROL1:2:2 CONTROL3:2:2 | |");
}

TEST(RigAnalysis, FindsTransformBonesThatEndNowhere) {
  // The parent is counted from 1 among the object's bones; 0 leaves the ParentObject line out and
  // makes a root.
  auto block = [&](const std::string& name, const std::string& at, const std::string& hpb,
                   const std::string& length, int parent) {
    return "AddBone\nBoneName " + name + "\nBoneRestPosition " + at + "\nBoneRestDirection " + hpb +
           "\nBoneRestLength " + length + "\n" +
           (parent > 0 ? "ParentObject " + std::to_string(parent) + "\n" : "");
  };
  // TRANS2 hangs from CONTROL2 at 0 0 1 and starts 0.25 further on with length 0.5, the middle
  // half of a segment of length 1, which therefore ends at 0 0 2. CONTROL1 is expected as a branch
  // point although only one control bone hangs from it: two transform bones leave it.
  const std::string scene = "LWSC\n1\nAddNullObject Null\n" +
                            block("CONTROL1", "0 0 0", "0 0 0", "1", 0) +
                            block("CONTROL2", "0 0 1", "0 0 0", "1", 1) +
                            block("TRANS1", "0 0 0", "0 0 0", "1", 1) +       // meets CONTROL2
                            block("TRANS1", "0 0 0", "90 0 0", "1", 1) +      // ends at (1, 0, 0)
                            block("TRANS2", "0 0 0.25", "0 0 0", "0.5", 2) +  // rate 0.5: to 0 0 2
                            block("Tail", "0 0 0", "0 0 0", "3", 2);          // a plain bone
  const Rig rig = rigmint::rig::readSceneBytes(scene, "hand-made.lws");
  EXPECT_EQ(summary(rig, analyzeRig(rig)),
            "CONTROL1:2:2 | CONTROL1 | dangling-transform TRANS1 @1,0,0 dangling-transform TRANS2 "
            "@0,0,2");
}

// A hub with more spokes than are looked through one by one: the spokes that reach a joint are
// found through the grid, and the one that reaches none is still told.
TEST(RigAnalysis, FindsTheOneDanglingSpokeOfAWideStar) {
  constexpr int kSpokes = 20;
  auto block = [&](const std::string& name, const std::string& at, int heading, int parent) {
    return "AddBone\nBoneName " + name + "\nBoneRestPosition " + at + "\nBoneRestDirection " +
           std::to_string(heading) + " 0 0\nBoneRestLength 1\nParentObject " +
           std::to_string(parent) + "\n";
  };
  std::string scene =
      "LWSC\n1\nAddNullObject Null\nAddBone\nBoneName CONTROL1\n"
      "BoneRestPosition 0 0 0\nBoneRestDirection 0 0 0\nBoneRestLength 1\n";
  // Heading turns +z towards +x, so a spoke of length 1 at heading h ends at (sin h, 0, cos h),
  // where its joint is put.
  for (int k = 0; k < kSpokes; ++k) {
    const double h = k * 10 * 3.141592653589793 / 180;
    char at[64];
    std::snprintf(at, sizeof at, "%.6f 0 %.6f", std::sin(h), std::cos(h));
    scene += block("CONTROL" + std::to_string(k + 2), at, 0, 1);
  }
  for (int k = 0; k < kSpokes; ++k) scene += block("TRANS1", "0 0 0", k * 10, 1);
  // Heading 5 ends about 0.087 from the joints at 0 and 10 degrees, far more than rounding could
  // explain.
  scene += block("TRANS1", "0 0 0", 5, 1);  // between two joints
  const Rig rig = rigmint::rig::readSceneBytes(scene, "star.lws");
  std::vector<int> dangling;
  for (const auto& w : analyzeRig(rig).warnings) {
    EXPECT_EQ(w.kind, rigmint::rig::WarningKind::kDanglingTransform);
    dangling.insert(dangling.end(), w.bones.begin(), w.bones.end());
  }
  // Bone 0 is the hub, 1 to 20 are the joints and 21 to 40 their spokes, so the extra spoke is
  // bone 41.
  EXPECT_EQ(dangling, std::vector<int>{1 + 2 * kSpokes});
}

// Deep hierarchies of arbitrary coordinates gather rounding along every path; none of it may
// read as a warning.
TEST(RigAnalysis, WarnsOfNothingInCleanRandomSkeletons) {
  std::mt19937 random(99);
  std::uniform_real_distribution<double> step(-1, 1);
  TempDir dir;
  std::vector<std::vector<ChainPointAt>> chains;
  std::vector<ChainPointAt> all{{1, {0, 0, 0}}};
  int id = 2;
  for (int c = 0; c < 60; ++c) {
    // Starting from a point already used, with its id, ties every chain to the first one, hence
    // the single hierarchy expected below.
    std::vector<ChainPointAt> chain{all[random() % all.size()]};
    for (int k = 0; k < 40; ++k) {
      // This reference is into chain itself, and push_back may move the points, so it is taken
      // anew on each turn.
      const Vec3& from = chain.back().at;
      chain.push_back(
          {id++, {from[0] + step(random), from[1] + step(random), from[2] + step(random)}});
      all.push_back(chain.back());
    }
    chains.push_back(chain);
  }
  const fs::path file = dir.path() / "deep.lws";
  writeChains(chains, 1, file);
  const Rig rig = rigmint::rig::readSceneFile(file.string());
  const RigAnalysis a = analyzeRig(rig);
  ASSERT_EQ(a.hierarchies.size(), 1u);
  // 1 + 60 x 40 = 2401 points: a chain's starting point is already in all and adds no bone.
  EXPECT_EQ(a.hierarchies[0].bones, all.size());
  EXPECT_TRUE(a.warnings.empty()) << summary(rig, a);
}

}  // namespace
