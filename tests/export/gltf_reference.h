// The glTF the export wrote through tinygltf's document, kept as the reference the direct
// writer's bytes are held to: the same model, node for node, serialised by tinygltf (and its
// JSON library's formatter), the joints' numbers taken from export/gltf_joints.h as the writer
// takes them.
#ifndef RIGMINT_TESTS_EXPORT_GLTF_REFERENCE_H
#define RIGMINT_TESTS_EXPORT_GLTF_REFERENCE_H

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "program/export/export_error.h"
#include "program/export/gltf_joints.h"
#include "program/export/names.h"
#include "program/export/skinned_mesh.h"

namespace rigmint::testing {
namespace reference {

using namespace rigmint::exporter;

// The buffer as it is filled: each view starts on a multiple of four bytes.
class BufferBuilder {
 public:
  // Keeps a reference to the model rather than a copy, so the model must outlive the builder.
  // Views land in the same model that the accessors are added to.
  explicit BufferBuilder(tinygltf::Model& model) : model_(model) {}

  // Appends the raw bytes of the values to buffer 0 and returns the index of the new view, so T
  // has to be a plain type that memcpy may copy. The order of calls is the order of the bytes in
  // the buffer.
  template <typename T>
  int view(const std::vector<T>& values, int target) {
    std::vector<unsigned char>& data = bytes();
    tinygltf::BufferView v;
    v.buffer = 0;
    v.byteOffset = data.size();
    v.byteLength = values.size() * sizeof(T);
    v.target = target;
    // The old size is kept as an offset because the resize may move the storage. An empty vector
    // skips the copy, since its data pointer may be null, but still gets a view of length zero.
    const std::size_t at = data.size();
    data.resize(at + v.byteLength);
    if (!values.empty()) std::memcpy(data.data() + at, values.data(), v.byteLength);
    // Rounds the size up to a multiple of four with zero bytes: three shorts take 6 bytes, and (6
    // + 3) / 4 * 4 gives 8. The view's byteLength stays 6, so the padding belongs to no view.
    data.resize((data.size() + 3) / 4 * 4, 0);
    model_.bufferViews.push_back(v);
    return static_cast<int>(model_.bufferViews.size()) - 1;
  }

