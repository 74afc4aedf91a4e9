// Small rigs built in place, with their world poses set as the scene reader would set them.
#ifndef RIGMINT_TESTS_PREVIEW_RIG_FIXTURE_H
#define RIGMINT_TESTS_PREVIEW_RIG_FIXTURE_H

#include <cmath>
#include <string>

#include "program/rig/rig.h"

namespace rigmint::testing {

inline int addControl(rig::Rig& r, const rig::Vec3& at, int parent = -1, int color = 2) {
  rig::Bone& b = r.bones.emplace_back();
  b.kind = rig::BoneKind::kControl;
  r.setName(b, "CONTROL" + std::to_string(r.bones.size()));
  b.color = color;
  b.parent = parent;
  b.restLength = 1;
  b.worldStart = at;  // with no axis, it ends where it starts
  return static_cast<int>(r.bones.size()) - 1;
}

// A transform bone from control bone `from` to control bone `to`, child of `from`.
inline int addTransform(rig::Rig& r, int from, int to, int color = 1, bool visible = true) {
  const rig::Vec3 s = r.bones[from].worldStart;
  const rig::Vec3 e = r.bones[to].worldStart;
  rig::Bone& b = r.bones.emplace_back();
  b.kind = rig::BoneKind::kTransform;
  r.setName(b, "TRANS" + std::to_string(r.nameNumber(r.bones[from])));
  b.color = color;
  b.visible = visible;
  b.parent = from;
  b.worldStart = s;
  const rig::Vec3 d{e[0] - s[0], e[1] - s[1], e[2] - s[2]};
  b.restLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (b.restLength > 0)
    b.worldAxis = {d[0] / b.restLength, d[1] / b.restLength, d[2] / b.restLength};
  return static_cast<int>(r.bones.size()) - 1;
}

}  // namespace rigmint::testing

#endif  // RIGMINT_TESTS_PREVIEW_RIG_FIXTURE_H
