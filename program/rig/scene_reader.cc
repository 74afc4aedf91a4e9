#include "program/rig/scene_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "program/readers/mesh.h"
#include "program/text/reader_text.h"
#include "program/text/short_decimal.h"

namespace rigmint::rig {
namespace {

// Files are read in pieces of this size; a longer line grows the piece.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

constexpr std::string_view kMagic = "LWSC";

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The next blank-separated word of `rest`, which loses it; empty at the end.
std::string_view nextWord(std::string_view& rest) {
  const char* p = rest.data();
  const char* const end = p + rest.size();
  while (p != end && isBlank(*p)) ++p;
  const char* const word = p;
  while (p != end && !isBlank(*p)) ++p;
  rest = {p, static_cast<std::size_t>(end - p)};
  return {word, static_cast<std::size_t>(p - word)};
}

// What the scene writer writes for values that are not finite: 1.#INF00, -1.#INF00 and
// -1.#IND00, and the other forms of the same family (1.#QNAN0), with any digits after them.
std::optional<double> specialNumber(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  if (!text.starts_with("1.#")) return std::nullopt;
  text.remove_prefix(3);
  double value = 0;
  if (text.starts_with("INF")) {
    value = std::numeric_limits<double>::infinity();
    text.remove_prefix(3);
  } else if (text.starts_with("IND")) {
    value = std::numeric_limits<double>::quiet_NaN();
    text.remove_prefix(3);
  } else if (text.starts_with("QNAN")) {
    value = std::numeric_limits<double>::quiet_NaN();
    text.remove_prefix(4);
  } else {
    return std::nullopt;
  }
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return negative ? -value : value;
}

// The numbers scenes are made of: "-12.345678", at most 15 digits. Their digits make an exact
// double, and so does the power of ten, so one division gives the correctly rounded value, as
// shortDecimal does, only with less to look at.
std::optional<double> plainDecimal(std::string_view text) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  if (p == end || end - p > 16) return std::nullopt;
  int64_t digits = 0;
  int count = 0;
  int decimals = -1;  // digits after the point, once there is one
  for (; p != end; ++p) {
    if (*p == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (*p < '0' || *p > '9') return std::nullopt;
    digits = digits * 10 + (*p - '0');
    ++count;
    if (decimals >= 0) ++decimals;
  }
  if (count == 0 || count > 15) return std::nullopt;
  const double value = static_cast<double>(digits) / kPowersOfTen[decimals < 0 ? 0 : decimals];
  return negative ? -value : value;
}

std::optional<double> readNumber(std::string_view text) {
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  if (const std::optional<double> value = plainDecimal(text)) return value;
  if (const std::optional<double> value = shortDecimal(text)) return value;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size()) return value;
  return specialNumber(text);
}

// A decimal integer of at most 18 digits, with an optional sign.
std::optional<long long> readInteger(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  if (p == end || end - p > 18) return std::nullopt;
  long long value = 0;
  for (; p != end; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    value = value * 10 + (*p - '0');
  }
  return negative ? -value : value;
}

// CONTROLn and TRANSn, n decimal digits; anything else is a plain bone. `number` gets n, or 0
// for a plain bone or an n that does not fit an int.
BoneKind kindOfName(std::string_view name, int& number) {
  for (const auto& [prefix, kind] : {std::pair{std::string_view("CONTROL"), BoneKind::kControl},
                                     std::pair{std::string_view("TRANS"), BoneKind::kTransform}}) {
    if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
    const std::string_view digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc()) number = 0;
    return kind;
  }
  number = 0;
  return BoneKind::kOther;
}

void classify(Bone& bone) {
  bone.kind = kindOfName(bone.name, bone.nameNumber);
}

void tallyKind(BoneCounts& counts, BoneKind kind) {
  switch (kind) {
    case BoneKind::kControl:
      ++counts.control;
      break;
    case BoneKind::kTransform:
      ++counts.transform;
      break;
    case BoneKind::kOther:
      ++counts.other;
      break;
  }
}

