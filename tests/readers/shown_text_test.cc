// Outside text as messages show it: control bytes escaped, long values cut with an ellipsis.
#include <gtest/gtest.h>

#include <string>

#include "program/text/reader_text.h"

namespace rigmint {
namespace {

TEST(ShownText, EscapesControlBytesAndCutsLongValues) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  const struct {
    std::string text;
    size_t most;
    std::string shown;
  } cases[] = {
      {"rig.lws", 300, "rig.lws"},
      {"", 300, ""},
      {"a\nb\rc\td", 300, "a\\nb\\rc\\td"},
      {"\x1B[2J", 300, "\\x1B[2J"},
      {std::string("nul\0del\x7F", 8), 300, "nul\\x00del\\x7F"},
      {"C:\\scenes\\" + e + "t\xE9.lws", 300, "C:\\scenes\\" + e + "t\xE9.lws"},  // kept as is
      {std::string(300, 'x'), 300, std::string(300, 'x')},
      {std::string(301, 'x'), 300, std::string(300, 'x') + "..."},
      {std::string(128 * 1024, '\n'), 300,
       [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "\\n";
         return s + "...";
       }()},
      // never cut inside a character
      {"ab" + e + "cd", 3, "ab..."},
      {"ab" + e + "cd", 4, "ab" + e + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(shown(c.text, c.most), c.shown);
  }
  EXPECT_EQ(rigmint::quoted(std::string(50, 'y') + "\n"), "'" + std::string(40, 'y') + "...'");
  EXPECT_EQ(rigmint::quoted("a\x01"), "'a\\x01'");
}

}  // namespace
}  // namespace rigmint