 private:
  // Creates buffer 0 on first use, which is why view() can name buffer 0 without checking that it
  // exists.
  std::vector<unsigned char>& bytes() {
    if (model_.buffers.empty()) model_.buffers.emplace_back();
    return model_.buffers[0].data;
  }
  tinygltf::Model& model_;
};

// The accessor starts at the first byte of its view, as no offset is set. The count is in whole
// elements, not components: 4 points of type VEC3 are 12 floats but a count of 4.
inline int addAccessor(tinygltf::Model& model, int view, int componentType, int type,
                       std::size_t count) {
  tinygltf::Accessor a;
  a.bufferView = view;
  a.componentType = componentType;
  a.type = type;
  a.count = count;
  model.accessors.push_back(a);
  return static_cast<int>(model.accessors.size()) - 1;
}

// Positions as single floats, with the bounds glTF asks of them.
inline int positionAccessor(tinygltf::Model& model, BufferBuilder& buffer,
                            const std::vector<Vec3>& points) {
  std::vector<float> positions;
  // The bounds start at opposite infinities, so the first point sets both.
  std::vector<double> lo(3, HUGE_VAL), hi(3, -HUGE_VAL);
  for (const Vec3& p : points) {
    for (int k = 0; k < 3; ++k) {
      // Adding 0.0 turns a negative zero into a plain zero. The bounds are taken from the rounded
      // float, not the double it came from, so they match the stored values exactly.
      const float f = static_cast<float>(p[k] + 0.0);
      positions.push_back(f);
      lo[k] = std::min(lo[k], static_cast<double>(f));
      hi[k] = std::max(hi[k], static_cast<double>(f));
    }
  }
  const int position =
      addAccessor(model, buffer.view(positions, TINYGLTF_TARGET_ARRAY_BUFFER),
                  TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, points.size());
  model.accessors[position].minValues = lo;
  model.accessors[position].maxValues = hi;
  return position;
}

// The one skin: every joint, the root as its skeleton.
inline void addSkin(tinygltf::Model& model, int inverseBinds, const std::vector<int>& joints,
                    int root, const std::string& name) {
  // A vertex's joint number is a position in this list, not a node number, and the matrix at the
  // same position in the inverse binds belongs to that joint. Both lists must therefore be built
  // in the same order.
  tinygltf::Skin skin;
  skin.name = name;
  skin.inverseBindMatrices = inverseBinds;
  skin.skeleton = root;
  skin.joints = joints;
  model.skins.push_back(skin);
}

// Vertex numbers in the smallest type that holds them all: unsigned shorts for up to 65535
// vertices, unsigned ints beyond.
inline int indexAccessor(tinygltf::Model& model, BufferBuilder& buffer,
                         const std::vector<std::uint32_t>& indices, std::size_t vertices) {
  // The limit is the vertex count, not the highest index. With 65535 vertices the highest index is
  // 65534, which leaves the short 65535 unused; glTF forbids it as an index because it is the
  // primitive restart value.
  if (vertices > 65535) {
    return addAccessor(model, buffer.view(indices, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, indices.size());
  }
  const std::vector<std::uint16_t> narrow(indices.begin(), indices.end());
  return addAccessor(model, buffer.view(narrow, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                     TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, narrow.size());
}

// Adds the 16 floats of one joint's matrix. Each call has to go with one entry added to the joint
// list, or the matrices after it would belong to the wrong joints.
inline void appendInverse(std::vector<float>& out, const Mat3& r, const Vec3& at) {
  const std::array<float, 16> m = inverseBind(r, at);
  out.insert(out.end(), m.begin(), m.end());
}

// The mesh's parts, each a mesh of one triangle primitive on a node of its own skinned by skin 0,
// with its vertices' normals, texture coordinates where it has them, joints and weights. Returns
// the nodes.
inline std::vector<int> addSkinnedMesh(tinygltf::Model& model, BufferBuilder& buffer,
                                       const SkinnedMesh& mesh) {
  // Part names as importers keep them, each once and none a joint's or another node's.
  std::unordered_set<std::string> taken;
  // The names of the root, joints and tips must already be set on the nodes when this runs, since
  // they are what the parts' names are kept apart from.
  for (const tinygltf::Node& n : model.nodes) taken.insert(n.name);
  tinygltf::Material material;
  material.name = "Rigmint";
  material.pbrMetallicRoughness.baseColorFactor = {0.8, 0.8, 0.8, 1};
  material.pbrMetallicRoughness.metallicFactor = 0;
  material.pbrMetallicRoughness.roughnessFactor = 0.6;
  // The parts refer to this material as number 0, so the model must have no material before it.
  model.materials.push_back(material);
  std::vector<int> nodes;
  for (const SkinnedPart& part : mesh.parts) {
    // This count is given to each vertex accessor below, so normals and weights need one entry per
    // position, and texture coordinates either one per position or none.
    const std::size_t count = part.positions.size();
    std::vector<float> normals, uvs;
    for (std::size_t v = 0; v < count; ++v) {
      for (int k = 0; k < 3; ++k) normals.push_back(static_cast<float>(part.normals[v][k] + 0.0));
      if (!part.uvs.empty()) {
        // glTF's texture space starts at the image's top left, OBJ's and LWO's at its bottom left.
        uvs.push_back(static_cast<float>(part.uvs[v][0] + 0.0));
        // A v of 0.25 from the bottom becomes 0.75 from the top.
        uvs.push_back(static_cast<float>(1 - part.uvs[v][1] + 0.0));
      }
    }
    std::vector<std::uint16_t> jointIndices, weights;
    for (const VertexWeights& w : part.weights) {
      // Weights become shorts that add up to 65535: three equal thirds give 21845 each, and two
      // halves give 32768 and 32767.
      const StoredWeights stored = storedWeights(w);
      jointIndices.insert(jointIndices.end(), stored.joint.begin(), stored.joint.end());
      weights.insert(weights.end(), stored.weight.begin(), stored.weight.end());
    }
    tinygltf::Primitive triangles;
    triangles.mode = TINYGLTF_MODE_TRIANGLES;
    triangles.material = 0;
    // The views are filled in the order positions, normals, texture coordinates, joints, weights,
    // indices. Moving one of these calls changes the bytes of the buffer and the numbers of the
    // accessors.
    triangles.attributes["POSITION"] = positionAccessor(model, buffer, part.positions);
    triangles.attributes["NORMAL"] =
        addAccessor(model, buffer.view(normals, TINYGLTF_TARGET_ARRAY_BUFFER),
                    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, count);
    if (!uvs.empty()) {
      triangles.attributes["TEXCOORD_0"] =
          addAccessor(model, buffer.view(uvs, TINYGLTF_TARGET_ARRAY_BUFFER),
                      TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, count);
    }
    triangles.attributes["JOINTS_0"] =
        addAccessor(model, buffer.view(jointIndices, TINYGLTF_TARGET_ARRAY_BUFFER),
                    TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4, count);
    const int weight =
        addAccessor(model, buffer.view(weights, TINYGLTF_TARGET_ARRAY_BUFFER),
                    TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4, count);
    // Without this flag a reader would take the shorts as they are; with it, 65535 reads as 1.0.
    model.accessors[weight].normalized = true;
    triangles.attributes["WEIGHTS_0"] = weight;
    std::vector<std::uint32_t> corners;
    for (const auto& t : part.triangles) corners.insert(corners.end(), t.begin(), t.end());
    triangles.indices = indexAccessor(model, buffer, corners, count);
    const std::string base = portableName(part.name);
    std::string name = base;
    // The insert both tests and reserves a name. If "Eye" is taken, "Eye_2" is tried next, then
    // "Eye_3", always built from the base so that suffixes don't pile up.
    for (int k = 2; !taken.insert(name).second; ++k) name = base + "_" + std::to_string(k);
    tinygltf::Mesh m;
    m.name = name;
    m.primitives.push_back(triangles);
    model.meshes.push_back(m);
    tinygltf::Node node;
    node.name = name;
    node.mesh = static_cast<int>(model.meshes.size()) - 1;
    node.skin = 0;
    // Adding a node may move the whole node array, so no reference to a node taken earlier may be
    // used after this call.
    model.nodes.push_back(node);
    nodes.push_back(static_cast<int>(model.nodes.size()) - 1);
  }
  return nodes;
}

// The text form is written indented and the binary form is not, which is why the two flags are
// opposites.
inline void writeModel(tinygltf::Model& model, std::ostream& out, bool binary) {
  tinygltf::TinyGLTF writer;
  if (!writer.WriteGltfSceneToStream(&model, out, !binary, binary)) {
    throw ExportError("the glTF could not be written");
  }
}

// Builds the whole model in memory before anything goes to the stream. Nodes and joints are made
// the same way in both cases; then either the mesh parts or the line drawing are added, skinned by
// the same joints.
inline void writeGltfReference(const Armature& armature, std::ostream& out, bool binary,
                               const SkinnedMesh* skinned = nullptr, bool withTips = true) {
  const std::vector<ArmatureBone>& bones = armature.bones;
  if (bones.empty()) throw ExportError("the rig has no bones to export");
  auto hasTip = [&](const ArmatureBone& b) { return withTips && b.hasTip; };
  const Hierarchy h = hierarchyOf(armature);

  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "Rigmint";

  // Nodes: the root, a joint per bone in bone order, then a tip per bone that has one, then
  // the drawing.
  const int root = 0;
  const int firstJoint = 1;
  // Node numbers are fixed before any node is filled, so children can be named by number ahead of
  // their turn. With three bones, the last two having tips, the root is 0, the joints 1 to 3, the
  // tips 4 and 5, and the drawing 6.
  std::vector<int> tipNode(bones.size(), -1);
  int next = firstJoint + static_cast<int>(bones.size());
  for (std::size_t i = 0; i < bones.size(); ++i) {
    if (hasTip(bones[i])) tipNode[i] = next++;
  }
  const int drawing = next;
  // All nodes are made at once, so the references taken below stay valid while the nodes are
  // filled.
  model.nodes.resize(drawing + 1);

  tinygltf::Node& rootNode = model.nodes[root];
  rootNode.name = armature.rootName;
  for (int b : h.roots) rootNode.children.push_back(firstJoint + b);

  std::vector<float> inverseBinds;
  // Bones go into this list first, in bone order, so a bone's index is also its joint number in
  // the skin. The vertices' joint numbers rely on that.
  std::vector<int> joints;
  for (std::size_t i = 0; i < bones.size(); ++i) {
    const ArmatureBone& b = bones[i];
    tinygltf::Node& node = model.nodes[firstJoint + i];
    node.name = armature.name(i);
    const JointPose pose = jointPose(armature, i);
    node.translation.assign(pose.translation.begin(), pose.translation.end());
    node.rotation.assign(pose.rotation.begin(), pose.rotation.end());
    for (int c : h.children(i)) node.children.push_back(firstJoint + c);
    joints.push_back(firstJoint + static_cast<int>(i));
    appendInverse(inverseBinds, armature.frames[i], b.start);
  }
  // Tips need a loop of their own: added beside their bones, they would shift the joint numbers of
  // the bones that follow.
  for (std::size_t i = 0; i < bones.size(); ++i) {
    const ArmatureBone& b = bones[i];
    if (!hasTip(b)) continue;
    const double length = tipOffset(b);
    tinygltf::Node& tip = model.nodes[tipNode[i]];
    tip.name = armature.tipName(i);
    // The tip lies along the bone's own y axis and has no rotation, so it shares the bone's frame;
    // its inverse bind below differs only in position.
    tip.translation = {0, length, 0};
    model.nodes[firstJoint + i].children.push_back(tipNode[i]);
    joints.push_back(tipNode[i]);
    appendInverse(inverseBinds, armature.frames[i], tipPosition(b, armature.frames[i], length));
  }

  // The drawing's node is the last one, so removing it changes no other node's number.
  if (skinned != nullptr) {
    // The character takes the drawing's place.
    model.nodes.pop_back();
    BufferBuilder buffer(model);
    // The matrices are not vertex or index data, so their view gets target 0, meaning none.
    const int ibm = addAccessor(model, buffer.view(inverseBinds, 0), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                TINYGLTF_TYPE_MAT4, joints.size());
    addSkin(model, ibm, joints, root, armature.rootName);
    tinygltf::Scene scene;
    scene.name = armature.sceneName;
    scene.nodes = {root};
    // The parts stand beside the root in the scene, not under it.
    for (const int node : addSkinnedMesh(model, buffer, *skinned)) scene.nodes.push_back(node);
    model.scenes.push_back(scene);
    model.defaultScene = 0;
    writeModel(model, out, binary);
    return;
  }

  // The drawing's vertices stay where the points are; each follows one joint fully.
  std::vector<std::uint16_t> jointIndices;
  std::vector<float> weights;
  // Needs one bone per point, as the accessors below take the number of points as their count. The
  // bone's index goes in unchanged as the joint number, and the three unused slots get joint 0
  // with weight 0.
  for (int bone : armature.pointBone) {
    jointIndices.insert(jointIndices.end(), {static_cast<std::uint16_t>(bone), 0, 0, 0});
    weights.insert(weights.end(), {1, 0, 0, 0});
  }
  std::vector<std::uint32_t> lineEnds;
  for (const DrawingLine& l : armature.lines) {
    // Each line gives two indices, which the line mode reads in pairs: three lines between four
    // points make 6 indices.
    for (int p : {l.from, l.to}) lineEnds.push_back(static_cast<std::uint32_t>(p));
  }

  BufferBuilder buffer(model);
  const std::size_t points = armature.points.size();
  const int ibm = addAccessor(model, buffer.view(inverseBinds, 0), TINYGLTF_COMPONENT_TYPE_FLOAT,
                              TINYGLTF_TYPE_MAT4, joints.size());
  const int position = positionAccessor(model, buffer, armature.points);
  const int joint = addAccessor(model, buffer.view(jointIndices, TINYGLTF_TARGET_ARRAY_BUFFER),
                                TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4, points);
  const int weight = addAccessor(model, buffer.view(weights, TINYGLTF_TARGET_ARRAY_BUFFER),
                                 TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, points);
  const int indices = indexAccessor(model, buffer, lineEnds, points);

  tinygltf::Primitive lines;
  lines.mode = TINYGLTF_MODE_LINE;
  lines.attributes = {{"POSITION", position}, {"JOINTS_0", joint}, {"WEIGHTS_0", weight}};
  lines.indices = indices;
  tinygltf::Mesh mesh;
  mesh.name = armature.drawingName;
  mesh.primitives.push_back(lines);
  model.meshes.push_back(mesh);

  // This is the first skin added on this path, so the drawing's node can name it as number 0.
  addSkin(model, ibm, joints, root, armature.rootName);

  tinygltf::Node& drawingNode = model.nodes[drawing];
  drawingNode.name = armature.drawingName;
  drawingNode.mesh = 0;
  drawingNode.skin = 0;

  tinygltf::Scene scene;
  scene.name = armature.sceneName;
  scene.nodes = {root, drawing};
  model.scenes.push_back(scene);
  model.defaultScene = 0;

  writeModel(model, out, binary);
}

}  // namespace reference

using reference::writeGltfReference;

}  // namespace rigmint::testing

#endif  // RIGMINT_TESTS_EXPORT_GLTF_REFERENCE_H