// The keywords of a bone block this reader takes; each may stand once in a block.
enum Field : unsigned {
  kNameField = 1,
  kShowField = 2,
  kActiveField = 4,
  kPositionField = 8,
  kDirectionField = 16,
  kLengthField = 32,
  kParentField = 64,
};

struct FieldKeyword {
  std::string_view keyword;
  Field field;
};
constexpr FieldKeyword kBoneName{"BoneName", kNameField};
constexpr FieldKeyword kShowBone{"ShowBone", kShowField};
constexpr FieldKeyword kBoneActive{"BoneActive", kActiveField};
constexpr FieldKeyword kBoneRestPosition{"BoneRestPosition", kPositionField};
constexpr FieldKeyword kBoneRestDirection{"BoneRestDirection", kDirectionField};
constexpr FieldKeyword kBoneRestLength{"BoneRestLength", kLengthField};
constexpr FieldKeyword kParentObject{"ParentObject", kParentField};
constexpr const FieldKeyword* kRequiredOrder[] = {&kBoneName, &kBoneRestPosition,
                                                  &kBoneRestDirection, &kBoneRestLength};

// Whether `line` starts with the word `keyword`; `rest` is then what follows it.
inline bool startsWithWord(std::string_view line, std::string_view keyword,
                           std::string_view& rest) {
  const std::size_t n = keyword.size();
  if (line.size() < n || std::memcmp(line.data(), keyword.data(), n) != 0) return false;
  if (line.size() > n && !isBlank(line[n])) return false;
  rest = line.substr(n);
  return true;
}

// Without these a bone has no place.
constexpr unsigned kRequiredFields = kNameField | kPositionField | kDirectionField | kLengthField;

// Reads a scene line by line. With a rig it keeps every bone; without one it only counts them
// and leaves the numbers of ShowBone, BoneActive and the rest pose unread.
class SceneParser {
 public:
  SceneParser(const std::string& file, Rig* rig) : file_(file), rig_(rig) {}

  // One line, without its line feed. Kept small, so that the lines scenes are mostly made of,
  // keywords and data lines, cost little.
  void line(std::string_view text) {
    ++line_;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (plain_ && !text.empty() && isLetter(text.front())) {
      keyword(text);
    } else {
      otherLine(text);
    }
  }

  void end() {
    if (line_ == 0) fail(1, "not a scene: the file is empty");
    if (line_ == 1) fail(1, "the file ends after LWSC, without the scene's version");
    if (braceDepth_ > 0)
      fail(line_,
           "the file ends inside the block that starts at line " + std::to_string(blockLine_));
    if (pluginDepth_ > 0)
      fail(line_, "the file ends inside the Plugin block at line " + std::to_string(blockLine_));
    if (inBone_) endBone(true);
  }

  const BoneCounts& counts() const { return counts_; }

  // Sets room aside for the bones of a scene of `bytes` bytes, as many as the scenes Rigmint
  // writes hold (each bone's block takes 300 bytes or more), so that the bones are not copied
  // again and again as they come. Room that a scene of other bones does not use is never
  // touched, and one of more bones still gets them all.
  void expect(std::uint64_t bytes) {
    if (rig_ == nullptr) return;
    constexpr std::uint64_t kBlockBytes = 300;
    const std::uint64_t bones = bytes / kBlockBytes;
    if (bones > rig_->bones.max_size() / 2) return;
    try {
      rig_->bones.reserve(static_cast<std::size_t>(bones));
    } catch (const std::bad_alloc&) {
      // No such room (a 32-bit process, a scene of other things): the bones grow as they come.
    }
  }

 private:
  [[noreturn]] void fail(std::size_t line, const std::string& what) const {
    throw SceneError(shown(file_) + ":" + std::to_string(line) + ": " + what);
  }

