#include "program/host/output_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <system_error>
#include <utility>

#include "contract/contract.h"

namespace rigmint {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMarker = RIGMINT_TEMPORARY_MARKER;
constexpr std::size_t kRandomChars = 8;
constexpr int kAttempts = 100;
constexpr int kMaxLinkHops = 40;

// The length of the folder part of `path`, separator included.
std::size_t folderBytes(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (platform::isPathSeparator(path[i - 1])) return i;
  }
  return 0;
}

// Follows `name` through symbolic links to the file they lead to, which need not exist yet.
// Empty on a loop or an unreadable link.
std::string followLinks(const std::string& name) {
  fs::path at(name);
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) return at.string();
    const fs::path next = fs::read_symlink(at, ec);
    if (ec) return {};
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return {};
}

std::string randomPart() {
  static std::mt19937_64 generator = [] {
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
      seed ^= static_cast<std::uint64_t>(std::random_device{}()) << 32;
    } catch (...) {
      // no entropy source: the clock alone varies the name
    }
    return std::mt19937_64(seed);
  }();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(kRandomChars, '0');
  for (char& c : text) c = kDigits[generator() % (sizeof kDigits - 1)];
  return text;
}

// A file this user may write: opening it for appending tells, without emptying it.
bool mayWrite(const std::string& path) {
  std::FILE* probe = std::fopen(path.c_str(), "ab");
  if (probe == nullptr) return false;
  std::fclose(probe);
  return true;
}

}  // namespace

std::string temporaryName(std::string_view name, std::size_t folderBytes, std::size_t maxPathBytes,
                          std::string_view random) {
  if (folderBytes >= maxPathBytes) return {};
  const std::size_t room = maxPathBytes - folderBytes;
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
  std::string result;
  const std::size_t fixed = kMarker.size() + random.size();
  if (room > fixed && !name.empty()) {
    result = name.substr(0, room - fixed);
    result += kMarker;
  } else if (room >= fixed - 1) {
    result = kMarker.substr(1);  // "rigmint-tmp-"
  }
  result += random.substr(0, room - result.size());
  return result;
}

OutputFile::OutputFile(std::string target, std::size_t maxPathBytes, std::string_view nameHint)
    : target_(std::move(target)) {
  std::string folder;  // with its separator
  std::string name(nameHint);
  fs::perms permissions = fs::perms::unknown;
  bool writable = true;
  if (target_.empty() || toStandardOutput()) {
    std::error_code ec;
    folder = fs::temp_directory_path(ec).string();
    if (ec) {
      failure_ = "no temporary folder: " + ec.message();
      return;
    }
    if (folder.empty() || !platform::isPathSeparator(folder.back())) {
      folder += static_cast<char>(fs::path::preferred_separator);
    }
  } else {
    replaced_ = followLinks(target_);
    if (replaced_.empty()) {
      failure_ = "its symbolic links lead nowhere";
      return;
    }
    const std::size_t cut = folderBytes(replaced_);
    folder = replaced_.substr(0, cut);
    name = replaced_.substr(cut);
    std::error_code ec;
    const fs::file_status status = fs::status(replaced_, ec);
    if (fs::is_regular_file(status)) {
      permissions = status.permissions();
      writable = mayWrite(replaced_);
    }
  }

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string candidate = temporaryName(name, folder.size(), maxPathBytes, randomPart());
    if (candidate.empty()) {
      failure_ = "the folder's path leaves no room for a temporary file within " +
                 std::to_string(maxPathBytes) + " bytes";
      return;
    }
    if (candidate == name) continue;
    path_ = folder + candidate;
    std::string why;
    int place = -1;
    const platform::CreateResult result = platform::createTemporaryFile(path_, why, place);
    if (result == platform::CreateResult::kTaken) continue;
    if (result == platform::CreateResult::kFailed) {
      failure_ = why;
      return;
    }
    created_ = true;
    remembered_ = place;
    break;
  }
  if (!created_) {
    failure_ = "every temporary name tried is taken";
    return;
  }
  // The file exists now: whatever fails from here (memory running out, too) removes it, since
  // a constructor that throws leaves no object whose destructor would.
  try {
    if (permissions != fs::perms::unknown) {
      // Set before a byte is written, so the output is never readable by more users than before.
      if (!writable)
        permissions &= ~(fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
      std::error_code ec;
      fs::permissions(path_, permissions, ec);
      if (ec) {
        failure_ = ec.message();
        remove();
        created_ = false;
        return;
      }
    }
    createdStamp_ = platform::fileStamp(path_);
  } catch (...) {
    remove();
    throw;
  }
}

OutputFile::~OutputFile() {
  if (!published_) remove();
}

void OutputFile::remove() {
  if (!created_) return;
  std::error_code ec;
  fs::remove(path_, ec);
  platform::forgetTemporary(remembered_);
  remembered_ = -1;
}

void OutputFile::write(std::string_view bytes) const {
  write([bytes](const Sink& put) { put(bytes); });
}

void OutputFile::write(const std::function<void(const Sink&)>& produce) const {
  if (!created_) throw OutputError(failure_);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path_.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) throw OutputError(systemReason(errno));
  auto failed = [](int error) {
    return OutputError(error != 0 ? systemReason(error) : "the bytes did not all arrive");
  };
  // A piece that does not all arrive stops the making of the rest.
  produce([&](std::string_view piece) {
    errno = 0;
    if (std::fwrite(piece.data(), 1, piece.size(), file.get()) != piece.size()) {
      throw failed(errno);
    }
  });
  errno = 0;
  if (std::fflush(file.get()) != 0) throw failed(errno);
  errno = 0;
  if (std::fclose(file.release()) != 0) throw failed(errno);
}

void OutputFile::publish() {
  if (!created_) throw OutputError(failure_);
  if (target_.empty()) return;  // a private file: nothing to put in place
  if (toStandardOutput()) {
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr) throw OutputError(systemReason(errno));
    std::fflush(stdout);
    platform::setBinaryStandardOutput();
    errno = 0;
    char buffer[1 << 16];
    bool copied = true;
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      if (std::fwrite(buffer, 1, n, stdout) != n) {
        copied = false;
        break;
      }
    }
    copied = copied && std::ferror(file) == 0 && std::fflush(stdout) == 0;
    const int error = errno;
    std::fclose(file);
    if (!copied) {
      // Told here, by the caller: the C library has dropped what stdout did not take, and the
      // run's last check of standard output is not to tell it again.
      std::clearerr(stdout);
      throw OutputError("standard output did not take every byte" +
                        (error != 0 ? " (" + systemReason(error) + ")" : std::string()));
    }
    return;  // the temporary goes with the object
  }
  std::string why;
  if (!platform::replaceFile(path_, replaced_, why)) throw OutputError(why);
  published_ = true;
  platform::forgetTemporary(remembered_);
  remembered_ = -1;
}

std::string systemReason(int error) {
  return std::error_code(error, std::generic_category()).message();
}

std::string outputTargetProblem(const std::string& target) {
  const platform::FileStamp stamp = platform::fileStamp(target);
  if (!stamp.exists || stamp.regular) return {};
  return stamp.directory ? "is a directory" : "is not a regular file";
}

}  // namespace rigmint
