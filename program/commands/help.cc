/*
 * Writes the texts that describe the program: the overview, each command's help, the manual page
 * and a bash completion script. All are made from commands() and the option entries of each
 * command, so a new command or option appears in them without a change here. Small helpers split
 * the stored texts, phrase the options, and quote for roff or the shell; the public functions put
 * the pieces together and return strings. The `help` command, --help and --version are not in the
 * command table and are added by hand.
 */
#include "program/commands/help.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace rigmint {
namespace {

// Option names start in column 3, their texts in column 25.
constexpr std::size_t kOptionColumn = 2, kTextColumn = 24;

const char* const kOverview =
    "Rigmint turns a skeleton drawn as polygons (an OBJ or LWO file whose polygons run joint to "
    "joint) into a scene file with a bone hierarchy, by running its plug-in module headless as "
    "the modeler would; it also inspects, draws and exports rigs.";

// This and the next text are clauses without a full stop, because exitStatusText sets them inside
// a sentence and manPage as list items.
const char* const kFailedText =
    "a step failed that is not the input's fault: the plug-in or its module, memory, or "
    "writing the output";
const char* const kUsageText =
    "the command line or an input file is wrong (the message names the file and the place), "
    "and nothing is written";

// The paragraphs of a text whose paragraphs are separated by an empty line.
std::vector<std::string> paragraphs(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    // Without a separator find() gives npos, and min() turns that into the rest of the text.
    // "a\n\nb" gives "a" and "b"; an empty piece, as from four line ends in a row, is dropped.
    const std::size_t end = std::min(text.find("\n\n"), text.size());
    if (end > 0) out.emplace_back(text.substr(0, end));
    // Held to the size, since removing more than a string_view has is undefined.
    text.remove_prefix(std::min(end + 2, text.size()));
  }
  return out;
}

// The lines of a text, without their line ends.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    // Unlike paragraphs(), this keeps empty lines: "a\n\nb" gives "a", "" and "b". A line end at
    // the very end adds no further line.
    const std::size_t end = std::min(text.find('\n'), text.size());
    out.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return out;
}

// An option's name as it is used: "--layer N".
std::string optionWithValue(const OptionEntry& e) {
  return e.valueName.empty() ? e.name : e.name + " " + e.valueName;
}

// Its help with what it repeats and defaults to.
std::string optionText(const OptionEntry& e) {
  std::string notes;
  if (e.repeatable) notes = "repeatable";
  if (!e.byDefault.empty())
    notes.append(notes.empty() ? "" : "; ").append("default: " + e.byDefault);
  return notes.empty() ? e.help : e.help + " (" + notes + ")";
}

std::string heading(const std::string& section) {
  return (section.empty() ? std::string("Options") : section) + ":";
}

std::string exitStatusText(const Command& c) {
  return std::string("Exit status: 0 when ") + c.exitOk + "; 1 when " + kFailedText + "; 2 when " +
         kUsageText + ".";
}

// Text for roff: backslashes escaped, and the dashes of options and command lines made
// minus signs, so that they can be copied from the page.
std::string roff(std::string_view text) {
  // Works one character at a time, remembering whether the current word began with a dash. In
  // "[--tips|--no-tips]" each dash is escaped, as the word counts as an option up to the next
  // space; the hyphen of "plug-in" stays as it is.
  std::string out;
  bool optionWord = false;
  bool wordStart = true;
  for (const char c : text) {
    if (c == ' ' || c == '\n') {
      optionWord = false;
      // An opening bracket, quote or bar does not count as the start of a word, so the dash after
      // it in "[-o" still marks an option.
      wordStart = true;
    } else if (wordStart && std::string_view("([\"'|").find(c) == std::string_view::npos) {
      optionWord = c == '-';
      wordStart = false;
    }
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && optionWord) {
      out += "\\-";
    } else {
      // A dot or quote at the start of a line would be read as a roff request. The "\&" before it
      // prints nothing and prevents that.
      if ((c == '.' || c == '\'') && (out.empty() || out.back() == '\n')) out += "\\&";
      out += c;
    }
  }
  return out;
}

