// The scene reader on every golden scene, on scenes the real writer makes of random skeletons,
// on what other writers may add to a scene, and on broken scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "program/readers/mesh.h"
#include "program/rig/rig.h"
#include "program/rig/scene_reader.h"
#include "tests/rig/rig_test_support.h"
#include "tests/rig/scene_reading.h"

namespace {

using namespace rig_test;
using rigmint::rig::Bone;
using rigmint::rig::BoneCounts;
using rigmint::rig::BoneKind;
using rigmint::rig::readSceneBytes;
using rigmint::rig::readSceneFile;
using rigmint::rig::SceneError;

// Both directories are set by the build, so the tests do not depend on the folder they are run
// from.
const std::string kGolden = RIGMINT_GOLDEN_DIR "/";
const std::string kExamples = RIGMINT_SOURCE_DIR "/examples/";

// Every transform bone's segment ends where a control bone stands: with rate 1 the bone's own
// end, start + direction x length.
void expectSegmentsEndAtControlBones(const Rig& rig) {
  for (std::size_t t = 0; t < rig.bones.size(); ++t) {
    const Bone& bone = rig.bones[t];
    if (bone.kind != BoneKind::kTransform) continue;
    double nearest = INFINITY;
    for (const Bone& c : rig.bones) {
      if (c.kind == BoneKind::kControl)
        nearest = std::min(nearest, distance(c.worldStart, rigmint::rig::segmentEnd(rig, bone)));
    }
    EXPECT_LE(nearest, roundingBound(rig, t, bone.restLength) * 2)
        << rig.file << ": " << rig.name(bone) << " at line " << bone.line;
  }
}

TEST(SceneReader, ReadsEveryGoldenScene) {
  struct Case {
    const char* scene;
    std::size_t control, transform;
    const char* skeleton;  // what it was made of, or nullptr
    int layer;
  };
  const Case cases[] = {
      {"program/biped.lws", 22, 21, "biped.lwo", 1},
      {"program/biped_obj.lws", 22, 21, "biped.obj", 1},
      {"program/hand.lws", 17, 16, "hand_lwo2.lwo", 1},
      {"program/hand_obj.lws", 17, 16, "hand.obj", 1},
      {"program/staff.lws", 3, 2, "biped.lwo", 2},
      {"program/tree.lws", 15, 14, "tree.obj", 1},
      {"plugin/two_chains.lws", 4, 3, nullptr, 0},
      {"scene/branch.scene", 4, 3, nullptr, 0},
      {"scene/no_chains.scene", 0, 0, nullptr, 0},
      {"scene/overview_run.scene", 4, 3, nullptr, 0},
      {"scene/repeated_point.scene", 6, 5, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const Rig rig = readSceneFile(kGolden + c.scene);
    ASSERT_EQ(rig.bones.size(), c.control + c.transform);
    ASSERT_EQ(rig.objects, std::vector<std::string>{"Null"});
    for (const BoneCounts& counts : {rigmint::rig::countSceneBones(kGolden + c.scene),
                                     rigmint::rig::tallySceneBones(kGolden + c.scene)}) {
      EXPECT_EQ(counts.control, c.control);
      EXPECT_EQ(counts.transform, c.transform);
      EXPECT_EQ(counts.other, 0u);
    }
    for (std::size_t i = 0; i < rig.bones.size(); ++i) {
      const Bone& b = rig.bones[i];
      SCOPED_TRACE(rig.name(b));
      if (i < c.control) {
        // CONTROLn, numbered as written, hanging from an earlier control bone.
        EXPECT_EQ(b.kind, BoneKind::kControl);
        EXPECT_EQ(rig.name(b), "CONTROL" + std::to_string(i + 1));
        EXPECT_EQ(rig.nameNumber(b), static_cast<int>(i + 1));
        EXPECT_EQ(b.worldAxis, (Vec3{0, 0, 1}));  // turned by no rest direction
        EXPECT_LT(b.parent, static_cast<int>(i));
      } else {
        // TRANSn hangs from CONTROLn, the control bone where its segment starts.
        EXPECT_EQ(b.kind, BoneKind::kTransform);
        ASSERT_GE(b.parent, 0);
        EXPECT_EQ(b.parent, rig.nameNumber(b) - 1);
      }
    }
    expectSegmentsEndAtControlBones(rig);
    if (c.skeleton == nullptr) continue;
    // Each control bone stands on a point of the skeleton, and every point is reached.
    const rigmint::Mesh mesh = rigmint::readMeshFile(kExamples + c.skeleton);
    const rigmint::MeshLayer& layer = rigmint::layerForNumber(mesh, c.layer, c.skeleton);
    std::vector<bool> reached(layer.points.size());
    for (std::size_t i = 0; i < c.control; ++i) {
      std::size_t best = 0;
      for (std::size_t p = 1; p < layer.points.size(); ++p) {
        if (distance(layer.points[p], rig.bones[i].worldStart) <
            distance(layer.points[best], rig.bones[i].worldStart))
          best = p;
      }
      EXPECT_LE(distance(layer.points[best], rig.bones[i].worldStart), roundingBound(rig, i, 0));
      reached[best] = true;
    }
    EXPECT_EQ(std::count(reached.begin(), reached.end(), true),
              static_cast<std::ptrdiff_t>(c.control));
  }
}

// Random skeletons through the real writer: every control bone lands on its point, and every
// transform bone on its segment, from start + offset to end.
TEST(SceneReader, ComposesTheWriterOwnConventionOnRandomSkeletons) {
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> coordinate(-5, 5);
  std::uniform_int_distribution<int> choice(0, 9);
  TempDir dir;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::vector<ChainPointAt>> chains;
    std::vector<ChainPointAt> all;
    int nextId = 1;
    auto fresh = [&](const Vec3& from) {
      Vec3 at{coordinate(random), coordinate(random), coordinate(random)};
      switch (choice(random)) {
        case 0:
          at = from;
          break;  // zero length
        case 1:
          at = {from[0], at[1], from[2]};
          break;  // straight up or down
        case 2:
          at = {at[0], from[1], from[2]};
          break;  // along x
        case 3:
          at = {from[0], from[1], at[2]};
          break;  // along z
        case 4:
          for (double& v : at) v = std::round(v * 64) / 64;
          break;  // short decimals
        default:
          break;
      }
      const ChainPointAt p{nextId++, at};
      all.push_back(p);
      return p;
    };
    const int chainCount = 1 + round * 3;
    for (int c = 0; c < chainCount; ++c) {
      std::vector<ChainPointAt> chain;
      if (!all.empty() && choice(random) < 6) {
        chain.push_back(all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(random)]);
      } else {
        chain.push_back(fresh({0, 0, 0}));
      }
      const int length = 1 + choice(random);
      for (int k = 0; k < length; ++k) chain.push_back(fresh(chain.back().at));
      chains.push_back(chain);
    }
    const double rate = round % 3 == 0 ? 1.0 : round % 3 == 1 ? 0.5 : 0.3;
    const fs::path file = dir.path() / "random.lws";
    const RunState run = writeChains(chains, rate, file);
    const Rig rig = readSceneFile(file.string());

    std::size_t controls = 0;
    for (const Bone& b : rig.bones) controls += b.kind == BoneKind::kControl;
    std::size_t t = controls;  // transform bones follow in the order of the written chains
    for (const Chain& chain : run.chains) {
      for (std::size_t k = 0; k < chain.points.size(); ++k) {
        const ChainPoint& p = chain.points[k];
        const Vec3 at{p.position[0], p.position[1], p.position[2]};
        const auto c = static_cast<std::size_t>(p.boneNumber - 1);
        EXPECT_LE(distance(rig.bones[c].worldStart, at), roundingBound(rig, c, 0));
        if (k + 1 == chain.points.size()) continue;
        const ChainPoint& e = chain.points[k + 1];
        const Vec3 end{e.position[0], e.position[1], e.position[2]};
        const Bone& bone = rig.bones[t];
        ASSERT_EQ(bone.kind, BoneKind::kTransform);
        Vec3 start{}, stop{};
        for (int i = 0; i < 3; ++i) {
          const double d = end[i] - at[i];
          start[i] = at[i] + d * (1 - rate) / 2;
          stop[i] = at[i] + d * (1 + rate) / 2;
        }
        const double bound = roundingBound(rig, t, distance(at, end)) + 1e-6;
        EXPECT_LE(distance(bone.worldStart, start), bound) << rig.name(bone);
        EXPECT_LE(distance(worldEnd(bone), stop), bound) << rig.name(bone);
        EXPECT_LE(distance(rigmint::rig::segmentEnd(rig, bone), end), bound * 2) << rig.name(bone);
        ++t;
      }
    }
    EXPECT_EQ(t, rig.bones.size());
  }
}