  void header(std::string_view text) {
    if (line_ == 1) {
      if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
      if (trimmed(text) != kMagic)
        fail(1, "not a scene: the first line is " + quoted(text) + ", not LWSC");
      return;
    }
    const std::string_view version = trimmed(text);
    if (!readInteger(version))
      fail(2, "expected the scene's version after LWSC, got " + quoted(version));
  }

  // The header, braces, the lines of blocks that are skipped, data lines.
  [[gnu::noinline]] void otherLine(std::string_view text) {
    if (line_ <= 2) {
      header(text);
      plain_ = line_ == 2;
      return;
    }
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at])) ++at;
    if (at == text.size()) return;  // blank
    if (text[at] == '{' || text[at] == '}') {
      brace(text[at]);
    } else if (pluginDepth_ > 0 && at == 0) {
      std::string_view rest;
      if (startsWithWord(text, "EndPlugin", rest)) --pluginDepth_;
      if (startsWithWord(text, "Plugin", rest)) ++pluginDepth_;
    }
    plain_ = braceDepth_ == 0 && pluginDepth_ == 0;
  }

  void brace(char c) {
    if (c == '{') {
      if (braceDepth_++ == 0) blockLine_ = line_;
    } else if (braceDepth_ > 0) {
      --braceDepth_;
    } else {
      fail(line_, "'}' closes no block");
    }
  }

  // A line that starts with a keyword. Most lines of a scene are keywords of bone blocks, most
  // of which this reader does not need: they are told apart by their first letter and compared
  // whole, without cutting the keyword out first.
  void keyword(std::string_view text) {
    std::string_view rest;
    switch (text.front()) {
      case 'B':
        // Written one by one, so that each comparison is of a known length.
        if (startsWithWord(text, "BoneName", rest)) return field(kBoneName, rest);
        if (startsWithWord(text, "BoneActive", rest)) return field(kBoneActive, rest);
        if (startsWithWord(text, "BoneRestPosition", rest)) return field(kBoneRestPosition, rest);
        if (startsWithWord(text, "BoneRestDirection", rest)) return field(kBoneRestDirection, rest);
        if (startsWithWord(text, "BoneRestLength", rest)) return field(kBoneRestLength, rest);
        return;
      case 'S':
        if (startsWithWord(text, "ShowBone", rest)) return field(kShowBone, rest);
        if (startsWithWord(text, "ShowCamera", rest)) return item(text);
        return;
      case 'P':
        if (startsWithWord(text, "ParentObject", rest)) {
          if (inBone_) field(kParentObject, rest);
          return;  // otherwise the parent of an object or a light
        }
        if (startsWithWord(text, "Plugin", rest)) {
          pluginDepth_ = 1;
          blockLine_ = line_;
          plain_ = false;
        }
        return;
      case 'A':
        if (startsWithWord(text, "AddBone", rest)) {
          if (inBone_) endBone(false);
          if (!inObject_) fail(line_, "AddBone without an object to belong to");
          startBone();
          return;
        }
        return item(text);
      case 'L':
        return item(text);
      default:
        return;
    }
  }

  // Every other item of the scene starts with a keyword that starts with Add or Load (or, for
  // the camera of version 1, ShowCamera); it ends the bone block and the object's list of
  // bones, and an object starts one.
  void item(std::string_view text) {
    std::string_view rest = text;
    const std::string_view keyword = nextWord(rest);
    if (!keyword.starts_with("Add") && !keyword.starts_with("Load") && keyword != "ShowCamera")
      return;
    if (inBone_) endBone(false);
    inObject_ = keyword == "AddNullObject" || keyword.starts_with("LoadObject");
    if (inObject_) startObject(trimmed(rest));
  }

  void startObject(std::string_view name) {
    objectBones_ = 0;
    ++objectCount_;
    if (rig_ == nullptr) return;
    objectFirst_ = rig_->bones.size();
    rig_->objects.emplace_back(name);
  }

  void startBone() {
    inBone_ = true;
    seen_ = 0;
    boneLine_ = line_;
    if (rig_ != nullptr) bone_ = Bone();
    parentNumber_ = 0;
  }

  void field(const FieldKeyword& k, std::string_view rest) {
    if (!inBone_) fail(line_, std::string(k.keyword) + " outside a bone block");
    if ((seen_ & k.field) != 0)
      fail(line_, std::string(k.keyword) + " given twice in the bone block at line " +
                      std::to_string(boneLine_));
    seen_ |= k.field;
    switch (k.field) {
      case kNameField: {
        const std::string_view name = trimmed(rest);
        if (name.empty()) fail(line_, "BoneName without a name");
        bone_.name.assign(name);
        break;
      }
      case kShowField:
        if (rig_ != nullptr) {
          const auto numbers = integers<2>(k.keyword, rest);
          bone_.visible = numbers[0] != 0;
          bone_.color = static_cast<int>(numbers[1]);
        }
        break;
      case kActiveField:
        if (rig_ != nullptr) bone_.active = integers<1>(k.keyword, rest)[0] != 0;
        break;
      case kPositionField:
        if (rig_ != nullptr) bone_.restPosition = numbers<3>(k.keyword, rest);
        break;
      case kDirectionField:
        if (rig_ != nullptr) bone_.restDirection = numbers<3>(k.keyword, rest);
        break;
      case kLengthField:
        if (rig_ != nullptr) bone_.restLength = numbers<1>(k.keyword, rest)[0];
        break;
      case kParentField: {
        const long long n = integers<1>(k.keyword, rest)[0];
        const std::size_t own = objectBones_ + 1;
        if (n < 1 || static_cast<unsigned long long>(n) >= own) {
          fail(line_, "ParentObject " + std::to_string(n) +
                          " names no earlier bone (this is bone " + std::to_string(own) +
                          (objectCount_ > 1 ? " of its object)" : ")"));
        }
        parentNumber_ = static_cast<std::size_t>(n);
        break;
      }
    }
  }

  // The words of `rest`, exactly N of them.
  template <std::size_t N>
  std::array<std::string_view, N> words(std::string_view keyword, std::string_view rest) const {
    std::array<std::string_view, N> out{};
    std::size_t n = 0;
    for (std::string_view word = nextWord(rest); !word.empty(); word = nextWord(rest)) {
      if (n < N) out[n] = word;
      ++n;
    }
    if (n != N) {
      fail(line_,
           std::string(keyword) + " needs " + counted(N, "number") + ", has " + std::to_string(n));
    }
    return out;
  }

  template <std::size_t N>
  std::array<double, N> numbers(std::string_view keyword, std::string_view rest) const {
    std::array<double, N> out{};
    const auto text = words<N>(keyword, rest);
    for (std::size_t i = 0; i < N; ++i) {
      const std::optional<double> value = readNumber(text[i]);
      if (!value) fail(line_, std::string(keyword) + ": unreadable number " + quoted(text[i]));
      out[i] = *value;
    }
    return out;
  }

  template <std::size_t N>
  std::array<long long, N> integers(std::string_view keyword, std::string_view rest) const {
    std::array<long long, N> out{};
    const auto text = words<N>(keyword, rest);
    for (std::size_t i = 0; i < N; ++i) {
      const std::optional<long long> value = readInteger(text[i]);
      if (!value || *value < std::numeric_limits<int>::min() ||
          *value > std::numeric_limits<int>::max()) {
        fail(line_, std::string(keyword) + ": unreadable integer " + quoted(text[i]));
      }
      out[i] = *value;
    }
    return out;
  }

  void endBone(bool atEnd) {
    inBone_ = false;
    if (const unsigned missing = kRequiredFields & ~seen_; missing != 0) {
      std::string lacks;
      for (const FieldKeyword* k : kRequiredOrder) {
        if ((missing & k->field) == 0) continue;
        lacks += lacks.empty() ? "" : ", ";
        lacks += k->keyword;
      }
      const std::string which =
          (seen_ & kNameField) != 0 ? "bone " + shown(bone_.name) : std::string("the bone");
      if (atEnd) {
        fail(line_, "the file ends inside the block of " + which + " (line " +
                        std::to_string(boneLine_) + "), before " + lacks);
      }
      fail(boneLine_, "the block of " + which + " ends at line " + std::to_string(line_) +
                          " without " + lacks);
    }
    classify(bone_);
    tallyKind(counts_, bone_.kind);
    ++objectBones_;
    if (rig_ == nullptr) return;
    bone_.parent = parentNumber_ == 0 ? -1 : static_cast<int>(objectFirst_ + parentNumber_ - 1);
    bone_.object = static_cast<int>(rig_->objects.size() - 1);
    bone_.line = static_cast<int>(boneLine_);
    if (rig_->bones.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
      fail(boneLine_, "too many bones");
    rig_->bones.push_back(std::move(bone_));
  }

  const std::string& file_;
  Rig* rig_;
  std::size_t line_ = 0;
  bool plain_ = false;  // past the header and outside the blocks that are skipped
  int braceDepth_ = 0;
  int pluginDepth_ = 0;
  std::size_t blockLine_ = 0;  // where the outermost skipped block began
  bool inObject_ = false;      // bones now belong to the latest object
  std::size_t objectCount_ = 0;
  std::size_t objectBones_ = 0;  // bones of the latest object, the open one not counted
  std::size_t objectFirst_ = 0;  // index of its first bone in the rig
  bool inBone_ = false;
  unsigned seen_ = 0;  // Fields of the open bone block given so far
  std::size_t boneLine_ = 0;
  std::size_t parentNumber_ = 0;  // ParentObject of the open block; 0 for none
  Bone bone_;
  BoneCounts counts_;
};

