#include "program/readers/obj_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "program/text/reader_text.h"
#include "program/text/short_decimal.h"

namespace rigmint {
namespace {

// One word of a statement and the physical line it stands on (1-based).
struct Token {
  std::string_view text;
  size_t line;
};

// What a byte is to the line scanner. Controls are the bytes no text file holds: those other
// than the blanks and the line feed.
enum ByteKind : uint8_t { kWordByte, kBlankByte, kCommentByte, kControlByte };

constexpr std::array<ByteKind, 256> byteKinds() {
  std::array<ByteKind, 256> kinds{};
  for (int c = 0; c < 0x20; ++c) kinds[c] = kControlByte;
  for (const char c : {' ', '\t', '\v', '\f', '\r'})
    kinds[static_cast<unsigned char>(c)] = kBlankByte;
  kinds['\n'] = kBlankByte;  // never inside a line; listed so that it is no control
  kinds[0x7F] = kControlByte;
  kinds['#'] = kCommentByte;
  return kinds;
}
constexpr std::array<ByteKind, 256> kByteKinds = byteKinds();

ByteKind kindOf(char c) {
  return kByteKinds[static_cast<unsigned char>(c)];
}

// A rough count of the v statements, to size the point array once: lines starting "v ".
size_t vertexLines(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos + 2 <= text.size();) {
    if (text[pos] == 'v' && kindOf(text[pos + 1]) == kBlankByte) ++count;
    const size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return count;
}

class ObjReader {
 public:
  ObjReader(std::string_view text, const std::string& path) : text_(text), path_(path) {}

  Mesh read() {
    size_t pos = text_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    layer_.points.reserve(vertexLines(text_.substr(pos)));
    size_t line = 0;
    while (pos < text_.size()) {
      if (size_t end = 0; readPlainLine(pos, line + 1, end)) {
        ++line;
        pos = end + 1;
        continue;
      }
      // One statement: its lines, each but the last ending in a word that ends in a backslash,
      // which joins the next line to it. They are checked whole before any word is used, then
      // read a word at a time, so that a long statement costs no more than its result.
      const size_t first = pos;
      const size_t firstLine = line + 1;
      bool continued = true;
      while (continued && pos < text_.size()) {
        ++line;
        const size_t end = lineEnd(pos);
        continued = checkLine(text_.substr(pos, end - pos), line);
        pos = end + 1;
      }
      readStatement(text_.substr(first, std::min(pos, text_.size()) - first), firstLine);
    }
    if (!sawGeometry_) throw InputError(path_ + ": unknown format (not OBJ, LWOB or LWO2)");
    for (const Forward& f : forward_) {
      if (f.index > layer_.points.size()) failIndex(f.line, std::to_string(f.index), "");
    }
    finishCorners(layer_.cornerUvs, layer_.uvs.size());
    finishCorners(layer_.cornerNormals, layer_.normals.size());
    Mesh mesh;
    mesh.layers.push_back(std::move(layer_));
    return mesh;
  }

 private:
  // A positive index beyond the points read so far; it must exist by the end of the file.
  struct Forward {
    uint64_t index;
    size_t line;
  };

  // What the statement being read is, by its keyword.
  enum class Kind {
    kNone,
    kVertex,
    kTexture,
    kNormal,
    kElement,
    kPoints,
    kObject,
    kGroup,
    kIgnored
  };

  // The statement being read: its keyword, the words after it so far, and what it keeps of
  // them until its end (the coordinates of a v).
  struct Statement {
    Kind kind = Kind::kNone;
    Token keyword{};
    size_t words = 0;
    Token coordinates[3]{};
    uint32_t names = 0;  // of a p's polygons, once it has a point
  };

  size_t lineEnd(size_t pos) const {
    const size_t end = text_.find('\n', pos);
    return end == std::string_view::npos ? text_.size() : end;
  }

  [[noreturn]] void fail(size_t line, const std::string& what) const {
    throw InputError(path_ + ":" + std::to_string(line) + ": " + what);
  }

  [[noreturn]] void failIndex(size_t line, const std::string& index, const char* sofar) const {
    fail(line, "point index " + index + " out of range (" + counted(layer_.points.size(), "point") +
                   sofar + ")");
  }

  [[noreturn]] void failControl(size_t line, char c) const {
    // Before any geometry this is most likely not a text file at all.
    if (!sawGeometry_) throw InputError(path_ + ": unknown format (not OBJ, LWOB or LWO2)");
    fail(line, "control byte " + hexByte(c) + " in text");
  }

