#include <dlfcn.h>
#include <sys/stat.h>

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

}  // namespace rigmint::platform
