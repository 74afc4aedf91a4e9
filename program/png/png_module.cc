// The PNG module: paints a drawing with cairo and encodes it as PNG. rigmint opens it only when
// a PNG is asked for; it exports nothing but its one entry.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <csetjmp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "program/preview_abi/png_abi.h"

namespace {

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
      cairo_set_dash(cr, nullptr, 0, 0);
    }
    cairo_stroke_preserve(cr);
  }
  cairo_new_path(cr);
}

// The fonts the texts are painted in: DejaVu Sans and its bold, read straight from their files
// through FreeType, which spares loading fontconfig's configuration on every picture. Where the
// files are not at any of the usual places, fontconfig finds the family instead.
constexpr const char* kFontDirs[] = {
#ifdef RIGMINT_PNG_FONT_DIR
    RIGMINT_PNG_FONT_DIR,
#endif
    "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu-sans-fonts",
    "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF", "/usr/local/share/fonts/dejavu"};
constexpr const char* kFontFiles[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};

class Fonts {
 public:
  Fonts() = default;
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  ~Fonts() {
    for (cairo_font_face_t* face : faces_) {
      if (face != nullptr) cairo_font_face_destroy(face);
    }
    // The faces' FT_Faces are let go with the faces, by the time cairo's caches are emptied.
    cairo_debug_reset_static_data();
    if (library_ != nullptr) FT_Done_FreeType(library_);
    if (usedFontconfig_) FcFini();
  }

  // Makes the regular or the bold face, at `size` pixels, the one `cr` paints text in.
  void select(cairo_t* cr, bool bold, double size) {
    cairo_font_face_t* face = face_(bold);
    if (face == nullptr) {
      usedFontconfig_ = true;
      cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                             bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    } else {
      cairo_set_font_face(cr, face);
      // What fontconfig's configuration gives the family: grey antialiasing, slight hinting, and
      // none below 7.5 pixels, where the font's own hints do badly.
      cairo_font_options_t* options = cairo_font_options_create();
      cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
      cairo_font_options_set_hint_style(
          options, size < 7.5 ? CAIRO_HINT_STYLE_NONE : CAIRO_HINT_STYLE_SLIGHT);
      cairo_set_font_options(cr, options);
      cairo_font_options_destroy(options);
    }
    cairo_set_font_size(cr, size);
  }

 private:
  static void doneFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

  cairo_font_face_t* face_(bool bold) {
    const int k = bold ? 1 : 0;
    if (tried_[k]) return faces_[k];
    tried_[k] = true;
    if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return nullptr;
    }
    for (const char* dir : kFontDirs) {
      const std::string path = std::string(dir) + "/" + kFontFiles[k];
      FT_Face ft = nullptr;
      if (FT_New_Face(library_, path.c_str(), 0, &ft) != 0) continue;
      cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
      if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
          cairo_font_face_set_user_data(face, &key_, ft, doneFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        FT_Done_Face(ft);
        continue;
      }
      faces_[k] = face;
      return face;
    }
    return nullptr;
  }

  static inline cairo_user_data_key_t key_;
  FT_Library library_ = nullptr;
  cairo_font_face_t* faces_[2] = {nullptr, nullptr};
  bool tried_[2] = {false, false};
  bool usedFontconfig_ = false;
};

void paintText(cairo_t* cr, const RigmintPngShape& s, Fonts& fonts) {
  if (s.text == nullptr || s.text[0] == '\0' || s.pointCount < 1 || !(s.fontSize > 0)) return;
  fonts.select(cr, s.bold != 0, s.fontSize);
  double x = s.points[0].x;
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

void paintShape(cairo_t* cr, const RigmintPngShape& s, Fonts& fonts) {
  cairo_save(cr);
  switch (s.kind) {
    case RIGMINT_PNG_POLYLINE:
    case RIGMINT_PNG_POLYGON:
      tracePoints(cr, s, s.kind == RIGMINT_PNG_POLYGON);
      fillAndStroke(cr, s);
      break;
    case RIGMINT_PNG_CIRCLE:
      if (s.pointCount >= 1 && s.radius > 0) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, s.points[0].x, s.points[0].y, s.radius, 0, 2 * M_PI);
        fillAndStroke(cr, s);
      }
      break;
    case RIGMINT_PNG_TEXT:
      paintText(cr, s, fonts);
      break;
    default:
      break;
  }
  cairo_restore(cr);
}

struct SinkCall {
  RigmintPngSink sink;
  void* context;
  const char* failure = nullptr;  // what went wrong, once something did
};

