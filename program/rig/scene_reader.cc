#include "program/rig/scene_reader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <ios>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "program/readers/mesh.h"
#include "program/rig/scene_text.h"
#include "program/text/reader_text.h"
#include "program/text/short_decimal.h"

namespace rigmint::rig {
namespace {

using namespace scene_text;

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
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

std::optional<double> readNumber(std::string_view text) {
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  // Most are plain decimals such as "-12.345678": the kernel reads them at once.
  if (const std::optional<double> value = shortDecimal(text)) return value;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size()) return value;
  return specialNumber(text);
}

// The numbers the scene writer writes, read in one pass: exactly N plain decimals of the
// kernel's kind (plainDecimal), separated by blanks. False for anything else (a plus sign, an
// exponent, a value that is not finite, too many or too few), which is then read word by word:
// that way gives the same value for every text this one takes, and tells what is wrong.
template <std::size_t N>
bool plainNumbers(std::string_view rest, std::array<double, N>& out) {
  const char* p = rest.data();
  const char* const end = p + rest.size();
  for (double& value : out) {
    while (p != end && isBlank(*p)) ++p;
    const char* const stop = plainDecimal(p, end, value);
    if (stop == nullptr || (stop != end && !isBlank(*stop))) return false;
    p = stop;
  }
  while (p != end && isBlank(*p)) ++p;
  return p == end;
}

// The same for integers: exactly N of at most nine digits each, with an optional minus, so that
// each fits an int. False for anything else, which is read word by word.
template <std::size_t N>
bool plainIntegers(std::string_view rest, std::array<long long, N>& out) {
  constexpr std::ptrdiff_t kMostDigits = 9;
  const char* p = rest.data();
  const char* const end = p + rest.size();
  for (long long& value : out) {
    while (p != end && isBlank(*p)) ++p;
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    const char* const digits = p;
    long long n = 0;
    for (; p != end && p - digits <= kMostDigits && static_cast<unsigned char>(*p - '0') <= 9; ++p)
      n = n * 10 + (*p - '0');
    if (p == digits || p - digits > kMostDigits || (p != end && !isBlank(*p))) return false;
    value = negative ? -n : n;
  }
  while (p != end && isBlank(*p)) ++p;
  return p == end;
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

// Whether `line` starts with the word `keyword`; `rest` is then what follows it. Always inlined,
// so that each comparison is of a known length.
[[gnu::always_inline]] inline bool startsWithWord(std::string_view line, std::string_view keyword,
                                                  std::string_view& rest) {
  const std::size_t n = keyword.size();
  if (line.size() < n || std::memcmp(line.data(), keyword.data(), n) != 0) return false;
  if (line.size() > n && !isBlank(line[n])) return false;
  rest = line.substr(n);
  return true;
}

// Without these a bone has no place.
constexpr unsigned kRequiredFields = kNameField | kPositionField | kDirectionField | kLengthField;

// Sets room aside in `bones` for the bones of a scene of `bytes` bytes, as many as the scenes
// Rigmint writes hold (each bone's block takes 300 bytes or more), so that the bones are not
// copied again and again as they come. Room that a scene of other bones does not use is never
// touched, and one of more bones still gets them all.
void expectBones(std::vector<Bone>& bones, std::uint64_t bytes) {
  constexpr std::uint64_t kBlockBytes = 300;
  const std::uint64_t count = bytes / kBlockBytes;
  if (count > bones.max_size() / 2) return;
  try {
    bones.reserve(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    // No such room (a 32-bit process, a scene of other things): the bones grow as they come.
  }
}

// Whether `line` (without its line feed) starts a bone block where the scene is plain: AddBone
// at its start, as the parser takes it.
bool startsBoneBlock(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string_view rest;
  return startsWithWord(line, "AddBone", rest);
}

// Reads a scene line by line. With a rig it keeps every bone; without one it only counts them
// and leaves the numbers of ShowBone, BoneActive and the rest pose unread.
//
// A parser may also start inside a scene, at a line that starts a bone block (startsBoneBlock),
// taking what is plain there: past the header, outside any block that is skipped, inside an
// object begun before. Its lines are then counted from that line, and the bones of that object
// (those before any object of its own, inheritedBones()) have their parent counted from the
// object's first bone and object index -1; whoever knows what came before (the ranges' join)
// sets them right and checks reach() against the object's earlier bones.
class SceneParser {
 public:
  enum class Start { kFileStart, kBoneBlock };

  SceneParser(const std::string& file, Rig* rig, Start start = Start::kFileStart)
      : file_(file), rig_(rig) {
    if (start == Start::kBoneBlock) {
      headerLines_ = 0;
      plain_ = true;
      inObject_ = true;
      inherited_ = true;
      objectCount_ = 1;
    }
  }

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
    if (headerLines_ > 0 && line_ == 0) fail(1, "not a scene: the file is empty");
    if (headerLines_ > 0 && line_ == 1)
      fail(1, "the file ends after LWSC, without the scene's version");
    if (braceDepth_ > 0)
      fail(line_,
           "the file ends inside the block that starts at line " + std::to_string(blockLine_));
    if (pluginDepth_ > 0)
      fail(line_, "the file ends inside the Plugin block at line " + std::to_string(blockLine_));
    if (inBone_) endBone(true);
  }

  // Where the next line starts a bone block (startsBoneBlock): ends the open block as that line
  // would and tells whether the scene is as plain there as a parser that starts there takes it.
  bool handOver() {
    if (inBone_) endBone(false);
    return plain_ && inObject_;
  }

  const BoneCounts& counts() const { return counts_; }
  std::size_t lines() const { return line_; }
  // Of a parser that started at a bone block: how many of its first bones belong to the object
  // begun before it, and how many bones of that object before it its ParentObjects need at
  // least.
  std::size_t inheritedBones() const { return inherited_ ? objectBones_ : inheritedBones_; }
  std::size_t reach() const { return reach_; }
  // The latest object's first bone (an index into the rig's bones) and its bones so far.
  std::size_t objectFirst() const { return objectFirst_; }
  std::size_t objectBones() const { return objectBones_; }

  // Sets room aside for the bones of a scene of `bytes` bytes (expectBones).
  void expect(std::uint64_t bytes) {
    if (rig_ != nullptr) expectBones(rig_->bones, bytes);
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
    if (line_ <= headerLines_) {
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
    if (inherited_) {
      inheritedBones_ = objectBones_;
      inherited_ = false;
    }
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
        name_.assign(name);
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
        if (rig_ != nullptr) bone_.worldStart = numbers<3>(k.keyword, rest);
        break;
      case kDirectionField:
        if (rig_ != nullptr) bone_.worldAxis = numbers<3>(k.keyword, rest);
        break;
      case kLengthField:
        if (rig_ != nullptr) bone_.restLength = numbers<1>(k.keyword, rest)[0];
        break;
      case kParentField: {
        const long long n = integers<1>(k.keyword, rest)[0];
        const std::size_t own = objectBones_ + 1;
        // Of an object begun before the parser's start, the bones it did not see count too.
        if (inherited_ && n >= 1 && static_cast<unsigned long long>(n) >= own) {
          reach_ = std::max(reach_, static_cast<std::size_t>(n) - objectBones_);
        } else if (n < 1 || static_cast<unsigned long long>(n) >= own) {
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
    if (plainNumbers(rest, out)) return out;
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
    if (plainIntegers(rest, out)) return out;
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
          (seen_ & kNameField) != 0 ? "bone " + shown(name_) : std::string("the bone");
      if (atEnd) {
        fail(line_, "the file ends inside the block of " + which + " (line " +
                        std::to_string(boneLine_) + "), before " + lacks);
      }
      fail(boneLine_, "the block of " + which + " ends at line " + std::to_string(line_) +
                          " without " + lacks);
    }
    int number = 0;
    const BoneKind kind = kindOfName(name_, number);
    tallyKind(counts_, kind);
    ++objectBones_;
    if (rig_ == nullptr) return;
    bone_.kind = kind;
    rig_->setName(bone_, name_);
    bone_.parent = parentNumber_ == 0 ? -1 : static_cast<int>(objectFirst_ + parentNumber_ - 1);
    bone_.object = static_cast<int>(rig_->objects.size() - 1);
    bone_.line = static_cast<int>(boneLine_);
    if (rig_->bones.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
      fail(boneLine_, "too many bones");
    rig_->bones.push_back(bone_);
  }

  const std::string& file_;
  Rig* rig_;
  std::size_t line_ = 0;
  std::size_t headerLines_ = 2;  // the first lines are the header
  bool plain_ = false;           // past the header and outside the blocks that are skipped
  int braceDepth_ = 0;
  int pluginDepth_ = 0;
  std::size_t blockLine_ = 0;  // where the outermost skipped block began
  bool inObject_ = false;      // bones now belong to the latest object
  std::size_t objectCount_ = 0;
  std::size_t objectBones_ = 0;  // bones of the latest object, the open one not counted
  std::size_t objectFirst_ = 0;  // index of its first bone in the rig
  bool inherited_ = false;       // the latest object began before the parser's start
  std::size_t inheritedBones_ = 0;
  std::size_t reach_ = 0;
  bool inBone_ = false;
  unsigned seen_ = 0;  // Fields of the open bone block given so far
  std::size_t boneLine_ = 0;
  std::size_t parentNumber_ = 0;  // ParentObject of the open block; 0 for none
  std::string name_;              // BoneName of the open block
  // The open block's bone; its world start and axis hold the rest position and direction as
  // written until composeWorldPose.
  Bone bone_;
  BoneCounts counts_;
};

// A scene line longer than any a scene holds: the input is no scene (an endless stream of one
// line, such as /dev/zero, would otherwise be held until memory runs out).
constexpr std::size_t kMostLineBytes = std::size_t{64} << 20;

// Cuts what `read(data, room)` hands over (0 at the end) into lines without their line feeds
// and calls `take(line)` for each until it returns false; a line longer than kMostLineBytes
// calls `tooLong(lines)` instead, with the count of the lines before it, which throws. Returns
// whether the lines ran out.
template <class Read, class Take, class TooLong>
bool eachLine(Piece& piece, Read read, Take take, TooLong tooLong) {
  std::size_t held = 0;  // bytes of a line not yet ended, at the piece's start
  std::size_t lines = 0;
  for (;;) {
    const std::size_t n = read(piece.data() + held, piece.size() - held);
    if (n == 0) break;
    const char* const begin = piece.data();
    const char* const stop = begin + held + n;
    const char* start = begin;
    while (const void* found = std::memchr(start, '\n', static_cast<std::size_t>(stop - start))) {
      const char* const newline = static_cast<const char*>(found);
      if (!take(std::string_view(start, static_cast<std::size_t>(newline - start)))) return false;
      ++lines;
      start = newline + 1;
    }
    held = static_cast<std::size_t>(stop - start);
    std::memmove(piece.data(), start, held);
    if (held == piece.size()) {
      if (held >= kMostLineBytes) tooLong(lines);
      piece.grow();
    }
  }
  return held == 0 || take(std::string_view(piece.data(), held));
}

void parseInput(InputFile& input, SceneParser& parser) {
  const std::string& path = input.name();
  if (input.size()) parser.expect(*input.size());
  Piece piece(input.size() ? static_cast<std::size_t>(
                                 std::min<std::uint64_t>(*input.size() + 1, kPieceBytes))
                           : kPieceBytes);
  eachLine(
      piece,
      [&](char* data, std::size_t room) {
        try {
          return input.read(data, room);
        } catch (const InputError& e) {
          throw SceneError(e.what());
        }
      },
      [&](std::string_view line) {
        parser.line(line);
        return true;
      },
      [&](std::size_t lines) {
        failFile(path + ":" + std::to_string(lines + 1), "a line longer than 64 MiB: not a scene");
      });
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
BoneCounts parseWith(const std::string& file, Rig* rig, Parse parse) {
  if (rig != nullptr) rig->file = file;
  SceneParser parser(file, rig);
  parse(parser);
  if (rig != nullptr) composeWorldPose(*rig);
  return parser.counts();
}

}  // namespace

BoneCounts parseScene(InputFile& input, Rig* rig) {
  return parseWith(input.name(), rig, [&](SceneParser& parser) { parseInput(input, parser); });
}

BoneCounts parseSceneBytes(std::string_view bytes, const std::string& file, Rig* rig) {
  return parseWith(file, rig, [&](SceneParser& parser) {
    parser.expect(bytes.size());
    while (!bytes.empty()) {
      const std::size_t end = bytes.find('\n');
      parser.line(bytes.substr(0, end));
      if (end == std::string_view::npos) break;
      bytes.remove_prefix(end + 1);
    }
    parser.end();
  });
}

namespace {

// Something a range can not settle alone: the whole file is then read in one pass.
struct InDoubt {};

// One range of a file read on several threads: from the first line at or after `from` that
// starts a bone block (the file's start for the first range) up to the first such line at or
// after `to`, where the next range starts, or the file's end.
struct SceneRange {
  std::uint64_t from = 0;
  std::uint64_t to = 0;  // the next range's `from`; none for the last
  bool found = false;    // a bone block starts in it (the first range: always)
  bool settled = false;  // read with nothing in doubt
  std::uint64_t start = 0;
  std::uint64_t stop = 0;  // where the next range's first line is
  bool reachedEnd = false;
  Rig rig;  // its bones and their names, and the objects begun in it
  std::size_t lines = 0;
  std::size_t inheritedBones = 0;
  std::size_t reach = 0;
  std::size_t objectFirst = 0;
  std::size_t objectBones = 0;
};

// eachLine over what `read` hands over from `offset` on: `take(at, line)` gets each line with
// the offset it starts at.
template <class Read, class Take>
bool eachLineAt(Read read, std::uint64_t offset, std::size_t pieceBytes, Take take) {
  Piece piece(pieceBytes);
  return eachLine(
      piece, read,
      [&](std::string_view line) {
        if (!take(offset, line)) return false;
        offset += line.size() + 1;
        return true;
      },
      [](std::size_t) { throw InDoubt{}; });
}

// Where a range's reading starts: from the byte before the range, so that a line that starts
// right at the range is seen to.
std::uint64_t readingStart(const SceneRange& range, bool first) {
  return first ? 0 : range.from - 1;
}

// Reads one range of a scene of `size` bytes from what `read` hands over from readingStart on;
// anything that goes wrong leaves it unsettled.
template <class Read>
void readRange(const std::string& file, std::uint64_t size, bool first, Read read,
               SceneRange& range) {
  try {
    SceneParser parser(file, &range.rig,
                       first ? SceneParser::Start::kFileStart : SceneParser::Start::kBoneBlock);
    const std::uint64_t bytes = std::min(range.to, size) - std::min(range.from, size);
    parser.expect(bytes);
    // Room for the range and what it reads on to the next one, up to a quarter of a piece of
    // the reading in one pass: as fast, and each thread holds less.
    constexpr std::uint64_t kBeyond = 4096;
    const auto pieceBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes + kBeyond, kPieceBytes / 4));
    range.found = first;
    bool skippedPart = first;  // the line the byte before the range is in
    bool handedOver = true;
    const auto take = [&](std::uint64_t at, std::string_view line) {
      if (!range.found) {
        if (!skippedPart) {
          skippedPart = true;
          return true;
        }
        if (!startsBoneBlock(line)) return true;
        range.found = true;
        range.start = at;
      }
      if (at >= range.to && startsBoneBlock(line)) {
        range.stop = at;
        handedOver = parser.handOver();
        return false;
      }
      parser.line(line);
      return true;
    };
    const bool ranOut = eachLineAt(read, readingStart(range, first), pieceBytes, take);
    if (!range.found || !handedOver) return;
    range.reachedEnd = ranOut;
    if (ranOut) parser.end();
    range.lines = parser.lines();
    range.inheritedBones = parser.inheritedBones();
    range.reach = parser.reach();
    range.objectFirst = parser.objectFirst();
    range.objectBones = parser.objectBones();
    range.settled = true;
  } catch (...) {
    // An error of the scene, or of reading it, is told by the reading in one pass.
  }
}

// Joins the ranges into the rig in file order as they are read, on whichever thread finished
// the range next in order (one at a time), while the later ranges are still being read. Each
// range must start where the one before stopped and as that one left the scene, and the last
// that holds a bone block must reach the file's end; else the joining fails. A range's bones
// are set right for their place in the rig, moved there and freed; where the room can be
// readied (SceneThreads::readyRoom), that of the next range, when it is read, is readied beside
// the moving of each, so that the moving does not wait on the system to give it memory.
class RangeJoiner {
 public:
  RangeJoiner(std::vector<SceneRange>& ranges, Rig& rig, const SceneThreads& threads)
      : ranges_(ranges), rig_(rig), threads_(threads), read_(ranges.size()) {}

  // Whether the joining failed so far: a range read now would be read in vain.
  bool failed() const { return failed_.load(); }

  // Range k is read: joins it and every range after it that is read, unless another thread
  // does.
  void read(std::size_t k) {
    read_[k].store(true);
    for (;;) {
      if (joining_.exchange(true)) return;  // that thread sees this range read
      for (std::size_t j = next_.load(); j < ranges_.size() && read_[j].load(); ++j) {
        try {
          join(j);
        } catch (...) {
          // No memory for the rig's names or objects: the reading in one pass tells.
          failed_.store(true);
          std::vector<Bone>().swap(ranges_[j].rig.bones);
        }
        next_.store(j + 1);
      }
      joining_.store(false);
      // A range read since the last look, whose thread saw this one joining.
      const std::size_t j = next_.load();
      if (j >= ranges_.size() || !read_[j].load()) return;
    }
  }

  // After every range is read and joined: whether the rig is the scene's.
  bool joined() const {
    return !failed_.load() && ended_ &&
           rig_.bones.size() < static_cast<std::size_t>(std::numeric_limits<int>::max());
  }

 private:
  void join(std::size_t k) {
    SceneRange& r = ranges_[k];
    const bool agrees =
        ended_ ? !r.found
               : r.found && r.settled && (k == 0 || (r.start == stop_ && r.reach <= objectBones_));
    if (!agrees) failed_.store(true);
    if (failed_.load() || !r.found) {
      std::vector<Bone>().swap(r.rig.bones);
      return;
    }
    const std::size_t first = rig_.bones.size();
    const int objects = static_cast<int>(rig_.objects.size());
    const auto names = static_cast<std::uint32_t>(rig_.otherNameEnds.size());
    const std::size_t nameBytes = rig_.otherNames.size();
    rig_.otherNames += r.rig.otherNames;
    for (const std::size_t end : r.rig.otherNameEnds) rig_.otherNameEnds.push_back(nameBytes + end);
    for (std::size_t i = 0; i < r.rig.bones.size(); ++i) {
      Bone& bone = r.rig.bones[i];
      if (bone.parent >= 0)
        bone.parent += static_cast<int>(i < r.inheritedBones ? objectFirst_ : first);
      bone.object += objects;
      if (bone.ownName) bone.nameKey += names;
      bone.line = static_cast<int>(static_cast<unsigned>(bone.line) + lines_);
    }
    move(k);
    for (std::string& name : r.rig.objects) rig_.objects.push_back(std::move(name));
    objectBones_ =
        r.rig.objects.empty() ? objectBones_ + (rig_.bones.size() - first) : r.objectBones;
    if (!r.rig.objects.empty()) objectFirst_ = first + r.objectFirst;
    lines_ += static_cast<unsigned>(r.lines);
    ended_ = r.reachedEnd;
    stop_ = r.stop;
  }

  // Moves range k's bones into the rig and frees them, readying the room of the next range
  // beside it where that range is read and its room already set aside.
  void move(std::size_t k) {
    std::vector<Bone>& bones = ranges_[k].rig.bones;
    const std::size_t end = rig_.bones.size() + bones.size();
    // On whichever thread takes it: it throws nothing.
    const auto insert = [&] {
      try {
        rig_.bones.insert(rig_.bones.end(), bones.begin(), bones.end());
      } catch (...) {
        failed_.store(true);  // no room for more bones: the reading in one pass tells
      }
      std::vector<Bone>().swap(bones);
      if (threads_.giveBack) threads_.giveBack();
    };
    const std::size_t next = k + 1 < ranges_.size() && read_[k + 1].load()
                                 ? ranges_[k + 1].rig.bones.size() * sizeof(Bone)
                                 : 0;
    if (!threads_.readyRoom || next < threads_.leastRoomReadied || next == 0 ||
        end * sizeof(Bone) + next > rig_.bones.capacity() * sizeof(Bone))
      return insert();
    char* const room = reinterpret_cast<char*>(rig_.bones.data()) + end * sizeof(Bone);
    threads_.run(2, [&](std::size_t job) {
      if (job == 0) return insert();
      threads_.readyRoom(room, next);
    });
  }

  std::vector<SceneRange>& ranges_;
  Rig& rig_;
  const SceneThreads& threads_;
  std::vector<std::atomic<bool>> read_;  // each range read
  std::atomic<std::size_t> next_{0};     // the first range not joined
  std::atomic<bool> joining_{false};     // a thread joins
  std::atomic<bool> failed_{false};
  // Of the ranges joined, for the joining thread alone:
  bool ended_ = false;           // they reached the file's end
  std::uint64_t stop_ = 0;       // where the next one starts
  std::size_t objectBones_ = 0;  // bones of the latest object
  std::size_t objectFirst_ = 0;  // the index of its first bone
  unsigned lines_ = 0;           // their lines, modulo the int a line is kept in
};

}  // namespace

namespace {

// Reads a scene of `size` bytes (`file` names it) in ranges, `readRangeAt(range, first)` reading
// each one; as readSceneInRanges.
template <class ReadRange>
bool readInRanges(std::uint64_t size, const std::string& file, const SceneThreads& threads,
                  Rig& rig, ReadRange readRangeAt) {
  if (!threads.run || threads.threads < 2 || size < threads.leastBytes) return false;
  // Eight ranges a thread, so that a thread that starts late takes fewer, but none so small that
  // what each costs besides its lines (its file, its piece, its bones' room) counts.
  constexpr std::uint64_t kLeastRangeBytes = std::uint64_t{4} << 20;
  const std::uint64_t rangeBytes =
      threads.rangeBytes > 0
          ? threads.rangeBytes
          : std::max(kLeastRangeBytes, size / (std::uint64_t{8} * threads.threads));
  const std::uint64_t count = (size + rangeBytes - 1) / rangeBytes;
  if (count < 2) return false;
  std::vector<SceneRange> ranges(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    ranges[k].from = k * rangeBytes;
    ranges[k].to =
        k + 1 < ranges.size() ? (k + 1) * rangeBytes : std::numeric_limits<std::uint64_t>::max();
  }
  expectBones(rig.bones, size);
  RangeJoiner joiner(ranges, rig, threads);
  threads.run(ranges.size(), [&](std::size_t k) {
    try {
      if (!joiner.failed()) readRangeAt(ranges[k], k == 0);
    } catch (...) {
      // Not even a file to read it through: the range stays unsettled.
    }
    joiner.read(k);
  });
  if (!joiner.joined()) {
    rig = Rig();
    return false;
  }
  rig.file = file;
  composeWorldPose(rig, threads.run);
  return true;
}

}  // namespace

bool readSceneInRanges(InputFile& input, const SceneThreads& threads, Rig& rig) {
  if (input.isStandardInput() || !input.size() || !threads.readAt || input.handle() == nullptr)
    return false;
  const std::uint64_t size = *input.size();
  return readInRanges(size, input.name(), threads, rig, [&](SceneRange& range, bool first) {
    std::uint64_t at = readingStart(range, first);
    readRange(
        input.name(), size, first,
        [&](char* data, std::size_t room) {
          const std::optional<std::size_t> n = threads.readAt(input.handle(), at, data, room);
          if (!n) throw InDoubt{};
          at += *n;
          return *n;
        },
        range);
  });
}

bool readSceneBytesInRanges(std::string_view bytes, const std::string& file,
                            const SceneThreads& threads, Rig& rig) {
  return readInRanges(bytes.size(), file, threads, rig, [&](SceneRange& range, bool first) {
    std::string_view rest = bytes.substr(static_cast<std::size_t>(readingStart(range, first)));
    readRange(
        file, bytes.size(), first,
        [&](char* data, std::size_t room) {
          const std::size_t n = std::min(room, rest.size());
          std::memcpy(data, rest.data(), n);
          rest.remove_prefix(n);
          return n;
        },
        range);
  });
}

Rig readSceneFile(const std::string& path, const SceneThreads& threads) {
  const std::unique_ptr<InputFile> input = openInput(path);
  return readSceneInput(*input, threads);
}

Rig readSceneInput(InputFile& input, const SceneThreads& threads) {
  Rig rig;
  if (readSceneInRanges(input, threads, rig)) return rig;
  parseScene(input, &rig);
  return rig;
}

}  // namespace rigmint::rig
