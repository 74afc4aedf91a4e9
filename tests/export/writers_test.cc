#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gltf_check.h"
#include "program/export/armature.h"
#include "program/export/bvh_writer.h"
#include "program/export/export_error.h"
#include "program/export/gltf_writer.h"
#include "program/export/skinned_mesh.h"
#include "rig_maker.h"

namespace rigmint::exporter {
namespace {

using Mat4 = std::array<std::array<double, 4>, 4>;

// Applied to a column vector, the product performs b first and then a. The result starts at zero
// because the inner loop adds into it.
Mat4 times(const Mat4& a, const Mat4& b) {
  Mat4 m{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) m[i][j] += a[i][k] * b[k][j];
    }
  }
  return m;
}

// An absent rotation or translation stands for the identity, as glTF defines. The quaternion is
// stored x, y, z, w: (0, 0, 0.7071, 0.7071) gives a first column of about (0, 1, 0), a quarter
// turn from +x to +y. Scale and a node's own matrix are not read, so writer output that used them
// would need them added here.
Mat4 localMatrix(const tinygltf::Node& n) {
  const std::vector<double> q = n.rotation.empty() ? std::vector<double>{0, 0, 0, 1} : n.rotation;
  const std::vector<double> t =
      n.translation.empty() ? std::vector<double>{0, 0, 0} : n.translation;
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), t[0]},
           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), t[1]},
           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), t[2]},
           {0, 0, 0, 1}}};
}

// The world matrices of every node, from the node tree.
std::vector<Mat4> worldMatrices(const tinygltf::Model& m) {
  std::vector<Mat4> world(m.nodes.size());
  // glTF stores only child lists, so they are turned round first; -1 marks a node without a
  // parent.
  std::vector<int> parent(m.nodes.size(), -1);
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    for (int c : m.nodes[i].children) parent[c] = static_cast<int>(i);
  }
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    Mat4 w = localMatrix(m.nodes[i]);
    // Each ancestor is multiplied on the left while walking up, so parents need not come before
    // their children in the node array.
    for (int p = parent[i]; p >= 0; p = parent[p]) w = times(localMatrix(m.nodes[p]), w);
    world[i] = w;
  }
  return world;
}

// T must match the accessor's component type. The length comes from the whole buffer view, which
// therefore has to be tightly packed and belong to this accessor alone: four vertices with four
// float weights are 64 bytes and give 16 values.
template <typename T>
std::vector<T> accessorData(const tinygltf::Model& m, int index) {
  const tinygltf::Accessor& a = m.accessors[index];
  const tinygltf::BufferView& v = m.bufferViews[a.bufferView];
  const auto& bytes = m.buffers[v.buffer].data;
  std::vector<T> out(v.byteLength / sizeof(T));
  std::memcpy(out.data(), bytes.data() + v.byteOffset + a.byteOffset, v.byteLength);
  return out;
}

int nodeNamed(const tinygltf::Model& m, const std::string& name) {
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    if (m.nodes[i].name == name) return static_cast<int>(i);
  }
  // Records the failure without stopping the test; index 0 merely lets the caller carry on.
  ADD_FAILURE() << "no node " << name;
  return 0;
}

tinygltf::Model load(const std::string& bytes, bool binary) {
  tinygltf::Model model;
  tinygltf::TinyGLTF loader;
  std::string err, warn;
  const bool ok =
      binary ? loader.LoadBinaryFromMemory(&model, &err, &warn,
                                           reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<unsigned>(bytes.size()))
             : loader.LoadASCIIFromString(&model, &err, &warn, bytes.data(),
                                          static_cast<unsigned>(bytes.size()), "");
  EXPECT_TRUE(ok) << err;
  // A file that loads but draws a warning from the parser fails too.
  EXPECT_EQ(warn, "");
  return model;
}

