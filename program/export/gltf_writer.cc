#include "program/export/gltf_writer.h"

#include <nlohmann/json.hpp>  // for its formatter of doubles, the one glTF tools have read from us

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "program/export/export_error.h"
#include "program/export/gltf_joints.h"
#include "program/export/names.h"
#include "program/export/skinned_mesh.h"
#include "program/text/reader_text.h"

namespace rigmint::exporter {
namespace {

// glTF's codes for what it stores.
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kLines = 1;
constexpr int kTriangles = 4;

// JSON text written straight into one string. Pretty: a value or key a line, indented two
// spaces a level, ": " after a key; compact: no white space at all. Numbers are the shortest
// decimal that reads back as the same double, with ".0" on whole numbers ("null" for a number
// that is not finite); strings are copied as they are (UTF-8) but for '"', '\' and the control
// characters. Keys come in the order written: callers write them sorted bytewise.
class JsonText {
 public:
  JsonText(std::string& out, bool pretty) : out_(&out), pretty_(pretty) {}
  // A writer that goes on where another stands `depth` levels deep, with something written
  // already in the object or array open there: its text follows that one's.
  JsonText(std::string& out, bool pretty, int depth) : out_(&out), pretty_(pretty), depth_(depth) {
    first_ = false;
  }

  // What is written from now on goes to `out`, after what it holds.
  void into(std::string& out) { out_ = &out; }
  int depth() const { return depth_; }

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  void key(std::string_view name) {
    next();
    quoted(name);
    *out_ += pretty_ ? ": " : ":";
    afterKey_ = true;
  }

  void number(double v) {
    next();
    char text[kNumberBytes];
    out_->append(text, numberText(text, v));
  }

  // key(name), then an array of `values` as number() writes them: the same text, put together
  // here and appended at once. `name` needs no escaping.
  void numbers(std::string_view name, std::span<const double> values) {
    const std::size_t inner = pretty_ ? 2 * static_cast<std::size_t>(depth_) + 3 : 0;
    char text[512];
    if (name.size() + (values.size() + 2) * (kNumberBytes + inner) > sizeof text) {
      key(name);
      beginArray();
      for (const double v : values) number(v);
      endArray();
      return;
    }
    char* at = text;
    // A line's end and the indent of `depth` levels, where the text is pretty.
    auto newline = [&](int depth) {
      if (!pretty_) return;
      *at++ = '\n';
      at = std::fill_n(at, 2 * depth, ' ');
    };
    if (!afterKey_ && depth_ > 0) {  // what next() puts before the key
      if (!first_) *at++ = ',';
      newline(depth_);
    }
    *at++ = '"';
    at = std::copy(name.begin(), name.end(), at);
    *at++ = '"';
    *at++ = ':';
    if (pretty_) *at++ = ' ';
    *at++ = '[';
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (k > 0) *at++ = ',';
      newline(depth_ + 1);
      at += numberText(at, values[k]);
    }
    if (!values.empty()) newline(depth_);
    *at++ = ']';
    out_->append(text, static_cast<std::size_t>(at - text));
    afterKey_ = false;
    first_ = false;
  }

  // The most a number takes: a sign, 17 digits, the point, an exponent of four.
  static constexpr std::size_t kNumberBytes = 32;

  // `v` in `text` (kNumberBytes of room); returns its length.
  static std::size_t numberText(char* text, double v) {
    if (!std::isfinite(v)) {
      std::memcpy(text, "null", 4);
      return 4;
    }
    return static_cast<std::size_t>(nlohmann::detail::to_chars(text, text + kNumberBytes, v) -
                                    text);
  }

  void integer(std::uint64_t v) {
    next();
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, v);
    out_->append(text, result.ptr);
  }

  // integer(v) for each v from `from` up to `to`, the same text, made in place at once: an
  // array of many numbers grows the text once, not a few bytes a number.
  void integers(std::uint64_t from, std::uint64_t to) {
    if (from >= to) return;
    integer(from);
    if (depth_ == 0) {  // no commas between values at the top; never so in a document
      while (++from < to) integer(from);
      return;
    }
    const std::size_t indent = pretty_ ? 2 * static_cast<std::size_t>(depth_) : 0;
    const auto count = static_cast<std::size_t>(to - from - 1);
    std::size_t bytes = count * (1 + (pretty_ ? 1 + indent : 0));
    // The digits, a power of ten at a time.
    for (std::uint64_t low = 1, digits = 1;; low *= 10, ++digits) {
      const std::uint64_t high = low > UINT64_MAX / 10 ? UINT64_MAX : low * 10;
      const std::uint64_t a = std::max(from + 1, low), b = std::min(to, high);
      if (a < b) bytes += static_cast<std::size_t>((b - a) * digits);
      if (high >= to) break;
    }
    const std::size_t at0 = out_->size();
    out_->resize(at0 + bytes);
    char* at = out_->data() + at0;
    while (++from < to) {
      *at++ = ',';
      if (pretty_) {
        *at++ = '\n';
        at = std::fill_n(at, indent, ' ');
      }
      at = std::to_chars(at, at + 20, from).ptr;
    }
  }

