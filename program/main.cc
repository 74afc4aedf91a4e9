// rigmint: converts a saved skeleton into a scene by running the plug-in module headless.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "program/commands/cli.h"
#include "program/host/plugin_loader.h"
#include "program/platform/platform.h"

namespace {

// Whether everything the command wrote to standard output arrived; says why not on standard
// error. A reader that went away (a pipe closed early) is no fault to tell of.
bool standardOutputArrived() {
  errno = 0;
  std::cout.flush();  // which flushes stdout too: the first failure keeps its reason
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::ferror(stdout) == 0 && std::cout.good()) return true;
  if (error != EPIPE) {
    std::cerr << "rigmint: can not write standard output"
              << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace rigmint;
  platform::handleEndingSignals();
  platform::setBinaryStandardInput();  // "-" is read as a file is, byte for byte
  int status = kExitFailed;
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string program = argc > 0 ? argv[0] : "rigmint";
    const Invocation call{std::cout, std::cerr, [&](const std::optional<std::string>& plugin) {
                            if (plugin) return *plugin;
                            return defaultModulePath(platform::executablePath(program),
                                                     RIGMINT_MODULE_FILE, RIGMINT_MODULE_DIR);
                          }};
    status = runCommandLine(args, RIGMINT_VERSION, call);
  } catch (const std::bad_alloc&) {
    std::cerr << "rigmint: not enough memory\n";
    status = kExitFailed;
  }
  if (!standardOutputArrived() && status == kExitOk) status = kExitFailed;
  return status;
}
