/*
 * Each drawing call appends one shape to the end of `shapes`, so the list keeps call order. Lines
 * and rectangles reduce to polylines and polygons. Text goes through `pictureText` before it is
 * stored.
 */
#include "program/preview/drawing.h"

#include "program/text/reader_text.h"

#include <utility>

namespace rigmint::preview {

void Drawing::line(Point from, Point to, const Style& style) {
  polyline({from, to}, style);
}

void Drawing::polyline(std::vector<Point> points, const Style& style) {
  Shape& s = shapes.emplace_back();
  s.kind = ShapeKind::kPolyline;
  s.style = style;
  // Drops any fill in the caller's style, so an open path carries only its stroke.
  s.style.fill = kNoColor;
  s.points = std::move(points);
}

void Drawing::polygon(std::vector<Point> points, const Style& style) {
  Shape& s = shapes.emplace_back();
  s.kind = ShapeKind::kPolygon;
  s.style = style;
  s.points = std::move(points);
}

void Drawing::circle(Point centre, double radius, const Style& style) {
  Shape& s = shapes.emplace_back();
  s.kind = ShapeKind::kCircle;
  s.style = style;
  s.points = {centre};
  s.radius = radius;
}

void Drawing::text(Point at, std::string text, double fontSize, Color color, Anchor anchor,
                   bool bold) {
  Shape& s = shapes.emplace_back();
  s.kind = ShapeKind::kText;
  s.style.fill = color;
  s.points = {at};
  s.text = pictureText(text);
  s.fontSize = fontSize;
  s.anchor = anchor;
  s.bold = bold;
}

void Drawing::rect(const Rect& r, const Style& style) {
  // Four corners from (x, y); the first is not repeated at the end.
  polygon(
      {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}},
      style);
}

std::string pictureText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Plain `char` may be signed; without the cast, bytes from 0x80 up could pass the ASCII test
    // below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
      ++i;
    } else if (const std::size_t n = utf8Length(text, i); n > 0) {
      out.append(text, i, n);
      i += n;
    } else if (c < 0xA0) {
      out += '?';  // C1 control characters
      ++i;
    } else {
      // Latin-1 values equal their code points, so two UTF-8 bytes suffice: 0xE9 becomes 0xC3
      // 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
      ++i;
    }
  }
  return out;
}

}  // namespace rigmint::preview
