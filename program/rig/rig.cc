#include "program/rig/rig.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "contract/trig.h"
#include "program/rig/scene_text.h"

namespace rigmint::rig {
namespace {

constexpr double kRadiansPerDegree = 3.141592653589793 / 180;

// Angles up to here stay within the reach of sceneCosSin once in radians (2^25 degrees is about
// 586000 radians); whole turns are taken off larger ones first, exactly.
constexpr double kLargestPlainDegrees = 0x1p25;
static_assert(kLargestPlainDegrees * kRadiansPerDegree < kSceneTrigLimit);

// An angle in radians; one that is not finite turns nothing.
double radians(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  if (std::fabs(degrees) > kLargestPlainDegrees) degrees = std::fmod(degrees, 360.0);
  return degrees * kRadiansPerDegree;
}

Vec3 times(const Mat3& m, const Vec3& v) {
  Vec3 out{};
  for (int row = 0; row < 3; ++row)
    out[row] = m[row][0] * v[0] + m[row][1] * v[1] + m[row][2] * v[2];
  return out;
}

Mat3 times(const Mat3& a, const Mat3& b) {
  Mat3 out{};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      out[row][column] =
          a[row][0] * b[0][column] + a[row][1] * b[1][column] + a[row][2] * b[2][column];
    }
  }
  return out;
}

constexpr Mat3 kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

constexpr std::string_view kControlPrefix = "CONTROL";
constexpr std::string_view kTransformPrefix = "TRANS";

std::string_view otherName(const Rig& rig, const Bone& bone) {
  const std::size_t k = bone.nameKey;
  const std::size_t start = k == 0 ? 0 : rig.otherNameEnds[k - 1];
  return std::string_view(rig.otherNames).substr(start, rig.otherNameEnds[k] - start);
}

// The plain spelling of a bone's name: its kind's prefix and its number; empty for kOther.
struct PlainName {
  char text[kControlPrefix.size() + 10];
  std::size_t size = 0;
  explicit PlainName(const Bone& bone) {
    if (bone.kind == BoneKind::kOther) return;
    const std::string_view prefix =
        bone.kind == BoneKind::kControl ? kControlPrefix : kTransformPrefix;
    std::memcpy(text, prefix.data(), prefix.size());
    size = static_cast<std::size_t>(
        std::to_chars(text + prefix.size(), text + sizeof text, bone.nameKey).ptr - text);
  }
  std::string_view view() const { return {text, size}; }
};

}  // namespace

std::string Rig::name(const Bone& bone) const {
  if (bone.ownName) return std::string(otherName(*this, bone));
  return std::string(PlainName(bone).view());
}

void Rig::appendName(std::string& out, const Bone& bone) const {
  if (bone.ownName) {
    out += otherName(*this, bone);
  } else {
    out += PlainName(bone).view();
  }
}

int Rig::nameNumber(const Bone& bone) const {
  if (!bone.ownName) return static_cast<int>(bone.nameKey);
  int number = 0;
  scene_text::kindOfName(otherName(*this, bone), number);
  return number;
}

void Rig::setName(Bone& bone, std::string_view name) {
  int number = 0;
  const BoneKind kind = scene_text::kindOfName(name, number);
  bone.ownName = false;
  bone.nameKey = static_cast<std::uint32_t>(number);
  if (kind == bone.kind && PlainName(bone).view() == name) return;
  bone.ownName = true;
  bone.nameKey = static_cast<std::uint32_t>(otherNameEnds.size());
  otherNames += name;
  otherNameEnds.push_back(otherNames.size());
}

Mat3 restRotation(const Vec3& headingPitchBank) {
  const double h = radians(headingPitchBank[0]);
  const double p = radians(headingPitchBank[1]);
  const double b = radians(headingPitchBank[2]);
  if (h == 0 && p == 0 && b == 0) return kIdentity;
  // The scene's own trigonometry, not the C library's: the same bits on every build.
  const auto [ch, sh] = sceneCosSin(h);
  const auto [cp, sp] = sceneCosSin(p);
  const auto [cb, sb] = sceneCosSin(b);
  // Heading about +y, then pitch about +x, then bank about +z, each turning the axis after it
  // towards the one before (z to x, y to z, x to y): R = Ry(h) Rx(p) Rz(b).
  return {{{ch * cb + sh * sp * sb, sh * sp * cb - ch * sb, sh * cp},
           {cp * sb, cp * cb, -sp},
           {ch * sp * sb - sh * cb, sh * sb + ch * sp * cb, ch * cp}}};
}