  void text(std::string_view s) {
    next();
    quoted(s);
  }

  void boolean(bool b) {
    next();
    *out_ += b ? "true" : "false";
  }

  // The start of a string value whose characters the caller appends to out() and closes
  // with a '"' itself: characters that need no escaping only.
  std::string& rawText() {
    next();
    *out_ += '"';
    return *out_;
  }

 private:
  void open(char bracket) {
    next();
    *out_ += bracket;
    ++depth_;
    first_ = true;
  }

  void close(char bracket) {
    --depth_;
    if (!first_) newline();
    *out_ += bracket;
    first_ = false;
  }

  // What comes before a key or a value: nothing after a key; else, inside an object or an
  // array, the comma after the one before and the line it starts on.
  void next() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (depth_ == 0) return;
    const bool comma = !first_;
    first_ = false;
    if (pretty_ && depth_ <= kMostBreakDepth) {  // the comma, the line's end and indent at once
      out_->append(kBreak + (comma ? 0 : 1), 2 * static_cast<std::size_t>(depth_) + 1 + comma);
      return;
    }
    if (comma) *out_ += ',';
    newline();
  }

  void newline() {
    if (!pretty_) return;
    if (depth_ <= kMostBreakDepth) {
      out_->append(kBreak + 1, 2 * static_cast<std::size_t>(depth_) + 1);
      return;
    }
    *out_ += '\n';
    out_->append(2 * depth_, ' ');
  }

  // A comma, a line's end and the indent of up to kMostBreakDepth levels, of which next() and
  // newline() append the part they need in one go.
  static constexpr int kMostBreakDepth = 15;
  static constexpr char kBreak[] = ",\n                                ";
  static_assert(sizeof kBreak - 1 >= 2 + 2 * kMostBreakDepth);

  void quoted(std::string_view s) {
    *out_ += '"';
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out_->append(s, from, i - from);
      from = i + 1;
      switch (c) {
        case '"':
          *out_ += "\\\"";
          break;
        case '\\':
          *out_ += "\\\\";
          break;
        case '\b':
          *out_ += "\\b";
          break;
        case '\f':
          *out_ += "\\f";
          break;
        case '\n':
          *out_ += "\\n";
          break;
        case '\r':
          *out_ += "\\r";
          break;
        case '\t':
          *out_ += "\\t";
          break;
        default: {
          static constexpr char kHex[] = "0123456789abcdef";
          *out_ += "\\u00";
          *out_ += kHex[c >> 4];
          *out_ += kHex[c & 0xF];
        }
      }
    }
    out_->append(s, from, s.size() - from);
    *out_ += '"';
  }

  std::string* out_;
  const bool pretty_;
  int depth_ = 0;
  bool first_ = true;  // nothing written yet in the object or array open
  bool afterKey_ = false;
};

// A key whose value is an array of `values`.
template <typename Range, typename Write>
void arrayOf(JsonText& json, std::string_view key, const Range& values, Write write) {
  json.key(key);
  json.beginArray();
  for (const auto& v : values) write(v);
  json.endArray();
}

void vec3(JsonText& json, std::string_view key, const Vec3& v) {
  json.numbers(key, v);
}

// What an accessor tells of its view (view k for accessor k).
struct Accessor {
  int componentType = kFloat;
  std::size_t count = 0;
  const char* type = "SCALAR";
  bool normalized = false;
  bool bounded = false;  // with min and max
  Vec3 min{}, max{};
};

struct View {
  std::size_t offset = 0;
  std::size_t length = 0;
  int target = 0;  // 0: none given
};

// The one binary buffer as it is filled, a view and an accessor at a time; each view starts
// on a multiple of four bytes.
class Buffer {
 public:
  explicit Buffer(std::size_t expected) { bytes_.reserve(expected); }

  // Opens a view of `count` elements of `components` values of type T each; returns where its
  // values go, to be filled through put() to the last.
  template <typename T>
  unsigned char* view(std::size_t count, std::size_t components, int target) {
    const std::size_t at = bytes_.size();
    const std::size_t length = count * components * sizeof(T);
    views_.push_back({at, length, target});
    bytes_.resize((at + length + 3) / 4 * 4, '\0');
    return reinterpret_cast<unsigned char*>(bytes_.data()) + at;
  }

  int accessor(const Accessor& a) {
    accessors_.push_back(a);
    return static_cast<int>(accessors_.size()) - 1;
  }

