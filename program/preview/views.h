// The four views of a preview and how a world position lands in each.
//
// The scene's coordinates are left-handed with y up, and its camera looks along +z. The
// orthographic views look along the axes the way a user at that camera would name them:
//   front: along +z (from -z), x to the right, y up;
//   side:  along -x (from +x), z to the right, y up;
//   top:   along -y (from above), x to the right, z up.
// Front and top share x, front and side share y. The perspective view looks from above, in
// front (-z) and to the left (-x) of the rig towards its centre.
#ifndef RIGMINT_PROGRAM_PREVIEW_VIEWS_H
#define RIGMINT_PROGRAM_PREVIEW_VIEWS_H

#include <array>
#include <optional>
#include <vector>

#include "program/preview/drawing.h"
#include "program/rig/rig.h"

namespace rigmint::preview {

using rig::Vec3;

enum class ViewKind { kFront, kSide, kTop, kPerspective };

struct ViewInfo {
  ViewKind kind;
  const char* title;  // e.g. "Front"
  const char* looks;  // e.g. "along +Z"
  char right;         // the world axis that points right on the page, for orthographic views
  char up;            // the one that points up
};

// Front, side, top, perspective: the grid's order, left to right, top to bottom.
const std::array<ViewInfo, 4>& views();

// A view's own 2D coordinates of a world position (x right, y up); for the orthographic views
// these are world coordinates, so one scale serves all three.
Point orthographic(ViewKind kind, const Vec3& p);

// The world direction that points right (index 0) and up (index 1) in an orthographic view.
std::array<Vec3, 2> orthographicAxes(ViewKind kind);

// A pinhole camera looking at a sphere from above front-left.
struct Camera {
  Vec3 eye{};
  Vec3 right{}, up{}, forward{};  // unit vectors; left-handed: right x up = forward
};

// The camera that sees the sphere of `radius` around `centre` (a radius of 0 is taken as 1).
Camera perspectiveCamera(const Vec3& centre, double radius);

// Where `p` lands on the camera's image plane at distance 1 (x right, y up), or nothing for a
// point at or behind the eye.
std::optional<Point> perspective(const Camera& camera, const Vec3& p);

// Maps a view's 2D coordinates onto a rectangle of the page: scale pixels per unit, the same
// on both axes, with `centre` (view coordinates) at the middle of `area`.
struct Fit {
  Rect area;
  Point centre;
  double scale = 1;

  Point toPage(const Point& p) const {
    return {area.x + area.width / 2 + (p.x - centre.x) * scale,
            area.y + area.height / 2 - (p.y - centre.y) * scale};
  }
};

struct Bounds {
  bool empty = true;
  Point min{}, max{};

  void add(const Point& p);
  Point middle() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  double width() const { return empty ? 0 : max.x - min.x; }
  double height() const { return empty ? 0 : max.y - min.y; }
};

// The largest scale at which every one of `bounds` fits its `area`, each shrunk by `margin`
// pixels on every side. Extents of zero do not limit it; when nothing does (one point, or
// none), `fallback` pixels per unit.
double commonScale(const std::vector<Bounds>& bounds, const std::vector<Rect>& areas, double margin,
                   double fallback);

}  // namespace rigmint::preview

#endif  // RIGMINT_PROGRAM_PREVIEW_VIEWS_H
