/*
 * Turns the argument list into one action, carries it out and maps the result to an exit status.
 * parseCommandLine only decides and throws UsageError for a line it can not accept; runCommandLine
 * catches that in one place, together with the usage errors a command throws while parsing its own
 * arguments.
 */
#include "headless/cli.h"

#include <cstring>
#include <new>
#include <ostream>

#include "headless/options.h"
#include "headless/readers/reader_text.h"

namespace rigmint {

std::string usageMessage(const std::string& what) {
  return "rigmint: " + what + " (try 'rigmint --help')";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (args.empty()) throw UsageError("missing command");
  // Safe only after the check for empty args, since begin() + 1 needs a first element.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  const Command* command = nullptr;
  for (const Command& c : commands()) {
    // The pointer outlives this loop because the table behind commands() is static.
    if (args.front() == c.name) command = &c;
  }
  // "--help" anywhere an option may stand asks for the help, even after an unknown command.
  const bool wantsHelp = args.front() == "-h" || args.front() == "--help" ||
                         (command != nullptr ? command->asksForHelp(rest) : asksForHelp({}, rest));
  // The action is still the default kHelp. This comes before the unknown command check, so a
  // mistyped name with --help gets the help.
  if (wantsHelp) return line;
  if (args.front() == "--version") {
    if (args.size() > 1) throw UsageError("'--version' takes no arguments");
    line.action = CommandLine::Action::kVersion;
    return line;
  }
  if (command == nullptr) throw UsageError("unknown command '" + shown(args.front()) + "'");
  line.action = CommandLine::Action::kRun;
  line.command = command;
  line.args = rest;
  return line;
}

std::string helpText() {
  std::string text = "Usage:\n";
  for (const Command& c : commands()) text += c.synopsis;
  text += "  rigmint --help | --version\n";
  for (const Command& c : commands()) text.append("\n").append(c.help());
  // A raw string: its line breaks are printed as they stand.
  text += R"(Exit status 1: the plug-in or its module failed, or nothing was written.
Exit status 2: the command line or the input file is wrong; nothing is written.
)";
  return text;
}

int runCommandLine(const std::vector<std::string>& args, const std::string& version,
                   const Invocation& call) {
  try {
    const CommandLine line = parseCommandLine(args);
    switch (line.action) {
      case CommandLine::Action::kHelp:
        call.out << helpText();
        return kExitOk;
      case CommandLine::Action::kVersion:
        call.out << "rigmint " << version << '\n';
        return kExitOk;
      case CommandLine::Action::kRun:
        // Exceptions other than the two caught below pass on to the caller.
        return line.command->main(line.args, call);
    }
  } catch (const UsageError& e) {
    call.err << usageMessage(e.what()) << '\n';
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    // Where no step of a command told it in its own words (parsing a huge argument, say).
    call.err << "rigmint: not enough memory\n";
    return kExitFailed;
  }
  // Reached only if the action is none of the three cases.
  return kExitUsage;
}

}  // namespace rigmint
