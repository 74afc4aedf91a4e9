// What every command runs with and how it ends: its exit statuses, the error of a command line
// that can not be run, the two forms of a one-line message, and where its output and messages
// go. Below the commands, so that the convert pipeline, the options and the outputs can use
// them without the table of commands (program/commands/cli.h).
#ifndef RIGMINT_PROGRAM_HOST_INVOCATION_H
#define RIGMINT_PROGRAM_HOST_INVOCATION_H

#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>

namespace rigmint {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the module or the plug-in failed, or nothing was written
inline constexpr int kExitUsage = 2;   // the command line or the input is wrong

// A command line that can not be run. what() is the one-line message, without the program name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one-line form of an error of the command line, with the hint to the help of `command`
// ("convert"; null: the overview).
std::string usageMessage(const std::string& what, const char* command = nullptr);

// The one-line form of an error in an input file's content or in reading it: the message
// names the file and the place, and the help would not mend it.
std::string inputMessage(const std::string& what);

// What a command runs with: where its output and messages go, and how to find the module.
struct Invocation {
  std::ostream& out;
  std::ostream& err;
  // The module to load: the path --plugin gave, else the one installed with the program.
  // Throws ModuleError when there is none.
  std::function<std::string(const std::optional<std::string>& pluginPath)> locateModule;
};

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_INVOCATION_H
