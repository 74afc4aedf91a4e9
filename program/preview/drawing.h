// A picture as a list of shapes in pixel coordinates (origin top left, y down), free of any
// way of putting it on a surface. The SVG writer turns it into text; the PNG module paints it.
#ifndef RIGMINT_PROGRAM_PREVIEW_DRAWING_H
#define RIGMINT_PROGRAM_PREVIEW_DRAWING_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace rigmint::preview {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;

  bool operator==(const Color&) const = default;
};

inline constexpr Color kNoColor{0, 0, 0, 0};

struct Point {
  double x = 0, y = 0;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

enum class ShapeKind { kPolyline, kPolygon, kCircle, kText };
enum class Anchor { kStart, kMiddle, kEnd };

struct Style {
  Color stroke = kNoColor;  // alpha 0: not stroked
  Color fill = kNoColor;    // alpha 0: not filled
  double width = 1;         // stroke width
  double dash = 0;          // length of dashes and gaps; 0 for a solid stroke
};

struct Shape {
  ShapeKind kind = ShapeKind::kPolyline;
  Style style;
  std::vector<Point> points;  // the corners; the centre of a circle; where text stands
  double radius = 0;          // circles
  std::string text;           // text, UTF-8
  double fontSize = 0;        // text: the em size in pixels
  Anchor anchor = Anchor::kStart;
  bool bold = false;
};

struct Drawing {
  int width = 0;
  int height = 0;
  Color background{255, 255, 255, 255};
  std::deque<Shape> shapes;  // grows without moving what it holds

  void line(Point from, Point to, const Style& style);
  void polyline(std::vector<Point> points, const Style& style);
  void polygon(std::vector<Point> points, const Style& style);
  void circle(Point centre, double radius, const Style& style);
  // `fill` of the style colours the text; text is never stroked.
  void text(Point at, std::string text, double fontSize, Color color,
            Anchor anchor = Anchor::kStart, bool bold = false);
  void rect(const Rect& r, const Style& style);
};

// `text` made fit for a picture: valid UTF-8 (bytes that are not are taken as Latin-1), without
// control characters (each becomes '?').
std::string pictureText(const std::string& text);

}  // namespace rigmint::preview

#endif  // RIGMINT_PROGRAM_PREVIEW_DRAWING_H
