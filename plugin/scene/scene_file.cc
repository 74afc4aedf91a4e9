#include "plugin/scene/scene_file.h"

#include <chrono>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "contract/contract.h"
#include "plugin/scene/durable.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinkHops = 40;
constexpr int kTemporaryAttempts = 100;
constexpr size_t kNameKept = 64;

// Follows `name` through symbolic links to the file they lead to, which need not exist yet.
// Empty on a loop or an unreadable link.
fs::path followLinks(fs::path name) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(name, ec);
    if (!fs::is_symlink(status)) return name;
    const fs::path next = fs::read_symlink(name, ec);
    if (ec) return {};
    name = next.is_absolute() ? next : name.parent_path() / next;
  }
  return {};
}

// The source of the random parts of one file's temporary names: seeded from the system's
// entropy and the clock, so that each attempt draws a different one even where there is no
// entropy source.
std::minstd_rand temporaryNameSource() {
  auto seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    seed ^= std::random_device{}();
  } catch (...) {
    // no entropy source: the clock alone seeds it
  }
  return std::minstd_rand(seed);
}

// The name a scene is written under until it is complete: beside the target, so the rename
// stays within one file system, and visible, so that one a killed run left behind is seen and
// recognised: "rig.lws.rigmint-tmp-0123abcd" for rig.lws. It does not end in the scene's
// extension, so nothing that lists scenes takes it for one.
fs::path temporaryName(const fs::path& target, std::minstd_rand& source) {
  static const char digits[] = "0123456789abcdef";
  auto random = static_cast<unsigned>(source());
  std::string hex(8, '0');
  for (char& c : hex) {
    c = digits[random & 15];
    random >>= 4;
  }
  // The target's own name is cut short so the temporary's name stays within the usual limits.
  std::string name = target.filename().string().substr(0, kNameKept);
  name += RIGMINT_TEMPORARY_MARKER;
  name += hex;
  return target.parent_path() / name;
}

}  // namespace

SceneFile::~SceneFile() {
  discard();
}

void SceneFile::discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (inPlace_) {
    // It was empty: so it is again.
    std::error_code ec;
    fs::resize_file(target_, 0, ec);
    inPlace_ = false;
  }
  if (!temporary_.empty()) {
    std::error_code ec;
    fs::remove(temporary_, ec);
    temporary_.clear();
  }
}

bool SceneFile::open(const fs::path& name) {
  // What the name finally stands for, as the system resolves it. Links such as /dev/stdout
  // may lead to something that is no path at all (a pipe's "pipe:[N]"), so a device or a pipe
  // is opened through the name itself.
  std::error_code ec;
  const fs::file_status resolved = fs::status(name, ec);
  if (resolved.type() == fs::file_type::none) return false;  // cannot even be looked at
  if (fs::exists(resolved) && !fs::is_regular_file(resolved)) {
    // A device or a pipe: nothing to replace, so the bytes go straight to it.
    file_ = std::fopen(name.string().c_str(), "wb");
    if (file_ == nullptr) return false;
    std::setvbuf(file_, nullptr, _IONBF, 0);  // the output is buffered before it gets here
    return true;
  }

  // A regular file, or a name not taken yet: find the file the links lead to, which is the
  // one to replace, so that the links stay links.
  target_ = followLinks(name);
  if (target_.empty()) return false;
  const fs::file_status status = fs::status(target_, ec);
  if (status.type() == fs::file_type::none) return false;
  if (status.type() == fs::file_type::not_found) return openTemporary();
  if (!fs::is_regular_file(status)) return false;  // changed under us
  // Opening for appending tells whether this user may write the file, without emptying it.
  if (fs::file_size(target_, ec) == 0 && !ec) return openInPlace();
  std::FILE* probe = std::fopen(target_.string().c_str(), "ab");
  if (probe == nullptr) return false;
  std::fclose(probe);
  keepPermissions_ = true;
  permissions_ = status.permissions();
  return openTemporary();
}

// An empty file holds nothing to keep (a host may reserve a name so): the scene is written where
// it stands, which keeps its permission bits and links, and it is emptied again if the scene
// does not arrive. Appending never overwrites a byte that someone else put there meanwhile.
bool SceneFile::openInPlace() {
  file_ = std::fopen(target_.string().c_str(), "ab");
  if (file_ == nullptr) return false;
  std::setvbuf(file_, nullptr, _IONBF, 0);
  inPlace_ = true;
  return true;
}

bool SceneFile::openTemporary() {
  std::minstd_rand source = temporaryNameSource();
  for (unsigned attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    fs::path candidate = temporaryName(target_, source);
    // Some C libraries ignore "x" and would empty a file that is already there, so a name that
    // is taken is never opened at all.
    std::error_code ec;
    const fs::file_status taken = fs::symlink_status(candidate, ec);
    if (taken.type() == fs::file_type::none) return false;  // the folder can not be looked into
    if (taken.type() != fs::file_type::not_found) continue;
    // "x": created here and now, or not at all; never opens or follows what is already there.
    file_ = std::fopen(candidate.string().c_str(), "wbx");
    if (file_ != nullptr) {
      temporary_ = std::move(candidate);  // no allocation between creating the file and this
      break;
    }
    if (!fs::exists(fs::symlink_status(candidate, ec))) return false;  // not a name clash
  }
  if (file_ == nullptr) return false;
  std::setvbuf(file_, nullptr, _IONBF, 0);
  if (keepPermissions_) {
    // Set before a byte is written, so the scene is never readable by more users than before.
    std::error_code ec;
    fs::permissions(temporary_, permissions_, ec);
    if (ec) {
      discard();
      return false;
    }
  }
  return true;
}

bool SceneFile::write(const char* data, size_t size) {
  return file_ != nullptr && std::fwrite(data, 1, size, file_) == size;
}

bool SceneFile::commit(bool written) {
  if (file_ == nullptr) return false;
  // A scene that replaces another reaches the device before its name does, so that no power
  // cut leaves the name on a file with fewer bytes than were written and the good scene is
  // lost. A new name, or an empty file written in place, has nothing to lose and is not
  // flushed, as no program flushes every new file; nor is a device: most cannot be.
  const bool replacing = !temporary_.empty() && keepPermissions_;
  const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0 &&
                       (!replacing || durable::flushFile(file_));
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!(written && flushed && closed)) {
    discard();
    return false;
  }
  inPlace_ = false;  // the scene stands
  if (temporary_.empty()) return true;
  // Named before the rename: nothing after it may fail, since the scene is then in place.
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  std::error_code ec;
  fs::rename(temporary_, target_, ec);
  if (ec) {
    discard();
    return false;
  }
  temporary_.clear();
  // The rename itself is kept by flushing the folder that holds the new name.
  if (replacing) durable::flushFolder(folder);
  return true;
}
