// The help of `rigmint`, made from the table of commands (commands.cc) and each command's
// option table, so that what the help says and what the commands parse are one list: the
// overview (`rigmint --help`), one page per command (`rigmint help COMMAND`), the manual page
// and the bash completion script, the last two written at build time by `rigmint` itself.
#ifndef RIGMINT_PROGRAM_COMMANDS_HELP_H
#define RIGMINT_PROGRAM_COMMANDS_HELP_H

#include <cstddef>
#include <string>
#include <vector>

#include "program/commands/cli.h"
#include "program/host/options.h"

namespace rigmint {

// The help's width in columns.
inline constexpr std::size_t kHelpWidth = 79;

// `text` broken at spaces into lines of at most `width` columns (a longer word stands alone),
// the first going on after `first` columns already used, the others indented by `indent`.
std::string wrapText(const std::string& text, std::size_t first, std::size_t indent,
                     std::size_t width = kHelpWidth);

// The options' lines of a help page, under their sections' headings ("Options:" for the
// command's own): each name with its value, then its help, default and whether it repeats.
std::string optionsHelp(const std::vector<OptionEntry>& entries);

// `rigmint --help`: the commands with a line each.
std::string overviewHelp();

// `rigmint help COMMAND`: usage, description, options, notes, examples, exit status.
std::string commandHelp(const Command& command);

// The manual page rigmint(1) in roff, of every command.
std::string manPage(const std::string& version);

// A bash completion script for rigmint: commands, each command's options and their values.
std::string bashCompletion();

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_COMMANDS_HELP_H
