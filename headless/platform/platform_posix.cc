#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "headless/platform/platform.h"

namespace rigmint::platform {

ModuleHandle loadModule(const std::string& path, std::string& why) {
  // A name without a slash would be searched for on the library path, not taken as a file.
  const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    why = error != nullptr ? error : "unknown reason";
  }
  return handle;
}

void* moduleSymbol(ModuleHandle module, const char* name) {
  dlerror();
  return dlsym(module, name);
}

void unloadModule(ModuleHandle module) {
  if (module != nullptr) dlclose(module);
}

std::string executablePath(const std::string& fallback) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? fallback : self.string();
}

FileStamp fileStamp(const std::string& path) {
  FileStamp stamp;
  struct stat s {};
  if (stat(path.c_str(), &s) != 0) return stamp;
  stamp.exists = true;
  stamp.regular = S_ISREG(s.st_mode);
  stamp.directory = S_ISDIR(s.st_mode);
  stamp.volume = static_cast<std::uint64_t>(s.st_dev);
  stamp.file = static_cast<std::uint64_t>(s.st_ino);
  stamp.modified = static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
  stamp.size = static_cast<std::uint64_t>(s.st_size);
  return stamp;
}

bool isPathSeparator(char c) {
  return c == '/';
}

CreateResult createNewFile(const std::string& path, std::string& why) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return CreateResult::kTaken;
    why = std::strerror(errno);
    return CreateResult::kFailed;
  }
  close(fd);
  return CreateResult::kCreated;
}

namespace {

// Flushes what was written to the file or folder at `path` to its device. File systems that
// can not (EINVAL, ENOTSUP) keep what they have.
bool flushToDevice(const std::string& path, int flags, std::string& why) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  const bool flushed = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
  if (!flushed) why = std::strerror(errno);
  close(fd);
  return flushed;
}

}  // namespace

bool replaceFile(const std::string& from, const std::string& to, std::string& why) {
  if (!flushToDevice(from, O_RDONLY, why)) return false;
  if (rename(from.c_str(), to.c_str()) != 0) {
    why = std::strerror(errno);
    return false;
  }
  // The rename is done; flushing the folder only makes it last a power cut.
  const std::string folder = std::filesystem::path(to).parent_path().string();
  std::string ignored;
  flushToDevice(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY, ignored);
  return true;
}

void setBinaryStandardOutput() {}

}  // namespace rigmint::platform