  // Checks every byte of one line, its comment's too. Returns whether its last word (before a
  // '#' that starts a comment) ends in a backslash, which continues the statement.
  bool checkLine(std::string_view raw, size_t line) const {
    bool backslash = false;
    bool comment = false;
    for (const char c : raw) {
      switch (kindOf(c)) {
        case kControlByte:
          failControl(line, c);
        case kCommentByte:
          comment = true;
          break;
        case kWordByte:
          if (!comment) backslash = c == '\\';
          break;
        case kBlankByte:
          break;
      }
    }
    return backslash;
  }

  // The lines most files are made of, read in one pass over their bytes: "v X Y Z" with three
  // plain decimals, and "l I J ..." or "f I J ..." with plain indices, the words apart by blanks.
  // Any other line (comments, continuations, other statements and forms, and every error, whose
  // message and order come from there) is left as it was, false returned, for the general
  // reading below, which gives the same result for these lines too. `end` is where the line
  // ends (its line feed, or the end of the text) when it was read.
  bool readPlainLine(size_t pos, size_t line, size_t& end) {
    const char* const p = text_.data() + pos;
    const char* const limit = text_.data() + text_.size();
    if (limit - p < 3 || !plainBlank(p[1])) return false;
    const char* lineEnd = nullptr;
    bool read = false;
    if (p[0] == 'v') read = readPlainVertex(p + 2, limit, lineEnd);
    if (p[0] == 'l' || p[0] == 'f')
      read = readPlainElement(p + 2, limit, line, p[0] == 'f', lineEnd);
    if (read) end = static_cast<size_t>(lineEnd - text_.data());
    return read;
  }

  // What a byte can be in a plain line.
  static constexpr uint8_t kPlainDigit = 1;
  static constexpr uint8_t kPlainDecimal = 2;  // also in a number: '.' and '-'
  static constexpr uint8_t kPlainBlank = 4;    // the blanks of kindOf, the line feed aside
  static constexpr std::array<uint8_t, 256> kPlainClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = '0'; c <= '9'; ++c) classes[static_cast<size_t>(c)] = kPlainDigit | kPlainDecimal;
    classes['.'] = classes['-'] = kPlainDecimal;
    for (const char c : {' ', '\t', '\v', '\f', '\r'})
      classes[static_cast<unsigned char>(c)] = kPlainBlank;
    return classes;
  }();

  static bool plainBlank(char c) {
    return kPlainClasses[static_cast<unsigned char>(c)] & kPlainBlank;
  }
  static const char* skipBlanks(const char* p, const char* limit) {
    while (p != limit && plainBlank(*p)) ++p;
    return p;
  }

  // Hands each word from `p` to the line's end to `take` (which returns whether it could use it)
  // and sets `lineEnd`; false at once when a byte is neither of the class `inWord` nor a blank,
  // or when `take` refuses. Returns the number of words.
  template <typename Take>
  static std::optional<size_t> plainWords(const char* p, const char* limit, uint8_t inWord,
                                          const char*& lineEnd, Take take) {
    size_t words = 0;
    for (;;) {
      p = skipBlanks(p, limit);
      if (p == limit || *p == '\n') break;
      const char* const start = p;
      while (p != limit && (kPlainClasses[static_cast<unsigned char>(*p)] & inWord)) ++p;
      if (p == start) return std::nullopt;  // a byte of no word and no blank
      if (!take(std::string_view(start, static_cast<size_t>(p - start)))) return std::nullopt;
      ++words;
    }
    lineEnd = p;
    return words;
  }

  // Whether a word may end at `p`: at a blank or at the line's end.
  static bool wordEnds(const char* p, const char* limit) {
    return p == limit || *p == '\n' || plainBlank(*p);
  }

  bool readPlainVertex(const char* p, const char* limit, const char*& lineEnd) {
    double xyz[3];
    for (double& value : xyz) {
      p = plainDecimal(skipBlanks(p, limit), limit, value);
      if (p == nullptr || !wordEnds(p, limit)) return false;
    }
    p = skipBlanks(p, limit);
    if (p != limit && *p != '\n') return false;  // a fourth word, or anything else
    lineEnd = p;
    layer_.points.push_back({xyz[0], xyz[1], xyz[2]});
    sawGeometry_ = true;
    return true;
  }

