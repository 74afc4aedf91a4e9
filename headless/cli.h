// The command line of `rigmint`: its commands, how one is chosen and run, and what they share.
//
// Each command lives in its own file (convert_command.cc, ...) with its own parse and run
// functions and one entry in the table of commands.cc. A command that converts a skeleton
// takes the convert options (headless/options.h) and runs the plug-in through
// headless/convert.h.
#ifndef RIGMINT_HEADLESS_CLI_H
#define RIGMINT_HEADLESS_CLI_H

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace rigmint {

struct OptionEntry;  // headless/options.h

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

// One command of `rigmint`. Its help page (headless/help.h) is made from these texts and its
// option table: usage, description, options with their defaults, notes, examples, exit status.
struct Command {
  const char* name;      // "convert"
  const char* summary;   // one line for `rigmint --help`, lower case, no full stop
  const char* synopsis;  // its usage lines, each "rigmint NAME ...", one per line
  // Paragraphs, each one line of text separated by an empty line ("\n\n"); the help wraps them.
  const char* description;  // what it does, before the options
  const char* notes;        // what it prints and the like, after the options
  const char* examples;     // command lines, one per line, each "rigmint NAME ..."
  const char* exitOk;       // when it exits with 0: "the scene was written"
  // Every option it takes, as it parses them; the help lists them from here.
  const std::vector<OptionEntry>& (*options)();
  // Parses the arguments after the name (throws UsageError) and runs; returns the exit status.
  int (*main)(const std::vector<std::string>& args, const Invocation& call);
};

// Every command, in the order of the help (commands.cc).
std::span<const Command> commands();

// The command named `name`, or null.
const Command* findCommand(const std::string& name);

// What the command line asks for.
struct CommandLine {
  enum class Action { kHelp, kVersion, kRun, kManPage, kBashCompletion };
  Action action = Action::kHelp;
  // kRun: the command to run; kHelp: the command whose page is asked for, null for the overview.
  const Command* command = nullptr;
  std::vector<std::string> args;  // for kRun: those after the command's name
};

// Chooses from the arguments after the program name: "COMMAND ARGS...", "help [COMMAND]",
// "COMMAND ... --help" or "-h", "--help [COMMAND]", "--version". Throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// Runs the command line; returns the exit status. `version` is what --version shows.
int runCommandLine(const std::vector<std::string>& args, const std::string& version,
                   const Invocation& call);

}  // namespace rigmint

#endif  // RIGMINT_HEADLESS_CLI_H
