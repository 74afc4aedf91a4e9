// The scene reader on any bytes: each input is read into a rig or refused with a SceneError;
// the rig's promises hold (a parent before its child, finite world frames), the analysis takes
// any rig, and counting the bones agrees with reading them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "program/rig/rig_analysis.h"
#include "program/rig/scene_reader.h"
#include "tests/rig/scene_reading.h"

namespace {

using rigmint::fuzz::check;
namespace rig = rigmint::rig;

const std::string kFile = "scene.lws";

void checkMessage(std::string_view message) {
  check(message.starts_with(kFile + ":"), "a refusal names the file", message);
  rigmint::fuzz::checkMessageText(message);
}

bool finite(const rig::Vec3& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void checkRig(const rig::Rig& r, std::string_view bytes) {
  rig::BoneCounts kinds;
  for (std::size_t i = 0; i < r.bones.size(); ++i) {
    const rig::Bone& bone = r.bones[i];
    check(bone.parent < static_cast<int>(i), "a parent comes before its child", r.name(bone));
    check(bone.object >= 0 && static_cast<std::size_t>(bone.object) < r.objects.size(),
          "a bone belongs to an object", r.name(bone));
    check(finite(bone.worldAxis), "world frames stay finite", r.name(bone));
    ++(bone.kind == rig::BoneKind::kControl     ? kinds.control
       : bone.kind == rig::BoneKind::kTransform ? kinds.transform
                                                : kinds.other);
  }
  rig::analyzeRig(r);
  rig::BoneCounts counted;
  try {
    counted = rig::countSceneBonesInBytes(bytes, kFile);
  } catch (const rig::SceneError& e) {
    rigmint::fuzz::broken("counting takes what reading takes", e.what());
  }
  check(counted.control == kinds.control && counted.transform == kinds.transform &&
            counted.other == kinds.other,
        "counting agrees with reading");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    checkRig(rig::readSceneBytes(bytes, kFile), bytes);
  } catch (const rig::SceneError& e) {
    checkMessage(e.what());
  }
  return 0;
}
