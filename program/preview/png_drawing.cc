/*
 * Flattens a Drawing into plain records that the PNG module can read through bare pointers. The
 * constructor fills one block of points, then shape records that point into that block, and last
 * the top record that points at the shapes. Coordinates are copied, while each text stays in the
 * Drawing's own string.
 */
#include "program/preview/png_drawing.h"

namespace rigmint::preview {
namespace {

void copyColor(unsigned char (&to)[4], Color c) {
  to[0] = c.r;
  to[1] = c.g;
  to[2] = c.b;
  to[3] = c.a;
}

int kindOf(ShapeKind kind) {
  switch (kind) {
    case ShapeKind::kPolyline:
      return RIGMINT_PNG_POLYLINE;
    case ShapeKind::kPolygon:
      return RIGMINT_PNG_POLYGON;
    case ShapeKind::kCircle:
      return RIGMINT_PNG_CIRCLE;
    case ShapeKind::kText:
      return RIGMINT_PNG_TEXT;
  }
  // Reached only by a value that is none of the enumerators above.
  return RIGMINT_PNG_POLYLINE;
}

int anchorOf(Anchor anchor) {
  switch (anchor) {
    case Anchor::kStart:
      return RIGMINT_PNG_START;
    case Anchor::kMiddle:
      return RIGMINT_PNG_MIDDLE;
    case Anchor::kEnd:
      return RIGMINT_PNG_END;
  }
  return RIGMINT_PNG_START;
}

}  // namespace

PngDrawing::PngDrawing(const Drawing& d) {
  // Every shape's points in one block, which is not moved once they are in.
  std::size_t pointCount = 0;
  for (const Shape& s : d.shapes) pointCount += s.points.size();
  points_.reserve(pointCount);
  shapes_.reserve(d.shapes.size());
  for (const Shape& s : d.shapes) {
    // Where this shape's points will start: after shapes of 2 and 3 points, at offset 5. The
    // reserve above keeps the address good, as no push_back then reallocates.
    RigmintPngPoint* const first = points_.data() + points_.size();
    for (const Point& p : s.points) points_.push_back({p.x, p.y});
    RigmintPngShape& r = shapes_.emplace_back();
    r.kind = kindOf(s.kind);
    copyColor(r.stroke, s.style.stroke);
    copyColor(r.fill, s.style.fill);
    r.width = s.style.width;
    r.dash = s.style.dash;
    r.pointCount = static_cast<int>(s.points.size());
    r.points = first;
    r.radius = s.radius;
    // Borrowed: changing the Drawing's string would leave this pointer dangling.
    r.text = s.text.c_str();
    r.fontSize = s.fontSize;
    r.anchor = anchorOf(s.anchor);
    r.bold = s.bold ? 1 : 0;
  }
  record_.version = RIGMINT_PNG_ABI_VERSION;
  record_.width = d.width;
  record_.height = d.height;
  copyColor(record_.background, d.background);
  record_.shapeCount = static_cast<int>(shapes_.size());
  record_.shapes = shapes_.data();
}

}  // namespace rigmint::preview