void parseBytes(std::string_view bytes, SceneParser& parser) {
  parser.expect(bytes.size());
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    parser.line(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  parser.end();
}

[[noreturn]] void failFile(const std::string& path, const std::string& what) {
  throw SceneError(shown(path) + ": " + what);
}

using OpenFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

OpenFile openScene(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) failFile(path, "cannot read: is a directory");
  errno = 0;
  OpenFile file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    failFile(path,
             std::string("cannot open: ") + (errno != 0 ? std::strerror(errno) : "unknown error"));
  }
  return file;
}

// The buffer a file is read through: not cleared first, and no larger than the file needs, so
// that reading a small scene costs what reading it takes.
class Piece {
 public:
  explicit Piece(const std::string& path) : Piece(roomFor(path)) {}
  explicit Piece(std::size_t size)
      : size_(size), bytes_(std::make_unique_for_overwrite<char[]>(size)) {}
  // The file's size and a byte, up to kPieceBytes.
  static std::size_t roomFor(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    return ec ? kPieceBytes
              : static_cast<std::size_t>(std::min<std::uintmax_t>(bytes + 1, kPieceBytes));
  }
  char* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }
  // Twice the room, keeping what is held.
  void grow() {
    std::unique_ptr<char[]> bigger = std::make_unique_for_overwrite<char[]>(size_ * 2);
    std::memcpy(bigger.get(), bytes_.get(), size_);
    bytes_ = std::move(bigger);
    size_ *= 2;
  }

 private:
  std::size_t size_ = 0;
  std::unique_ptr<char[]> bytes_;
};