// A Y at the default rate, and a chain at rate 0.5 where every bone has a tip.
rig::Rig yRig() {
  testing::RigMaker m;
  // The writers see z mirrored, so point 2 becomes (0, 1, -1). The three segments become the bones
  // TRANS1, TRANS2 and TRANS2.2, the last two both starting at point 2.
  m.points = {{1, {0, 0, 0}}, {2, {0, 1, 1}}, {3, {-1, 2, 1}}, {4, {1, 2, 3}}};
  return m.make({{1, 2, 3}, {2, 4}});
}

// The parameter is true for the binary form and false for the text form.
class Gltf : public ::testing::TestWithParam<bool> {};

TEST_P(Gltf, JointsSitAtTheBonesWithExactInverseBindMatrices) {
  const bool binary = GetParam();
  const Armature a = buildArmature(yRig());
  std::ostringstream out;
  writeGltf(a, out, binary);
  if (binary) {
    EXPECT_EQ(out.str().substr(0, 4), "glTF");
  }
  const tinygltf::Model m = load(out.str(), binary);
  const std::vector<Mat4> world = worldMatrices(m);

  ASSERT_EQ(m.skins.size(), 1u);
  const tinygltf::Skin& skin = m.skins[0];
  // Three bones and the tips of the two leaves, all under the root.
  ASSERT_EQ(skin.joints.size(), 5u);
  EXPECT_EQ(m.nodes[skin.skeleton].name, "Null");
  const std::vector<float> ibm = accessorData<float>(m, skin.inverseBindMatrices);
  for (std::size_t j = 0; j < skin.joints.size(); ++j) {
    const Mat4& w = world[skin.joints[j]];
    Mat4 inverse{};
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) inverse[r][c] = ibm[j * 16 + c * 4 + r];
    }
    const Mat4 product = times(inverse, w);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(product[r][c], r == c ? 1 : 0, 1e-6);
    }
  }
  for (std::size_t n = 0; n < a.bones.size(); ++n) {
    const ArmatureBone& b = a.bones[n];
    SCOPED_TRACE(a.name(n));
    const Mat4& w = world[nodeNamed(m, a.name(n))];
    const double len =
        std::hypot(b.end[0] - b.start[0], b.end[1] - b.start[1], b.end[2] - b.start[2]);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(w[k][3], b.start[k], 1e-12);                     // at the start
      EXPECT_NEAR(w[k][1], (b.end[k] - b.start[k]) / len, 1e-12);  // +y along the bone
    }
    if (b.hasTip) {
      const Mat4& t = world[nodeNamed(m, a.tipName(n))];
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(t[k][3], b.end[k], 1e-12);
    }
  }
  EXPECT_EQ(m.nodes[nodeNamed(m, "TRANS2_2")].children.size(), 1u);  // its tip

  // The drawing: lines between the four points, each weighted fully to one joint.
  ASSERT_EQ(m.meshes.size(), 1u);
  const tinygltf::Primitive& p = m.meshes[0].primitives[0];
  EXPECT_EQ(p.mode, TINYGLTF_MODE_LINE);
  EXPECT_EQ(m.accessors[p.indices].count, 6u);
  EXPECT_EQ(m.accessors[p.attributes.at("POSITION")].count, 4u);
  const std::vector<float> weights = accessorData<float>(m, p.attributes.at("WEIGHTS_0"));
  EXPECT_THAT(weights, ::testing::ElementsAre(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0));

  // Every name is unique, the scene's too (three.js names its scene like a node, first), and
  // holds nothing an importer drops or changes.
  std::set<std::string> names = {m.scenes[0].name};
  for (const tinygltf::Node& n : m.nodes) {
    EXPECT_EQ(n.name.find_first_of("[].:/@\"% \t"), std::string::npos) << n.name;
    names.insert(n.name);
  }
  EXPECT_EQ(names.size(), m.nodes.size() + 1);
  EXPECT_EQ(m.nodes[m.scenes[0].nodes.at(1)].name, "Null_drawing");
}

