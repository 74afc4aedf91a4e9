// rigmint: converts a saved skeleton into a scene by running the plug-in module headless.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "headless/cli.h"
#include "headless/platform/platform.h"
#include "headless/plugin_loader.h"

int main(int argc, char** argv) {
  using namespace rigmint;
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string program = argc > 0 ? argv[0] : "rigmint";
    // A plug-in path given by the user is taken as it stands; without one the module is looked up
    // from the executable's own path. The callback holds `program` by reference, so `program` has
    // to outlive the call below.
    const Invocation call{std::cout, std::cerr, [&](const std::optional<std::string>& plugin) {
                            if (plugin) return *plugin;
                            return defaultModulePath(platform::executablePath(program),
                                                     RIGMINT_MODULE_FILE, RIGMINT_MODULE_DIR);
                          }};
    return runCommandLine(args, RIGMINT_VERSION, call);
  } catch (const std::bad_alloc&) {
    // A plain literal, so reporting the shortage builds no string.
    std::cerr << "rigmint: not enough memory\n";
    return kExitFailed;
  }
}
