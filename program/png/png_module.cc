// The PNG module: paints a drawing with cairo and encodes it as PNG. rigmint opens it only when
// a PNG is asked for; it exports nothing but its one entry.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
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
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/dejavu-sans-fonts",
    "/usr/share/fonts/dejavu",
    "/usr/share/fonts/TTF",
    "/usr/local/share/fonts/dejavu"};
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

  // Opens both faces, before texts are painted on several threads, which then only read them.
  void prepare() {
    for (const bool bold : {false, true}) {
      if (face_(bold) == nullptr) usedFontconfig_ = true;
    }
  }

  // Makes the regular or the bold face, at `size` pixels, the one `cr` paints text in.
  void select(cairo_t* cr, bool bold, double size) const {
    cairo_font_face_t* face = faces_[bold ? 1 : 0];
    if (face == nullptr) {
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

void paintText(cairo_t* cr, const RigmintPngShape& s, const Fonts& fonts) {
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

// Lines and circles set all of the state they paint with (the source, and the stroke's width,
// joins, caps and dashes), so they paint without saving it; a text's font state is saved.
void paintShape(cairo_t* cr, const RigmintPngShape& s, const Fonts& fonts) {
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
      cairo_save(cr);
      paintText(cr, s, fonts);
      cairo_restore(cr);
      break;
    default:
      break;
  }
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

// A Huffman code goes out from its first bit on.
constexpr std::uint32_t reversed(std::uint32_t code, int length) {
  std::uint32_t r = 0;
  for (int k = 0; k < length; ++k) r |= ((code >> k) & 1U) << (length - 1 - k);
  return r;
}

// Deflate's fixed code of each literal and length symbol, its bits in the order they go out.
struct FixedCode {
  std::uint16_t bits;
  std::uint8_t length;
};
constexpr std::array<FixedCode, 288> kFixedCodes = [] {
  std::array<FixedCode, 288> codes{};
  for (unsigned v = 0; v < 288; ++v) {
    const std::uint32_t code = v < 144   ? 0x30 + v
                               : v < 256 ? 0x190 + v - 144
                               : v < 280 ? v - 256
                                         : 0xC0 + v - 280;
    const int length = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
    codes[v] = {static_cast<std::uint16_t>(reversed(code, length)),
                static_cast<std::uint8_t>(length)};
  }
  return codes;
}();

// The picture's image data, compressed as it is made: each row (its filter byte, 0, then its
// pixels) is matched against the same bytes one row up and against the pixel before, the longer
// match taken, and what matches neither is written as it is, in one block of deflate's fixed
// codes. Drawings are flat colours and thin lines: rows mostly repeat the row above or their own
// pixels, which this packs nearly as well as zlib's fastest level, in a fraction of its time.
class RowDeflater {
 public:
  // `rowBytes`: a row with its filter byte; `pixelBytes`: 3 or 4. Makes the part of the zlib
  // stream of a band of rows: the first band's begins the stream, the last band's ends the data.
  RowDeflater(std::size_t rowBytes, std::size_t pixelBytes, bool first, bool last)
      : rowBytes_(rowBytes), pixelBytes_(pixelBytes), above_(rowBytes <= kWindow), last_(last) {
    if (first) {
      bytes_.push_back(0x78);  // deflate, a window of 32 KB
      bytes_.push_back(0x01);
    }
    putBits(last ? 1 : 0, 1);  // whether this is the last block
    putBits(1, 2);             // of fixed codes
  }

  // The row before the band's first, which the band's rows may repeat or match.
  void rowAbove(const unsigned char* row) {
    lastAdler_ = adler32(adler32(0, nullptr, 0), row, static_cast<uInt>(rowBytes_));
  }

  // Compresses `row` (rowBytes bytes); `previous` is the row before, nullptr for the first, and
  // `row` itself when the row repeats the one before.
  void addRow(const unsigned char* row, const unsigned char* previous) {
    if (row == previous) {
      // The same row again: its check is known, and it is one long match when within reach.
      adler_ = adler32_combine(adler_, lastAdler_, static_cast<z_off_t>(rowBytes_));
      if (above_) {
        putMatches(rowBytes_, rowBytes_);
        return;
      }
    } else {
      lastAdler_ = adler32(adler32(0, nullptr, 0), row, static_cast<uInt>(rowBytes_));
      adler_ = adler32_combine(adler_, lastAdler_, static_cast<z_off_t>(rowBytes_));
    }
    std::size_t i = 0;
    while (i < rowBytes_) {
      std::size_t length = 0;
      std::size_t distance = 0;
      if (previous != nullptr && above_) {
        length = same(row + i, previous + i, rowBytes_ - i);
        distance = rowBytes_;
      }
      if (length < kLongest && i >= 1 + pixelBytes_) {
        const std::size_t left = same(row + i, row + i - pixelBytes_, rowBytes_ - i);
        if (left > length) {
          length = left;
          distance = pixelBytes_;
        }
      }
      if (length < 3) {
        putLiteral(row[i]);
        ++i;
        continue;
      }
      i += length;
      putMatches(length, distance);
    }
  }

  // Ends the block; a band before the last also ends on a whole byte, with an empty stored
  // block, so that the next band's bytes follow its own.
  void finish() {
    putLiteral(256);
    if (!last_) putBits(0, 3);  // not the last block, stored
    if (count_ > 0) putBits(0, 8 - count_);
    if (!last_) {
      for (const unsigned char b : {0x00, 0x00, 0xFF, 0xFF}) bytes_.push_back(b);
    }
  }
  // The band's part of the stream, and the check of its rows' bytes.
  std::vector<unsigned char>& bytes() { return bytes_; }
  uLong adler() const { return adler_; }

 private:
  static constexpr std::size_t kWindow = 32768;
  static constexpr std::size_t kLongest = 258;

  // How many of the first `limit` bytes (at most kLongest) of `a` and `b` are the same.
  static std::size_t same(const unsigned char* a, const unsigned char* b, std::size_t limit) {
    if (limit > kLongest) limit = kLongest;
    std::size_t n = 0;
    while (n + 8 <= limit) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a + n, 8);
      std::memcpy(&y, b + n, 8);
      if (x != y) break;
      n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
  }

  void putBits(std::uint32_t value, int count) {
    bits_ |= static_cast<std::uint64_t>(value) << count_;
    count_ += count;
    while (count_ >= 8) {
      bytes_.push_back(static_cast<unsigned char>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void putCode(std::uint32_t code, int length) { putBits(reversed(code, length), length); }
  void putLiteral(unsigned value) { putBits(kFixedCodes[value].bits, kFixedCodes[value].length); }
  // `length` bytes (at least 3) the same as `distance` bytes back, in matches of deflate's sizes.
  void putMatches(std::size_t length, std::size_t distance) {
    while (length > 0) {
      // Split so that no piece is shorter than a match may be.
      std::size_t take = length > kLongest ? kLongest : length;
      if (length > kLongest && length - kLongest < 3) take = length - 3;
      putMatch(take, distance);
      length -= take;
    }
  }
  void putMatch(std::size_t length, std::size_t distance) {
    static constexpr unsigned kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                 15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr unsigned kDistanceBase[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int code = 28;
    while (kLengthBase[code] > length) --code;
    putLiteral(257 + static_cast<unsigned>(code));
    const int lengthExtra = code < 8 || code == 28 ? 0 : (code - 4) / 4;
    if (lengthExtra > 0)
      putBits(static_cast<std::uint32_t>(length - kLengthBase[code]), lengthExtra);
    int d = 29;
    while (kDistanceBase[d] > distance) --d;
    putCode(static_cast<std::uint32_t>(d), 5);
    const int distanceExtra = d < 4 ? 0 : (d - 2) / 2;
    if (distanceExtra > 0) {
      putBits(static_cast<std::uint32_t>(distance - kDistanceBase[d]), distanceExtra);
    }
  }
  std::size_t rowBytes_;
  std::size_t pixelBytes_;
  bool above_;  // whether the row above is within deflate's reach
  bool last_;
  std::vector<unsigned char> bytes_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
  uLong adler_ = adler32(0, nullptr, 0);
  uLong lastAdler_ = 0;  // the check of the last row that was not a repeat
};

// A band of the picture's rows, compressed on a thread of its own.
struct Band {
  int first = 0, end = 0;  // its rows
  std::vector<unsigned char> bytes;
  uLong adler = 0;
  bool failed = false;
};

struct Surface {
  const unsigned char* pixels;
  int width, height, stride;
  bool alpha;
};

void deflateBand(const Surface& s, Band& band, bool last) noexcept {
  try {
    const std::size_t pixelBytes = s.alpha ? 4 : 3;
    const std::size_t rowBytes = 1 + static_cast<std::size_t>(s.width) * pixelBytes;
    std::vector<unsigned char> rows[2] = {std::vector<unsigned char>(rowBytes),
                                          std::vector<unsigned char>(rowBytes)};
    RowDeflater deflater(rowBytes, pixelBytes, band.first == 0, last);
    const auto rowAt = [&](int y) { return s.pixels + static_cast<std::size_t>(y) * s.stride; };
    // The row above the band, for matching against; a row painted as the one above it is not
    // converted again: the deflater is given that row.
    const unsigned char* previous = nullptr;
    int next = 0;
    if (band.first > 0) {
      rows[0][0] = 0;
      pngRow(rowAt(band.first - 1), s.width, s.alpha, rows[0].data() + 1);
      previous = rows[0].data();
      deflater.rowAbove(previous);
      next = 1;
    }
    for (int y = band.first; y < band.end; ++y) {
      const unsigned char* source = rowAt(y);
      if (previous != nullptr && std::memcmp(source, source - s.stride, 4 * s.width) == 0) {
        deflater.addRow(previous, previous);
        continue;
      }
      unsigned char* row = rows[next].data();
      next = 1 - next;
      row[0] = 0;  // no filter
      pngRow(source, s.width, s.alpha, row + 1);
      deflater.addRow(row, previous);
      previous = row;
    }
    deflater.finish();
    band.bytes = std::move(deflater.bytes());
    band.adler = deflater.adler();
  } catch (...) {
    band.failed = true;
  }
}

// The picture's zlib stream, its bands compressed side by side.
std::vector<Band> deflateSurface(const Surface& s) {
  constexpr int kMostBands = 4;
  constexpr int kLeastRows = 64;  // fewer rows a band would not repay its thread
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const int count = std::max(1, std::min({kMostBands, cores, s.height / kLeastRows}));
  std::vector<Band> bands(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    bands[k].first = static_cast<int>(static_cast<long long>(s.height) * k / count);
    bands[k].end = static_cast<int>(static_cast<long long>(s.height) * (k + 1) / count);
  }
  std::vector<std::thread> threads;
  for (int k = 1; k < count; ++k) {
    try {
      threads.emplace_back(deflateBand, std::cref(s), std::ref(bands[k]), k == count - 1);
    } catch (...) {
      deflateBand(s, bands[k], k == count - 1);  // no thread to be had: here, then
    }
  }
  deflateBand(s, bands[0], count == 1);
  for (std::thread& t : threads) t.join();
  return bands;
}

// Encodes the painted surface as PNG, RGB where every pixel is opaque.
const char* encodePng(cairo_surface_t* surface, SinkCall& call) {
  Surface s{cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
            cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface),
            false};
  for (int y = 0; y < s.height && !s.alpha; ++y) {
    std::uint32_t all = ~0U;
    for (int x = 0; x < s.width; ++x) {
      std::uint32_t p;
      std::memcpy(&p, s.pixels + static_cast<std::size_t>(y) * s.stride + 4 * x, 4);
      all &= p;
    }
    s.alpha = (all >> 24) != 255;
  }
  std::vector<Band> bands = deflateSurface(s);
  uLong adler = adler32(0, nullptr, 0);
  const std::size_t rowBytes = 1 + static_cast<std::size_t>(s.width) * (s.alpha ? 4 : 3);
  for (const Band& band : bands) {
    if (band.failed) return "out of memory";
    adler = adler32_combine(adler, band.adler,
                            static_cast<z_off_t>(rowBytes * (band.end - band.first)));
  }
  for (int shift = 24; shift >= 0; shift -= 8) {
    bands.back().bytes.push_back(static_cast<unsigned char>(adler >> shift));
  }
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
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), 8,
               s.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  static constexpr png_byte kData[5] = "IDAT";
  static constexpr png_byte kEnd[5] = "IEND";
  constexpr std::size_t kChunk = 1 << 20;
  for (const Band& band : bands) {
    for (std::size_t at = 0; at < band.bytes.size(); at += kChunk) {
      png_write_chunk(png, kData, band.bytes.data() + at, std::min(kChunk, band.bytes.size() - at));
    }
  }
  png_write_chunk(png, kEnd, nullptr, 0);
  png_destroy_write_struct(&png, &info);
  return nullptr;
}

// A new picture's memory is mapped page by page as it is first written, which for a large
// picture costs more than painting it; the pages are first written side by side, each in one
// place, before the background is painted over all of them.
void mapPages(cairo_surface_t* surface) {
  volatile unsigned char* const data = cairo_image_surface_get_data(surface);
  if (data == nullptr) return;
  const std::size_t bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
                            static_cast<std::size_t>(cairo_image_surface_get_height(surface));
  constexpr std::size_t kPage = 4096;  // or a part of one
  constexpr int kThreads = 4;
  const auto touch = [data, bytes](int part) noexcept {
    const std::size_t from = bytes / kThreads * part / kPage * kPage;
    const std::size_t to = part == kThreads - 1 ? bytes : bytes / kThreads * (part + 1);
    for (std::size_t at = from; at < to; at += kPage) data[at] = 0;
  };
  std::vector<std::thread> threads;
  for (int part = 1; part < kThreads; ++part) {
    try {
      threads.emplace_back(touch, part);
    } catch (...) {
      touch(part);
    }
  }
  touch(0);
  for (std::thread& t : threads) t.join();
}

// The rows a shape may paint, from its points, its radius and its stroke, a few more for the
// antialiasing; a text, or a shape at places that are not numbers, may paint any.
struct RowSpan {
  double top, bottom;
};
RowSpan rowSpan(const RigmintPngShape& s) {
  constexpr double kEverywhere = 1e300;
  if (s.kind == RIGMINT_PNG_TEXT || s.pointCount < 1) return {-kEverywhere, kEverywhere};
  double top = s.points[0].y, bottom = top;
  for (int i = 1; i < s.pointCount; ++i) {
    top = std::min(top, s.points[i].y);
    bottom = std::max(bottom, s.points[i].y);
  }
  const double reach = (s.kind == RIGMINT_PNG_CIRCLE ? s.radius : 0) + s.width + 2;
  if (!std::isfinite(top - reach) || !std::isfinite(bottom + reach)) {
    return {-kEverywhere, kEverywhere};
  }
  return {top - reach, bottom + reach};
}

// The picture painted in bands of rows side by side, a band at a time on each thread: every
// shape that may reach a band is painted there, in order, clipped to the band's rows, which
// gives the band's pixels as the picture painted whole does. (Cut at columns, the pixels
// beside the cut would differ a little.)
class BandPainter {
 public:
  BandPainter(const RigmintPngDrawing& drawing, cairo_surface_t* surface, const Fonts& fonts,
              int bands)
      : drawing_(drawing), surface_(surface), fonts_(fonts) {
    const int height = drawing.height;
    for (int k = 0; k < bands; ++k) {
      bands_.push_back({static_cast<int>(static_cast<long long>(height) * k / bands),
                        static_cast<int>(static_cast<long long>(height) * (k + 1) / bands),
                        {},
                        CAIRO_STATUS_SUCCESS});
    }
    std::vector<int> bandOfRow(static_cast<std::size_t>(height));
    for (int k = 0; k < bands; ++k) {
      for (int y = bands_[k].first; y < bands_[k].end; ++y) bandOfRow[y] = k;
    }
    const auto bandOf = [&](double y) {
      return bandOfRow[static_cast<std::size_t>(std::clamp(std::floor(y), 0.0, height - 1.0))];
    };
    for (int i = 0; i < drawing.shapeCount; ++i) {
      const RowSpan span = rowSpan(drawing.shapes[i]);
      if (span.bottom < 0 || span.top > height) continue;  // off the picture
      for (int k = bandOf(span.top); k <= bandOf(span.bottom); ++k) bands_[k].shapes.push_back(i);
    }
    // The bands of most shapes first, so that the longest are not left for last.
    order_.resize(bands_.size());
    for (std::size_t k = 0; k < order_.size(); ++k) order_[k] = k;
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return bands_[a].shapes.size() > bands_[b].shapes.size();
    });
  }

  // Paints every band on up to `threads` threads; the first failure, or success.
  cairo_status_t paint(int threads) {
    std::vector<std::thread> helpers;
    for (int k = 1; k < threads; ++k) {
      try {
        helpers.emplace_back([this] { work(); });
      } catch (...) {
        break;  // fewer threads, then
      }
    }
    work();
    for (std::thread& t : helpers) t.join();
    for (const Band& band : bands_) {
      if (band.status != CAIRO_STATUS_SUCCESS) return band.status;
    }
    return CAIRO_STATUS_SUCCESS;
  }

 private:
  struct Band {
    int first, end;  // its rows
    std::vector<int> shapes;
    cairo_status_t status;
  };

  // Takes bands until none is left.
  void work() noexcept {
    // A surface of each thread's own over the picture's pixels: cairo keeps state in a surface
    // while it paints on it.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        cairo_image_surface_get_data(surface_), CAIRO_FORMAT_ARGB32, drawing_.width,
        drawing_.height, cairo_image_surface_get_stride(surface_));
    cairo_t* cr = cairo_create(surface);
    for (std::size_t b = next_++; b < bands_.size(); b = next_++) {
      Band& band = bands_[order_[b]];
      cairo_save(cr);
      cairo_rectangle(cr, 0, band.first, drawing_.width, band.end - band.first);
      cairo_clip(cr);
      try {
        for (const int i : band.shapes) paintShape(cr, drawing_.shapes[i], fonts_);
      } catch (...) {
        band.status = CAIRO_STATUS_NO_MEMORY;
      }
      cairo_restore(cr);
      if (band.status == CAIRO_STATUS_SUCCESS) band.status = cairo_status(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }

  const RigmintPngDrawing& drawing_;
  cairo_surface_t* surface_;
  const Fonts& fonts_;
  std::vector<Band> bands_;
  std::vector<std::size_t> order_;  // of the bands, as they are taken
  std::atomic<std::size_t> next_{0};
};

// Paints the shapes over the background: in bands side by side for a picture of many shapes.
cairo_status_t paintShapes(const RigmintPngDrawing& drawing, cairo_surface_t* surface,
                           const Fonts& fonts) {
  constexpr int kMostThreads = 8;
  constexpr int kLeastShapes = 4096;  // fewer would not repay the threads
  constexpr int kBandRows = 24;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  if (drawing.shapeCount < kLeastShapes || cores < 2 || drawing.height < 2 * kBandRows) {
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < drawing.shapeCount; ++i) paintShape(cr, drawing.shapes[i], fonts);
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    return status;
  }
  BandPainter painter(drawing, surface, fonts, drawing.height / kBandRows);
  return painter.paint(std::min(kMostThreads, cores));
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
  mapPages(surface);
  cairo_t* cr = cairo_create(surface);
  setColor(cr, drawing->background);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    fonts.prepare();
    status = paintShapes(*drawing, surface, fonts);
    cairo_surface_mark_dirty(surface);
  }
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
