// The PNG module: paints a drawing with cairo and encodes it as PNG. rigmint opens it only when
// a PNG is asked for; it exports nothing but its one entry.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "preview/png_abi.h"

namespace {

// cairo takes each channel from 0 to 1 with alpha not multiplied in, so a byte of 51 becomes 0.2.
void setColor(cairo_t* cr, const unsigned char (&c)[4]) {
  cairo_set_source_rgba(cr, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0);
}

void tracePoints(cairo_t* cr, const RigmintPngShape& s, bool close) {
  for (int i = 0; i < s.pointCount; ++i) {
    if (i == 0) {
      cairo_move_to(cr, s.points[i].x, s.points[i].y);
    } else {
      cairo_line_to(cr, s.points[i].x, s.points[i].y);
    }
  }
  if (close && s.pointCount > 0) cairo_close_path(cr);
}

// The fill goes first so that the inner half of the outline stays visible on top of it. Both calls
// preserve the path, since the stroke needs the one the fill used.
void fillAndStroke(cairo_t* cr, const RigmintPngShape& s) {
  if (s.fill[3] != 0) {
    setColor(cr, s.fill);
    cairo_fill_preserve(cr);
  }
  if (s.stroke[3] != 0 && s.width > 0) {
    setColor(cr, s.stroke);
    cairo_set_line_width(cr, s.width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (s.dash > 0) {
      const double dashes[2] = {s.dash, s.dash};
      cairo_set_dash(cr, dashes, 2, 0);
    } else {
      // cairo puts the context into an error state for a dash pattern of all zeros, so solid lines
      // pass no pattern at all.
      cairo_set_dash(cr, nullptr, 0, 0);
    }
    cairo_stroke_preserve(cr);
  }
  // cairo_restore does not bring back an earlier path, so it is cleared here; otherwise the next
  // shape would be added to it.
  cairo_new_path(cr);
}

void paintText(cairo_t* cr, const RigmintPngShape& s) {
  // The size test is negated so that NaN is turned away too.
  if (s.text == nullptr || s.text[0] == '\0' || s.pointCount < 1 || !(s.fontSize > 0)) return;
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         s.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, s.fontSize);
  double x = s.points[0].x;
  // The font and size must be set by now, as the advance depends on them. With a point at x = 100
  // and an advance of 40, middle starts at 80 and end at 60.
  if (s.anchor != RIGMINT_PNG_START) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.text, &extents);
    x -= s.anchor == RIGMINT_PNG_MIDDLE ? extents.x_advance / 2 : extents.x_advance;
  }
  setColor(cr, s.fill);
  cairo_move_to(cr, x, s.points[0].y);
  cairo_show_text(cr, s.text);
  cairo_new_path(cr);
}

void paintShape(cairo_t* cr, const RigmintPngShape& s) {
  cairo_save(cr);
  switch (s.kind) {
    case RIGMINT_PNG_POLYLINE:
    case RIGMINT_PNG_POLYGON:
      tracePoints(cr, s, s.kind == RIGMINT_PNG_POLYGON);
      fillAndStroke(cr, s);
      break;
    case RIGMINT_PNG_CIRCLE:
      if (s.pointCount >= 1 && s.radius > 0) {
        // Keeps cairo_arc from drawing a line to the circle from a current point left in the path.
        cairo_new_sub_path(cr);
        cairo_arc(cr, s.points[0].x, s.points[0].y, s.radius, 0, 2 * M_PI);
        fillAndStroke(cr, s);
      }
      break;
    case RIGMINT_PNG_TEXT:
      paintText(cr, s);
      break;
    default:
      break;
  }
  cairo_restore(cr);
}

struct SinkCall {
  RigmintPngSink sink;
  void* context;
};

// A stop from the sink becomes a write error, which makes cairo end the encoding and hand that
// status back to rigmint_png_render.
cairo_status_t writePiece(void* closure, const unsigned char* data, unsigned int length) {
  const SinkCall* call = static_cast<const SinkCall*>(closure);
  return call->sink(call->context, data, length) == 0 ? CAIRO_STATUS_SUCCESS
                                                      : CAIRO_STATUS_WRITE_ERROR;
}

int fail(char* why, unsigned int whyBytes, const std::string& text) {
  if (why != nullptr && whyBytes > 0) std::snprintf(why, whyBytes, "%s", text.c_str());
  return 1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int rigmint_png_render(
    const RigmintPngDrawing* drawing, RigmintPngSink sink, void* context, char* why,
    unsigned int whyBytes) {
  static_assert(std::is_same_v<decltype(&rigmint_png_render), RigmintPngRender>);
  if (drawing == nullptr || sink == nullptr) return fail(why, whyBytes, "no drawing to paint");
  // Checked before the other fields are read, since another version may lay them out differently.
  if (drawing->version != RIGMINT_PNG_ABI_VERSION) {
    return fail(why, whyBytes,
                "drawing of interface version " + std::to_string(drawing->version) +
                    ", this module paints version " + std::to_string(RIGMINT_PNG_ABI_VERSION));
  }
  const std::string size = std::to_string(drawing->width) + " x " + std::to_string(drawing->height);
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, drawing->width, drawing->height);
  // cairo returns an error surface rather than null, for instance for a negative size, and that
  // surface is still destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const std::string reason = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return fail(why, whyBytes, "can not make a picture of " + size + " pixels: " + reason);
  }
  cairo_t* cr = cairo_create(surface);
  setColor(cr, drawing->background);
  // SOURCE replaces the pixels, so a half transparent background keeps its alpha; the shapes then
  // blend with OVER.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  for (int i = 0; i < drawing->shapeCount; ++i) paintShape(cr, drawing->shapes[i]);
  // A cairo error sticks to the context and turns later drawing calls into no-ops, so one check
  // after the loop covers every shape. It must be read before cairo_destroy.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    SinkCall call{sink, context};
    status = cairo_surface_write_to_png_stream(surface, writePiece, &call);
  }
  cairo_surface_destroy(surface);
  // Let go of the fonts: cairo and fontconfig would keep them, and what refers to them, for the
  // life of the program.
  cairo_debug_reset_static_data();
  // Runs after cairo's reset, because cairo's font caches hold fontconfig objects.
  FcFini();
  if (status != CAIRO_STATUS_SUCCESS) {
    return fail(why, whyBytes,
                std::string("can not paint the picture: ") + cairo_status_to_string(status));
  }
  return 0;
}
