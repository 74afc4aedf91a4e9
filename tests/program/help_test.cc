// The help is made from the option tables the commands parse with: every option is described
// and shown on its command's page, in the manual page and in the completion script.
#include "program/commands/help.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program/commands/cli.h"
#include "program/host/options.h"

namespace rigmint {
namespace {

// Splits at line breaks and drops them. A closing line break adds no empty line, but an empty line
// inside the text is kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Walks the same command and option tables the help is built from, so an option added to a table
// is checked here without a change to the test.
TEST(HelpTest, EveryOptionIsDescribedOnItsPageTheManualPageAndTheCompletion) {
  const std::string man = manPage("1.0");
  const std::string completion = bashCompletion();
  for (const Command& c : commands()) {
    const std::string page = commandHelp(c);
    // rfind from position 0 can match only at the start of the page, so 0 means the page begins
    // with this text.
    EXPECT_EQ(page.rfind(std::string("Usage: rigmint ") + c.name + " ", 0), 0u) << page;
    EXPECT_NE(page.find("\nExamples:\n  rigmint " + std::string(c.name) + " "), std::string::npos);
    EXPECT_NE(page.find("Exit status: 0 when " + std::string(c.exitOk) + "; 1 when"),
              std::string::npos);
    // The size counts bytes, and a line of exactly kHelpWidth still passes.
    for (const std::string& line : linesOf(page)) EXPECT_LE(line.size(), kHelpWidth) << line;
    EXPECT_NE(man.find(".SS " + std::string(c.name) + "\n"), std::string::npos);
    for (const OptionEntry& e : c.options()) {
      SCOPED_TRACE(std::string(c.name) + " " + e.name);
      EXPECT_FALSE(e.help.empty());
      EXPECT_EQ(e.takesValue, !e.valueName.empty()) << "a value option names its value";
      // The line break and two spaces tie the match to the start of an option line, so a mention
      // inside a description does not count. The space added in the search keeps an option from
      // matching a longer one that begins with the same letters.
      std::string shownAs = "\n  " + e.name;
      if (e.takesValue) shownAs += " " + e.valueName;
      EXPECT_NE(page.find(shownAs + " "), std::string::npos) << page;
      std::string manName;
      // In manual page source a plain '-' is a hyphen and '\-' a minus sign, so "--flag" is looked
      // for as "\-\-flag".
      for (const char ch : e.name) manName += ch == '-' ? std::string("\\-") : std::string(1, ch);
      EXPECT_NE(man.find(".TP\n\\fB" + manName + "\\fR"), std::string::npos);
      // An option with a value has to be followed by ") ", the way a branch of a shell case
      // statement opens; for a flag, the name after a space is enough.
      EXPECT_NE(completion.find(" " + e.name + (e.takesValue ? ") " : "")), std::string::npos);
    }
  }
  const std::string overview = overviewHelp();
  for (const Command& c : commands()) {
    EXPECT_NE(overview.find("\n  " + std::string(c.name) + " "), std::string::npos);
    EXPECT_NE(overview.find(c.summary), std::string::npos);
  }
}

TEST(HelpTest, OptionsAreWrappedUnderTheirColumnAndListedUnderTheirSections) {
  // The third and sixth fields come out as "(repeatable; default: every one)". The seventh is the
  // section, and an entry where it is empty goes under "Options:".
  const std::vector<OptionEntry> entries = {
      {"-o", true, false, "OUT", "where", "", "", {}},
      {"--a-rather-long-option",
       true,
       true,
       "NAME",
       "words enough to need more than one line of the help, each line kept inside seventy-nine "
       "columns and every line after the first starting under the first word",
       "every one",
       "Named things",
       {}},
      {"--flag", false, false, "", "short", "", "Named things", {}},
  };
  // Descriptions start after 24 columns. The long option with its NAME already takes 29, so its
  // text follows after a single space and only the later lines return to the column. The first
  // line ends at "the" with 76 columns, because "help," would make it 82.
  EXPECT_EQ(optionsHelp(entries),
            "Options:\n"
            "  -o OUT                where\n"
            "\n"
            "Named things:\n"
            "  --a-rather-long-option NAME words enough to need more than one line of the\n"
            "                        help, each line kept inside seventy-nine columns and\n"
            "                        every line after the first starting under the first\n"
            "                        word (repeatable; default: every one)\n"
            "  --flag                short\n");
}

}  // namespace
}  // namespace rigmint