  const std::string& bytes() const { return bytes_; }
  std::string takeBytes() { return std::move(bytes_); }
  void dropBytes() { std::string().swap(bytes_); }
  const std::vector<View>& views() const { return views_; }
  const std::vector<Accessor>& accessors() const { return accessors_; }

 private:
  std::string bytes_;
  std::vector<View> views_;
  std::vector<Accessor> accessors_;
};

template <typename T>
void put(unsigned char*& at, T value) {
  std::memcpy(at, &value, sizeof value);
  at += sizeof value;
}

// The bones are written in parts of this many, each part's nodes and matrices on their own.
constexpr std::size_t kPartBones = 2048;

// The joints in node order: the root is node 0, bone i node 1 + i, the tips follow in bone
// order.
struct Joints {
  const Armature& armature;
  bool withTips;
  std::size_t tips = 0;
  Hierarchy children;
  std::vector<std::size_t> tipsBefore;  // for each part of kPartBones bones, the tips before it

  Joints(const Armature& a, bool tips) : armature(a), withTips(tips) {
    const std::size_t bones = a.bones.size();
    for (std::size_t i = 0; i < bones; ++i) {
      if (i % kPartBones == 0) tipsBefore.push_back(this->tips);
      this->tips += hasTip(i) ? 1 : 0;
    }
  }

  bool hasTip(std::size_t bone) const { return withTips && armature.bones[bone].hasTip; }
  std::size_t count() const { return armature.bones.size() + tips; }
  // The first node after the joints.
  int nextNode() const { return static_cast<int>(count()) + 1; }
  std::size_t parts() const { return tipsBefore.size(); }
  // The bones of part `part`: from, to.
  std::pair<std::size_t, std::size_t> bonesOf(std::size_t part) const {
    return {part * kPartBones, std::min(armature.bones.size(), (part + 1) * kPartBones)};
  }
};

// The inverse bind matrices, bones then tips: accessor 0.
void addInverseBinds(Buffer& buffer, const Joints& joints, const rig::RunEach& runEach) {
  unsigned char* const view = buffer.view<float>(joints.count(), 16, 0);
  constexpr std::size_t kMatrixBytes = 16 * sizeof(float);
  const std::vector<ArmatureBone>& bones = joints.armature.bones;
  const std::vector<Mat3>& frames = joints.armature.frames;
  rig::eachPart(runEach, joints.parts(), [&](std::size_t part) {
    const auto [from, to] = joints.bonesOf(part);
    unsigned char* at = view + from * kMatrixBytes;
    auto write = [&](const Mat3& frame, const Vec3& where) {
      for (const float f : inverseBind(frame, where)) put(at, f);
    };
    for (std::size_t i = from; i < to; ++i) write(frames[i], bones[i].start);
    at = view + (bones.size() + joints.tipsBefore[part]) * kMatrixBytes;
    for (std::size_t i = from; i < to; ++i) {
      if (joints.hasTip(i)) write(frames[i], tipPosition(bones[i], frames[i], tipOffset(bones[i])));
    }
  });
  buffer.accessor({kFloat, joints.count(), "MAT4"});
}

// Positions as single floats, with the bounds glTF asks of them.
int addPositions(Buffer& buffer, const std::vector<Vec3>& points) {
  unsigned char* at = buffer.view<float>(points.size(), 3, kArrayBuffer);
  Accessor a{kFloat, points.size(), "VEC3"};
  a.bounded = true;
  a.min = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
  a.max = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const Vec3& p : points) {
    for (int k = 0; k < 3; ++k) {
      const float f = static_cast<float>(p[k] + 0.0);
      put(at, f);
      a.min[k] = std::min(a.min[k], static_cast<double>(f));
      a.max[k] = std::max(a.max[k], static_cast<double>(f));
    }
  }
  return buffer.accessor(a);
}

// Corner numbers in the smallest type that holds every vertex's: unsigned shorts for up to
// 65535 vertices, unsigned ints beyond. `corners(emit)` hands each number to `emit`.
template <typename Corners>
int addIndices(Buffer& buffer, std::size_t count, std::size_t vertices, Corners corners) {
  const bool wide = vertices > 65535;
  unsigned char* at = wide ? buffer.view<std::uint32_t>(count, 1, kElementArrayBuffer)
                           : buffer.view<std::uint16_t>(count, 1, kElementArrayBuffer);
  corners([&](std::uint32_t corner) {
    if (wide) {
      put(at, corner);
    } else {
      put(at, static_cast<std::uint16_t>(corner));
    }
  });
  return buffer.accessor({wide ? kUnsignedInt : kUnsignedShort, count, "SCALAR"});
}

// The accessors of the skeleton's drawing: its vertices stay where the points are, each
// follows one joint fully, and its lines join them.
struct DrawingAccessors {
  int position, joints, weights, indices;
};