// Without tips: exactly one joint per bone, each where it is with them, and the same drawing.
TEST(Gltf, WithoutTipsEveryJointIsABone) {
  const Armature a = buildArmature(yRig());
  std::ostringstream with, without;
  writeGltf(a, with, false);
  writeGltf(a, without, false, nullptr, false);
  const tinygltf::Model m = load(without.str(), false);
  EXPECT_EQ(testing::gltfProblem(without.str(), false), "");
  ASSERT_EQ(m.skins.size(), 1u);
  std::vector<std::string> joints;
  for (const int j : m.skins[0].joints) joints.push_back(m.nodes[j].name);
  EXPECT_THAT(joints, ::testing::ElementsAre("TRANS1", "TRANS2", "TRANS2_2"));
  const tinygltf::Model t = load(with.str(), false);
  const std::vector<Mat4> worldWith = worldMatrices(t), worldWithout = worldMatrices(m);
  for (std::size_t n = 0; n < a.bones.size(); ++n) {
    const Mat4& p = worldWith[nodeNamed(t, a.name(n))];
    const Mat4& q = worldWithout[nodeNamed(m, a.name(n))];
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_EQ(p[r][c], q[r][c]);
    }
  }
  const auto points = [](const tinygltf::Model& g) {
    return accessorData<float>(g, g.meshes[0].primitives[0].attributes.at("POSITION"));
  };
  EXPECT_EQ(points(m), points(t));
  // The refusal counts no tip either.
  EXPECT_NO_THROW(refuseOversizedGltf(kMaxGltfJoints, false));
  EXPECT_THROW(refuseOversizedGltf(kMaxGltfJoints, true), ExportError);
}

INSTANTIATE_TEST_SUITE_P(TextAndBinary, Gltf, ::testing::Bool());

// With a mesh, each part is a triangle mesh on a node of its own, skinned by the one skin, in
// place of the skeleton's drawing; weights are stored as normalised shorts summing to 65535.
TEST_P(Gltf, SkinnedPartsTakeTheDrawingsPlace) {
  const bool binary = GetParam();
  const Armature a = buildArmature(yRig());
  SkinnedMesh mesh;
  SkinnedPart& body = mesh.parts.emplace_back();
  body.name = "Body";
  body.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  body.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  body.uvs = {{0, 0}, {1, 0.25}, {0, 1}};
  body.weights = {{{2, 0, 0, 0}, {1, 0, 0, 0}},
                  {{0, 1, 2, 0}, {1.0 / 3, 1.0 / 3, 1.0 / 3, 0}},
                  {{1, 2, 0, 0}, {0.5, 0.5, 0, 0}}};
  body.triangles = {{0, 1, 2}};
  SkinnedPart eye = body;
  eye.name = "Eye";
  eye.uvs.clear();
  mesh.parts.push_back(eye);
  // Names importers keep, none twice and none a joint's: "Eye 2" and "Eye.2" would both be
  // Eye_2 in three.js; the root is Null, the scene Null_scene.
  SkinnedPart second = eye, third = eye, root = eye, scene = eye;
  second.name = "Eye 2";
  third.name = "Eye.2";
  root.name = "Null";
  scene.name = "Null_scene";
  std::ostringstream out;
  writeGltf(a, out, binary, &mesh);
  const tinygltf::Model m = load(out.str(), binary);

  ASSERT_EQ(m.meshes.size(), 2u);
  EXPECT_EQ(m.materials.size(), 1u);
  ASSERT_EQ(m.scenes.size(), 1u);
  std::vector<std::string> sceneNodes;
  for (const int n : m.scenes[0].nodes) sceneNodes.push_back(m.nodes[n].name);
  EXPECT_THAT(sceneNodes, ::testing::ElementsAre("Null", "Body", "Eye"));
  mesh.parts.insert(mesh.parts.end(), {second, third, root, scene});
  std::ostringstream named;
  writeGltf(a, named, binary, &mesh);
  const tinygltf::Model withNames = load(named.str(), binary);
  std::vector<std::string> meshNames;
  for (const tinygltf::Mesh& each : withNames.meshes) meshNames.push_back(each.name);
  EXPECT_THAT(meshNames,
              ::testing::ElementsAre("Body", "Eye", "Eye_2", "Eye_2_2", "Null_2", "Null_scene_2"));
  EXPECT_EQ(withNames.scenes[0].name, "Null_scene");
  mesh.parts.resize(2);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const tinygltf::Node& node = m.nodes[nodeNamed(m, mesh.parts[k].name)];
    EXPECT_EQ(node.skin, 0);
    const tinygltf::Mesh& part = m.meshes[node.mesh];
    EXPECT_EQ(part.name, mesh.parts[k].name);
    ASSERT_EQ(part.primitives.size(), 1u);
    const tinygltf::Primitive& p = part.primitives[0];
    EXPECT_EQ(p.mode, TINYGLTF_MODE_TRIANGLES);
    EXPECT_EQ(p.material, 0);
    EXPECT_EQ(p.attributes.count("TEXCOORD_0"), k == 0 ? 1u : 0u);
    EXPECT_EQ(p.attributes.count("NORMAL"), 1u);
    const tinygltf::Accessor& w = m.accessors[p.attributes.at("WEIGHTS_0")];
    EXPECT_TRUE(w.normalized);
    EXPECT_EQ(w.componentType, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    EXPECT_THAT(accessorData<std::uint16_t>(m, p.attributes.at("WEIGHTS_0")),
                ::testing::ElementsAre(65535, 0, 0, 0, 21845, 21845, 21845, 0, 32768, 32767, 0, 0));
    EXPECT_THAT(accessorData<std::uint16_t>(m, p.attributes.at("JOINTS_0")),
                ::testing::ElementsAre(2, 0, 0, 0, 0, 1, 2, 0, 1, 2, 0, 0));
  }
  // OBJ's v runs up the image, glTF's down it.
  const tinygltf::Primitive& p = m.meshes[0].primitives[0];
  EXPECT_THAT(accessorData<float>(m, p.attributes.at("TEXCOORD_0")),
              ::testing::ElementsAre(0, 1, 1, 0.75f, 0, 0));
  for (const tinygltf::Mesh& each : m.meshes)
    EXPECT_NE(each.primitives[0].mode, TINYGLTF_MODE_LINE);
}