// Rotations compose as the format says: heading about +y, pitch about +x, bank about +z. An
// angle of very many whole turns turns as its remainder does (not a not-a-number, not a guess
// from its rounded radians).
TEST(SceneReader, RestRotationTurnsTheBoneAxisAsTheFormatSays) {
  struct Case {
    Vec3 hpb;
    Vec3 z;  // where the bone's own +z points
    Vec3 x;  // and its own +x
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
      {{90, 0, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, -90, 0}, {0, 1, 0}, {1, 0, 0}},
      {{0, -270, 0}, {0, -1, 0}, {1, 0, 0}},
      {{180, -45, 0}, {0, std::sqrt(0.5), -std::sqrt(0.5)}, {-1, 0, 0}},
      {{0, 0, 90}, {0, 0, 1}, {0, 1, 0}},
      {{90, 0, 90}, {1, 0, 0}, {0, 1, 0}},
      {{360 * 0x1p40 + 90, 0, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, -360 * 0x1p40 - 90, 0}, {0, 1, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    const rigmint::rig::Mat3 m = rigmint::rig::restRotation(c.hpb);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(m[i][2], c.z[i], 1e-15) << c.hpb[0] << " " << c.hpb[1] << " " << c.hpb[2];
      EXPECT_NEAR(m[i][0], c.x[i], 1e-15) << c.hpb[0] << " " << c.hpb[1] << " " << c.hpb[2];
    }
  }
}

// Composed in place, the pose is what composing every bone's whole frame down the hierarchy
// gives, to the bit: bones turned or not (also by a bank alone, which leaves a zero's sign),
// parents whose frame is not the one kept last, leaves and the bones after them; also with the
// bones without children placed by jobs, run here in reverse order.
TEST(SceneReader, ComposesThePoseAsWholeFramesWould) {
  using rigmint::rig::Mat3;
  auto times = [](const Mat3& a, const Mat3& b) {
    Mat3 out{};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c)
        out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    }
    return out;
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<double> angle(-360, 360), offset(-2, 2);
  Rig rig;
  for (int i = 0; i < 100000; ++i) {
    Bone& b = rig.bones.emplace_back();
    b.parent = i == 0 || random() % 8 == 0 ? -1 : static_cast<int>(random() % i);
    b.restLength = 1;
    b.worldStart = {offset(random), offset(random), offset(random)};
    switch (random() % 4) {
      case 0:
        b.worldAxis = {0, 0, 0};
        break;
      case 1:
        b.worldAxis = {0, 0, angle(random)};
        break;
      default:
        b.worldAxis = {angle(random), angle(random), angle(random)};
    }
  }
  std::vector<Mat3> frames;
  std::vector<Vec3> starts;
  for (const Bone& b : rig.bones) {
    Mat3 frame = rigmint::rig::restRotation(b.worldAxis);
    Vec3 start = b.worldStart;
    if (b.parent >= 0) {
      const Mat3& p = frames[b.parent];
      for (int r = 0; r < 3; ++r) {
        start[r] = starts[b.parent][r] + (p[r][0] * b.worldStart[0] + p[r][1] * b.worldStart[1] +
                                          p[r][2] * b.worldStart[2]);
      }
      frame = times(p, frame);
    }
    frames.push_back(frame);
    starts.push_back(start);
  }
  const rigmint::rig::RunEach backwards = [](std::size_t count,
                                             const std::function<void(std::size_t)>& job) {
    for (std::size_t k = count; k-- > 0;) job(k);
  };
  for (const rigmint::rig::RunEach& jobs : {rigmint::rig::RunEach(), backwards}) {
    Rig composed = rig;
    rigmint::rig::composeWorldPose(composed, jobs);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < rig.bones.size(); ++i) {
      const Vec3 axis{frames[i][0][2], frames[i][1][2], frames[i][2][2]};
      if (std::memcmp(&composed.bones[i].worldStart, &starts[i], sizeof(Vec3)) != 0 ||
          std::memcmp(&composed.bones[i].worldAxis, &axis, sizeof(Vec3)) != 0) {
        ADD_FAILURE() << "bone " << i << (jobs ? " by jobs" : "");
        if (++wrong == 10) break;
      }
    }
  }
}