// A scene line longer than any a scene holds: the input is no scene (an endless stream of one
// line, such as /dev/zero, would otherwise be held until memory runs out).
constexpr std::size_t kMostLineBytes = std::size_t{64} << 20;

void parseInput(InputFile& input, SceneParser& parser) {
  const std::string& path = input.name();
  if (input.size()) parser.expect(*input.size());
  Piece piece(input.size() ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                 *input.size() + 1, kPieceBytes))
                           : kPieceBytes);
  std::size_t held = 0;  // bytes of a line not yet ended, at the piece's start
  std::size_t lines = 0;
  for (;;) {
    std::size_t n = 0;
    try {
      n = input.read(piece.data() + held, piece.size() - held);
    } catch (const InputError& e) {
      throw SceneError(e.what());
    }
    if (n == 0) break;
    const char* const begin = piece.data();
    const char* const stop = begin + held + n;
    const char* start = begin;
    while (const void* found = std::memchr(start, '\n', static_cast<std::size_t>(stop - start))) {
      const char* const newline = static_cast<const char*>(found);
      parser.line({start, static_cast<std::size_t>(newline - start)});
      ++lines;
      start = newline + 1;
    }
    held = static_cast<std::size_t>(stop - start);
    std::memmove(piece.data(), start, held);
    if (held == piece.size()) {
      if (held >= kMostLineBytes)
        failFile(path + ":" + std::to_string(lines + 1), "a line longer than 64 MiB: not a scene");
      piece.grow();
    }
  }
  if (held > 0) parser.line({piece.data(), held});
  parser.end();
}