  // The indices of an element line, checked whole before its polygon is added, so that a
  // refusal leaves nothing behind: kept here when they are few and name points read before,
  // read a second time otherwise (pointIndex then tells what is wrong with one, in order).
  static constexpr size_t kHeldIndices = 64;

  bool readPlainElement(const char* p, const char* limit, size_t line, bool face,
                        const char*& lineEnd) {
    uint32_t held[kHeldIndices];
    bool allKnown = true;
    size_t n = 0;
    const std::optional<size_t> words =
        plainWords(p, limit, kPlainDigit, lineEnd, [&](std::string_view word) {
          const std::optional<uint32_t> point = knownPoint(word);
          if (!point) allKnown = false;
          if (n < kHeldIndices && point) held[n] = *point;
          ++n;
          return true;
        });
    if (!words || *words == 0) return false;
    addElement(face);
    if (allKnown && *words <= kHeldIndices) {
      for (size_t i = 0; i < *words; ++i) layer_.polygons.addPoint(held[i]);
    } else {
      plainWords(p, limit, kPlainDigit, lineEnd, [&](std::string_view word) {
        const std::optional<uint32_t> point = knownPoint(word);
        layer_.polygons.addPoint(point ? *point : pointIndex(Token{word, line}));
        return true;
      });
    }
    sawGeometry_ = true;
    return true;
  }

  // The point a word of digits names when it is the usual short index of a point read before,
  // as pointIndex gives it; nothing otherwise.
  std::optional<uint32_t> knownPoint(std::string_view digits) const {
    if (digits.size() > 9) return std::nullopt;
    uint64_t index = 0;
    for (const char c : digits) index = index * 10 + static_cast<uint64_t>(c - '0');
    if (index < 1 || index > layer_.points.size()) return std::nullopt;
    return static_cast<uint32_t>(index - 1);
  }