// A scene as another writer might give it: LF line ends, blank lines, keywords and blocks this
// reader does not know, several objects, lines longer than the pieces a file is read in.
TEST(SceneReader, SkipsWhatItDoesNotUse) {
  const std::string bone =
      "AddBone\nBoneName CONTROL1\nBoneRestPosition 1 2 3\n"
      "BoneRestDirection 0 0 0\nBoneRestLength 1\n";
  const std::string text =
      "LWSC\n3\n\nFirstFrame 1\nSomethingNew 1 2 3\n  4 5 6\n"
      "LoadObjectLayer 1 Objects/Arm.lwo\nShowObject 8 7\nParentObject 1\n"
      "AddBone\r\nBoneName Shoulder\r\n\r\nBoneFalloffType 2\r\nShowBone 0 4\r\nBoneActive 1\r\n"
      "BoneRestPosition +1.5 1e-3 -0\r\nBoneRestDirection 10 -20 30\r\nBoneRestLength 2.5\r\n"
      "BoneMotion\nNumChannels 9\nChannel 0\n{ Envelope\n  1\n  Key 0 0 0 0 0 0 0 0 0\n"
      "  BoneName inside a block is data\n}\n"
      "Plugin BoneMotionHandler 1 Something\nBoneName inside a plug-in block is data\n"
      "EndPlugin\n" +
      std::string(3 << 20, 'x') + "\n" + bone +
      "ParentObject 1\nBoneWeightMapName Arm\n\nAddNullObject Second\n" + bone +
      "AddBone\nBoneName TRANS1\nBoneRestPosition 0 0 0\nBoneRestDirection 0 -1.#IND00 0\n"
      "BoneRestLength 1.#INF00\nParentObject 1\nAddLight\nParentObject 7\nShowCamera 1 7\n";
  TempDir dir;
  const fs::path file = dir.path() / "other.lws";
  std::ofstream(file, std::ios::binary) << text;
  for (const Rig& rig : {readSceneFile(file.string()), readSceneBytes(text, file.string())}) {
    ASSERT_EQ(rig.bones.size(), 4u);
    EXPECT_EQ(rig.objects, (std::vector<std::string>{"1 Objects/Arm.lwo", "Second"}));
    const Bone& shoulder = rig.bones[0];
    EXPECT_EQ(rig.name(shoulder), "Shoulder");
    EXPECT_EQ(shoulder.kind, BoneKind::kOther);
    EXPECT_FALSE(shoulder.visible);
    EXPECT_EQ(shoulder.color, 4);
    EXPECT_TRUE(shoulder.active);
    EXPECT_EQ(shoulder.worldStart, (Vec3{1.5, 0.001, 0}));
    const rigmint::rig::Mat3 turn = rigmint::rig::restRotation({10, -20, 30});
    EXPECT_EQ(shoulder.worldAxis, (Vec3{turn[0][2], turn[1][2], turn[2][2]}));
    EXPECT_EQ(shoulder.restLength, 2.5);
    EXPECT_EQ(shoulder.line, 10);
    // ParentObject counts the bones of its own object.
    EXPECT_EQ(rig.bones[1].parent, 0);
    EXPECT_EQ(rig.bones[1].object, 0);
    EXPECT_EQ(rig.bones[2].parent, -1);
    EXPECT_EQ(rig.bones[2].object, 1);
    EXPECT_EQ(rig.bones[3].parent, 2);
    EXPECT_EQ(rig.bones[3].kind, BoneKind::kTransform);
    EXPECT_EQ(rig.bones[3].restLength, INFINITY);
    EXPECT_EQ(rig.bones[3].worldAxis,
              (Vec3{0, 0, 1}));  // the angle that is no number turns nothing
    // The child of a turned bone is placed in its frame.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(rig.bones[1].worldStart[i],
                  shoulder.worldStart[i] + turn[i][0] * 1 + turn[i][1] * 2 + turn[i][2] * 3, 1e-12);
    }
  }
  const BoneCounts counts = rigmint::rig::countSceneBones(file.string());
  EXPECT_EQ(counts.control, 2u);
  EXPECT_EQ(counts.transform, 1u);
  EXPECT_EQ(counts.other, 1u);
}

