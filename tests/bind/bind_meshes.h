// Meshes for the binding's tests: tubes with round ends around a segment, put together into
// arms and figures.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "program/bind/bone_heat.h"

namespace rigmint::bind::testing {

// Sine and cosine by their series, in plain arithmetic: the meshes are the same bits on every
// platform (the C library's functions differ in the last bit), so binding dumps compare.
inline double seriesSin(double x) {
  while (x > std::numbers::pi) x -= 2 * std::numbers::pi;
  double term = x, sum = x;
  for (int k = 1; k < 30; ++k) {
    term = -term * x * x / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}
inline double seriesCos(double x) {
  return seriesSin(x + std::numbers::pi / 2);
}

// Appends a closed capsule around the segment from `a` to `b` (along any direction): `around`
// points a ring, `rings` rings along the straight part, and half spheres of `around / 4` rings
// at both ends.
inline void addCapsule(Mesh& mesh, const Vec3& a, const Vec3& b, double radius, int around = 16,
                       int rings = 8) {
  Vec3 axis{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  for (double& c : axis) c /= len;
  // Two directions across the axis.
  Vec3 helper = std::fabs(axis[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  Vec3 u{axis[1] * helper[2] - axis[2] * helper[1], axis[2] * helper[0] - axis[0] * helper[2],
         axis[0] * helper[1] - axis[1] * helper[0]};
  const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (double& c : u) c /= ul;
  Vec3 w{axis[1] * u[2] - axis[2] * u[1], axis[2] * u[0] - axis[0] * u[2],
         axis[0] * u[1] - axis[1] * u[0]};
  // Rings from the pole beyond `a` to the pole beyond `b`: (distance along the axis, radius).
  const int cap = std::max(2, around / 4);
  std::vector<std::array<double, 2>> profile;
  for (int i = 1; i <= cap; ++i) {
    double t = std::numbers::pi / 2 * (1.0 - double(i) / cap);
    profile.push_back({-radius * seriesSin(t), radius * seriesCos(t)});
  }
  for (int i = 1; i < rings; ++i) profile.push_back({len * i / rings, radius});
  for (int i = 0; i < cap; ++i) {
    double t = std::numbers::pi / 2 * double(i) / cap;
    profile.push_back({len + radius * seriesSin(t), radius * seriesCos(t)});
  }
  const auto base = static_cast<std::uint32_t>(mesh.positions.size());
  auto at = [&](double along, double r, double angle) {
    Vec3 p;
    for (int k = 0; k < 3; ++k) {
      p[k] = a[k] + axis[k] * along + (u[k] * seriesCos(angle) + w[k] * seriesSin(angle)) * r;
    }
    return p;
  };
  mesh.positions.push_back(at(-radius, 0, 0));
  for (const auto& [along, r] : profile) {
    for (int j = 0; j < around; ++j)
      mesh.positions.push_back(at(along, r, 2 * std::numbers::pi * j / around));
  }
  mesh.positions.push_back(at(len + radius, 0, 0));
  const auto ringCount = static_cast<std::uint32_t>(profile.size());
  const auto n = static_cast<std::uint32_t>(around);
  auto ring = [&](std::uint32_t i, std::uint32_t j) { return base + 1 + i * n + j % n; };
  const std::uint32_t last = base + 1 + ringCount * n;
  for (std::uint32_t j = 0; j < n; ++j) {
    mesh.triangles.push_back({base, ring(0, j + 1), ring(0, j)});
    mesh.triangles.push_back({last, ring(ringCount - 1, j), ring(ringCount - 1, j + 1)});
  }
  for (std::uint32_t i = 0; i + 1 < ringCount; ++i) {
    for (std::uint32_t j = 0; j < n; ++j) {
      mesh.triangles.push_back({ring(i, j), ring(i, j + 1), ring(i + 1, j + 1)});
      mesh.triangles.push_back({ring(i, j), ring(i + 1, j + 1), ring(i + 1, j)});
    }
  }
}

// An arm along x: one capsule from 0 to 2 around an upper arm (0 to 1) and a forearm (1 to 2).
struct Rig {
  Mesh mesh;
  std::vector<Bone> bones;
};

inline Rig capsuleArm(int around = 16, int rings = 16) {
  Rig rig;
  addCapsule(rig.mesh, {0, 0, 0}, {2, 0, 0}, 0.25, around, rings);
  rig.bones = {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}};
  return rig;
}

inline Rig scaled(Rig rig, double s) {
  for (Vec3& p : rig.mesh.positions) {
    for (double& c : p) c *= s;
  }
  for (Bone& b : rig.bones) {
    for (double& c : b.head) c *= s;
    for (double& c : b.tail) c *= s;
  }
  return rig;
}

}  // namespace rigmint::bind::testing

namespace rigmint::bind::testing {

// Appends a ring torus around the x axis at `centre`.
inline void addTorus(Mesh& mesh, const Vec3& centre, double major, double minor, int around = 16,
                     int across = 8) {
  const auto base = static_cast<std::uint32_t>(mesh.positions.size());
  for (int i = 0; i < around; ++i) {
    const double a = 2 * std::numbers::pi * i / around;
    for (int j = 0; j < across; ++j) {
      const double b = 2 * std::numbers::pi * j / across;
      const double r = major + minor * seriesCos(b);
      mesh.positions.push_back({centre[0] + minor * seriesSin(b), centre[1] + r * seriesCos(a),
                                centre[2] + r * seriesSin(a)});
    }
  }
  auto at = [&](int i, int j) {
    return base + static_cast<std::uint32_t>((i % around) * across + j % across);
  };
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < across; ++j) {
      mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      mesh.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
}

// A small figure of separate parts: a torso, a head with two eyes inside it, an arm along x and
// a bracelet around the forearm. Bones: spine 0, head 1, upper arm 2, forearm 3.
inline Rig figure() {
  Rig rig;
  addCapsule(rig.mesh, {0, 0, 0}, {0, 1, 0}, 0.2, 16, 8);
  addCapsule(rig.mesh, {0, 1.15, 0}, {0, 1.45, 0}, 0.15, 16, 6);
  addCapsule(rig.mesh, {0.05, 1.35, 0.08}, {0.05, 1.351, 0.08}, 0.03, 8, 1);
  addCapsule(rig.mesh, {-0.05, 1.35, 0.08}, {-0.05, 1.351, 0.08}, 0.03, 8, 1);
  addCapsule(rig.mesh, {0.1, 0.9, 0}, {1.0, 0.9, 0}, 0.08, 12, 18);
  addTorus(rig.mesh, {0.85, 0.9, 0}, 0.11, 0.02);
  rig.bones = {{{0, 0.05, 0}, {0, 1.0, 0}},
               {{0, 1.05, 0}, {0, 1.5, 0}},
               {{0.2, 0.9, 0}, {0.6, 0.9, 0}},
               {{0.6, 0.9, 0}, {1.0, 0.9, 0}}};
  return rig;
}

// Every triangle with vertices of its own, as a file with split normals everywhere has them.
inline Mesh triangleSoup(const Mesh& mesh) {
  Mesh soup;
  for (const auto& t : mesh.triangles) {
    const auto base = static_cast<std::uint32_t>(soup.positions.size());
    for (std::uint32_t v : t) soup.positions.push_back(mesh.positions[v]);
    soup.triangles.push_back({base, base + 1, base + 2});
  }
  return soup;
}

}  // namespace rigmint::bind::testing
