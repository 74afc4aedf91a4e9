// rigmint: converts a saved skeleton into a scene by running the plug-in module headless.
#include <iostream>
#include <string>
#include <vector>

#include "headless/cli.h"
#include "headless/convert.h"
#include "headless/platform/platform.h"
#include "headless/plugin_loader.h"

int main(int argc, char** argv) {
  using namespace rigmint;
  const std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine line;
  try {
    line = parseCommandLine(args);
  } catch (const UsageError& e) {
    std::cerr << usageMessage(e.what()) << '\n';
    return kExitUsage;
  }
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::cout << helpText();
      return kExitOk;
    case CommandLine::Action::kVersion:
      std::cout << "rigmint " << RIGMINT_VERSION << '\n';
      return kExitOk;
    case CommandLine::Action::kConvert:
      break;
  }
  auto locateModule = [&]() -> std::string {
    if (line.convert.pluginPath) return *line.convert.pluginPath;
    return defaultModulePath(platform::executablePath(argv[0]), RIGMINT_MODULE_FILE,
                             RIGMINT_MODULE_DIR);
  };
  return convert(line.convert, locateModule, std::cout, std::cerr);
}