// A bone's name comes back as written however it is spelled: plain CONTROLn and TRANSn are made
// again from kind and number, every other spelling is kept as it stands, also when no bone of
// the scene has a plain name.
TEST(SceneReader, GivesEveryBoneNameBackAsWritten) {
  struct Case {
    std::string name;
    BoneKind kind;
    int number;
    bool plain = false;
  };
  const Case cases[] = {
      {"CONTROL1", BoneKind::kControl, 1, true},
      {"TRANS2147483647", BoneKind::kTransform, 2147483647, true},
      {"CONTROL0", BoneKind::kControl, 0, true},
      {"CONTROL007", BoneKind::kControl, 7},
      {"TRANS00", BoneKind::kTransform, 0},
      {"TRANS2147483648", BoneKind::kTransform, 0},  // beyond an int
      {"CONTROL99999999999999999999", BoneKind::kControl, 0},
      {"TRANS-1", BoneKind::kOther, 0},
      {"CONTROL+1", BoneKind::kOther, 0},
      {"CONTROL", BoneKind::kOther, 0},
      {"TRANS 12", BoneKind::kOther, 0},
      {"control1", BoneKind::kOther, 0},
      {"Left forearm twist bone, second of three", BoneKind::kOther, 0},
      {std::string(300, 'n'), BoneKind::kOther, 0},
  };
  for (const bool plainToo : {true, false}) {
    std::string text = "LWSC\n3\nAddNullObject Null\n";
    std::vector<const Case*> written;
    for (const Case& c : cases) {
      if (c.plain && !plainToo) continue;
      written.push_back(&c);
      text += "AddBone\nBoneName " + c.name +
              "\nBoneRestPosition 0 0 0\nBoneRestDirection 0 0 0\nBoneRestLength 1\n";
    }
    const Rig rig = readSceneBytes(text, "names.lws");
    ASSERT_EQ(rig.bones.size(), written.size());
    std::string all;
    for (std::size_t i = 0; i < written.size(); ++i) {
      const Bone& b = rig.bones[i];
      SCOPED_TRACE(written[i]->name);
      EXPECT_EQ(rig.name(b), written[i]->name);
      EXPECT_EQ(b.kind, written[i]->kind);
      EXPECT_EQ(rig.nameNumber(b), written[i]->number);
      rig.appendName(all, b);
      all += '|';
    }
    std::string expected;
    for (const Case* c : written) expected += c->name + '|';
    EXPECT_EQ(all, expected);
  }
}

