// The scene reader on any bytes: each input is read into a rig or refused with a SceneError;
// the rig's promises hold (a parent before its child, finite world frames), the analysis takes
// any rig, counting the bones agrees with reading them, and reading in ranges (as on several
// threads) settles only what one pass reads, to the bit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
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

bool sameRig(const rig::Rig& a, const rig::Rig& b) {
  if (a.file != b.file || a.objects != b.objects || a.bones.size() != b.bones.size()) return false;
  for (std::size_t i = 0; i < a.bones.size(); ++i) {
    const rig::Bone& x = a.bones[i];
    const rig::Bone& y = b.bones[i];
    if (a.name(x) != b.name(y) || x.kind != y.kind || x.visible != y.visible ||
        x.active != y.active || x.color != y.color || x.line != y.line || x.parent != y.parent ||
        x.object != y.object || std::memcmp(&x.restLength, &y.restLength, sizeof(double)) != 0 ||
        std::memcmp(&x.worldStart, &y.worldStart, sizeof x.worldStart) != 0 ||
        std::memcmp(&x.worldAxis, &y.worldAxis, sizeof x.worldAxis) != 0)
      return false;
  }
  return true;
}

// Ranges of a few sizes, read one after another, never so many that the fuzzing slows down.
void checkRanges(std::string_view bytes, const rig::Rig* onePass) {
  constexpr std::uint64_t kMostRanges = 64;
  rig::SceneThreads threads;
  threads.threads = 2;
  threads.leastBytes = 0;
  threads.run = [](std::size_t count, const std::function<void(std::size_t)>& job) {
    for (std::size_t i = 0; i < count; ++i) job(i);
  };
  const std::uint64_t size = bytes.size();
  for (const std::uint64_t rangeBytes : {size / 3 + 1, size / 16 + 1, std::uint64_t{37}}) {
    if (size / rangeBytes > kMostRanges) continue;
    threads.rangeBytes = rangeBytes;
    rig::Rig ranged;
    if (!rig::readSceneBytesInRanges(bytes, kFile, threads, ranged)) continue;
    check(onePass != nullptr, "ranges settle only a scene one pass reads");
    check(sameRig(ranged, *onePass), "ranges read what one pass reads");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const rig::Rig onePass = rig::readSceneBytes(bytes, kFile);
    checkRig(onePass, bytes);
    checkRanges(bytes, &onePass);
  } catch (const rig::SceneError& e) {
    checkMessage(e.what());
    checkRanges(bytes, nullptr);
  }
  return 0;
}