// A word for a shell script between single quotes.
std::string shellWord(const std::string& word) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What the shell offers for an option's value: its words, folders, or file names; nothing for
// numbers and names only the file knows.
std::string completionOf(const OptionEntry& e) {
  // Tested before the value's name: --format has the name F, which is in the set below, yet its
  // words are offered. They are joined by spaces, so a choice must not contain one.
  if (!e.choices.empty()) {
    std::string words;
    for (const std::string& w : e.choices) words.append(words.empty() ? "" : " ").append(w);
    return std::string("COMPREPLY=($(compgen -W ")
        .append(shellWord(words))
        .append(" -- \"$cur\"))");
  }
  static const std::set<std::string> kNoCompletion = {"N", "X", "WxH", "NAME", "B", "C", "F"};
  if (kNoCompletion.contains(e.valueName)) return "COMPREPLY=()";
  if (e.valueName == "DIR") return "COMPREPLY=($(compgen -d -- \"$cur\"))";
  // Whatever other name the value has, file names are offered.
  return "COMPREPLY=($(compgen -f -- \"$cur\"))";
}

}  // namespace

// `first` is the column where the text starts and `indent` the column of the lines after it. "aa
// bb cc" with first 0, indent 2 and width 5 gives "aa bb", which just fits, and then "  cc". Runs
// of spaces shrink to one.
std::string wrapText(const std::string& text, std::size_t first, std::size_t indent,
                     std::size_t width) {
  std::string out;
  std::size_t column = first;
  bool lineEmpty = true;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t space = std::min(text.find(' ', at), text.size());
    const std::string_view word(text.data() + at, space - at);
    at = space + 1;
    if (word.empty()) continue;
    // A line without a word yet is not broken, so a word longer than the width stands whole on its
    // line and the loop still moves on.
    if (!lineEmpty && column + 1 + word.size() > width) {
      out.append("\n").append(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
  }
  return out;
}

std::string optionsHelp(const std::vector<OptionEntry>& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const OptionEntry& e = entries[i];
    // Compares with the entry before only, so a section that comes back later gets its heading
    // again.
    if (i == 0 || entries[i - 1].section != e.section) {
      out.append(i == 0 ? "" : "\n").append(heading(e.section)).append("\n");
    }
    std::string line = std::string(kOptionColumn, ' ') + optionWithValue(e);
    // Pads to the text column but leaves at least one space: 10 characters grow to 24, while 30
    // become 31, and the text then begins further right on that line only.
    line.resize(std::max(line.size() + 1, kTextColumn), ' ');
    out.append(line).append(wrapText(optionText(e), line.size(), kTextColumn)).append("\n");
  }
  return out;
}

std::string overviewHelp() {
  std::string text = "Usage: rigmint COMMAND [ARGUMENTS]\n\n";
  text.append(wrapText(kOverview, 0, 0)).append("\n\nCommands:\n");
  auto line = [&](const std::string& name, const std::string& what) {
    std::string start = "  " + name;
    // Shorter names are padded to 14 characters. The padded length serves as both start and
    // indent, so wrapped lines stay under the first.
    start.resize(std::max(start.size() + 1, std::size_t{14}), ' ');
    text.append(start).append(wrapText(what, start.size(), start.size())).append("\n");
  };
  for (const Command& c : commands()) line(c.name, c.summary);
  line("help", "show the help of a command");
  text += "\nOptions:\n";
  line("-h, --help", "show this help; after a command, that command's help");
  line("--version", "show the version");
  text += "\n" +
          wrapText(
              "Run 'rigmint help COMMAND' or 'rigmint COMMAND --help' for a command's "
              "options, defaults, examples and exit statuses.",
              0, 0) +
          "\n";
  return text;
}

std::string commandHelp(const Command& c) {
  std::string text;
  const std::vector<std::string> usage = lines(c.synopsis);
  for (std::size_t i = 0; i < usage.size(); ++i)
    text.append(i == 0 ? "Usage: " : "       ").append(usage[i]).append("\n");
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string&&.
  for (const std::string& p : paragraphs(c.description))
    text.append("\n").append(wrapText(p, 0, 0)).append("\n");
  if (!c.options().empty()) text.append("\n").append(optionsHelp(c.options()));
  for (const std::string& p : paragraphs(c.notes))
    text.append("\n").append(wrapText(p, 0, 0)).append("\n");
  text += "\nExamples:\n";
  // Not wrapped, so that each example remains one line that can be copied.
  for (const std::string& e : lines(c.examples)) text.append("  ").append(e).append("\n");
  text.append("\n").append(wrapText(exitStatusText(c), 0, 0)).append("\n");
  return text;
}

