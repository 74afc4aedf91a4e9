/*
 * Turns a Drawing into SVG text and hands it to a sink in pieces. writeSvg puts down the header
 * and a background rectangle, then one element for each shape in list order, so later shapes cover
 * earlier ones. The append functions all add to the one string they are given, and coordinates and
 * sizes get their format from svgNumber. svgDocument runs the same path with a sink that joins the
 * pieces.
 */
#include "program/preview/svg_writer.h"

#include <cmath>
#include <cstdint>

namespace rigmint::preview {
namespace {

// Coordinates beyond this are far off any page; they are drawn at the limit.
constexpr double kFarthest = 1e9;

void appendColor(std::string& out, const char* attribute, Color c) {
  static const char* const kHex = "0123456789abcdef";
  out += ' ';
  out += attribute;
  out += "=\"#";
  // Two hex digits a channel, high half first: 255, 230, 0 becomes #ffe600.
  for (std::uint8_t v : {c.r, c.g, c.b}) {
    out += kHex[v >> 4];
    out += kHex[v & 15];
  }
  out += '"';
  // Alpha goes in an attribute of its own, such as fill-opacity; 128 gives 0.5. Opaque is SVG's
  // default and needs none.
  if (c.a != 255) {
    out += ' ';
    out += attribute;
    out += "-opacity=\"" + svgNumber(c.a / 255.0) + '"';
  }
}

void appendNumber(std::string& out, const char* attribute, double value) {
  out += ' ';
  out += attribute;
  out += "=\"" + svgNumber(value) + '"';
}

void appendStyle(std::string& out, const Style& s) {
  // "none" has to be written out, since SVG fills a shape black when the attribute is missing. A
  // missing stroke already means no line, hence the plain return below.
  if (s.fill.a == 0) {
    out += " fill=\"none\"";
  } else {
    appendColor(out, "fill", s.fill);
  }
  if (s.stroke.a == 0) return;
  appendColor(out, "stroke", s.stroke);
  appendNumber(out, "stroke-width", s.width);
  out += " stroke-linejoin=\"round\" stroke-linecap=\"round\"";
  if (s.dash > 0) {
    const std::string d = svgNumber(s.dash);
    out += " stroke-dasharray=\"" + d + ' ' + d + '"';
  }
}

void appendPoints(std::string& out, const std::vector<Point>& points) {
  out += " points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ' ';
    out += svgNumber(points[i].x) + ',' + svgNumber(points[i].y);
  }
  out += '"';
}

// Works character by character on the source text, so the ampersand of an entity just written is
// not escaped again.
void appendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
}

void appendShape(std::string& out, const Shape& s) {
  switch (s.kind) {
    case ShapeKind::kPolyline:
    case ShapeKind::kPolygon:
      out += s.kind == ShapeKind::kPolygon ? "<polygon" : "<polyline";
      appendPoints(out, s.points);
      appendStyle(out, s.style);
      break;
    case ShapeKind::kCircle:
      out += "<circle";
      // at() throws std::out_of_range for a circle without points; the text case does the same.
      appendNumber(out, "cx", s.points.at(0).x);
      appendNumber(out, "cy", s.points.at(0).y);
      appendNumber(out, "r", s.radius);
      appendStyle(out, s.style);
      break;
    case ShapeKind::kText:
      out += "<text";
      appendNumber(out, "x", s.points.at(0).x);
      appendNumber(out, "y", s.points.at(0).y);
      appendNumber(out, "font-size", s.fontSize);
      appendColor(out, "fill", s.style.fill);
      if (s.anchor == Anchor::kMiddle) out += " text-anchor=\"middle\"";
      if (s.anchor == Anchor::kEnd) out += " text-anchor=\"end\"";
      if (s.bold) out += " font-weight=\"bold\"";
      out += '>';
      // Escaping comes last, so pictureText sees the plain text and not the entities.
      appendEscaped(out, pictureText(s.text));
      out += "</text>\n";
      return;
  }
  out += "/>\n";
}

}  // namespace

std::string svgNumber(double value) {
  // NaN fails both comparisons below and has no defined rounding, so it is replaced first.
  // Infinities end at the limits.
  if (std::isnan(value)) value = 0;
  if (value > kFarthest) value = kFarthest;
  if (value < -kFarthest) value = -kFarthest;
  // At most 1e11 after the clamp, which fits. A value such as -0.004 rounds to 0 here and so loses
  // its sign.
  const long long hundredths = std::llround(value * 100);
  const unsigned long long magnitude = hundredths < 0
                                           ? 0ULL - static_cast<unsigned long long>(hundredths)
                                           : static_cast<unsigned long long>(hundredths);
  std::string out = hundredths < 0 ? "-" : "";
  out += std::to_string(magnitude / 100);
  const unsigned fraction = static_cast<unsigned>(magnitude % 100);
  if (fraction != 0) {
    out += '.';
    out += static_cast<char>('0' + fraction / 10);
    // Drops a trailing zero but keeps a leading one: 250 hundredths give 2.5, 205 give 2.05.
    if (fraction % 10 != 0) out += static_cast<char>('0' + fraction % 10);
  }
  return out;
}

void writeSvg(const Drawing& d, const std::function<void(std::string_view)>& sink) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string out;
  out.reserve(kPiece + 4096);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
  appendNumber(out, "width", d.width);
  appendNumber(out, "height", d.height);
  out += " viewBox=\"0 0 " + svgNumber(d.width) + ' ' + svgNumber(d.height) + '"';
  out += " font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n";
  out += "<rect width=\"100%\" height=\"100%\"";
  appendColor(out, "fill", d.background);
  out += "/>\n";
  for (const Shape& s : d.shapes) {
    appendShape(out, s);
    // Checked between shapes, so a piece never ends inside an element but may exceed kPiece by
    // part of the last one. The sink must use or copy the view before it returns, as the buffer is
    // then reused.
    if (out.size() >= kPiece) {
      sink(out);
      out.clear();
    }
  }
  out += "</svg>\n";
  sink(out);
}

std::string svgDocument(const Drawing& d) {
  std::string out;
  out.reserve(256 + d.shapes.size() * 120);
  writeSvg(d, [&](std::string_view piece) { out += piece; });
  return out;
}

}  // namespace rigmint::preview
