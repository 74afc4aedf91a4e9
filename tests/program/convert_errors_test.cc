// `rigmint` refusing what it can not do: every error path of the command line, the input, the
// scene and the module, each with its exit status and message, nothing written and an existing
// scene left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_rigmint.h"

namespace rigmint::testing {
namespace {

// Not a real scene: it is there to be compared byte for byte after each refusal, and the export
// cases that name it are refused for their options.
const std::string kOldScene = "an older scene\r\n";

// Each test starts with a good input, an input broken on its second line, an older scene that must
// survive, and a folder whose name looks like a scene.
class ConvertErrorsTest : public WorkDir {
 protected:
  ConvertErrorsTest() {
    // A copy, because some cases name the input as the output; should a refusal fail, the example
    // itself stays whole.
    fs::copy_file(kExamples + "hand.obj", dir_ / "hand.obj");
    writeFile(dir_ / "bad.obj", "v 0 0 0\nv 1 x 3\n");
    writeFile(dir_ / "out.lws", kOldScene);
    fs::create_directory(dir_ / "folder.lws");
  }

  // Runs rigmint and checks that it failed with `status` and `message` on stderr and left
  // every file in the folder as it was.
  void expectRefused(const std::vector<std::string>& args, int status, const std::string& message) {
    // Taken at each call and not once in the constructor, so a test may add files of its own
    // before it expects a refusal.
    const std::set<std::string> before = listing(dir_);
    const std::string input = readFile(dir_ / "hand.obj");
    const Result r = run(dir_, args);
    // The last argument labels a failure. The case without arguments needs its own label, since
    // back() on an empty vector is undefined.
    const std::string what = args.empty() ? "no arguments" : args.back();
    EXPECT_EQ(r.status, status) << what;
    // The whole of stderr has to match, so an extra warning fails the case as much as a wrong
    // message does.
    EXPECT_EQ(r.err, message) << what;
    EXPECT_EQ(r.out, "") << what;
    // The listing finds files that were added or removed; the two checks after it look at the
    // contents of the old scene and the input.
    EXPECT_EQ(listing(dir_), before) << what;
    EXPECT_EQ(readFile(dir_ / "out.lws"), kOldScene) << what;
    EXPECT_EQ(readFile(dir_ / "hand.obj"), input) << what;
  }
};

// An error of the command line ends with the way to the help of the command given; an error in
// a file, which the help would not mend, does not.
std::string usage(const std::string& what, const std::string& command = "") {
  // With "convert" the ending is (try 'rigmint convert --help'), without a command (try 'rigmint
  // --help'). The space after the command is added together with it, so the short form has no
  // double space.
  return "rigmint: " + what + " (try 'rigmint " + (command.empty() ? "" : command + " ") +
         "--help')\n";
}
std::string input(const std::string& what) {
  return "rigmint: " + what + "\n";
}

TEST_F(ConvertErrorsTest, UsageAndInputErrorsExitWithTwo) {
  // 243 letters and ".lws" make 247 bytes, which would fit. The case below puts the 9 bytes of
  // "./sub/../" in front and reaches 256, so the limit counts the path as typed and not as it
  // would be after tidying.
  const std::string longName = std::string(243, 'n') + ".lws";
  // Every case exits with 2; what differs is whether its message is built by usage(), with the
  // pointer to the help, or by input(), without it.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, usage("missing command")},
      {{"rigmint", "hand.obj"}, usage("unknown command 'rigmint'")},
      {{"convert", "-o", "out.lws"}, usage("convert: missing INPUT file", "convert")},
      {{"convert", "hand.obj", "-o", "out.lws", "--bogus"},
       usage("unknown option '--bogus'", "convert")},
      {{"convert", "hand.obj", "-o", "out.lws", "--json"},
       usage("unknown option '--json' (inspect takes it)", "convert")},
      {{"export", "out.lws", "--weld"},
       usage("unknown option '--weld' (convert, inspect and preview take it)", "export")},
      {{"convert", "hand.obj", "-o", "out.lws", "--control-color", "Pink"},
       usage("option '--control-color': unknown colour 'Pink' (Blue, Green, Cyan, Red, Purple, "
             "Orange, Gray or 0 to 6)",
             "convert")},
      {{"convert", "hand.obj", "-o", "out.lws", "--up", "x"},
       usage("option '--up': expected y or z, got 'x'", "convert")},
      {{"convert", "hand.obj", "-o", "out.lws", "--transform-rate", "1e999"},
       usage("option '--transform-rate': expected a finite decimal number, got '1e999'",
             "convert")},
      {{"convert", "hand.obj", "-o", "./sub/../" + longName},
       usage("scene path is 256 bytes long, at most 255 fit: ./sub/../" + longName, "convert")},
      {{"convert", "hand.obj", "-o", "./hand.obj"},
       usage("scene path ./hand.obj names the input file", "convert")},
      {{"convert", "missing.obj", "-o", "out.lws"},
       input("missing.obj: cannot open: No such file or directory")},
      {{"convert", "bad.obj", "-o", "out.lws"}, input("bad.obj:2: malformed number 'x'")},
      {{"convert", "hand.obj", "-o", "out.lws", "--layer", "2"},
       input("hand.obj: no layer 2; layers: 1")},
      {{"convert", "hand.obj", "-o", "/dev/null"},
       usage("scene path /dev/null is not a regular file", "convert")},
      {{"convert", "hand.obj", "-o", "folder.lws"},
       usage("scene path folder.lws is a directory", "convert")},
      // Only the outputs meant: a name that says another format, or disagrees with --format.
      {{"convert", "hand.obj", "-o", "out.fbx"},
       usage("output out.fbx: rigmint writes no .fbx files, only .lws, .gltf, .glb and .bvh "
             "(--format F writes F under any name)",
             "convert")},
      {{"convert", "hand.obj", "-o", "hand.Obj"},
       usage("output hand.Obj: rigmint writes no .Obj files, only .lws, .gltf, .glb and .bvh "
             "(--format F writes F under any name)",
             "convert")},
      {{"convert", "hand.obj", "-o", "out.glb", "--format", "bvh"},
       usage("output out.glb is a .glb file, but --format is bvh", "convert")},
      {{"convert", "hand.obj", "-o", "out.lws", "--format", "gltf"},
       usage("output out.lws is a .lws file, but --format is gltf", "convert")},
      {{"export", "out.lws", "-o", "out.fbx"},
       usage("export: the output must be .gltf, .glb or .bvh (or give --format)", "export")},
      {{"export", "out.lws", "-o", "out.gltf", "--format", "glb"},
       usage("output out.gltf is a .gltf file, but --format is glb", "export")},
      // Tips are glTF's: with another output they are refused, not ignored.
      {{"convert", "hand.obj", "-o", "out.bvh", "--no-tips"},
       usage("convert: option '--no-tips' is for glTF output only (.gltf, .glb)", "convert")},
      {{"convert", "hand.obj", "--tips"},
       usage("convert: option '--tips' is for glTF output only (.gltf, .glb)", "convert")},
      {{"export", "out.lws", "-o", "out.bvh", "--tips"},
       usage("export: option '--tips' is for glTF output only (.gltf, .glb)", "export")},
  };
  for (const auto& c : cases) expectRefused(c.args, 2, c.message);
}

// Regression: '--root' without '--tree' pointed to the overview, not to the command's help.
TEST_F(ConvertErrorsTest, RootWithoutTreePointsToTheCommandsHelp) {
  // These commands share the option, so each must refuse it alike and name its own help page. The
  // loop variable is a std::string because it is both an argument and a part of the message.
  for (const std::string command : {"convert", "inspect", "preview"})
    expectRefused({command, "hand.obj", "--root", "1"}, 2,
                  usage("option '--root' needs '--tree'", command));
}

TEST_F(ConvertErrorsTest, ASceneThePluginCanNotCreateExitsWithOne) {
  // The status is 1 and not 2, as the command line is in order and the failure comes when the
  // scene is to be created. Both lines on stderr are compared in their order, and the unchanged
  // listing shows that the missing folders were not made on the way.
  expectRefused({"convert", "hand.obj", "-o", "no/such/folder/out.lws"}, 1,
                "rigmint: can not create scene file\n"
                "rigmint: can not write no/such/folder/out.lws: No such file or directory; "
                "nothing written to no/such/folder/out.lws\n");
}

TEST_F(ConvertErrorsTest, ModulesThatCanNotServeExitWithOne) {
  // Unlike missing.so this file exists, so it gets as far as the loader. It is written before the
  // first expectRefused and therefore counts as already there in its listings.
  writeFile(dir_ / "text.so", "not a shared object\n");
  const struct {
    std::string module;
    std::string message;  // after "rigmint: MODULE: "
  } cases[] = {
      {"missing.so", "no such file"},
      {RIGMINT_BAD_MODULE_NO_DESCRIPTOR, "not a plug-in module: it has no _mod_descrip"},
      {RIGMINT_BAD_MODULE_BAD_MAGIC, "bad descriptor magic 0x19941204 (expected 0x04121994)"},
      {RIGMINT_BAD_MODULE_BAD_VERSION, "descriptor version 3 is not 2"},
      {RIGMINT_BAD_MODULE_BAD_MACHINE, "machine code 0x200 is not 0x300"},
      {RIGMINT_BAD_MODULE_REFUSES_START, "the module refused to start (its startup returned null)"},
      {RIGMINT_BAD_MODULE_NO_SERVER, "no server of class \"CommandSequence\" named \"TQ_RIGMINT\""},
      {RIGMINT_BAD_MODULE_BAD_RESULT,
       "the command lacks a global service (result 2); nothing written to out.lws"},
  };
  for (const auto& c : cases) {
    // The module is repeated in the message as it was given, so the table holds just the part that
    // follows it.
    expectRefused({"convert", "hand.obj", "-o", "out.lws", "--plugin", c.module}, 1,
                  "rigmint: " + c.module + ": " + c.message + "\n");
  }
  // These last two messages speak of the plug-in without its path, so they do not fit the table's
  // prefix and are written out in full.
  expectRefused({"convert", "hand.obj", "-o", "out.lws", "--plugin", RIGMINT_BAD_MODULE_NO_PANEL},
                1, "rigmint: the plug-in showed no options panel; nothing written to out.lws\n");
  // The old scene is still there, but this run did not write it.
  expectRefused(
      {"convert", "hand.obj", "-o", "out.lws", "--plugin", RIGMINT_BAD_MODULE_WRITES_NOTHING}, 1,
      "rigmint: the plug-in did not write the scene; nothing written to out.lws\n");

  // The loader's own reason follows the path; it is the system's wording.
  const Result r = run(dir_, {"convert", "hand.obj", "-o", "out.lws", "--plugin", "text.so"});
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 looks for a match at the very start only, which makes it a test of the
  // prefix. The rest of the line may differ between systems, so expectRefused, which compares the
  // whole message, can not be used.
  EXPECT_EQ(r.err.rfind("rigmint: text.so: can not load the module: ", 0), 0u) << r.err;
  EXPECT_EQ(readFile(dir_ / "out.lws"), kOldScene);
}

TEST_F(ConvertErrorsTest, APluginPathWithoutSlashNamesAFileHere) {
  // Given a name without a slash, dlopen searches the system's library folders and not the working
  // folder. The copy here is found only if the name is taken as a path.
  fs::copy_file(RIGMINT_MODULE, dir_ / "plugin.so");
  const Result r = run(dir_, {"convert", "hand.obj", "--plugin", "plugin.so"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "wrote hand.lws: 17 control bones, 16 transform bones\n");
}

TEST_F(ConvertErrorsTest, InstalledProgramFindsTheModuleInItsLibraryFolder) {
  fs::create_directories(dir_ / "bin");
  // A copy of the program in a folder of its own, because the places it searches depend on where
  // it lies, and the built one may have a module within reach.
  fs::copy_file(RIGMINT_EXECUTABLE, dir_ / "bin/rigmint");
  // The message shows the folder in its tidied form, so the expected path is tidied too. This
  // works on the text alone and does not need the folder, which must not exist yet.
  const fs::path moduleDir = (dir_ / "bin" / RIGMINT_MODULE_DIR).lexically_normal();
  const std::string moduleName = fs::path(RIGMINT_MODULE).filename();
  const std::string program = (dir_ / "bin/rigmint").string();

  // First run: neither place holds a module, so the program must fail and name both, its own
  // folder first.
  Result r = run(dir_, {"convert", "hand.obj", "-o", "new.lws"}, program);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("rigmint: no plug-in module found: looked for ") +
                       (dir_ / "bin" / moduleName).string() + " and " +
                       (moduleDir / moduleName).string() + " (use --plugin PATH)\n");
  EXPECT_FALSE(fs::exists(dir_ / "new.lws"));

  // Now the module goes into the library folder alone. The place beside the program stays empty,
  // so success can only come from the second place searched.
  fs::create_directories(moduleDir);
  fs::copy_file(RIGMINT_MODULE, moduleDir / moduleName);
  r = run(dir_, {"convert", "hand.obj", "-o", "new.lws"}, program);
  EXPECT_EQ(r.status, 0) << r.err;
  // EXPECT_TRUE on the comparison, where EXPECT_EQ would print both whole scenes on a mismatch.
  EXPECT_TRUE(readFile(dir_ / "new.lws") == readFile(kGolden + "hand_obj.lws"));
}

TEST_F(ConvertErrorsTest, HelpAndVersion) {
  Result r = run(dir_, {"--help"});
  EXPECT_EQ(r.status, 0);
  // The newline and the two spaces tie the match to the start of a line in the list of commands,
  // so the word in running text would not do.
  EXPECT_NE(r.out.find("\n  convert     convert skeletons"), std::string::npos) << r.out;
  // Help that was asked for is a result, so it goes to stdout with status 0 and leaves stderr
  // empty.
  EXPECT_EQ(r.err, "");
  r = run(dir_, {"preview", "-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: rigmint preview FILE", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
  r = run(dir_, {"--version"});
  EXPECT_EQ(r.status, 0);
  // Just the start is checked, so a new version number does not break the test.
  EXPECT_EQ(r.out.rfind("rigmint ", 0), 0u);
}

}  // namespace
}  // namespace rigmint::testing
