/*
 * Parses OBJ text into a mesh of one layer, in a single pass over the lines. Each physical line is
 * checked for control bytes, cut at its comment and split into words; once no backslash continues
 * it, the collected statement is run. Statements append points and polygons to the layer, and
 * object and group statements change the names that later polygons copy. Positive indices may
 * point ahead, so they are noted and checked once the whole text is read. Bad input ends the read
 * with an InputError.
 */
#include "headless/readers/obj_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "headless/readers/reader_text.h"

namespace rigmint {
namespace {

// One word of a statement and the physical line it stands on (1-based).
struct Token {
  std::string_view text;
  // Kept per word because a continued statement spans several lines, and an error should name the
  // line its word is on.
  size_t line;
};

bool isBlank(char c) {
  // Carriage return counts as a blank, so files with CRLF line ends need no other handling.
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes no text file holds: controls other than the blanks and the line feed.
bool isControl(char c) {
  // Compared unsigned, so bytes from 0x80 up, as in UTF-8 names, are not taken for controls.
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && !isBlank(c) && c != '\n') || u == 0x7F;
}

// Good for one read() only, which moves the layer out. It holds a view of the text and a reference
// to the path, so both must outlive it.
class ObjReader {
 public:
  ObjReader(std::string_view text, const std::string& path) : text_(text), path_(path) {}

