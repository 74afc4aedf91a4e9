// Messages that echo outside input (a path, an option, a value, a name) show control bytes
// escaped and cut an overlong value with an ellipsis: a message stays one line of bounded length.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program/commands/cli.h"
#include "run_rigmint.h"

namespace rigmint::testing {
namespace {

using EchoedInput = WorkDir;

// What a run leaves to compare. The text the command printed on standard output is collected in
// runInProcess but not kept.
struct Outcome {
  int status;
  std::string err;
};

// Calls the command line as a function instead of starting the executable, so an argument may be
// longer than the system lets one process hand to another. Linux, for one, stops at 128 KiB for a
// single argument, which the overlong value below reaches.
Outcome runInProcess(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // The lookup ignores what it is asked for and answers with the module path fixed at build time.
  const Invocation call{
      out, err, [](const std::optional<std::string>&) { return std::string(RIGMINT_MODULE); }};
  const int status = runCommandLine(args, "test", call);
  return {status, err.str()};
}

TEST_F(EchoedInput, ControlBytesAreEscapedInEveryMessage) {
  const std::string hand = kExamples + "hand.obj";
  // The \x1B escape ends at '[', which is no hex digit, so the name holds one ESC byte and then
  // plain "[2J". Printed raw, that sequence would clear a terminal.
  const std::string missing = (dir_ / "a\x1B[2Jb.obj").string();
  const std::string scene = (dir_ / "out.lws").string();
  // The folder is not created here, so writing the output fails with status 1 and the message has
  // to show the folder's line break twice.
  const std::string strayFolder = (dir_ / "no\nsuch" / "out.lws").string();
  // A doubled backslash in an expected text is one printed backslash. Only the control byte is
  // rewritten: ESC becomes the four characters \x1B and the "[2J" after it stays as it is.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"con\nvert"},
       2,
       "rigmint: unknown command 'con\\nvert' (did you mean 'convert'?) (try 'rigmint --help')\n"},
      {{"convert", hand, "--bogus\r"},
       2,
       "rigmint: unknown option '--bogus\\r' (try 'rigmint convert --help')\n"},
      {{"convert", hand, "--control-color", "red\tdish"},
       2,
       "rigmint: option '--control-color': unknown colour 'red\\tdish' (Blue, Green, Cyan, Red, "
       "Purple, Orange, Gray or 0 to 6) (try 'rigmint convert --help')\n"},
      {{"convert", missing},
       2,
       "rigmint: " + dir_.string() + "/a\\x1B[2Jb.obj: cannot open: No such file or directory\n"},
      {{"export", missing, "-o", "o\nut.glb"},
       2,
       "rigmint: " + dir_.string() +
           "/a\\x1B[2Jb.obj: cannot open: No such file or directory; nothing written to "
           "o\\nut.glb\n"},
      {{"inspect", missing},
       2,
       "rigmint: " + dir_.string() + "/a\\x1B[2Jb.obj: cannot open: No such file or directory\n"},
      {{"convert", hand, "-o", scene, "--select", "Thumb", "--select", "two\nlines"},
       2,
       "rigmint: " + hand +
           ": layer 1 has no polygon named 'two\\nlines'; its names: Hand, Forearm, Thumb, "
           "Index, Middle, Ring, Little\n"},
      {{"convert", hand, "-o", strayFolder},
       1,
       "rigmint: can not create scene file\nrigmint: can not write " + dir_.string() +
           "/no\\nsuch/out.lws: No such file or directory; nothing written to " + dir_.string() +
           "/no\\nsuch/out.lws\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const Outcome r = runInProcess(c.args);
    EXPECT_EQ(r.status, c.status);
    // The whole text is compared, so a raw control byte or an extra line fails the case.
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(EchoedInput, AnOverlongValueIsCutWithAnEllipsis) {
  const std::string huge(128 * 1024, 'x');
  // The long value stands in turn for an input file, an option's value, an output file and the
  // command itself.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"convert", huge + ".obj"},
           {"convert", kExamples + "hand.obj", "--layer", huge},
           {"convert", kExamples + "hand.obj", "-o", huge + ".lws"},
           {huge}}) {
    const Outcome r = runInProcess(args);
    // The trace is cut to 80 characters so that a failure does not print 128 KiB when the message
    // was not shortened.
    SCOPED_TRACE(r.err.substr(0, 80));
    EXPECT_EQ(r.status, 2);
    EXPECT_LT(r.err.size(), 1000u);
    // 300 is a floor: a longer run of x before the dots matches too, as long as the message stays
    // under the limit above.
    EXPECT_NE(r.err.find(std::string(300, 'x') + "..."), std::string::npos);
    // The first line break is also the last byte, so the message is one finished line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
  }
}

}  // namespace
}  // namespace rigmint::testing
