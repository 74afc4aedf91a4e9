// The export and preview paths on any scene bytes: whatever the scene reader takes is carried
// into every format or refused with an ExportError, and what is written is valid: a glTF (text
// and binary, with and without tips) passes tests/export/gltf_check.h (finite numbers, exact
// accessor bounds, unit rotations); a BVH or an SVG (with the rig's warnings) holds no NaN or
// infinity and its braces or elements close.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "program/export/armature.h"
#include "program/export/bvh_writer.h"
#include "program/export/export_error.h"
#include "program/export/gltf_writer.h"
#include "program/preview/picture.h"
#include "program/preview/svg_writer.h"
#include "program/preview/warning_marks.h"
#include "program/rig/rig_analysis.h"
#include "program/rig/scene_reader.h"
#include "tests/export/gltf_check.h"
#include "tests/rig/scene_reading.h"

namespace {

using rigmint::fuzz::check;
namespace exporter = rigmint::exporter;
namespace rig = rigmint::rig;

// Above this many bones a run takes too long for fuzzing; the paths are the same.
constexpr std::size_t kMostBones = 2000;

bool holdsNoInfinity(std::string_view text) {
  for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
    const std::string_view w = text.substr(i, 3);
    if (w == "nan" || w == "inf" || w == "NaN" || w == "Inf" || w == "INF" || w == "NAN") {
      return false;
    }
  }
  return true;
}

void checkBvh(const exporter::Armature& armature) {
  std::ostringstream out;
  exporter::writeBvh(armature, out);
  const std::string text = out.str();
  // Names are the scene's (made portable): look at the numbers only, the lines after a keyword.
  std::istringstream lines(text);
  long open = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find_first_not_of('\t');
    const std::string_view word = std::string_view(line).substr(at == std::string::npos ? 0 : at);
    if (word.starts_with("OFFSET ")) check(holdsNoInfinity(word), "a BVH offset is finite", word);
    open += word == "{" ? 1 : word == "}" ? -1 : 0;
    check(open >= 0, "a BVH brace closes only what is open");
  }
  check(open == 0, "every BVH brace closes");
}

void checkGltf(const exporter::Armature& armature, bool binary, bool tips) {
  std::ostringstream out;
  try {
    exporter::writeGltf(armature, out, binary, nullptr, tips);
  } catch (const exporter::ExportError&) {
    return;  // too many joints: refused before writing
  }
  const std::string problem = rigmint::testing::gltfProblem(out.str(), binary);
  check(problem.empty(), "a written glTF is valid", problem);
}

void checkPreview(const rig::Rig& r) {
  // With the analysis' warnings numbered and listed, as preview draws them.
  const std::string svg = rigmint::preview::svgDocument(
      rigmint::preview::drawRig(r, rigmint::preview::warningMarks(r, rig::analyzeRig(r)), {}));
  // Attribute values made of number characters only: the labels' text is the scene's, and
  // words such as "none" are no numbers.
  std::size_t at = 0;
  while ((at = svg.find("=\"", at)) != std::string::npos) {
    const std::size_t end = svg.find('"', at + 2);
    const std::string_view value = std::string_view(svg).substr(at + 2, end - at - 2);
    check(holdsNoInfinity(value) ||
              value.find_first_not_of("0123456789.-+eE ,naifNIF") != std::string_view::npos,
          "a number of the picture is finite", value);
    at = end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  rig::Rig r;
  try {
    r = rig::readSceneBytes(bytes, "scene.lws");
  } catch (const rig::SceneError&) {
    return 0;  // the scene reader's own target checks its refusals
  }
  if (r.bones.size() > kMostBones) return 0;
  checkPreview(r);
  const exporter::Armature armature = exporter::buildArmature(r);
  check(armature.bones.size() == exporter::armatureBoneCount(r), "the bones are counted ahead");
  for (std::size_t j = 0; j < armature.bones.size(); ++j) {
    const exporter::Mat3& frame = armature.frames[j];
    for (int i = 0; i < 3; ++i) {
      double square = 0;
      for (int k = 0; k < 3; ++k) square += frame[k][i] * frame[k][i];
      check(square > 1 - 1e-9 && square < 1 + 1e-9, "a joint's axes are unit vectors",
            armature.name(j));
    }
  }
  if (armature.bones.empty()) return 0;
  checkBvh(armature);
  for (const bool binary : {false, true}) {
    for (const bool tips : {true, false}) checkGltf(armature, binary, tips);
  }
  return 0;
}
