// Loading the plug-in module as the modeler does: open it, read and check its descriptor, start
// it, find its command server, and shut it down and close it again.
#ifndef RIGMINT_PROGRAM_HOST_PLUGIN_LOADER_H
#define RIGMINT_PROGRAM_HOST_PLUGIN_LOADER_H

#include <functional>
#include <stdexcept>
#include <string>

#include "plugin/abi/host_api.h"

namespace rigmint {

// The module could not be used. what() names the module's path and what was wrong.
class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loads the module at `path`, starts it and calls `use` with the activation of its
// "CommandSequence" server of the name the contract gives; shuts the module down and closes it on
// every way out. Returns what `use` returned. Throws ModuleError.
int withCommandServer(const std::string& path, const std::function<int(HostActivateFunc)>& use);

// The module installed with the program at `executable`: beside it, else in `moduleDir`
// relative to it (the install layout). Throws ModuleError naming the places looked in.
std::string defaultModulePath(const std::string& executable, const std::string& moduleFile,
                              const std::string& moduleDir);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_PLUGIN_LOADER_H