DrawingAccessors addDrawing(Buffer& buffer, const Armature& armature) {
  const std::size_t points = armature.points.size();
  DrawingAccessors d{};
  d.position = addPositions(buffer, armature.points);
  const std::size_t bound = armature.pointBone.size();
  unsigned char* at = buffer.view<std::uint16_t>(bound, 4, kArrayBuffer);
  for (const int bone : armature.pointBone) {
    for (const std::uint16_t j :
         {static_cast<std::uint16_t>(bone), std::uint16_t{0}, std::uint16_t{0}, std::uint16_t{0}}) {
      put(at, j);
    }
  }
  d.joints = buffer.accessor({kUnsignedShort, points, "VEC4"});
  at = buffer.view<float>(bound, 4, kArrayBuffer);
  for (std::size_t p = 0; p < bound; ++p) {
    for (const float w : {1.0f, 0.0f, 0.0f, 0.0f}) put(at, w);
  }
  d.weights = buffer.accessor({kFloat, points, "VEC4"});
  d.indices = addIndices(buffer, armature.lines.size() * 2, points, [&](auto emit) {
    for (const DrawingLine& l : armature.lines) {
      emit(static_cast<std::uint32_t>(l.from));
      emit(static_cast<std::uint32_t>(l.to));
    }
  });
  return d;
}

// The accessors of one part of a character's mesh: its vertices' positions, normals, texture
// coordinates where it has them (-1 where not), joints and weights, and its triangles.
struct PartAccessors {
  int position, normal, texcoord, joints, weights, indices;
};

PartAccessors addPart(Buffer& buffer, const SkinnedPart& part) {
  const std::size_t count = part.positions.size();
  PartAccessors a{};
  a.position = addPositions(buffer, part.positions);
  unsigned char* at = buffer.view<float>(count, 3, kArrayBuffer);
  for (std::size_t v = 0; v < count; ++v) {
    for (int k = 0; k < 3; ++k) put(at, static_cast<float>(part.normals[v][k] + 0.0));
  }
  a.normal = buffer.accessor({kFloat, count, "VEC3"});
  a.texcoord = -1;
  if (!part.uvs.empty() && count > 0) {
    at = buffer.view<float>(count, 2, kArrayBuffer);
    for (std::size_t v = 0; v < count; ++v) {
      // glTF's texture space starts at the image's top left, OBJ's and LWO's at its bottom left.
      put(at, static_cast<float>(part.uvs[v][0] + 0.0));
      put(at, static_cast<float>(1 - part.uvs[v][1] + 0.0));
    }
    a.texcoord = buffer.accessor({kFloat, count, "VEC2"});
  }
  std::vector<StoredWeights> stored;
  stored.reserve(part.weights.size());
  for (const VertexWeights& w : part.weights) stored.push_back(storedWeights(w));
  at = buffer.view<std::uint16_t>(stored.size(), 4, kArrayBuffer);
  for (const StoredWeights& s : stored) {
    for (const std::uint16_t j : s.joint) put(at, j);
  }
  a.joints = buffer.accessor({kUnsignedShort, count, "VEC4"});
  at = buffer.view<std::uint16_t>(stored.size(), 4, kArrayBuffer);
  for (const StoredWeights& s : stored) {
    for (const std::uint16_t w : s.weight) put(at, w);
  }
  Accessor weights{kUnsignedShort, count, "VEC4"};
  weights.normalized = true;
  a.weights = buffer.accessor(weights);
  a.indices = addIndices(buffer, part.triangles.size() * 3, count, [&](auto emit) {
    for (const auto& t : part.triangles) {
      for (const std::uint32_t corner : t) emit(corner);
    }
  });
  return a;
}

void writeAccessors(JsonText& json, const Buffer& buffer) {
  arrayOf(json, "accessors", buffer.accessors(), [&](const Accessor& a) {
    json.beginObject();
    json.key("bufferView");
    json.integer(static_cast<std::uint64_t>(&a - buffer.accessors().data()));
    json.key("componentType");
    json.integer(static_cast<std::uint64_t>(a.componentType));
    json.key("count");
    json.integer(a.count);
    if (a.bounded) {
      vec3(json, "max", a.max);
      vec3(json, "min", a.min);
    }
    if (a.normalized) {
      json.key("normalized");
      json.boolean(true);
    }
    json.key("type");
    json.text(a.type);
    json.endObject();
  });
}

void writeAsset(JsonText& json) {
  json.key("asset");
  json.beginObject();
  json.key("generator");
  json.text("Rigmint");
  json.key("version");
  json.text("2.0");
  json.endObject();
}

void writeBufferViews(JsonText& json, const Buffer& buffer) {
  arrayOf(json, "bufferViews", buffer.views(), [&](const View& v) {
    json.beginObject();
    json.key("buffer");
    json.integer(0);
    json.key("byteLength");
    json.integer(v.length);
    if (v.offset > 0) {
      json.key("byteOffset");
      json.integer(v.offset);
    }
    if (v.target != 0) {
      json.key("target");
      json.integer(static_cast<std::uint64_t>(v.target));
    }
    json.endObject();
  });
}