// Whatever the weights, the stored integers sum to exactly 65535, strongest first, each within
// a unit of its weight, and slots that hold nothing name joint 0.
TEST(Gltf, StoredWeightsSumToOneExactly) {
  const std::vector<VertexWeights> rows = {
      {{7, 0, 0, 0}, {1, 0, 0, 0}},
      {{1, 2, 3, 4}, {0.25, 0.25, 0.25, 0.25}},
      {{1, 2, 3, 4}, {0.4, 0.3, 0.2, 0.1}},
      {{5, 6, 7, 8}, {0.7, 0.1, 0.1, 0.1}},
      {{5, 6, 7, 0}, {1 - 2e-6, 1e-6, 1e-6, 0}},     // two weights below a unit
      {{3, 9, 0, 0}, {0.2, 0.8, 0, 0}},              // not strongest first
      {{3, 9, 0, 0}, {0.5000001, 0.4999998, 0, 0}},  // a little short of 1
      {{4, 0, 0, 0}, {0, 0, 0, 0}},                  // nothing: the first bone takes it whole
  };
  for (const VertexWeights& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.weight));
    const StoredWeights s = storedWeights(row);
    unsigned sum = 0;
    for (int i = 0; i < kMaxVertexBones; ++i) {
      sum += s.weight[i];
      if (i > 0) {
        EXPECT_GE(s.weight[i - 1], s.weight[i]);
      }
      if (s.weight[i] == 0) {
        EXPECT_EQ(s.joint[i], 0);
      }
      for (int j = 0; j < kMaxVertexBones; ++j) {
        if (s.weight[i] > 0 && row.bone[j] == s.joint[i] && row.weight[j] > 0) {
          EXPECT_LE(std::abs(s.weight[i] - row.weight[j] * 65535), 1.0);
        }
      }
    }
    EXPECT_EQ(sum, 65535u);
  }
  EXPECT_EQ(storedWeights(rows.back()).joint[0], 4);
  EXPECT_EQ(storedWeights(rows[5]).joint[0], 9);
}