  Mesh read() {
    std::vector<Token> statement;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first keyword.
    size_t pos = text_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    size_t line = 0;
    while (pos < text_.size()) {
      ++line;
      size_t end = text_.find('\n', pos);
      if (end == std::string_view::npos) end = text_.size();
      std::string_view raw = text_.substr(pos, end - pos);
      pos = end + 1;
      // Runs before the comment is cut off, so a control byte inside a comment is an error too.
      checkBytes(raw, line);
      if (const size_t hash = raw.find('#'); hash != std::string_view::npos)
        raw = raw.substr(0, hash);
      split(raw, line, statement);
      // A backslash ending a line joins the next line to this statement.
      if (!statement.empty() && statement.back().line == line &&
          statement.back().text.ends_with('\\')) {
        // The next line's words are appended as new tokens, so "f 1 2\" followed by "3" gives the
        // points 1, 2 and 3, while a word is never joined across the break. A backslash standing
        // alone leaves an empty token, which is dropped.
        statement.back().text.remove_suffix(1);
        if (statement.back().text.empty()) statement.pop_back();
        continue;
      }
      run(statement);
      statement.clear();
    }
    // Runs a statement left open by a backslash on the last line; otherwise it is empty and
    // nothing happens.
    run(statement);
    if (!sawGeometry_) throw InputError(path_ + ": unknown format (not OBJ, LWOB or LWO2)");
    for (const Forward& f : forward_) {
      // The noted index is still 1-based, so one equal to the final point count is valid.
      if (f.index > layer_.points.size()) failIndex(f.line, std::to_string(f.index), "");
    }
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

  [[noreturn]] void fail(size_t line, const std::string& what) const {
    throw InputError(path_ + ":" + std::to_string(line) + ": " + what);
  }

  [[noreturn]] void failIndex(size_t line, const std::string& index, const char* sofar) const {
    fail(line, "point index " + index + " out of range (" + counted(layer_.points.size(), "point") +
                   sofar + ")");
  }

  void checkBytes(std::string_view raw, size_t line) const {
    for (const char c : raw) {
      if (!isControl(c)) continue;
      // Before any geometry this is most likely not a text file at all.
      if (!sawGeometry_) throw InputError(path_ + ": unknown format (not OBJ, LWOB or LWO2)");
      fail(line, "control byte " + hexByte(c) + " in text");
    }
  }

  static void split(std::string_view raw, size_t line, std::vector<Token>& out) {
    size_t i = 0;
    while (i < raw.size()) {
      while (i < raw.size() && isBlank(raw[i])) ++i;
      const size_t start = i;
      while (i < raw.size() && !isBlank(raw[i])) ++i;
      if (i > start) out.push_back({raw.substr(start, i - start), line});
    }
  }

  void run(const std::vector<Token>& s) {
    if (s.empty()) return;
    const std::string_view keyword = s[0].text;
    if (keyword == "v") {
      vertex(s);
    } else if (keyword == "f" || keyword == "l") {
      if (s.size() < 2) fail(s[0].line, std::string(keyword) + " element without points");
      MeshPolygon polygon{{}, names_};
      polygon.points.reserve(s.size() - 1);
      for (size_t i = 1; i < s.size(); ++i) polygon.points.push_back(pointIndex(s[i]));
      layer_.polygons.push_back(std::move(polygon));
      sawGeometry_ = true;
    } else if (keyword == "p") {
      if (s.size() < 2) fail(s[0].line, "p element without points");
      // Each point of a p statement becomes a polygon of its own with a single point.
      for (size_t i = 1; i < s.size(); ++i) layer_.polygons.push_back({{pointIndex(s[i])}, names_});
      sawGeometry_ = true;
    } else if (keyword == "o") {
      object_.clear();
      for (size_t i = 1; i < s.size(); ++i) {
        if (i > 1) object_ += ' ';
        object_ += s[i].text;
      }
      nameNewPolygons();
    } else if (keyword == "g") {
      groups_.clear();
      for (size_t i = 1; i < s.size(); ++i) groups_.emplace_back(s[i].text);
      nameNewPolygons();
    }
    // Everything else (texture and normal vertices, materials, smoothing, curves) is ignored.
  }

  // Must run after each change to the object or groups, since polygons copy names_ as it stands.
  // The object comes first, and a group of the same name is not added twice.
  void nameNewPolygons() {
    names_.clear();
    if (!object_.empty()) names_.push_back(object_);
    for (const std::string& g : groups_) addName(names_, g);
  }

  void vertex(const std::vector<Token>& s) {
    if (s.size() < 4) {
      fail(s[0].line, "v needs 3 coordinates, has " + std::to_string(s.size() - 1));
    }
    // Words after the third coordinate are ignored.
    layer_.points.push_back({number(s[1]), number(s[2]), number(s[3])});
    sawGeometry_ = true;
  }

  double number(const Token& t) const {
    const std::string_view v = withoutPlus(t.text);
    double d = 0;
    const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    if (ec == std::errc::result_out_of_range) fail(t.line, "number out of range " + quoted(t.text));
    // The whole word must be used up: "1.5x" stops at the x and is refused.
    if (ec != std::errc() || ptr != v.data() + v.size())
      fail(t.line, "malformed number " + quoted(t.text));
    // from_chars accepts "inf" and "nan", so they have to be refused here.
    if (!std::isfinite(d)) fail(t.line, "non-finite number " + quoted(t.text));
    return d;
  }

  // "v", "v/vt", "v//vn" or "v/vt/vn": the point's index, 0-based. The texture and normal
  // indices must be well formed but are otherwise ignored.
  uint32_t pointIndex(const Token& t) {
    const auto malformed = [&] { fail(t.line, "malformed index " + quoted(t.text)); };
    std::string_view fields[3];
    size_t n = 0;
    for (std::string_view rest = t.text;;) {
      // A fourth field, as in "1/2/3/4", is refused before it could be written past the array.
      if (n == 3) malformed();
      const size_t slash = rest.find('/');
      fields[n++] = rest.substr(0, slash);
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    // Only a middle field may be empty: "1//3" passes, "1/" and "/2" do not.
    if (fields[0].empty() || fields[n - 1].empty()) malformed();
    int64_t k = 0;
    for (size_t i = 1; i < n; ++i) {
      if (!fields[i].empty() && (!integer(fields[i], k) || k == 0)) malformed();
    }
    if (!integer(fields[0], k)) {
      // An integer beyond 64 bits is well formed, so it is reported as out of range, not as
      // malformed.
      if (looksNumeric(fields[0])) failIndex(t.line, std::string(fields[0]), "");
      malformed();
    }
    const uint64_t count = layer_.points.size();
    if (k == 0) fail(t.line, "point index 0 (indices start at 1)");
    if (k < 0) {
      // Negating as unsigned also holds for the lowest 64-bit value. Negative indices count back
      // from the points read so far: with 5 points, -1 gives 4, -5 gives 0 and -6 fails.
      const uint64_t back = 0 - static_cast<uint64_t>(k);
      if (back > count) failIndex(t.line, std::to_string(k), " so far");
      return static_cast<uint32_t>(count - back);
    }
    const auto index = static_cast<uint64_t>(k);
    if (index > UINT32_MAX) failIndex(t.line, std::to_string(k), "");
    // The range check waits for the end of the file, where the final point count is known.
    if (index > count) forward_.push_back({index, t.line});
    return static_cast<uint32_t>(index - 1);
  }

  static std::string_view withoutPlus(std::string_view v) {
    // from_chars takes no leading plus, so one is removed; "+-5" keeps its plus and therefore
    // fails to parse.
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
  std::vector<std::string> names_;  // the names a polygon read now gets
  std::vector<Forward> forward_;
  // Set by the first point or element; until then, a control byte or the end of the text means an
  // unknown format.
  bool sawGeometry_ = false;
};

}  // namespace

Mesh readObj(std::string_view text, const std::string& path) {
  return ObjReader(text, path).read();
}

}  // namespace rigmint