// Standard base64, with '=' padding.
void appendBase64(std::string& out, std::string_view text) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // The whole groups straight into their room, the last (padded) one after them.
  const std::size_t whole = text.size() / 3;
  const std::size_t from = out.size();
  out.reserve(from + (text.size() + 2) / 3 * 4);
  out.resize(from + whole * 4);
  char* at = out.data() + from;
  std::size_t i = 0;
  for (; i + 3 <= text.size(); i += 3) {
    const std::uint32_t n =
        std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    at[0] = kDigits[n >> 18];
    at[1] = kDigits[n >> 12 & 63];
    at[2] = kDigits[n >> 6 & 63];
    at[3] = kDigits[n & 63];
    at += 4;
  }
  if (const std::size_t left = text.size() - i; left > 0) {
    const std::uint32_t n =
        std::uint32_t{bytes[i]} << 16 | (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    out += kDigits[n >> 18];
    out += kDigits[n >> 12 & 63];
    out += left > 1 ? kDigits[n >> 6 & 63] : '=';
    out += '=';
  }
}

// The document as it is made: pieces to be written one after the other. The JSON writer writes
// into the last; a piece made apart goes in whole, and the writer goes on in a new one after it.
class Pieces {
 public:
  explicit Pieces(std::size_t expected) { pieces_.emplace_back().reserve(expected); }

  std::string& first() { return pieces_.front(); }
  std::string& last() { return pieces_.back(); }

  void add(std::string piece, JsonText& json) {
    pieces_.push_back(std::move(piece));
    pieces_.emplace_back();
    json.into(pieces_.back());
  }

  template <typename Range>
  void addAll(Range& pieces, JsonText& json) {
    for (std::string& piece : pieces) add(std::move(piece), json);
  }

  std::size_t size() const {
    std::size_t bytes = 0;
    for (const std::string& piece : pieces_) bytes += piece.size();
    return bytes;
  }

  // The pieces made, without the empty ones.
  std::vector<std::string> take() {
    std::erase_if(pieces_, [](const std::string& piece) { return piece.empty(); });
    return std::move(pieces_);
  }

 private:
  std::vector<std::string> pieces_;
};

// The base64 of the buffer is made in parts of this many bytes (whole groups of three).
constexpr std::size_t kBase64PartBytes = std::size_t{3} << 18;

// The one buffer: embedded in the text as a data URI, or (binary) the GLB's BIN chunk.
void writeBuffers(JsonText& json, Pieces& pieces, const Buffer& buffer, bool binary,
                  const rig::RunEach& runEach) {
  json.key("buffers");
  json.beginArray();
  json.beginObject();
  json.key("byteLength");
  json.integer(buffer.bytes().size());
  if (!binary) {
    json.key("uri");
    std::string& out = json.rawText();
    out += "data:application/octet-stream;base64,";
    const std::string_view bytes = buffer.bytes();
    std::vector<std::string> parts((bytes.size() + kBase64PartBytes - 1) / kBase64PartBytes);
    for (std::string& part : parts) part.reserve(kBase64PartBytes / 3 * 4);
    rig::eachPart(runEach, parts.size(), [&](std::size_t k) {
      appendBase64(parts[k], bytes.substr(k * kBase64PartBytes, kBase64PartBytes));
    });
    pieces.addAll(parts, json);
    pieces.last() += '"';
  }
  json.endObject();
  json.endArray();
}

// The one material of a character's mesh: a plain light grey.
void writeMaterials(JsonText& json) {
  json.key("materials");
  json.beginArray();
  json.beginObject();
  json.key("name");
  json.text("Rigmint");
  json.key("pbrMetallicRoughness");
  json.beginObject();
  json.numbers("baseColorFactor", std::array<double, 4>{0.8, 0.8, 0.8, 1});
  json.key("metallicFactor");
  json.number(0);
  json.key("roughnessFactor");
  json.number(0.6);
  json.endObject();
  json.endObject();
  json.endArray();
}

void optionalName(JsonText& json, const std::string& name) {
  if (name.empty()) return;
  json.key("name");
  json.text(name);
}

// A mesh of one primitive; `attributes` are written in the order given (sorted).
void writeMesh(JsonText& json, const std::string& name,
               std::initializer_list<std::pair<const char*, int>> attributes, int indices,
               int material, int mode) {
  json.beginObject();
  optionalName(json, name);
  json.key("primitives");
  json.beginArray();
  json.beginObject();
  json.key("attributes");
  json.beginObject();
  for (const auto& [attribute, accessor] : attributes) {
    if (accessor < 0) continue;
    json.key(attribute);
    json.integer(static_cast<std::uint64_t>(accessor));
  }
  json.endObject();
  json.key("indices");
  json.integer(static_cast<std::uint64_t>(indices));
  if (material >= 0) {
    json.key("material");
    json.integer(static_cast<std::uint64_t>(material));
  }
  json.key("mode");
  json.integer(static_cast<std::uint64_t>(mode));
  json.endObject();
  json.endArray();
  json.endObject();
}