  // Reads the words of one checked statement, `text` its lines, in order. The last word of a
  // line loses a backslash it ends in (and is dropped when nothing is left of it).
  void readStatement(std::string_view text, size_t line) {
    Statement s;
    std::optional<Token> pending;  // the latest word, until it is known whether it ends its line
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
      switch (kindOf(text[i])) {
        case kBlankByte:
          if (text[i] == '\n') {
            endLine(s, pending);
            ++line;
          }
          ++i;
          break;
        case kWordByte: {
          const size_t start = i;
          while (++i < n && kindOf(text[i]) == kWordByte) {
          }
          if (pending) word(s, *pending);
          pending = Token{text.substr(start, i - start), line};
          break;
        }
        default:  // a comment, to the end of its line
          while (i < n && text[i] != '\n') ++i;
          break;
      }
    }
    endLine(s, pending);
    end(s);
  }

  void endLine(Statement& s, std::optional<Token>& pending) {
    if (!pending) return;
    if (pending->text.ends_with('\\')) pending->text.remove_suffix(1);
    if (!pending->text.empty()) word(s, *pending);
    pending.reset();
  }

  // One word of the statement: the keyword, or what follows it.
  void word(Statement& s, const Token& t) {
    if (s.kind == Kind::kNone) {
      s.keyword = t;
      const std::string_view k = t.text;
      s.kind = k == "v"               ? Kind::kVertex
               : k == "vt"            ? Kind::kTexture
               : k == "vn"            ? Kind::kNormal
               : k == "f" || k == "l" ? Kind::kElement
               : k == "p"             ? Kind::kPoints
               : k == "o"             ? Kind::kObject
               : k == "g"             ? Kind::kGroup
                                      : Kind::kIgnored;
      if (s.kind == Kind::kObject) object_.clear();
      if (s.kind == Kind::kGroup) groups_.clear();
      return;
    }
    const size_t index = s.words++;
    switch (s.kind) {
      case Kind::kVertex:
      case Kind::kTexture:
      case Kind::kNormal:
        if (index < 3) s.coordinates[index] = t;
        break;
      case Kind::kElement: {
        if (index == 0) addElement(s.keyword.text == "f");
        CornerValues values;
        layer_.polygons.addPoint(pointIndex(t, &values));
        const size_t corner = layer_.polygons.pointReferences() - 1;
        if (values.uv != kNoCornerValue) setCorner(layer_.cornerUvs, corner, values.uv);
        if (values.normal != kNoCornerValue) setCorner(layer_.cornerNormals, corner, values.normal);
        break;
      }
      case Kind::kPoints: {
        if (index == 0) s.names = currentNames();
        const uint32_t point = pointIndex(t);
        layer_.polygons.add(s.names);
        layer_.polygons.addPoint(point);
        break;
      }
      case Kind::kObject:
        if (index > 0) object_ += ' ';
        object_ += t.text;
        break;
      case Kind::kGroup:
        groups_.emplace_back(t.text);
        break;
      default:
        // Everything else (materials, smoothing, curves) is ignored.
        break;
    }
  }

  void end(const Statement& s) {
    switch (s.kind) {
      case Kind::kVertex:
        if (s.words < 3) {
          fail(s.keyword.line, "v needs 3 coordinates, has " + std::to_string(s.words));
        }
        layer_.points.push_back(
            {number(s.coordinates[0]), number(s.coordinates[1]), number(s.coordinates[2])});
        sawGeometry_ = true;
        break;
      case Kind::kTexture:
        // u, and v when given; a third coordinate (w) is read and dropped.
        if (s.words < 1) fail(s.keyword.line, "vt needs 1 to 3 coordinates, has 0");
        layer_.uvs.push_back(
            {number(s.coordinates[0]), s.words > 1 ? number(s.coordinates[1]) : 0.0});
        if (s.words > 2) number(s.coordinates[2]);
        break;
      case Kind::kNormal:
        if (s.words < 3) {
          fail(s.keyword.line, "vn needs 3 coordinates, has " + std::to_string(s.words));
        }
        layer_.normals.push_back(
            {number(s.coordinates[0]), number(s.coordinates[1]), number(s.coordinates[2])});
        break;
      case Kind::kElement:
      case Kind::kPoints:
        if (s.words == 0)
          fail(s.keyword.line, std::string(s.keyword.text) + " element without points");
        sawGeometry_ = true;
        break;
      case Kind::kObject:
      case Kind::kGroup:
        nameNewPolygons();
        break;
      default:
        break;
    }
  }

  void nameNewPolygons() {
    names_.clear();
    if (!object_.empty()) names_.push_back(object_);
    for (const std::string& g : groups_) addName(names_, g);
    namesList_.reset();
  }

  // Starts the polygon of an `l` or `f` element.
  void addElement(bool face) {
    if (face) layer_.faces.push_back(static_cast<uint32_t>(layer_.polygons.size()));
    layer_.polygons.add(currentNames());
  }

  // The name list of the polygons read now, stored once the first of them is read.
  uint32_t currentNames() {
    if (!namesList_) namesList_ = layer_.polygons.addNameList(names_);
    return *namesList_;
  }

  double number(const Token& t) const {
    const std::string_view v = withoutPlus(t.text);
    if (const std::optional<double> value = shortDecimal(v)) return *value;
    double d = 0;
    const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    if (ec == std::errc::result_out_of_range) fail(t.line, "number out of range " + quoted(t.text));
    if (ec != std::errc() || ptr != v.data() + v.size())
      fail(t.line, "malformed number " + quoted(t.text));
    if (!std::isfinite(d)) fail(t.line, "non-finite number " + quoted(t.text));
    return d;
  }

  // The texture vertex and normal a corner names, 0-based, or kNoCornerValue.
  struct CornerValues {
    uint32_t uv = kNoCornerValue;
    uint32_t normal = kNoCornerValue;
  };

  // Sets the value of corner `corner` in a corner list that has values up to some corner before
  // it, or none yet: the corners between have none.
  static void setCorner(std::vector<uint32_t>& corners, size_t corner, uint32_t value) {
    corners.resize(corner, kNoCornerValue);
    corners.push_back(value);
  }

  // A texture or normal index as written (never 0), 0-based, against the `count` read so far;
  // kNoCornerValue for one that can name none. Skeletons have always been read whatever their
  // texture and normal indices name, so one that names nothing only leaves its corner without.
  static uint32_t cornerIndex(int64_t k, size_t count) {
    if (k < 0) {
      const uint64_t back = 0 - static_cast<uint64_t>(k);
      return back > count ? kNoCornerValue : static_cast<uint32_t>(count - back);
    }
    return static_cast<uint64_t>(k) >= kNoCornerValue ? kNoCornerValue
                                                      : static_cast<uint32_t>(k - 1);
  }

  // Once the file is read: the list runs beside every corner, and an index beyond the values
  // the file has (one that looked ahead) names none.
  void finishCorners(std::vector<uint32_t>& corners, size_t count) const {
    if (corners.empty()) return;
    corners.resize(layer_.polygons.pointReferences(), kNoCornerValue);
    for (uint32_t& c : corners) {
      if (c != kNoCornerValue && c >= count) c = kNoCornerValue;
    }
  }

  // "v", "v/vt", "v//vn" or "v/vt/vn": the point's index, 0-based. The texture and normal
  // indices must be well formed; they go to `values` when it is given.
  uint32_t pointIndex(const Token& t, CornerValues* values = nullptr) {
    int64_t k = 0;
    if (!plainIndex(t.text, k)) {
      int64_t uv = 0, normal = 0;
      k = slashedIndex(t, uv, normal);
      if (values != nullptr && uv != 0) values->uv = cornerIndex(uv, layer_.uvs.size());
      if (values != nullptr && normal != 0)
        values->normal = cornerIndex(normal, layer_.normals.size());
    }
    const uint64_t count = layer_.points.size();
    if (k == 0) fail(t.line, "point index 0 (indices start at 1)");
    if (k < 0) {
      const uint64_t back = 0 - static_cast<uint64_t>(k);
      if (back > count) failIndex(t.line, std::to_string(k), " so far");
      return static_cast<uint32_t>(count - back);
    }
    const auto index = static_cast<uint64_t>(k);
    if (index > UINT32_MAX) failIndex(t.line, std::to_string(k), "");
    if (index > count) forward_.push_back({index, t.line});
    return static_cast<uint32_t>(index - 1);
  }

  // The common form: a few decimal digits and nothing else.
  static bool plainIndex(std::string_view text, int64_t& out) {
    if (text.empty() || text.size() > 18) return false;
    int64_t k = 0;
    for (const char c : text) {
      if (c < '0' || c > '9') return false;
      k = k * 10 + (c - '0');
    }
    out = k;
    return true;
  }

  // Any other form, checked field by field; returns the point's index as written, and sets `uv`
  // and `normal` to the texture and normal indices as written (0 where there is none).
  int64_t slashedIndex(const Token& t, int64_t& uv, int64_t& normal) const {
    const auto malformed = [&] { fail(t.line, "malformed index " + quoted(t.text)); };
    std::string_view fields[3];
    size_t n = 0;
    for (std::string_view rest = t.text;;) {
      if (n == 3) malformed();
      const size_t slash = rest.find('/');
      fields[n++] = rest.substr(0, slash);
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    if (fields[0].empty() || fields[n - 1].empty()) malformed();
    int64_t k = 0;
    for (size_t i = 1; i < n; ++i) {
      if (!fields[i].empty() && (!integer(fields[i], k) || k == 0)) malformed();
      if (!fields[i].empty()) (i == 1 ? uv : normal) = k;
    }
    if (!integer(fields[0], k)) {
      if (looksNumeric(fields[0])) failIndex(t.line, std::string(fields[0]), "");
      malformed();
    }
    return k;
  }

  static std::string_view withoutPlus(std::string_view v) {
    if (v.size() > 1 && v[0] == '+' && v[1] != '+' && v[1] != '-') v.remove_prefix(1);
    return v;
  }

  // Whole-field signed integer, false when malformed or beyond 64 bits.
  static bool integer(std::string_view field, int64_t& out) {
    const std::string_view v = withoutPlus(field);
    const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    return ec == std::errc() && ptr == v.data() + v.size();
  }

  // Only digits after an optional sign: an integer too large for any index.
  static bool looksNumeric(std::string_view v) {
    if (!v.empty() && (v[0] == '-' || v[0] == '+')) v.remove_prefix(1);
    if (v.empty()) return false;
    for (const char c : v) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  }

  std::string_view text_;
  const std::string& path_;
  MeshLayer layer_;
  std::string object_;
  std::vector<std::string> groups_;
  std::vector<std::string> names_;     // the names a polygon read now gets
  std::optional<uint32_t> namesList_;  // their list in the layer, once a polygon has them
  std::vector<Forward> forward_;
  bool sawGeometry_ = false;
};

}  // namespace

Mesh readObj(std::string_view text, const std::string& path) {
  return ObjReader(text, path).read();
}

}  // namespace rigmint
