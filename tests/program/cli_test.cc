// Parsing the command line into what to do, and the checks on the scene path.
#include "program/commands/cli.h"
#include "program/commands/convert_command.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace rigmint {
namespace {

using Args = std::vector<std::string>;

// Parses a whole command line, as main does, into the options of `convert`.
ConvertOptions convertOf(const Args& args) {
  // Parsing takes two steps: parseCommandLine picks the command and hands on its remaining words
  // in line.args, and parseConvertOptions gives those words their meaning. A mistake in either
  // step throws, which ends the calling test.
  const CommandLine line = parseCommandLine(args);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
  // function that returns options.
  EXPECT_EQ(line.action, CommandLine::Action::kRun);
  // This compares addresses, so the chosen command must be the table's own entry and `convert`
  // must stay first in commands().
  EXPECT_EQ(line.command, &commands()[0]);
  return parseConvertOptions(line.args);
}

// The same, for lines that may be refused either by the choice of command or by its parse.
void parseWhole(const Args& args) {
  const CommandLine line = parseCommandLine(args);
  // A line that asks for help or the version has no options to parse. The rest go to convert's
  // parser whatever command was chosen, so a line that gets this far should be one of convert's.
  if (line.action == CommandLine::Action::kRun) parseConvertOptions(line.args);
}

TEST(CommandLineTest, ConvertWithNothingButTheInputLeavesEveryChoiceToThePlugin) {
  const ConvertOptions o = convertOf({"convert", "skeletons/hand.obj"});
  EXPECT_EQ(o.input, "skeletons/hand.obj");
  // The scene path is derived from the input when -o is absent: the folder stays and .obj becomes
  // .lws.
  EXPECT_EQ(o.scene, "skeletons/hand.lws");
  EXPECT_TRUE(o.skeleton.selectNames.empty());
  EXPECT_FALSE(o.skeleton.layer);
  EXPECT_FALSE(o.skeleton.pluginPath);
  // Control and transform bones share one type with the same four choices, so one loop checks
  // both. A failure does not tell which of the fields was set.
  for (const BoneChoices* bones : {&o.skeleton.panel.control, &o.skeleton.panel.transform}) {
    EXPECT_FALSE(bones->color || bones->active || bones->visible || bones->length);
  }
}

TEST(CommandLineTest, EveryOptionArrivesWhereItBelongs) {
  // The line mixes the forms on purpose: the input stands between options, and values come both as
  // the next word and after an equals sign.
  const ConvertOptions o = convertOf({"convert",
                                      "--select",
                                      "Arm",
                                      "in.lwo",
                                      "-o",
                                      "out/scene.lws",
                                      "--select=Leg",
                                      "--layer",
                                      "2",
                                      "--control-color",
                                      "purple",
                                      "--control-active",
                                      "YES",
                                      "--control-visible=off",
                                      "--control-length",
                                      "2.5",
                                      "--transform-color=6",
                                      "--transform-active",
                                      "1",
                                      "--transform-visible",
                                      "False",
                                      "--transform-rate",
                                      "-.5",
                                      "--plugin",
                                      "lib/m.so"});
  EXPECT_EQ(o.input, "in.lwo");
  EXPECT_EQ(o.scene, "out/scene.lws");
  // --select may be repeated, and its names are kept in the order given. --layer, by contrast, is
  // refused when it is given twice.
  EXPECT_EQ(o.skeleton.selectNames, (Args{"Arm", "Leg"}));
  EXPECT_EQ(o.skeleton.layer, 2);
  // Colours count from 0 in the order Blue, Green, Cyan, Red, Purple, Orange, Gray, so "purple" is
  // 4 in any case of letters.
  EXPECT_EQ(o.skeleton.panel.control.color, 4);
  EXPECT_EQ(o.skeleton.panel.control.active, true);
  EXPECT_EQ(o.skeleton.panel.control.visible, false);
  EXPECT_EQ(o.skeleton.panel.control.length, 2.5);
  EXPECT_EQ(o.skeleton.panel.transform.color, 6);
  EXPECT_EQ(o.skeleton.panel.transform.active, true);
  EXPECT_EQ(o.skeleton.panel.transform.visible, false);
  // --transform-rate lands in the field called length, as both kinds of bones use the same
  // BoneChoices. The value "-.5" starts with a dash and has no digit before the point, yet it is
  // read as a number and not as an option.
  EXPECT_EQ(o.skeleton.panel.transform.length, -0.5);
  EXPECT_EQ(o.skeleton.pluginPath, "lib/m.so");
}

TEST(CommandLineTest, ValueSpellings) {
  // Names match in any mix of case, and a digit gives the index directly, so "rEd" and "3" both
  // come out as 3. Purple is covered by the test above.
  const struct {
    const char* color;
    int index;
  } colors[] = {{"Blue", 0},   {"GREEN", 1}, {"cyan", 2}, {"rEd", 3},
                {"Orange", 5}, {"gray", 6},  {"0", 0},    {"3", 3}};
  for (const auto& c : colors) {
    EXPECT_EQ(
        convertOf({"convert", "a.obj", "--control-color", c.color}).skeleton.panel.control.color,
        c.index)
        << c.color;
  }
  for (const char* on : {"on", "ON", "1", "true", "yes"}) {
    EXPECT_EQ(
        convertOf({"convert", "a.obj", "--transform-active", on}).skeleton.panel.transform.active,
        true)
        << on;
  }
  for (const char* off : {"off", "0", "false", "No"}) {
    EXPECT_EQ(
        convertOf({"convert", "a.obj", "--transform-active", off}).skeleton.panel.transform.active,
        false)
        << off;
  }
  // The values are exact in binary, so comparing doubles for equality is sound here. A plus sign
  // and a bare trailing point are accepted, while an exponent such as 1e3 is among the refused
  // cases below.
  const struct {
    const char* text;
    double value;
  } numbers[] = {{"1", 1}, {"0.125", 0.125}, {"+3", 3}, {"-2", -2}, {"5.", 5}, {"0", 0}};
  for (const auto& n : numbers) {
    EXPECT_EQ(
        convertOf({"convert", "a.obj", "--control-length", n.text}).skeleton.panel.control.length,
        n.value)
        << n.text;
  }
}

TEST(CommandLineTest, DefaultScenePathReplacesTheExtension) {
  // Only a dot in the last part of the path starts an extension: "two.dots.obj" loses just ".obj",
  // and "dir.d/file" has none, so ".lws" is appended and the folder keeps its name.
  const struct {
    const char* input;
    const char* scene;
  } cases[] = {{"hand.obj", "hand.lws"},
               {"a/b.c/hand.lwo", "a/b.c/hand.lws"},
               {"two.dots.obj", "two.dots.lws"},
               {"noextension", "noextension.lws"},
               {"dir.d/file", "dir.d/file.lws"}};
  for (const auto& c : cases) EXPECT_EQ(defaultScenePath(c.input), c.scene) << c.input;
  // After "--" a word that starts with a dash is an input file, and its scene path is derived like
  // any other.
  EXPECT_EQ(convertOf({"convert", "--", "-odd.obj"}).scene, "-odd.lws");
}

TEST(CommandLineTest, HelpAndVersion) {
  // Help wins wherever it stands among a command's words, even where the line lacks an input. In
  // the last case "-h" is the value of --format, and the later "--help" is what asks; the bad
  // format is not complained about, since parseCommandLine settles the help before the options are
  // parsed.
  const struct {
    Args args;
    const char* page;  // the command whose page is shown; null: the overview
  } asks[] = {
      {{"--help"}, nullptr},
      {{"-h"}, nullptr},
      {{"help"}, nullptr},
      {{"help", "inspect"}, "inspect"},
      {{"help", "help"}, nullptr},
      // Regression: "help --help" and "help -h" were refused as an unknown command '--help'.
      {{"help", "--help"}, nullptr},
      {{"help", "-h"}, nullptr},
      {{"--help", "export"}, "export"},
      {{"convert", "a.obj", "--help"}, "convert"},
      {{"preview", "-h"}, "preview"},
      {{"inspect", "--json", "x.lws", "-h"}, "inspect"},
      {{"export", "--format=-h", "--help"}, "export"},
  };
  for (const auto& a : asks) {
    // The loop checks every entry with the same two lines, so the trace is what names the failing
    // arguments.
    SCOPED_TRACE(::testing::PrintToString(a.args));
    const CommandLine line = parseCommandLine(a.args);
    EXPECT_EQ(line.action, CommandLine::Action::kHelp);
    // A null page is turned into a null command without calling findCommand. For the others the
    // pointers must match, so the line must refer to the very entry that findCommand returns.
    EXPECT_EQ(line.command, a.page ? findCommand(a.page) : nullptr);
  }
  EXPECT_EQ(parseCommandLine({"--version"}).action, CommandLine::Action::kVersion);
  // An option that needs a value takes the next word whatever it looks like, so "-h" is a scene
  // path here and convertOf still sees a line to run.
  EXPECT_EQ(convertOf({"convert", "a.obj", "-o", "-h"}).scene, "-h");
  // Regression: "--help" after "--" or as an option's value named a file, not the help.
  EXPECT_EQ(convertOf({"convert", "--", "--help"}).input, "--help");
  EXPECT_EQ(convertOf({"convert", "a.obj", "-o", "--help"}).scene, "--help");
  EXPECT_EQ(convertOf({"convert", "a.obj", "--select", "--help"}).skeleton.selectNames,
            std::vector<std::string>{"--help"});
}

TEST(CommandLineTest, MistakesAreRefusedWithTheirReason) {
  // One byte more than the 255 that fit; the check after the loop shows that 255 bytes pass.
  const std::string longPath(256, 's');
  // The messages are compared whole, so a change in wording, in the order of suggestions or in the
  // list of colours has to be made here too. Cases near the top are refused while the command is
  // chosen, the later ones while its options are parsed.
  const struct {
    Args args;
    std::string message;
  } cases[] = {
      {{}, "missing command"},
      {{"conver", "a.obj"}, "unknown command 'conver' (did you mean 'convert'?)"},
      {{"conver", "--help"}, "unknown command 'conver' (did you mean 'convert'?)"},
      {{"help", "inpsect"}, "unknown command 'inpsect' (did you mean 'inspect'?)"},
      {{"Export", "a.lws"}, "unknown command 'Export' (did you mean 'export'?)"},
      {{"make", "a.obj"}, "unknown command 'make'"},
      {{"convert", "a.obj", "--transfrom-rate", "2"},
       "unknown option '--transfrom-rate' (did you mean '--transform-rate'?)"},
      {{"convert", "a.obj", "--Layer", "2"}, "unknown option '--Layer' (did you mean '--layer'?)"},
      {{"convert", "a.obj", "--weld-dist", "2"},
       "unknown option '--weld-dist' (did you mean '--weld-distance'?)"},
      {{"convert", "a.obj", "--transform", "2"},
       "unknown option '--transform' (did you mean '--transform-color', '--transform-active', "
       "'--transform-visible' or '--transform-rate'?)"},
      {{"convert", "a.obj", "--control"},
       "unknown option '--control' (did you mean '--control-color', '--control-active', "
       "'--control-visible' or '--control-length'?)"},
      {{"help", "convert", "inspect"}, "help: more than one COMMAND ('inspect')"},
      {{"--version", "x"}, "'--version' takes no arguments"},
      {{"convert"}, "convert: missing INPUT file"},
      {{"convert", "a.obj", "b.obj", "-o", "x.lws"},
       "convert: -o takes one INPUT file; give --out-dir for many"},
      // Regression: one INPUT with -j and -o was told that -o takes one INPUT file.
      {{"convert", "a.obj", "-j", "2", "-o", "x.lws"},
       "convert: -o writes one file; --out-dir and -j are for many files"},
      {{"convert", "a.obj", "--out-dir", "o", "-o", "x.lws"},
       "convert: -o writes one file; --out-dir and -j are for many files"},
      {{"convert", "a/x.obj", "b/x.lwo", "--out-dir", "o"},
       "convert: a/x.obj and b/x.lwo would both write o/x.lws"},
      {{"convert", "a.obj", "b.obj", "-j", "0"},
       "option '-j': expected a number of files from 1, got '0'"},
      {{"convert", "a.obj", "--format", "fbx"},
       "option '--format': unknown format 'fbx' (lws, gltf, glb or bvh)"},
      {{"convert", "a.obj", "-o", "a.obj", "--format", "glb"}, "output a.obj names the input file"},
      {{"convert", "a.obj", "--colour", "Red"}, "unknown option '--colour'"},
      {{"convert", "a.obj", "-x"}, "unknown option '-x'"},
      {{"convert", "a.obj", "-o"}, "option '-o' needs a value"},
      {{"convert", "a.obj", "-o", ""}, "option '-o': empty scene path"},
      {{"convert", "a.obj", "--select", ""}, "option '--select': empty name"},
      {{"convert", "a.obj", "--plugin="}, "option '--plugin': empty module path"},
      {{"convert", "a.obj", "--layer", "1", "--layer", "2"}, "option '--layer' given twice"},
      {{"convert", "a.obj", "--control-rate", "1"}, "unknown option '--control-rate'"},
      {{"convert", "a.obj", "--layer", "0"},
       "option '--layer': expected a layer number from 1, got '0'"},
      {{"convert", "a.obj", "--layer", "1x"},
       "option '--layer': expected a layer number from 1, got '1x'"},
      {{"convert", "a.obj", "--control-color", "Pink"},
       "option '--control-color': unknown colour 'Pink' (Blue, Green, Cyan, Red, Purple, Orange, "
       "Gray or 0 to 6)"},
      {{"convert", "a.obj", "--transform-color", "7"},
       "option '--transform-color': unknown colour '7' (Blue, Green, Cyan, Red, Purple, Orange, "
       "Gray or 0 to 6)"},
      {{"convert", "a.obj", "--control-visible", "maybe"},
       "option '--control-visible': expected on or off, got 'maybe'"},
      {{"convert", "a.obj", "--transform-rate", "nan"},
       "option '--transform-rate': expected a finite decimal number, got 'nan'"},
      {{"convert", "a.obj", "--control-length", "inf"},
       "option '--control-length': expected a finite decimal number, got 'inf'"},
      {{"convert", "a.obj", "--control-length", "1e3"},
       "option '--control-length': expected a finite decimal number, got '1e3'"},
      {{"convert", "a.obj", "--control-length", "2,5"},
       "option '--control-length': expected a finite decimal number, got '2,5'"},
      {{"convert", "a.obj", "--control-length", "+-1"},
       "option '--control-length': expected a finite decimal number, got '+-1'"},
      {{"convert", "a.obj", "--control-length", ""},
       "option '--control-length': expected a finite decimal number, got ''"},
      {{"convert", "a.obj", "-o", longPath},
       "scene path is 256 bytes long, at most 255 fit: " + longPath},
      {{"convert", "a.obj", "-o", "a.obj"}, "scene path a.obj names the input file"},
      {{"convert", "dir/a.obj", "-o", "dir/./x/../a.obj"},
       "scene path dir/./x/../a.obj names the input file"},
      {{"convert", "scene.lws"}, "scene path scene.lws names the input file"},
  };
  for (const auto& c : cases) {
    try {
      // Not convertOf, whose expectations about the chosen command do not fit lines that are meant
      // to be refused.
      parseWhole(c.args);
      // Records the failure and goes on, so one accepted mistake does not hide the cases after it.
      // An exception of another type is not caught here and ends the whole test.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const UsageError& e) {
      // One side is a C string and the other a std::string, so this compares the text and not the
      // pointers.
      EXPECT_EQ(e.what(), c.message);
    }
  }
  EXPECT_NO_THROW(parseWhole({"convert", "a.obj", "-o", std::string(255, 's')}));
  // A lone dash is a value like any other and is kept as the scene path.
  EXPECT_EQ(convertOf({"convert", "a.obj", "-o", "-"}).scene, "-");
}

TEST(CommandLineTest, SceneNamingTheInputThroughALinkIsRefused) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("rigmint_cli_link_" + std::to_string(::getpid()));
  // A folder left by an earlier process with the same id would still hold link.lws, and
  // create_symlink throws when the name exists.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path input = dir / "hand.obj";
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the link to it is made.
  std::ofstream(input) << "v 0 0 0\n";
  fs::create_symlink(input, dir / "link.lws");
  // The two paths differ as text and in extension, yet lead to one file, so comparing names alone
  // would let the scene overwrite the skeleton.
  EXPECT_THROW(checkScenePath((dir / "link.lws").string(), input.string()), UsageError);
  // The counterpart: a file that does not exist yet, in the same folder as the input, is accepted.
  EXPECT_NO_THROW(checkScenePath((dir / "hand.lws").string(), input.string()));
  // Reached even after a failed check above, since the EXPECT macros do not return.
  fs::remove_all(dir);
}

// Many files at once run as many at a time as this process may use processors, which a
// container or `taskset` makes fewer than the machine has.
TEST(BatchJobsTest, TheDefaultFollowsTheProcessorsThisProcessMayUse) {
  // The mask as it was, kept so that the test can put it back.
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  // Processor 0 may be outside the mask, and asking for a forbidden one can fail, so the first
  // allowed one is searched: with processors 2 and 3 allowed, first becomes 2. The loop ends
  // because a running thread has at least one processor.
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // Two inputs without -j ask for the default number of jobs. It is settled during parsing, so the
  // parse has to happen while the mask is narrowed.
  const ConvertOptions options = convertOf({"convert", "a.obj", "b.obj"});
  // Restored before the checks: a failing ASSERT returns at once and would leave the later tests
  // of this process on a single processor.
  sched_setaffinity(0, sizeof before, &before);
  // Stops the test when two inputs did not make a batch, as the next line reads through it.
  ASSERT_TRUE(options.batch);
  EXPECT_EQ(options.batch->jobs, 1u);
}

}  // namespace
}  // namespace rigmint