TEST(Gltf, SameArmatureSameBytes) {
  const Armature a = buildArmature(yRig());
  std::ostringstream one, two;
  writeGltf(a, one, false);
  // The second armature is built anew from an equal rig, so output that depended on addresses or
  // on state left by the first write could differ here.
  writeGltf(buildArmature(yRig()), two, false);
  EXPECT_EQ(one.str(), two.str());
  // The text form carries its buffer inside the JSON, so no second file is needed.
  EXPECT_NE(one.str().find("\"uri\": \"data:application/octet-stream;base64,"), std::string::npos);
}

// One hierarchy: its first bone is the ROOT. Several: a common root at the first one's start.
TEST(Bvh, OneJointPerBoneEndSitesAtLeavesAndBranches) {
  const char* const kChannels =
      "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";
  const char* const kJoint = "CHANNELS 3 Zrotation Xrotation Yrotation\n";
  const std::string motion = "MOTION\nFrames: 1\nFrame Time: 0.0333333\n0 0 0 0 0 0 0 0 0 0 0 0\n";
  std::ostringstream one;
  writeBvh(buildArmature(yRig()), one);
  EXPECT_EQ(one.str(), std::string("HIERARCHY\nROOT TRANS1\n{\n\tOFFSET 0 0 0\n\t") + kChannels +
                           "\tJOINT TRANS2\n\t{\n\t\tOFFSET 0 1 -1\n\t\t" + kJoint +
                           "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET -1 1 0\n\t\t}\n\t}\n"
                           "\tJOINT TRANS2_2\n\t{\n\t\tOFFSET 0 1 -1\n\t\t" +
                           kJoint +
                           "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 1 1 -2\n\t\t}\n\t}\n"
                           "\tEnd Site\n\t{\n\t\tOFFSET 0 1 -1\n\t}\n}\n" +
                           motion);

  testing::RigMaker m;
  m.points = {{1, {1, 0, 0}}, {2, {1, 1, 0}}, {3, {2, 0, 0}}, {4, {2, 0, 1}}};
  std::ostringstream two;
  writeBvh(buildArmature(m.make({{1, 2}, {3, 4}})), two);
  EXPECT_EQ(two.str(), std::string("HIERARCHY\nROOT Null\n{\n\tOFFSET 1 0 0\n\t") + kChannels +
                           "\tJOINT TRANS1\n\t{\n\t\tOFFSET 0 0 0\n\t\t" + kJoint +
                           "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 1 0\n\t\t}\n\t}\n"
                           "\tJOINT TRANS3\n\t{\n\t\tOFFSET 1 0 0\n\t\t" +
                           kJoint + "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 0 -1\n\t\t}\n\t}\n}\n" +
                           motion);
}

// Indentation follows the depth only so far: a deep chain's lines are no longer than a
// shallow one's, so the file grows with the bones, not with their depth squared.
TEST(Bvh, ADeepChainIsIndentedAtMostSixteenTabs) {
  constexpr int kBones = 40;
  std::map<int, Vec3> at;
  std::vector<int> chain;
  for (int k = 0; k <= kBones; ++k) {
    at[k] = {0, static_cast<double>(k), 0};
    chain.push_back(k);
  }
  testing::RigMaker m;
  m.points = at;
  std::ostringstream out;
  writeBvh(buildArmature(m.make({chain})), out);
  std::istringstream lines(out.str());
  std::size_t deepest = 0, joints = 0;
  int open = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tabs = line.find_first_not_of('\t');
    deepest = std::max(deepest, tabs);
    const std::string_view word = std::string_view(line).substr(tabs);
    if (word.starts_with("JOINT ") || word.starts_with("ROOT ")) ++joints;
    open += word == "{" ? 1 : word == "}" ? -1 : 0;
    EXPECT_GE(open, 0);
  }
  EXPECT_EQ(deepest, 16u);
  EXPECT_EQ(joints, static_cast<std::size_t>(kBones));
  EXPECT_EQ(open, 0);
}

