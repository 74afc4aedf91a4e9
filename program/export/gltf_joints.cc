/*
 * Turns an armature's world-space starts, ends and joint axes into the local poses, tip positions
 * and inverse bind matrices of glTF joints. Frames are taken to be pure rotations, so a transpose
 * serves as the inverse throughout. Poses need Armature::frames filled, one per bone.
 */
#include "program/export/gltf_joints.h"

#include <cmath>

#include "program/rig/vec3.h"

namespace rigmint::exporter {
namespace {

using rig::operator-;

// a^T b: `b` seen in the frame `a`.
Mat3 transposedTimes(const Mat3& a, const Mat3& b) {
  Mat3 m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = a[0][i] * b[0][j] + a[1][i] * b[1][j] + a[2][i] * b[2][j];
  }
  return m;
}

Vec3 transposedTimes(const Mat3& a, const Vec3& v) {
  return {a[0][0] * v[0] + a[1][0] * v[1] + a[2][0] * v[2],
          a[0][1] * v[0] + a[1][1] * v[1] + a[2][1] * v[2],
          a[0][2] * v[0] + a[1][2] * v[1] + a[2][2] * v[2]};
}

// The unit quaternion (x, y, z, w) of a rotation matrix, taken from its largest diagonal term.
std::array<double, 4> quaternion(const Mat3& m) {
  double q[4];  // x, y, z, w
  const double trace = m[0][0] + m[1][1] + m[2][2];
  // Each case first finds a component that can not be near zero, since s is four times that
  // component and divides the others. A half turn about y, with diagonal (-1, 1, -1), has trace -1
  // and reaches the m[1][1] case: s = 4, giving (0, 1, 0, 0).
  if (trace > 0) {
    const double s = std::sqrt(trace + 1) * 2;
    q[3] = s / 4, q[0] = (m[2][1] - m[1][2]) / s, q[1] = (m[0][2] - m[2][0]) / s,
    q[2] = (m[1][0] - m[0][1]) / s;
  } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
    const double s = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2;
    q[3] = (m[2][1] - m[1][2]) / s, q[0] = s / 4, q[1] = (m[0][1] + m[1][0]) / s,
    q[2] = (m[0][2] + m[2][0]) / s;
  } else if (m[1][1] >= m[2][2]) {
    const double s = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2;
    q[3] = (m[0][2] - m[2][0]) / s, q[0] = (m[0][1] + m[1][0]) / s, q[1] = s / 4,
    q[2] = (m[1][2] + m[2][1]) / s;
  } else {
    const double s = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2;
    q[3] = (m[1][0] - m[0][1]) / s, q[0] = (m[0][2] + m[2][0]) / s, q[1] = (m[1][2] + m[2][1]) / s,
    q[2] = s / 4;
  }
  // Rounding in the matrix can leave the length slightly off one.
  const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  const double sign = q[3] < 0 ? -1 : 1;  // one of the two quaternions, always the same
  std::array<double, 4> out;
  for (int k = 0; k < 4; ++k) out[k] = q[k] / norm * sign + 0.0;
  return out;
}

// Adding 0.0 turns -0.0 into 0.0 and changes no other value.
Vec3 unsigned0(const Vec3& v) {
  return {v[0] + 0.0, v[1] + 0.0, v[2] + 0.0};
}

}  // namespace

JointPose jointPose(const Armature& armature, std::size_t i) {
  const ArmatureBone& b = armature.bones[i];
  const Mat3& frame = armature.frames[i];
  // Without a parent bone, the start and axes stay in world coordinates.
  if (b.parent < 0) return {unsigned0(b.start), quaternion(frame)};
  const ArmatureBone& p = armature.bones[b.parent];
  const Mat3& parentFrame = armature.frames[b.parent];
  return {unsigned0(transposedTimes(parentFrame, b.start - p.start)),
          quaternion(transposedTimes(parentFrame, frame))};
}

double tipOffset(const ArmatureBone& bone) {
  const Vec3 d = bone.end - bone.start;
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Column 1 of the frame is the joint's y axis, so an offset from tipOffset lands on the bone's
// end, up to rounding.
Vec3 tipPosition(const ArmatureBone& b, const Mat3& frame, double offset) {
  return {b.start[0] + frame[0][1] * offset, b.start[1] + frame[1][1] * offset,
          b.start[2] + frame[2][1] * offset};
}

std::array<float, 16> inverseBind(const Mat3& r, const Vec3& at) {
  const Vec3 t = transposedTimes(r, at);
  // The inverse of [R | p] is [R^T | -R^T p]; column j of R^T is row j of R.
  std::array<float, 16> m{};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) m[j * 4 + i] = static_cast<float>(r[j][i]);
    m[j * 4 + 3] = 0;
  }
  // For unturned axes at (1, 2, 0), elements 12 to 14 are -1, -2, 0; the added 0.0 keeps the last
  // from being -0.
  for (int i = 0; i < 3; ++i) m[12 + i] = static_cast<float>(-t[i] + 0.0);
  m[15] = 1;
  return m;
}

}  // namespace rigmint::exporter