// A node that draws mesh `mesh`, skinned by the one skin.
void writeMeshNode(JsonText& json, const std::string& name, std::size_t mesh) {
  json.beginObject();
  json.key("mesh");
  json.integer(mesh);
  optionalName(json, name);
  json.key("skin");
  json.integer(0);
  json.endObject();
}

// The nodes of the bones `from` .. `to` of one part, in `out`, as `json` would go on.
void writeBoneNodes(std::string& out, const JsonText& json, bool pretty, const Joints& joints,
                    std::size_t part) {
  const std::vector<ArmatureBone>& bones = joints.armature.bones;
  const Hierarchy& c = joints.children;
  const auto [from, to] = joints.bonesOf(part);
  JsonText nodes(out, pretty, json.depth());
  std::uint64_t tipNode = bones.size() + 1 + joints.tipsBefore[part];
  for (std::size_t i = from; i < to; ++i) {
    nodes.beginObject();
    const bool tip = joints.hasTip(i);
    if (c.first[i] < c.first[i + 1] || tip) {
      nodes.key("children");
      nodes.beginArray();
      for (std::size_t k = c.first[i]; k < c.first[i + 1]; ++k) {
        nodes.integer(static_cast<std::uint64_t>(c.kids[k]) + 1);
      }
      if (tip) nodes.integer(tipNode++);
      nodes.endArray();
    }
    optionalName(nodes, joints.armature.name(i));
    const JointPose pose = jointPose(joints.armature, i);
    nodes.numbers("rotation", pose.rotation);
    vec3(nodes, "translation", pose.translation);
    nodes.endObject();
  }
}

// The nodes of the tips of the bones of one part, in `out`, as `json` would go on.
void writeTipNodes(std::string& out, const JsonText& json, bool pretty, const Joints& joints,
                   std::size_t part) {
  const std::vector<ArmatureBone>& bones = joints.armature.bones;
  const auto [from, to] = joints.bonesOf(part);
  JsonText nodes(out, pretty, json.depth());
  for (std::size_t i = from; i < to; ++i) {
    if (!joints.hasTip(i)) continue;
    nodes.beginObject();
    optionalName(nodes, joints.armature.tipName(i));
    vec3(nodes, "translation", {0, tipOffset(bones[i]), 0});
    nodes.endObject();
  }
}

// The root, every bone's joint, then every tip: the bones' and the tips' nodes made in parts.
void writeJointNodes(JsonText& json, Pieces& pieces, bool pretty, const Joints& joints,
                     const rig::RunEach& runEach) {
  const Hierarchy& c = joints.children;
  json.beginObject();
  if (!c.roots.empty()) {
    arrayOf(json, "children", c.roots,
            [&](int b) { json.integer(static_cast<std::uint64_t>(b) + 1); });
  }
  optionalName(json, joints.armature.rootName);
  json.endObject();
  const std::size_t parts = joints.parts();
  std::vector<std::string> text(2 * parts);  // the bones' parts, then the tips'
  // Room for each part's text taken here, from this thread's heap, and not by the part as it
  // grows: about what a node takes besides its name (the numbers at their longest), a little
  // more where the text is indented.
  const std::size_t boneBytes = pretty ? 400 : 220;
  const std::size_t tipBytes = pretty ? 120 : 64;
  const Armature& armature = joints.armature;
  std::string name;
  for (std::size_t part = 0; part < parts; ++part) {
    const auto [from, to] = joints.bonesOf(part);
    std::size_t boneRoom = 0, tipRoom = 0;
    for (std::size_t i = from; i < to; ++i) {
      name.clear();
      armature.appendName(name, i);
      boneRoom += boneBytes + name.size();
      if (joints.hasTip(i)) {
        name.clear();
        armature.appendTipName(name, i);
        tipRoom += tipBytes + name.size();
      }
    }
    text[part].reserve(boneRoom);
    text[parts + part].reserve(tipRoom);
  }
  rig::eachPart(runEach, parts, [&](std::size_t part) {
    writeBoneNodes(text[part], json, pretty, joints, part);
    writeTipNodes(text[parts + part], json, pretty, joints, part);
  });
  pieces.addAll(text, json);
}

// The one skin: every joint, the root as its skeleton.
void writeSkins(JsonText& json, const Joints& joints) {
  json.key("skins");
  json.beginArray();
  json.beginObject();
  json.key("inverseBindMatrices");
  json.integer(0);
  json.key("joints");
  json.beginArray();
  json.integers(1, std::uint64_t{joints.count()} + 1);
  json.endArray();
  optionalName(json, joints.armature.rootName);
  json.key("skeleton");
  json.integer(0);
  json.endObject();
  json.endArray();
}

