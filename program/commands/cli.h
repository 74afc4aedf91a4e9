// The command line of `rigmint`: its commands, how one is chosen and run, and what they share.
//
// Each command lives in its own file (convert_command.cc, ...) with its own parse and run
// functions and one entry in the table of commands.cc. A command that converts a skeleton
// takes the convert options (program/host/options.h) and runs the plug-in through
// program/host/convert.h.
#ifndef RIGMINT_PROGRAM_COMMANDS_CLI_H
#define RIGMINT_PROGRAM_COMMANDS_CLI_H

#include <span>
#include <string>
#include <vector>

#include "program/host/invocation.h"

namespace rigmint {

struct OptionEntry;  // program/host/options.h

// One command of `rigmint`. Its help page (program/commands/help.h) is made from these texts and
// its option table: usage, description, options with their defaults, notes, examples, exit status.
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

#endif  // RIGMINT_PROGRAM_COMMANDS_CLI_H