namespace {

// The third column of restRotation(headingPitchBank), where the bone's own +z points: the same
// numbers, without the bank.
Vec3 restAxis(const Vec3& headingPitchBank) {
  const double h = radians(headingPitchBank[0]);
  const double p = radians(headingPitchBank[1]);
  const double b = radians(headingPitchBank[2]);
  if (h == 0 && p == 0 && b == 0) return {0, 0, 1};
  const auto [ch, sh] = sceneCosSin(h);
  const auto [cp, sp] = sceneCosSin(p);
  return {sh * cp, -sp, ch * cp};
}

}  // namespace

void composeWorldPose(Rig& rig, const RunEach& jobs) {
  // The frames of the bones that have children, kept for them (a parent always comes before its
  // children): two bits a bone, and the frames that are not the identity to the bit (that of
  // every joint of the scenes Rigmint writes) with their bones, in file order; kIdentity stands
  // for the others, with the same numbers. A bone without children needs only its axis, and no
  // bone needs its values: those bones are placed once every parent is, side by side.
  const std::size_t n = rig.bones.size();
  std::vector<bool> hasChildren(n);
  for (const Bone& bone : rig.bones) {
    if (bone.parent >= 0) hasChildren[static_cast<std::size_t>(bone.parent)] = true;
  }
  std::vector<bool> framed(n);
  std::vector<std::size_t> framedBones;
  std::vector<Mat3> frames;
  auto frameOf = [&](std::size_t p) -> const Mat3& {
    if (!framed[p]) return kIdentity;
    // Mostly the frame stored last: a chain's bone hangs from the bone before it.
    if (framedBones.back() == p) return frames.back();
    const auto at = std::lower_bound(framedBones.begin(), framedBones.end(), p);
    return frames[static_cast<std::size_t>(at - framedBones.begin())];
  };
  // A parent is mostly far back in the file (a scene lists its control bones, then its
  // transform bones): its start is fetched a few bones ahead, not waited for.
  constexpr std::size_t kAhead = 16;
  auto fetchAhead = [&](std::size_t b) {
    if (b + kAhead < n && rig.bones[b + kAhead].parent >= 0) {
      const auto ahead = static_cast<std::size_t>(rig.bones[b + kAhead].parent);
      __builtin_prefetch(&rig.bones[ahead].worldStart);
    }
  };
  // As written until now: the rest position in the parent's frame, the rest direction.
  auto placeStart = [&](Bone& bone, const Mat3& parentFrame) {
    const auto p = static_cast<std::size_t>(bone.parent);
    const Vec3 offset = times(parentFrame, bone.worldStart);
    for (int i = 0; i < 3; ++i) bone.worldStart[i] = rig.bones[p].worldStart[i] + offset[i];
  };
  for (std::size_t b = 0; b < n; ++b) {
    fetchAhead(b);
    if (!hasChildren[b]) continue;
    Bone& bone = rig.bones[b];
    const Mat3 own = restRotation(bone.worldAxis);
    Mat3 frame = own;
    if (bone.parent >= 0) {
      const Mat3& parentFrame = frameOf(static_cast<std::size_t>(bone.parent));
      placeStart(bone, parentFrame);
      frame = times(parentFrame, own);
    }
    for (int i = 0; i < 3; ++i) bone.worldAxis[i] = frame[i][2];
    if (std::memcmp(&frame, &kIdentity, sizeof frame) != 0) {
      framed[b] = true;
      framedBones.push_back(b);
      frames.push_back(frame);
    }
  }
  constexpr std::size_t kBonesAJob = std::size_t{1} << 15;
  auto placeLeaves = [&](std::size_t job) {
    const std::size_t end = std::min(n, (job + 1) * kBonesAJob);
    for (std::size_t b = job * kBonesAJob; b < end; ++b) {
      fetchAhead(b);
      if (hasChildren[b]) continue;
      Bone& bone = rig.bones[b];
      // The third column of the frame of the loop above, computed the same way.
      const Vec3 axis = restAxis(bone.worldAxis);
      if (bone.parent >= 0) {
        const Mat3& parentFrame = frameOf(static_cast<std::size_t>(bone.parent));
        placeStart(bone, parentFrame);
        bone.worldAxis = times(parentFrame, axis);
      } else {
        bone.worldAxis = axis;
      }
    }
  };
  const std::size_t count = (n + kBonesAJob - 1) / kBonesAJob;
  if (jobs && count > 1) {
    jobs(count, placeLeaves);
  } else {
    for (std::size_t job = 0; job < count; ++job) placeLeaves(job);
  }
}

Vec3 segmentEnd(const Rig& rig, const Bone& bone) {
  const Vec3 own = worldEnd(bone);
  if (bone.parent < 0) return own;
  const Vec3& parentStart = rig.bones[static_cast<std::size_t>(bone.parent)].worldStart;
  Vec3 end{};
  for (int i = 0; i < 3; ++i) end[i] = own[i] + (bone.worldStart[i] - parentStart[i]);
  return end;
}

}  // namespace rigmint::rig