// The one scene, the default: the root and the nodes `from` .. `to` (the drawing or the
// mesh's parts).
void writeScenes(JsonText& json, const Armature& armature, int from, int to) {
  json.key("scene");
  json.integer(0);
  json.key("scenes");
  json.beginArray();
  json.beginObject();
  optionalName(json, armature.sceneName);
  json.key("nodes");
  json.beginArray();
  json.integer(0);
  for (int n = from; n < to; ++n) json.integer(static_cast<std::uint64_t>(n));
  json.endArray();
  json.endObject();
  json.endArray();
}

// The mesh's parts' names as importers keep them, each once and none a joint's, the root's or
// the scene's (which three.js gives its scene as a node's name).
std::vector<std::string> partNames(const Armature& armature, const Joints& joints,
                                   const SkinnedMesh& mesh) {
  std::unordered_set<std::string> taken;
  taken.insert(armature.rootName);
  taken.insert(armature.sceneName);
  for (std::size_t i = 0; i < armature.bones.size(); ++i) {
    taken.insert(armature.name(i));
    if (joints.hasTip(i)) taken.insert(armature.tipName(i));
  }
  std::vector<std::string> names;
  names.reserve(mesh.parts.size());
  for (const SkinnedPart& part : mesh.parts) {
    const std::string base = portableName(part.name);
    std::string name = base;
    for (int k = 2; taken.count(name); ++k) name = base + "_" + std::to_string(k);
    names.push_back(std::move(name));
    taken.insert(names.back());
  }
  return names;
}

[[noreturn]] void refuseJoints(const std::string& joints) {
  throw ExportError("the rig needs " + joints +
                    " joints (bones and tips); one glTF skin holds at most " +
                    std::to_string(kMaxGltfJoints) + ": export it as BVH");
}

// A little-endian 32-bit number at `at` of `out`.
void setWord(std::string& out, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<char>(value >> (8 * k) & 0xFF);
}

// A GLB: its header and the JSON chunk's header in the 20 bytes the first piece starts with,
// before the JSON, the JSON padded with spaces, then the BIN chunk, `bin` a piece of its own.
void finishGlb(Pieces& pieces, JsonText& json, std::string bin) {
  const std::size_t jsonEnd = pieces.size();
  pieces.last().append((4 - jsonEnd % 4) % 4, ' ');
  const std::size_t jsonBytes = pieces.size() - 20;
  if (!bin.empty()) {
    std::string& last = pieces.last();
    const std::size_t at = last.size();
    last.append(8, '\0');
    setWord(last, at, static_cast<std::uint32_t>((bin.size() + 3) / 4 * 4));
    setWord(last, at + 4, 0x004E4942);  // "BIN\0"
    const std::size_t padding = (4 - bin.size() % 4) % 4;
    pieces.add(std::move(bin), json);
    pieces.last().append(padding, '\0');
  }
  const std::size_t total = pieces.size();
  std::string& head = pieces.first();
  head.replace(0, 4, "glTF");
  setWord(head, 4, 2);
  setWord(head, 8, static_cast<std::uint32_t>(total));
  setWord(head, 12, static_cast<std::uint32_t>(jsonBytes));
  setWord(head, 16, 0x4E4F534A);  // "JSON"
}

}  // namespace

void refuseOversizedGltf(std::size_t bones, bool tips) {
  const std::size_t fewest = bones + (tips ? 1 : 0);
  if (fewest > kMaxGltfJoints) refuseJoints((tips ? "at least " : "") + std::to_string(fewest));
}

