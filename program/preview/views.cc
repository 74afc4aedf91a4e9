/*
 * Turns world positions into the 2D coordinates of four views and finds one scale for several sets
 * of them. The orthographic views pick two of the three coordinates, while the perspective one
 * first needs a camera built from a centre and radius. Bounds collects projected points, and
 * commonScale divides the room on the page by its extents.
 */
#include "program/preview/views.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "program/rig/vec3.h"

namespace rigmint::preview {
namespace {

using rig::dot;
using rig::operator-;

// The length must not be zero; both vectors passed here have non-zero x and z.
Vec3 unit(const Vec3& v) {
  const double n = std::sqrt(dot(v, v));
  return {v[0] / n, v[1] / n, v[2] / n};
}

// How far the perspective camera stands from the centre, in radii of the rig: far enough
// that nothing is distorted much, near enough that depth shows.
constexpr double kEyeDistance = 3.5;

}  // namespace

const std::array<ViewInfo, 4>& views() {
  static const std::array<ViewInfo, 4> all = {{
      {ViewKind::kFront, "Front", "along +Z", 'X', 'Y'},
      {ViewKind::kSide, "Side", "along -X", 'Z', 'Y'},
      {ViewKind::kTop, "Top", "along -Y", 'X', 'Z'},
      {ViewKind::kPerspective, "Perspective", "from above front-left", 0, 0},
  }};
  return all;
}

Point orthographic(ViewKind kind, const Vec3& p) {
  switch (kind) {
    case ViewKind::kFront:
      return {p[0], p[1]};
    case ViewKind::kSide:
      return {p[2], p[1]};
    case ViewKind::kTop:
      return {p[0], p[2]};
    case ViewKind::kPerspective:
      break;
  }
  // Perspective has no pair of axes, so it gets a default point instead of an error.
  return {};
}

std::array<Vec3, 2> orthographicAxes(ViewKind kind) {
  switch (kind) {
    case ViewKind::kFront:
      return {{{1, 0, 0}, {0, 1, 0}}};
    case ViewKind::kSide:
      return {{{0, 0, 1}, {0, 1, 0}}};
    case ViewKind::kTop:
      return {{{1, 0, 0}, {0, 0, 1}}};
    case ViewKind::kPerspective:
      break;
  }
  return {};
}

Camera perspectiveCamera(const Vec3& centre, double radius) {
  // Written as a negation so that NaN falls back to 1 too, along with zero and negative radii.
  if (!(radius > 0) || !std::isfinite(radius)) radius = 1;
  Camera c;
  // Looking right-forward and down, about 30 degrees below the horizon; built from square roots
  // only, so every platform computes the same picture.
  c.forward = unit({1, -0.8, 1});
  // Forward turned a quarter about y: with y at 0 the horizon stays level.
  c.right = unit({c.forward[2], 0, -c.forward[0]});
  const Vec3& f = c.forward;
  const Vec3& r = c.right;
  // Forward cross right; both are perpendicular unit vectors, so the result needs no normalising.
  c.up = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
  const double d = radius * kEyeDistance;
  c.eye = {centre[0] - f[0] * d, centre[1] - f[1] * d, centre[2] - f[2] * d};
  return c;
}

std::optional<Point> perspective(const Camera& camera, const Vec3& p) {
  const Vec3 d = p - camera.eye;
  const double depth = dot(d, camera.forward);
  // Keeps the division below off zero and drops a NaN depth as well.
  if (!(depth > 0)) return std::nullopt;
  return Point{dot(d, camera.right) / depth, dot(d, camera.up) / depth};
}

void Bounds::add(const Point& p) {
  // One infinite or NaN coordinate would spoil the extents for good.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  if (empty) {
    min = max = p;
    empty = false;
    return;
  }
  min = {std::min(min.x, p.x), std::min(min.y, p.y)};
  max = {std::max(max.x, p.x), std::max(max.y, p.y)};
}

double commonScale(const std::vector<Bounds>& bounds, const std::vector<Rect>& areas, double margin,
                   double fallback) {
  double scale = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < bounds.size() && i < areas.size(); ++i) {
    // At least one pixel: a width of 30 with a margin of 20 gives 1, not -10.
    const double room[2] = {std::max(areas[i].width - 2 * margin, 1.0),
                            std::max(areas[i].height - 2 * margin, 1.0)};
    const double extent[2] = {bounds[i].width(), bounds[i].height()};
    for (int axis = 0; axis < 2; ++axis) {
      // An area 200 wide with margin 10 and an extent of 9 allows 20 pixels per unit; the tightest
      // axis wins.
      if (extent[axis] > 0) scale = std::min(scale, room[axis] / extent[axis]);
    }
  }
  return std::isfinite(scale) && scale > 0 ? scale : fallback;
}

}  // namespace rigmint::preview