TEST(SceneReader, NamesTheFileAndLineOfWhatItCanNotRead) {
  const std::string head = "LWSC\n1\nAddNullObject Null\n";
  const std::string bone =
      "AddBone\nBoneName CONTROL1\nShowBone 1 2\nBoneRestPosition 0 0 0\n"
      "BoneRestDirection 0 0 0\nBoneRestLength 1\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "bad.lws:1: not a scene: the file is empty"},
      {"LWSD\r\n1\r\n", "bad.lws:1: not a scene: the first line is 'LWSD', not LWSC"},
      {"LWSC\n", "bad.lws:1: the file ends after LWSC, without the scene's version"},
      {"LWSC\none\n", "bad.lws:2: expected the scene's version after LWSC, got 'one'"},
      {head + "AddBone\nBoneName CONTROL1\nShowBone 1 2\n",
       "bad.lws:6: the file ends inside the block of bone CONTROL1 (line 4), before "
       "BoneRestPosition, BoneRestDirection, BoneRestLength"},
      {head + "AddBone\nBoneName CONTROL1\nBoneRestPosition 0 0 0\nBoneRestDirection 0 0 0\n" +
           bone,
       "bad.lws:4: the block of bone CONTROL1 ends at line 8 without BoneRestLength"},
      {head + "AddBone\nBoneRestLength 1\nAddLight\n",
       "bad.lws:4: the block of the bone ends at line 6 without BoneName, BoneRestPosition, "
       "BoneRestDirection"},
      {head + bone + "BoneRestLength 2\n",
       "bad.lws:10: BoneRestLength given twice in the bone block at line 4"},
      {head + "AddBone\nBoneName A\nBoneRestPosition 0 0.5x 0\n",
       "bad.lws:6: BoneRestPosition: unreadable number '0.5x'"},
      {head + "AddBone\nBoneName A\nBoneRestPosition 0 0\n",
       "bad.lws:6: BoneRestPosition needs 3 numbers, has 2"},
      {head + "AddBone\nBoneName A\nShowBone 1 2.5\n",
       "bad.lws:6: ShowBone: unreadable integer '2.5'"},
      {head + "AddBone\nBoneName A\nShowBone 1 2 3\n",
       "bad.lws:6: ShowBone needs 2 numbers, has 3"},
      {head + "AddBone\nBoneName A\nShowBone 1 123456789012345678901234567890\n",
       "bad.lws:6: ShowBone: unreadable integer '123456789012345678901234567890'"},
      {head + "AddBone\nBoneName A\nBoneRestPosition 0 - 0\n",
       "bad.lws:6: BoneRestPosition: unreadable number '-'"},
      {head + "AddBone\nBoneName A\nBoneRestPosition 0 0 0 0\n",
       "bad.lws:6: BoneRestPosition needs 3 numbers, has 4"},
      {head + bone + "ParentObject 2\n",
       "bad.lws:10: ParentObject 2 names no earlier bone (this is bone 1)"},
      {head + bone + "ParentObject 1\n",
       "bad.lws:10: ParentObject 1 names no earlier bone (this is bone 1)"},
      {head + bone + bone + "ParentObject 0\n",
       "bad.lws:16: ParentObject 0 names no earlier bone (this is bone 2)"},
      {head + bone + "AddNullObject Other\n" + bone + "ParentObject 1\n",
       "bad.lws:17: ParentObject 1 names no earlier bone (this is bone 1 of its object)"},
      {"LWSC\n1\n" + bone, "bad.lws:3: AddBone without an object to belong to"},
      {head + bone + "AddLight\nBoneName CONTROL2\n", "bad.lws:11: BoneName outside a bone block"},
      {head + bone + "{ Envelope\n  1\n",
       "bad.lws:11: the file ends inside the block that starts at line 10"},
      {head + "}\n", "bad.lws:4: '}' closes no block"},
  };
  for (const Case& c : cases) {
    try {
      readSceneBytes(c.text, "bad.lws");
      ADD_FAILURE() << "read: " << c.message;
    } catch (const SceneError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Counting makes the same checks but for the numbers of ShowBone, BoneActive and the rest
    // pose.
    if (c.message.find("number") != std::string::npos ||
        c.message.find("ShowBone") != std::string::npos)
      continue;
    try {
      rigmint::rig::countSceneBonesInBytes(c.text, "bad.lws");
      ADD_FAILURE() << "counted: " << c.message;
    } catch (const SceneError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  try {
    readSceneFile("/nonexistent/dir/x.lws");
    ADD_FAILURE();
  } catch (const SceneError& e) {
    EXPECT_EQ(std::string(e.what()),
              "/nonexistent/dir/x.lws: cannot open: No such file or directory");
  }
}

}  // namespace

// The quick tally reads a file in pieces of a mebibyte: a BoneName line cut by a piece's end,
// anywhere in it, is counted once, and a file that is no scene is refused.
TEST(SceneReader, TallyCountsEveryBoneNameAcrossPieceBoundaries) {
  TempDir dir;
  const fs::path file = dir.path() / "many.lws";
  std::string text = "LWSC\r\n1\r\n\r\nAddNullObject Null\r\n";
  std::size_t control = 0, transform = 0, other = 0;
  // Blocks of slowly growing length move the cut through every byte of the name line.
  for (std::size_t i = 0; text.size() < (std::size_t{3} << 20); ++i) {
    // The three kinds of name take turns, and the expected counts are kept while the text is
    // built, so they do not rest on the code under test.
    text += "AddBone\r\nBoneName ";
    switch (i % 3) {
      case 0:
        text += "CONTROL" + std::to_string(++control);
        break;
      case 1:
        text += "TRANS" + std::to_string(++transform);
        break;
      default:
        text += "Hip";
        ++other;
        break;
    }
    // The blocks have no rest position or direction, and each 37th has an empty length. The full
    // reader would refuse them, but the tally has to count their names all the same.
    text += "\r\nBoneRestLength " + std::string(i % 37, '1') + "\r\n";
  }
  std::ofstream(file, std::ios::binary) << text;
  const BoneCounts counts = rigmint::rig::tallySceneBones(file.string());
  EXPECT_EQ(counts.control, control);
  EXPECT_EQ(counts.transform, transform);
  EXPECT_EQ(counts.other, other);

  // Opening the file again empties it first. It holds a proper BoneName line, so the refusal must
  // come from the first line.
  std::ofstream(file, std::ios::binary) << "LWO2\r\nBoneName CONTROL1\r\n";
  EXPECT_THROW(rigmint::rig::tallySceneBones(file.string()), SceneError);
  EXPECT_THROW(rigmint::rig::tallySceneBonesInBytes("", "empty.lws"), SceneError);
}

// The tally's refusal of a file that is no scene shows the file's name and its first line as
// the parser's does: their control bytes escaped, so that neither breaks the message.
TEST(SceneReader, TallyShowsTheNameAndLineOfANonSceneAsTheParserDoes) {
  const std::string file = "bad\n\x1b[2J.lws";
  const std::string text = "LW\tSC\x7f\r\n1\r\n";
  const std::string message =
      "bad\\n\\x1B[2J.lws:1: not a scene: the first line is 'LW\\tSC\\x7F', not LWSC";
  for (const auto& read :
       {+[](const std::string&t, const std::string&f) { rigmint::rig::readSceneBytes(t, f); },
        +[](const std::string&t, const std::string&f) {
          rigmint::rig::tallySceneBonesInBytes(t, f);
        }}) {
    try {
      read(text, file);
      ADD_FAILURE() << "read: " << message;
    } catch (const SceneError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}