namespace {

// About how many bytes the buffer takes, so that it is allocated once.
std::size_t expectedBufferBytes(const Armature& armature, const Joints& joints,
                                const SkinnedMesh* skinned) {
  std::size_t expected =
      joints.count() * 64 + armature.points.size() * 44 + armature.lines.size() * 8 + 64;
  if (skinned != nullptr) {
    for (const SkinnedPart& part : skinned->parts) {
      expected += part.positions.size() * 60 + part.triangles.size() * 12 + 64;
    }
  }
  return expected;
}

// The meshes, nodes and scenes of a skeleton's export: the drawing, on a node after the joints.
void writeDrawingScene(JsonText& json, Pieces& pieces, bool pretty, const Armature& armature,
                       const Joints& joints, const DrawingAccessors& drawing,
                       const rig::RunEach& runEach) {
  const int firstPart = joints.nextNode();
  json.key("meshes");
  json.beginArray();
  writeMesh(json, armature.drawingName,
            {{"JOINTS_0", drawing.joints},
             {"POSITION", drawing.position},
             {"WEIGHTS_0", drawing.weights}},
            drawing.indices, -1, kLines);
  json.endArray();
  json.key("nodes");
  json.beginArray();
  writeJointNodes(json, pieces, pretty, joints, runEach);
  writeMeshNode(json, armature.drawingName, 0);
  json.endArray();
  writeScenes(json, armature, firstPart, firstPart + 1);
}

// The materials, meshes, nodes and scenes of a character's export: each part of its mesh, on a
// node of its own after the joints.
void writeCharacterScene(JsonText& json, Pieces& pieces, bool pretty, const Armature& armature,
                         const Joints& joints, const SkinnedMesh& skinned,
                         const std::vector<PartAccessors>& parts, const rig::RunEach& runEach) {
  const int firstPart = joints.nextNode();
  const std::vector<std::string> names = partNames(armature, joints, skinned);
  writeMaterials(json);
  json.key("meshes");
  json.beginArray();
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const PartAccessors& a = parts[k];
    writeMesh(json, names[k],
              {{"JOINTS_0", a.joints},
               {"NORMAL", a.normal},
               {"POSITION", a.position},
               {"TEXCOORD_0", a.texcoord},
               {"WEIGHTS_0", a.weights}},
              a.indices, 0, kTriangles);
  }
  json.endArray();
  json.key("nodes");
  json.beginArray();
  writeJointNodes(json, pieces, pretty, joints, runEach);
  for (std::size_t k = 0; k < parts.size(); ++k) writeMeshNode(json, names[k], k);
  json.endArray();
  writeScenes(json, armature, firstPart, firstPart + static_cast<int>(parts.size()));
}

}  // namespace

void writeGltf(const Armature& armature, std::ostream& out, bool binary, const SkinnedMesh* skinned,
               bool tips) {
  for (const std::string& piece : gltfPieces(armature, binary, skinned, tips)) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
  out.flush();
}

std::string gltfBytes(const Armature& armature, bool binary, const SkinnedMesh* skinned,
                      bool tips) {
  std::vector<std::string> pieces = gltfPieces(armature, binary, skinned, tips);
  std::size_t size = 0;
  for (const std::string& piece : pieces) size += piece.size();
  std::string bytes;
  bytes.reserve(size);
  for (const std::string& piece : pieces) bytes += piece;
  return bytes;
}

std::vector<std::string> gltfPieces(const Armature& armature, bool binary,
                                    const SkinnedMesh* skinned, bool withTips,
                                    const rig::RunEach& runEach) {
  const std::vector<ArmatureBone>& bones = armature.bones;
  if (bones.empty()) throw ExportError("the rig has no bones to export");
  // glTF has no empty accessor: a part without vertices would have no bounds, one without
  // triangles no corners.
  if (skinned != nullptr) {
    for (const SkinnedPart& part : skinned->parts) {
      if (part.positions.empty() || part.triangles.empty()) {
        throw ExportError("the mesh part " + rigmint::quoted(part.name) + " has no " +
                          (part.positions.empty() ? "vertices" : "triangles") + " to export");
      }
    }
  }
  Joints joints(armature, withTips);
  if (joints.count() > kMaxGltfJoints) refuseJoints(std::to_string(joints.count()));
  joints.children = hierarchyOf(armature);

  // The buffer: the inverse bind matrices, then the drawing's or each part's data.
  Buffer buffer(expectedBufferBytes(armature, joints, skinned));
  addInverseBinds(buffer, joints, runEach);
  DrawingAccessors drawing{};
  std::vector<PartAccessors> parts;
  if (skinned == nullptr) {
    drawing = addDrawing(buffer, armature);
  } else {
    for (const SkinnedPart& part : skinned->parts) parts.push_back(addPart(buffer, part));
  }

  // The document, its keys in order; a GLB's header goes before it. The joints' nodes are
  // pieces of their own, and so is the text's base64.
  Pieces pieces(4096);
  if (binary) pieces.last().append(20, '\0');
  const bool pretty = !binary;
  JsonText json(pieces.last(), pretty);
  json.beginObject();
  writeAccessors(json, buffer);
  writeAsset(json);
  writeBufferViews(json, buffer);
  writeBuffers(json, pieces, buffer, binary, runEach);
  // The text holds the buffer as base64 now: its bytes go before the nodes are made.
  if (!binary) buffer.dropBytes();
  if (skinned == nullptr) {
    writeDrawingScene(json, pieces, pretty, armature, joints, drawing, runEach);
  } else {
    writeCharacterScene(json, pieces, pretty, armature, joints, *skinned, parts, runEach);
  }
  writeSkins(json, joints);
  json.endObject();

  if (binary) {
    finishGlb(pieces, json, buffer.takeBytes());
  } else {
    pieces.last() += '\n';
  }
  return pieces.take();
}

}  // namespace rigmint::exporter
