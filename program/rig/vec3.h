// The small vector arithmetic of the rig's positions and directions, shared by everything that
// works with a rig: sums, differences and scaling, the dot and cross products, and whether a
// vector is finite. Each coordinate is computed exactly as written here, in this order, so that
// every user gets the same bits.
//
// The operators live in this namespace: code in another one names them with
// `using rig::operator+;` (and so on) before it uses them.
#ifndef RIGMINT_PROGRAM_RIG_VEC3_H
#define RIGMINT_PROGRAM_RIG_VEC3_H

#include <cmath>

#include "program/rig/rig.h"

namespace rigmint::rig {

inline Vec3 operator+(const Vec3& a, const Vec3& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3 operator*(const Vec3& a, double s) {
  return {a[0] * s, a[1] * s, a[2] * s};
}
inline double dot(const Vec3& a, const Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Every coordinate a finite number: no infinity, nothing that is not a number.
inline bool finite(const Vec3& a) {
  return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

}  // namespace rigmint::rig

#endif  // RIGMINT_PROGRAM_RIG_VEC3_H