void writePiece(png_structp png, png_bytep data, png_size_t length) {
  SinkCall* call = static_cast<SinkCall*>(png_get_io_ptr(png));
  if (call->sink(call->context, data, static_cast<unsigned int>(length)) != 0) {
    call->failure = "error while writing to output stream";
    png_error(png, call->failure);
  }
}
void flushNothing(png_structp) {}
void failPng(png_structp png, png_const_charp message) {
  SinkCall* call = static_cast<SinkCall*>(png_get_error_ptr(png));
  if (call->failure == nullptr) call->failure = message;
  std::longjmp(png_jmpbuf(png), 1);
}
void warnNot(png_structp, png_const_charp) {}

// One row of cairo's pixels (native-endian premultiplied ARGB) as PNG's RGB, or RGBA with the
// colours divided by their alpha.
void pngRow(const unsigned char* pixels, int width, bool alpha, unsigned char* row) {
  for (int x = 0; x < width; ++x) {
    std::uint32_t p;
    std::memcpy(&p, pixels + 4 * x, 4);
    const unsigned a = p >> 24;
    unsigned c[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
    if (alpha) {
      for (unsigned& v : c) v = a == 0 ? 0 : (v * 255 + a / 2) / a;
      for (int k = 0; k < 3; ++k) row[4 * x + k] = static_cast<unsigned char>(c[k]);
      row[4 * x + 3] = static_cast<unsigned char>(a);
    } else {
      for (int k = 0; k < 3; ++k) row[3 * x + k] = static_cast<unsigned char>(c[k]);
    }
  }
}

// Encodes the painted surface as PNG, RGB where every pixel is opaque. Rows are not filtered and
// the compression is light: drawings are flat colours and thin lines, which that packs about as
// well as cairo's own encoder does, in a quarter of its time.
const char* encodePng(cairo_surface_t* surface, SinkCall& call) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* const pixels = cairo_image_surface_get_data(surface);
  bool alpha = false;
  for (int y = 0; y < height && !alpha; ++y) {
    for (int x = 0; x < width && !alpha; ++x) {
      std::uint32_t p;
      std::memcpy(&p, pixels + static_cast<std::size_t>(y) * stride + 4 * x, 4);
      alpha = (p >> 24) != 255;
    }
  }
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * (alpha ? 4 : 3));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &call, failPng, warnNot);
  if (png == nullptr) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return call.failure != nullptr ? call.failure : "can not encode the PNG";
  }
  png_set_write_fn(png, &call, writePiece, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    pngRow(pixels + static_cast<std::size_t>(y) * stride, width, alpha, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return nullptr;
}

int fail(char* why, unsigned int whyBytes, const std::string& text) {
  if (why != nullptr && whyBytes > 0) std::snprintf(why, whyBytes, "%s", text.c_str());
  return 1;
}

int render(const RigmintPngDrawing* drawing, RigmintPngSink sink, void* context, char* why,
           unsigned int whyBytes) {
  if (drawing == nullptr || sink == nullptr) return fail(why, whyBytes, "no drawing to paint");
  if (drawing->version != RIGMINT_PNG_ABI_VERSION) {
    return fail(why, whyBytes,
                "drawing of interface version " + std::to_string(drawing->version) +
                    ", this module paints version " + std::to_string(RIGMINT_PNG_ABI_VERSION));
  }
  const std::string size = std::to_string(drawing->width) + " x " + std::to_string(drawing->height);
  // Outlives the picture; lets go of the fonts, and of what cairo keeps of them, on every way out.
  Fonts fonts;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, drawing->width, drawing->height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const std::string reason = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return fail(why, whyBytes, "can not make a picture of " + size + " pixels: " + reason);
  }
  cairo_t* cr = cairo_create(surface);
  setColor(cr, drawing->background);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  for (int i = 0; i < drawing->shapeCount; ++i) paintShape(cr, drawing->shapes[i], fonts);
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  const char* failure = nullptr;
  if (status == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    SinkCall call{sink, context};
    failure = encodePng(surface, call);
  }
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS || failure != nullptr) {
    return fail(why, whyBytes,
                std::string("can not paint the picture: ") +
                    (failure != nullptr ? failure : cairo_status_to_string(status)));
  }
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int rigmint_png_render(
    const RigmintPngDrawing* drawing, RigmintPngSink sink, void* context, char* why,
    unsigned int whyBytes) {
  static_assert(std::is_same_v<decltype(&rigmint_png_render), RigmintPngRender>);
  // No exception crosses the interface: the one the strings above may throw becomes a failure.
  try {
    return render(drawing, sink, context, why, whyBytes);
  } catch (...) {
    if (why != nullptr && whyBytes > 0) std::snprintf(why, whyBytes, "%s", "out of memory");
    return 1;
  }
}
