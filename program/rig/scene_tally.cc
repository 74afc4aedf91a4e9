#include "program/rig/scene_tally.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "program/text/reader_text.h"

namespace rigmint::rig {
namespace {

using namespace scene_text;

constexpr std::string_view kNameLine = "\nBoneName ";

using OpenFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens the scene at `path` for reading. Throws SceneError.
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

}  // namespace

std::size_t BoneNameTally::piece(std::string_view text, bool last) {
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

// Where the next "\nBoneName " starts at or after `from`. Found through its capital N, which few
// other bytes of a scene are, with the fast byte search of the C library.
std::size_t BoneNameTally::findNameLine(std::string_view text, std::size_t from) {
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

void BoneNameTally::checkHeader(std::string_view line) const {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  if (trimmed(line) != kMagic)
    throw SceneError(shown(file_) + ":1: not a scene: the first line is " + quoted(line) +
                     ", not LWSC");
}

void BoneNameTally::count(std::string_view name) {
  int number = 0;
  tallyKind(counts_, kindOfName(name, number));
}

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
    const std::size_t n = std::fread(s.piece.data() + s.kept, 1, s.piece.size() - s.kept, s.file);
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

}  // namespace rigmint::rig