// A large rig's armature is built and its joints are written in parts: made in any order, they
// give the bytes of the armature built and written in one go. Several hierarchies, deep chains and
// forks, so that parts begin and end at every kind of line.
TEST(Bvh, PartsMadeInAnyOrderGiveTheSameText) {
  testing::RigMaker m;
  std::vector<std::vector<int>> chains;
  for (int tree = 0; tree < 3; ++tree) {
    std::vector<int> chain;
    for (int k = 0; k < 28000; ++k) {
      const int p = tree * 100000 + k;
      m.points[p] = {tree * 10.0 + std::sin(k * 0.1), k * 0.01, std::cos(k * 0.1)};
      chain.push_back(p);
      if (k % 5 == 4) {
        m.points[p + 50000] = {tree * 10.0, k * 0.01, 2};
        chains.push_back({p, p + 50000});
      }
    }
    chains.push_back(chain);
  }
  const rig::Rig rig = m.make(chains);
  const Armature a = buildArmature(rig, {.frames = false, .drawing = false});
  const std::string whole = bvhText(a);
  std::size_t runs = 0;
  const rig::RunEach backwards = [&](std::size_t count,
                                     const std::function<void(std::size_t)>& work) {
    ++runs;
    for (std::size_t k = count; k-- > 0;) work(k);
  };
  // The armature built in ranges too, the ranges backwards.
  const Armature b = buildArmature(rig, {.frames = false, .drawing = false}, backwards);
  EXPECT_EQ(runs, 2u);  // choosing the bones, placing them
  std::string parts;
  writeBvh(
      b, [&](std::string_view piece) { parts += piece; }, backwards);
  EXPECT_GT(runs, 3u);
  // Where they part, not the two texts of megabytes.
  const auto differ = std::mismatch(parts.begin(), parts.end(), whole.begin(), whole.end());
  EXPECT_EQ(differ.first - parts.begin(), static_cast<std::ptrdiff_t>(whole.size()));
  EXPECT_EQ(parts.size(), whole.size());
}

TEST(Writers, RefuseARigWithoutBones) {
  const Armature empty = buildArmature(rig::Rig{});
  std::ostringstream out;
  EXPECT_THROW(writeBvh(empty, out), ExportError);
  EXPECT_THROW(writeGltf(empty, out, true), ExportError);
  // Both writers share the stream, so this shows that each threw before writing anything.
  EXPECT_EQ(out.str(), "");
}

// glTF has no empty accessor: a mesh part without vertices or without triangles is refused by
// name, before anything is written.
TEST(Gltf, RefusesAnEmptyMeshPart) {
  const Armature a = buildArmature(yRig());
  SkinnedPart whole;
  whole.name = "Body";
  whole.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  whole.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  whole.weights.resize(3, {{0, 0, 0, 0}, {1, 0, 0, 0}});
  whole.triangles = {{0, 1, 2}};
  SkinnedPart noVertices;
  noVertices.name = "Eye\n";
  SkinnedPart noTriangles = whole;
  noTriangles.name = "Lid";
  noTriangles.triangles.clear();
  const struct {
    SkinnedPart part;
    const char* message;
  } cases[] = {
      {noVertices, "the mesh part 'Eye\\n' has no vertices to export"},
      {noTriangles, "the mesh part 'Lid' has no triangles to export"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    SkinnedMesh mesh;
    mesh.parts = {whole, c.part};
    std::ostringstream out;
    try {
      writeGltf(a, out, false, &mesh);
      ADD_FAILURE() << "written";
    } catch (const ExportError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace rigmint::exporter