// Texts from the tables go through roff(), while the literals here carry their roff escapes
// already and would have their backslashes escaped a second time.
std::string manPage(const std::string& version) {
  std::string page = ".TH RIGMINT 1 \"\" \"rigmint " + roff(version) + "\" \"User Commands\"\n";
  page +=
      ".SH NAME\nrigmint \\- turn skeletons drawn as polygons into scenes with bone "
      "hierarchies\n";
  // Between .nf and .fi roff keeps the line ends, so each synopsis stays on its own line.
  page += ".SH SYNOPSIS\n.nf\n";
  for (const Command& c : commands()) {
    for (const std::string& l : lines(c.synopsis)) page += roff(l) + "\n";
  }
  page += "rigmint help [COMMAND]\nrigmint \\-\\-help | \\-\\-version\n.fi\n";
  page.append(".SH DESCRIPTION\n").append(roff(kOverview)).append("\n");
  page.append(".PP\n")
      .append(roff("-h or --help after a command shows that command's help, as rigmint help "
                   "COMMAND does."))
      .append("\n");
  page += ".SH COMMANDS\n";
  for (const Command& c : commands()) {
    page.append(".SS ").append(c.name).append("\n.nf\n");
    for (const std::string& l : lines(c.synopsis)) page += roff(l) + "\n";
    page += ".fi\n";
    for (const std::string& p : paragraphs(c.description))
      page.append(".PP\n").append(roff(p)).append("\n");
    // Not an empty string, because the empty section is a real one that needs its heading
    // "Options:".
    std::string section = "-";  // none yet
    for (const OptionEntry& e : c.options()) {
      if (e.section != section) {
        section = e.section;
        page.append(".PP\n\\fI").append(roff(heading(section))).append("\\fR\n");
      }
      page.append(".TP\n\\fB").append(roff(e.name)).append("\\fR");
      if (!e.valueName.empty()) page.append(" \\fI").append(roff(e.valueName)).append("\\fR");
      page.append("\n").append(roff(optionText(e))).append("\n");
    }
    for (const std::string& p : paragraphs(c.notes))
      page.append(".PP\n").append(roff(p)).append("\n");
    page += ".PP\nExamples:\n.PP\n.RS\n.nf\n";
    for (const std::string& e : lines(c.examples)) page += roff(e) + "\n";
    // Only status 0 differs between the commands; 1 and 2 are told once, in the section at the
    // end.
    page.append(".fi\n.RE\n.PP\n")
        .append(roff(std::string("Exits with 0 when ") + c.exitOk + "."))
        .append("\n");
  }
  page += ".SH EXIT STATUS\n.TP\n0\nsuccess, as each command says\n.TP\n1\n" + roff(kFailedText) +
          "\n.TP\n2\n" + roff(kUsageText) + "\n";
  return page;
}

// The script has two nested choices: the outer one by the command in word 1, the inner one by the
// word before the cursor. If that word is an option with a value, the value is completed and the
// function returns; else option names are offered after a dash, and file names otherwise.
std::string bashCompletion() {
  std::string commandWords = "help --help --version";
  for (const Command& c : commands()) commandWords = std::string(c.name) + " " + commandWords;
  std::string script =
      "# bash completion for rigmint, written by rigmint itself from its option tables.\n"
      "_rigmint() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  if ((COMP_CWORD == 1)); then\n"
      "    COMPREPLY=($(compgen -W " +
      shellWord(commandWords) +
      " -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  case ${COMP_WORDS[1]} in\n";
  // What follows `rigmint help`: the commands of the table only, without the help and version
  // words offered in first place.
  std::string names;
  for (const Command& c : commands()) names.append(names.empty() ? "" : " ").append(c.name);
  script.append("    help)\n      ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W ")
      .append(shellWord(names))
      .append(" -- \"$cur\"))\n      return ;;\n");
  for (const Command& c : commands()) {
    script.append("    ").append(c.name).append(")\n      case $prev in\n");
    std::string options = "--help";
    for (const OptionEntry& e : c.options()) {
      options += " " + e.name;
      // Flags get no case of their own, so after one of them the general completion applies.
      if (e.takesValue)
        script.append("        ")
            .append(e.name)
            .append(") ")
            .append(completionOf(e))
            .append("; return ;;\n");
    }
    script += "      esac\n      if [[ $cur == -* ]]; then\n        COMPREPLY=($(compgen -W " +
              shellWord(options) +
              " -- \"$cur\"))\n      else\n        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
              "      fi ;;\n";
  }
  // With `-o filenames` bash treats the results as file names, adding a slash to folders and
  // quoting special characters.
  script += "  esac\n}\ncomplete -o filenames -F _rigmint rigmint\n";
  return script;
}

}  // namespace rigmint
