#include "program/rig/rig.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rigmint::rig {
namespace {

constexpr double kRadiansPerDegree = 3.141592653589793 / 180;

// An angle in radians; one that is not finite turns nothing.
double radians(double degrees) {
  return std::isfinite(degrees) ? degrees * kRadiansPerDegree : 0;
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

}  // namespace

Mat3 restRotation(const Vec3& headingPitchBank) {
  const double h = radians(headingPitchBank[0]);
  const double p = radians(headingPitchBank[1]);
  const double b = radians(headingPitchBank[2]);
  if (h == 0 && p == 0 && b == 0) return kIdentity;
  const double ch = std::cos(h), sh = std::sin(h);
  const double cp = std::cos(p), sp = std::sin(p);
  const double cb = std::cos(b), sb = std::sin(b);
  // Heading about +y, then pitch about +x, then bank about +z, each turning the axis after it
  // towards the one before (z to x, y to z, x to y): R = Ry(h) Rx(p) Rz(b).
  return {{{ch * cb + sh * sp * sb, sh * sp * cb - ch * sb, sh * cp},
           {cp * sb, cp * cb, -sp},
           {ch * sp * sb - sh * cb, sh * sb + ch * sp * cb, ch * cp}}};
}

void composeWorldPose(Rig& rig, std::span<const RestPose> rest) {
  // The frames of the bones that have children, kept for them (a parent always comes before its
  // children). A frame that is the identity to the bit, that of every joint of the scenes
  // Rigmint writes, is not stored: kIdentity stands for it, with the same numbers.
  constexpr std::uint32_t kNoChildren = 0xFFFFFFFF;
  constexpr std::uint32_t kIdentityFrame = 0xFFFFFFFE;
  std::vector<std::uint32_t> frameOf(rig.bones.size(), kNoChildren);
  for (const Bone& bone : rig.bones) {
    if (bone.parent >= 0) frameOf[static_cast<std::size_t>(bone.parent)] = kIdentityFrame;
  }
  std::vector<Mat3> frames;
  for (std::size_t b = 0; b < rig.bones.size(); ++b) {
    Bone& bone = rig.bones[b];
    const Mat3 own = restRotation(rest[b].direction);
    Mat3 frame;
    if (bone.parent >= 0) {
      const auto p = static_cast<std::size_t>(bone.parent);
      const Mat3& parentFrame = frameOf[p] == kIdentityFrame ? kIdentity : frames[frameOf[p]];
      const Vec3 offset = times(parentFrame, rest[b].position);
      for (int i = 0; i < 3; ++i) bone.worldStart[i] = rig.bones[p].worldStart[i] + offset[i];
      frame = times(parentFrame, own);
    } else {
      bone.worldStart = rest[b].position;
      frame = own;
    }
    for (int i = 0; i < 3; ++i) {
      bone.worldAxis[i] = frame[i][2];
      bone.worldEnd[i] = bone.worldStart[i] + bone.worldAxis[i] * bone.restLength;
    }
    if (frameOf[b] != kNoChildren && std::memcmp(&frame, &kIdentity, sizeof frame) != 0) {
      frameOf[b] = static_cast<std::uint32_t>(frames.size());
      frames.push_back(frame);
    }
  }
}

Vec3 segmentEnd(const Rig& rig, const Bone& bone) {
  if (bone.parent < 0) return bone.worldEnd;
  const Vec3& parentStart = rig.bones[static_cast<std::size_t>(bone.parent)].worldStart;
  Vec3 end{};
  for (int i = 0; i < 3; ++i) end[i] = bone.worldEnd[i] + (bone.worldStart[i] - parentStart[i]);
  return end;
}

}  // namespace rigmint::rig
