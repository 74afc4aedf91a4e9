// A validity check of our own for the glTF files the export writes, for the tests and the fuzz
// target: the file loads; every number is finite; every float accessor's min and max are the
// exact bounds of its values (POSITION must have them); every rotation is a unit quaternion;
// every inverse bind matrix ends in the row 0 0 0 1. What the Khronos validator reports as an
// error on our files, found without it.
#ifndef RIGMINT_TESTS_EXPORT_GLTF_CHECK_H
#define RIGMINT_TESTS_EXPORT_GLTF_CHECK_H

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace rigmint::testing {

inline bool allFinite(const std::vector<double>& values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// The floats of accessor `index`, tightly packed as the export writes them; empty with
// `problem` set when they do not fit their buffer.
inline std::vector<float> floatsOf(const tinygltf::Model& m, int index, std::string& problem) {
  const tinygltf::Accessor& a = m.accessors[index];
  const std::size_t components = static_cast<std::size_t>(tinygltf::GetNumComponentsInType(a.type));
  if (a.bufferView < 0 || a.bufferView >= static_cast<int>(m.bufferViews.size())) {
    problem = "accessor " + std::to_string(index) + " has no buffer view";
    return {};
  }
  const tinygltf::BufferView& v = m.bufferViews[a.bufferView];
  const std::size_t bytes = a.count * components * sizeof(float);
  if (v.buffer < 0 || v.buffer >= static_cast<int>(m.buffers.size()) ||
      v.byteOffset + a.byteOffset + bytes > m.buffers[v.buffer].data.size() ||
      a.byteOffset + bytes > v.byteLength) {
    problem = "accessor " + std::to_string(index) + " runs past its buffer";
    return {};
  }
  std::vector<float> out(a.count * components);
  if (bytes > 0)
    std::memcpy(out.data(), m.buffers[v.buffer].data.data() + v.byteOffset + a.byteOffset, bytes);
  return out;
}

// What is wrong with the glTF `bytes` (binary: a .glb), or "" when nothing is.
inline std::string gltfProblem(const std::string& bytes, bool binary) {
  tinygltf::Model m;
  tinygltf::TinyGLTF loader;
  std::string err, warn;
  const bool loaded =
      binary ? loader.LoadBinaryFromMemory(&m, &err, &warn,
                                           reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<unsigned>(bytes.size()))
             : loader.LoadASCIIFromString(&m, &err, &warn, bytes.data(),
                                          static_cast<unsigned>(bytes.size()), "");
  if (!loaded) return "does not load: " + err;
  if (!warn.empty()) return "loads with a warning: " + warn;
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    const tinygltf::Node& n = m.nodes[i];
    const std::string node = "node " + std::to_string(i) + " (" + n.name + ")";
    if (!allFinite(n.translation) || !allFinite(n.rotation) || !allFinite(n.scale) ||
        !allFinite(n.matrix)) {
      return node + " has a number that is not finite";
    }
    if (!n.rotation.empty()) {
      double square = 0;
      for (const double c : n.rotation) square += c * c;
      if (n.rotation.size() != 4 || std::abs(std::sqrt(square) - 1) > 1e-6) {
        return node + "'s rotation is not a unit quaternion";
      }
    }
  }
  std::vector<char> position(m.accessors.size(), 0), inverseBind(m.accessors.size(), 0);
  for (const tinygltf::Mesh& mesh : m.meshes) {
    for (const tinygltf::Primitive& p : mesh.primitives) {
      const auto found = p.attributes.find("POSITION");
      if (found == p.attributes.end()) return "a primitive has no POSITION";
      if (found->second >= 0 && found->second < static_cast<int>(m.accessors.size())) {
        position[found->second] = 1;
      }
    }
  }
  for (const tinygltf::Skin& s : m.skins) {
    if (s.inverseBindMatrices >= 0 &&
        s.inverseBindMatrices < static_cast<int>(m.accessors.size())) {
      inverseBind[s.inverseBindMatrices] = 1;
    }
  }
  for (std::size_t i = 0; i < m.accessors.size(); ++i) {
    const tinygltf::Accessor& a = m.accessors[i];
    const std::string accessor = "accessor " + std::to_string(i);
    const std::size_t components =
        static_cast<std::size_t>(tinygltf::GetNumComponentsInType(a.type));
    const bool bounded = !a.minValues.empty() || !a.maxValues.empty();
    if (position[i] && !bounded) return accessor + " (POSITION) has no min and max";
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) continue;
    std::string problem;
    const std::vector<float> values = floatsOf(m, static_cast<int>(i), problem);
    if (!problem.empty()) return problem;
    for (const float v : values) {
      if (!std::isfinite(v)) return accessor + " holds a float that is not finite";
    }
    if (bounded) {
      if (a.minValues.size() != components || a.maxValues.size() != components ||
          !allFinite(a.minValues) || !allFinite(a.maxValues)) {
        return accessor + " has bounds that are not finite numbers, one per component";
      }
      for (std::size_t k = 0; k < components; ++k) {
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (std::size_t e = k; e < values.size(); e += components) {
          lo = std::min(lo, static_cast<double>(values[e]));
          hi = std::max(hi, static_cast<double>(values[e]));
        }
        if (a.count > 0 && (lo != a.minValues[k] || hi != a.maxValues[k])) {
          return accessor + "'s min or max is not the bound of its values";
        }
      }
    }
    if (inverseBind[i]) {
      for (std::size_t e = 0; e + 16 <= values.size(); e += 16) {
        if (values[e + 3] != 0 || values[e + 7] != 0 || values[e + 11] != 0 ||
            values[e + 15] != 1) {
          return accessor + " holds an inverse bind matrix that is not affine";
        }
      }
    }
  }
  return "";
}

}  // namespace rigmint::testing

#endif  // RIGMINT_TESTS_EXPORT_GLTF_CHECK_H
