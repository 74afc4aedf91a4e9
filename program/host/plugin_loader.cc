/*
 * Opens a plug-in module, checks the descriptor it exports, starts it and lends the activation
 * function of its command server to a callback. In withCommandServer one local holds the open
 * library and a later one holds the data its startup returned. The descriptor and the server table
 * are read in place through the module's symbol, so the library must stay open until shutdown has
 * run; destroying the locals in reverse order ensures that. Failed checks throw ModuleError with
 * the path in front.
 */
#include "program/host/plugin_loader.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "contract/contract.h"
#include "program/platform/platform.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

namespace fs = std::filesystem;

// Pads with zeros to at least `digits` digits, so hex(0x1F, 3) gives "0x01F".
std::string hex(unsigned int value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// The open module; closed when the scope ends.
class OpenModule {
 public:
  explicit OpenModule(const std::string& path) : path_(path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) fail("no such file");
    // The overload with an error code does not throw; type none means the status could not be read
    // for a reason other than absence.
    if (status.type() == fs::file_type::none) fail("can not look at it: " + error.message());
    if (fs::is_directory(status)) fail("is a directory, not a module");
    std::string why;
    handle_ = platform::loadModule(path, why);
    // A throw from the constructor skips the destructor, so unloadModule is not called for a
    // module that did not load.
    if (handle_ == nullptr) fail("can not load the module: " + shown(why));
  }
  OpenModule(const OpenModule&) = delete;
  OpenModule& operator=(const OpenModule&) = delete;
  ~OpenModule() { platform::unloadModule(handle_); }

  const HostModuleDescriptor& descriptor() const {
    void* symbol = platform::moduleSymbol(handle_, HOST_MODULE_SYMBOL);
    if (symbol == nullptr)
      fail(std::string("not a plug-in module: it has no ") + HOST_MODULE_SYMBOL);
    const auto& d = *static_cast<const HostModuleDescriptor*>(symbol);
    // Comes before the function pointers are looked at, and does not return when the check fails.
    if (!hostModuleIsCompatible(&d)) describeIncompatibility(d);
    if (d.startup == nullptr || d.shutdown == nullptr)
      fail("the descriptor lacks a startup or shutdown function");
    return d;
  }

  // Says which field failed the shared compatibility check.
  [[noreturn]] void describeIncompatibility(const HostModuleDescriptor& d) const {
    if (d.magic != HOST_MODULE_MAGIC) {
      fail("bad descriptor magic " + hex(d.magic, 8) + " (expected " + hex(HOST_MODULE_MAGIC, 8) +
           ")");
    }
    if (d.version != HOST_MODULE_VERSION) {
      fail("descriptor version " + std::to_string(d.version) + " is not " +
           std::to_string(HOST_MODULE_VERSION));
    }
    if (d.machine != HOST_MODULE_MACHINE) {
      fail("machine code " + hex(d.machine, 3) + " is not " + hex(HOST_MODULE_MACHINE, 3));
    }
    // Reached when the shared check refuses a descriptor whose three fields above all match.
    fail("the descriptor is not compatible");
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw ModuleError(shown(path_) + ": " + what);
  }

 private:
  std::string path_;
  platform::ModuleHandle handle_ = nullptr;
};

// The started module; shut down when the scope ends.
class StartedModule {
 public:
  explicit StartedModule(const HostModuleDescriptor& d) : d_(d), data_(d.startup()) {}
  StartedModule(const StartedModule&) = delete;
  StartedModule& operator=(const StartedModule&) = delete;
  ~StartedModule() {
    // Null means startup refused, so there is nothing to shut down.
    if (data_ != nullptr) d_.shutdown(data_);
  }
  bool refused() const { return data_ == nullptr; }

 private:
  const HostModuleDescriptor& d_;
  void* data_;
};

HostActivateFunc findServer(const HostServerRecord* servers) {
  // A record with a null className ends the table, and a null table counts as empty.
  for (const HostServerRecord* s = servers; s != nullptr && s->className != nullptr; ++s) {
    if (std::strcmp(s->className, HOST_COMMAND_CLASS) == 0 && s->name != nullptr &&
        std::strcmp(s->name, RIGMINT_SERVER_NAME) == 0) {
      // The first match decides; if its activate is null, the caller reports it as no server.
      return s->activate;
    }
  }
  return nullptr;
}

}  // namespace

int withCommandServer(const std::string& path, const std::function<int(HostActivateFunc)>& use) {
  OpenModule module(path);
  const HostModuleDescriptor& descriptor = module.descriptor();
  StartedModule started(descriptor);
  if (started.refused()) module.fail("the module refused to start (its startup returned null)");
  HostActivateFunc activate = findServer(descriptor.servers);
  if (activate == nullptr) {
    module.fail(std::string("no server of class \"") + HOST_COMMAND_CLASS + "\" named \"" +
                RIGMINT_SERVER_NAME "\"");
  }
  // The pointer leads into the loaded module, so `use` must not keep it past its return.
  return use(activate);
}

std::string defaultModulePath(const std::string& executable, const std::string& moduleFile,
                              const std::string& moduleDir) {
  const fs::path here = fs::path(executable).parent_path();
  // With the program in /opt/bin and moduleDir "../lib", the places are /opt/bin and then
  // /opt/lib.
  const fs::path candidates[] = {here / moduleFile,
                                 (here / moduleDir / moduleFile).lexically_normal()};
  std::error_code error;
  for (const fs::path& candidate : candidates) {
    // A candidate that can not be examined counts as not there, and the search goes on.
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  throw ModuleError("no plug-in module found: looked for " + shown(candidates[0].string()) +
                    " and " + shown(candidates[1].string()) + " (use --plugin PATH)");
}

}  // namespace rigmint
