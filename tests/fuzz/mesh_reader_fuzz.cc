// The skeleton readers on any bytes: each input is read into a model or refused with an
// InputError; nothing else may happen (no crash, no other exception, no memory fault).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "program/readers/mesh.h"

namespace {

using rigmint::fuzz::check;

const std::string kPath = "skeleton.obj";

// A model the rest of the program can trust: layers, and polygons that name existing points.
void checkModel(const rigmint::Mesh& mesh) {
  check(!mesh.layers.empty(), "a model has a layer");
  for (const rigmint::MeshLayer& layer : mesh.layers) {
    for (const rigmint::MeshPolygon polygon : layer.polygons) {
      for (const uint32_t point : polygon.points)
        check(point < layer.points.size(), "polygons name points of their layer");
    }
    // What corners carry besides their points: a list beside every corner, or none, naming
    // values the layer has.
    const auto checkCorners = [&](const std::vector<uint32_t>& corners, std::size_t values) {
      check(corners.empty() || corners.size() == layer.polygons.pointReferences(),
            "a corner list runs beside every corner");
      for (const uint32_t c : corners)
        check(c == rigmint::kNoCornerValue || c < values, "corners name values of their layer");
    };
    checkCorners(layer.cornerUvs, layer.uvs.size());
    checkCorners(layer.cornerNormals, layer.normals.size());
  }
}

// One line that names the file first.
void checkMessage(std::string_view message) {
  check(message.starts_with(kPath + ":"), "a refusal names the file", message);
  rigmint::fuzz::checkMessageText(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    checkModel(rigmint::readMeshBytes(bytes, kPath));
  } catch (const rigmint::InputError& e) {
    checkMessage(e.what());
  }
  return 0;
}
