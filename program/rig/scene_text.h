// What the scene parser (scene_reader.h) and the quick tally (scene_tally.h) share: the
// scene's first line, its blanks, the kind of a bone by its name, the error both throw and the
// buffer a file is read through.
#ifndef RIGMINT_PROGRAM_RIG_SCENE_TEXT_H
#define RIGMINT_PROGRAM_RIG_SCENE_TEXT_H

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "program/rig/rig.h"
#include "program/text/reader_text.h"

namespace rigmint::rig {

// A file that is not a scene this reader can make sense of. what() is the whole one-line
// message: "FILE:LINE: what is wrong", or "FILE: what is wrong" when no line is to blame.
class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bones of a scene by kind.
struct BoneCounts {
  std::size_t control = 0;
  std::size_t transform = 0;
  std::size_t other = 0;
};

namespace scene_text {

// Files are read in pieces of this size; a longer line grows the piece.
inline constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// The first line of every scene.
inline constexpr std::string_view kMagic = "LWSC";

inline bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

inline std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// CONTROLn and TRANSn, n decimal digits; anything else is a plain bone. `number` gets n, or 0
// for a plain bone or an n that does not fit an int.
inline BoneKind kindOfName(std::string_view name, int& number) {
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

// Counts one bone of `kind`.
inline void tallyKind(BoneCounts& counts, BoneKind kind) {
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

// A file that can not be read as a scene at all: "FILE: what is wrong".
[[noreturn]] inline void failFile(const std::string& path, const std::string& what) {
  throw SceneError(shown(path) + ": " + what);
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

}  // namespace scene_text
}  // namespace rigmint::rig

#endif  // RIGMINT_PROGRAM_RIG_SCENE_TEXT_H
