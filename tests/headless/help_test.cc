// The help is made from the option tables the commands parse with: every option is described
// and shown on its command's page.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "headless/cli.h"
#include "headless/options.h"

namespace rigmint {
namespace {

TEST(HelpTest, EveryOptionIsDescribedOnItsCommandsPage) {
  for (const Command& c : commands()) {
    const std::string page = c.help();
    for (const OptionEntry& e : c.options()) {
      SCOPED_TRACE(std::string(c.name) + " " + e.name);
      EXPECT_FALSE(e.help.empty());
      // The comparison works both ways: a flag that carries a value name fails just as a value
      // option without one does.
      EXPECT_EQ(e.takesValue, !e.valueName.empty()) << "a value option names its value";
      std::string shownAs = "\n  " + e.name;
      if (e.takesValue) shownAs += " " + e.valueName;
      // The line start and indent before the name and the space after it pin the match to a whole
      // entry, so a line for --flagged could not stand in for --flag.
      EXPECT_NE(page.find(shownAs + " "), std::string::npos) << page;
    }
  }
}

TEST(HelpTest, LongHelpIsWrappedUnderItsColumn) {
  const std::vector<OptionEntry> entries = {
      {"--a-rather-long-option", true, true, "NAME",
       "words enough to need more than one line of the help, each line kept inside seventy-nine "
       "columns and every line after the first starting under the first word",
       "every one"},
      {"--flag", false, false, "", "short", ""},
  };
  // Help text starts after 24 characters. The first entry's head is 29 long, so its text follows
  // one space later; that line ends at 76, since the next word would make it 82.
  const std::string text = optionsHelp(entries);
  EXPECT_EQ(text,
            "  --a-rather-long-option NAME words enough to need more than one line of the\n"
            "                        help, each line kept inside seventy-nine columns and\n"
            "                        every line after the first starting under the first\n"
            "                        word (repeatable; default: every one)\n"
            "  --flag                short\n");
}

}  // namespace
}  // namespace rigmint
