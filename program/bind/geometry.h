// Small vector helpers of the binding, all in double precision.
#pragma once

#include <algorithm>
#include <cmath>

#include "program/bind/bone_heat.h"

namespace rigmint::bind {

inline Vec3 sub(const Vec3& a, const Vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3 add(const Vec3& a, const Vec3& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec3 scale(const Vec3& a, double s) {
  return {a[0] * s, a[1] * s, a[2] * s};
}
inline double dot(const Vec3& a, const Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double length(const Vec3& a) {
  return std::sqrt(dot(a, a));
}

// The point of the segment from `head` to `tail` closest to `p` (the head for a bone of no
// length).
inline Vec3 closestOnSegment(const Vec3& p, const Vec3& head, const Vec3& tail) {
  Vec3 d = sub(tail, head);
  double dd = dot(d, d);
  if (!(dd > 0)) return head;
  double t = std::clamp(dot(sub(p, head), d) / dd, 0.0, 1.0);
  return add(head, scale(d, t));
}

inline double distanceToSegment(const Vec3& p, const Vec3& head, const Vec3& tail) {
  return length(sub(p, closestOnSegment(p, head, tail)));
}

}  // namespace rigmint::bind
