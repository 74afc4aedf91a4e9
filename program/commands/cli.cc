#include "program/commands/cli.h"

#include <cstring>
#include <new>
#include <ostream>

#include "program/commands/help.h"
#include "program/host/options.h"
#include "program/host/suggest.h"
#include "program/text/reader_text.h"

namespace rigmint {

const Command* findCommand(const std::string& name) {
  for (const Command& c : commands()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

namespace {

const Command& commandNamed(const std::string& name) {
  if (const Command* c = findCommand(name)) return *c;
  std::vector<std::string> names;
  for (const Command& c : commands()) names.emplace_back(c.name);
  names.emplace_back("help");
  throw UsageError("unknown command '" + shown(name) + "'" + didYouMean(nearestWords(name, names)));
}

// " (inspect takes it)", " (convert, inspect and preview take it)": the other commands that take
// `option`; "" for none.
std::string takenElsewhere(const std::string& option, const Command* command) {
  std::vector<std::string> takers;
  for (const Command& c : commands()) {
    if (&c == command) continue;
    for (const OptionEntry& e : c.options()) {
      if (e.name == option) {
        takers.emplace_back(c.name);
        break;
      }
    }
  }
  if (takers.empty()) return "";
  std::string text = " (";
  for (std::size_t i = 0; i < takers.size(); ++i)
    text.append(i == 0 ? "" : i + 1 == takers.size() ? " and " : ", ").append(takers[i]);
  return text.append(takers.size() == 1 ? " takes it)" : " take it)");
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (args.empty()) throw UsageError("missing command");
  const std::string& first = args.front();
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (first == "help") {
    if (rest.size() > 1) throw UsageError("help: more than one COMMAND ('" + shown(rest[1]) + "')");
    // "help help" is the overview, which tells how to ask for help; so are "help --help" and
    // "help -h", as for every command's "--help".
    if (!rest.empty() && rest.front() != "help" && rest.front() != "--help" && rest.front() != "-h")
      line.command = &commandNamed(rest.front());
    return line;
  }
  if (first == "-h" || first == "--help") {
    if (rest.size() == 1) line.command = findCommand(rest.front());
    return line;
  }
  const std::pair<const char*, CommandLine::Action> alone[] = {
      {"--version", CommandLine::Action::kVersion},
      // Hidden: what the build installs, written from the same tables as the help.
      {"--man-page", CommandLine::Action::kManPage},
      {"--bash-completion", CommandLine::Action::kBashCompletion},
  };
  for (const auto& [name, action] : alone) {
    if (first != name) continue;
    if (!rest.empty()) throw UsageError("'" + first + "' takes no arguments");
    line.action = action;
    return line;
  }
  const Command& command = commandNamed(first);
  line.command = &command;
  // "--help" or "-h" anywhere an option may stand asks for the command's help.
  if (asksForHelp(command.options(), rest)) return line;
  line.action = CommandLine::Action::kRun;
  line.args = rest;
  return line;
}

int runCommandLine(const std::vector<std::string>& args, const std::string& version,
                   const Invocation& call) {
  try {
    const CommandLine line = parseCommandLine(args);
    switch (line.action) {
      case CommandLine::Action::kHelp:
        call.out << (line.command != nullptr ? commandHelp(*line.command) : overviewHelp());
        return kExitOk;
      case CommandLine::Action::kManPage:
        call.out << manPage(version);
        return kExitOk;
      case CommandLine::Action::kBashCompletion:
        call.out << bashCompletion();
        return kExitOk;
      case CommandLine::Action::kVersion:
        call.out << "rigmint " << version << '\n';
        return kExitOk;
      case CommandLine::Action::kRun:
        return line.command->main(line.args, call);
    }
  } catch (const UsageError& e) {
    // The hint leads to the page of the command given, when there is one.
    const Command* command = args.empty() ? nullptr : findCommand(args.front());
    std::string what = e.what();
    if (const auto* unknown = dynamic_cast<const UnknownOption*>(&e))
      what += takenElsewhere(unknown->option(), command);
    call.err << usageMessage(what, command != nullptr ? command->name : nullptr) << '\n';
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    // Where no step of a command told it in its own words (parsing a huge argument, say).
    call.err << "rigmint: not enough memory\n";
    return kExitFailed;
  }
  return kExitUsage;
}

}  // namespace rigmint
