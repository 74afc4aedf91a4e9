// The numbers a glTF joint is written with: its place in its parent's frame, the tip's offset
// and the inverse bind matrices, computed once here for every writer of them.
#ifndef RIGMINT_PROGRAM_EXPORT_GLTF_JOINTS_H
#define RIGMINT_PROGRAM_EXPORT_GLTF_JOINTS_H

#include <array>
#include <cstddef>

#include "program/export/armature.h"

namespace rigmint::exporter {

// A node's translation and rotation (a unit quaternion x, y, z, w with w >= 0), no zero signed.
struct JointPose {
  Vec3 translation{};
  std::array<double, 4> rotation{};
};

// Bone `i` of `armature` in its parent's frame (the world's for a bone that hangs from the root).
JointPose jointPose(const Armature& armature, std::size_t i);

// How far a bone's tip is from its start, along the bone's +y.
double tipOffset(const ArmatureBone& bone);

// Where the tip `offset` along the bone's +y (of its joint's axes `frame`) lies, in the world.
Vec3 tipPosition(const ArmatureBone& bone, const Mat3& frame, double offset);

// The inverse of the world matrix of a joint of axes `r` at `at`, as glTF stores matrices:
// 16 floats, column by column.
std::array<float, 16> inverseBind(const Mat3& r, const Vec3& at);

}  // namespace rigmint::exporter

#endif  // RIGMINT_PROGRAM_EXPORT_GLTF_JOINTS_H