// Opens the scene at `path` once. Throws SceneError.
std::unique_ptr<InputFile> openInput(const std::string& path) {
  try {
    return std::make_unique<InputFile>(path);
  } catch (const InputError& e) {
    throw SceneError(e.what());
  }
}

void parseFile(const std::string& path, SceneParser& parser) {
  parseInput(*openInput(path), parser);
}

}  // namespace

bool looksLikeScene(std::string_view start) {
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  if (!start.starts_with(kMagic)) return false;
  start.remove_prefix(kMagic.size());
  while (!start.empty() && isBlank(start.front())) start.remove_prefix(1);
  return start.empty() || start.front() == '\r' || start.front() == '\n';
}

namespace {

template <class Parse>
Rig readRig(const std::string& file, Parse parse) {
  Rig rig;
  rig.file = file;
  SceneParser parser(file, &rig);
  parse(parser);
  composeWorldPose(rig);
  return rig;
}

}  // namespace

Rig readSceneFile(const std::string& path) {
  const std::unique_ptr<InputFile> input = openInput(path);
  return readSceneInput(*input);
}

Rig readSceneInput(InputFile& input) {
  return readRig(input.name(), [&](SceneParser& parser) { parseInput(input, parser); });
}

Rig readSceneBytes(std::string_view bytes, const std::string& file) {
  return readRig(file, [&](SceneParser& parser) { parseBytes(bytes, parser); });
}

BoneCounts countSceneBones(const std::string& path) {
  SceneParser parser(path, nullptr);
  parseFile(path, parser);
  return parser.counts();
}

BoneCounts countSceneBonesInBytes(std::string_view bytes, const std::string& file) {
  SceneParser parser(file, nullptr);
  parseBytes(bytes, parser);
  return parser.counts();
}

namespace {

constexpr std::string_view kNameLine = "\nBoneName ";

// Counts the BoneName lines of a scene handed over in pieces. A piece keeps the tail of the
// one before it that may hold the start of such a line, so none is missed or counted twice.
class BoneNameTally {
 public:
  explicit BoneNameTally(const std::string& file) : file_(file) {}

  // `text` is what has arrived since the last call, after the `kept` bytes of the last piece
  // that it returned; returns how many bytes at its end the next piece must start with.
  std::size_t piece(std::string_view text, bool last) {
    if (!headerChecked_) {
      const std::size_t lineEnd = text.find('\n');
      if (lineEnd == std::string_view::npos && !last) return text.size();  // wait for more
      checkHeader(text.substr(0, lineEnd));
      headerChecked_ = true;
    }
    std::size_t from = 0;
    for (;;) {
      const std::size_t at = findNameLine(text, from);
      if (at == std::string_view::npos) break;
      const std::size_t name = at + kNameLine.size();
      const std::size_t end = text.find('\n', name);
      if (end == std::string_view::npos && !last) return text.size() - at;
      std::string_view line = text.substr(name, end == std::string_view::npos ? end : end - name);
      if (line.ends_with('\r')) line.remove_suffix(1);
      count(trimmed(line));
      from = end == std::string_view::npos ? text.size() : end;
    }
    // A BoneName line may begin in the last bytes: keep them.
    return last ? 0 : std::min(text.size() - std::min(from, text.size()), kNameLine.size() - 1);
  }

  const BoneCounts& counts() const { return counts_; }


 private:
  // Where the next "\nBoneName " starts at or after `from`. Found through its capital N, which
  // few other bytes of a scene are, with the fast byte search of the C library.
  static std::size_t findNameLine(std::string_view text, std::size_t from) {
    constexpr std::size_t kN = 5;  // the N's place in kNameLine
    if (text.size() < from + kNameLine.size()) return std::string_view::npos;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin + from + kN; p < end;) {
      const void* found = std::memchr(p, 'N', static_cast<std::size_t>(end - p));
      if (found == nullptr) break;
      const char* const n = static_cast<const char*>(found);
      const char* const start = n - kN;
      if (static_cast<std::size_t>(end - start) >= kNameLine.size() &&
          std::memcmp(start, kNameLine.data(), kNameLine.size()) == 0)
        return static_cast<std::size_t>(start - begin);
      p = n + 1;
    }
    return std::string_view::npos;
  }

  void checkHeader(std::string_view line) const {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (trimmed(line) != kMagic)
      throw SceneError(file_ + ":1: not a scene: the first line is " + quoted(line) + ", not LWSC");
  }

  void count(std::string_view name) {
    int number = 0;
    tallyKind(counts_, kindOfName(name, number));
  }

  const std::string& file_;
  bool headerChecked_ = false;
  BoneCounts counts_;
};

}  // namespace

// What a SceneTally holds between reads: the scan, and the buffer whose first `kept` bytes are
// the end of what was read that may begin a BoneName line.
struct SceneTally::State {
  State(std::FILE* f, const std::string& p, std::size_t room)
      : file(f), path(p), tally(p), piece(room) {}
  std::FILE* file;
  const std::string& path;
  BoneNameTally tally;
  Piece piece;
  std::size_t kept = 0;
  std::uint64_t read = 0;
};

SceneTally::SceneTally(std::FILE* file, const std::string& path, std::size_t room)
    : state_(std::make_unique<State>(file, path, std::max<std::size_t>(room, 1))) {}

SceneTally::~SceneTally() = default;

std::size_t SceneTally::readArrived() {
  State& s = *state_;
  std::size_t arrived = 0;
  for (;;) {
    const std::size_t n =
        std::fread(s.piece.data() + s.kept, 1, s.piece.size() - s.kept, s.file);
    if (n == 0) {
      if (std::ferror(s.file)) failFile(s.path, "cannot read");
      std::clearerr(s.file);  // a file that grows may hold more at the next call
      return arrived;
    }
    arrived += n;
    s.read += n;
    const std::size_t held = s.kept + n;
    s.kept = s.tally.piece({s.piece.data(), held}, false);
    std::memmove(s.piece.data(), s.piece.data() + held - s.kept, s.kept);
    if (s.kept == s.piece.size()) s.piece.grow();  // one very long line
  }
}

std::uint64_t SceneTally::bytesRead() const {
  return state_->read;
}

BoneCounts SceneTally::finish() {
  State& s = *state_;
  s.kept = s.tally.piece({s.piece.data(), s.kept}, true);
  return s.tally.counts();
}

BoneCounts tallySceneBones(const std::string& path) {
  const OpenFile file = openScene(path);
  SceneTally tally(file.get(), path, Piece::roomFor(path));
  tally.readArrived();
  return tally.finish();
}

BoneCounts tallySceneBonesInBytes(std::string_view bytes, const std::string& file) {
  BoneNameTally tally(file);
  tally.piece(bytes, true);
  return tally.counts();
}

}  // namespace rigmint::rig
