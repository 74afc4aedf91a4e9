// How `rigmint convert` puts the scene in place: the plug-in writes a private file of the run,
// which is checked, counted and then renamed over the target; `-o -` copies it to standard
// output. Counts are of this run's scene even when other runs write the same path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "program/host/output_file.h"
#include "run_rigmint.h"

namespace rigmint::testing {
namespace {

using PublishTest = WorkDir;

const std::string kHandLine = ": 17 control bones, 16 transform bones\n";
const std::string kTreeLine = ": 15 control bones, 14 transform bones\n";

TEST_F(PublishTest, ConcurrentRunsOnOneSceneEachReportTheirOwnCounts) {
  fs::copy_file(kExamples + "hand.obj", dir_ / "hand.obj");
  fs::copy_file(kExamples + "tree.obj", dir_ / "tree.obj");
  constexpr int kRounds = 12, kPairs = 4;
  std::string script = "cd " + quoted(dir_.string());
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kPairs; ++i) {
      for (const char* input : {"hand", "tree"}) {
        const std::string out =
            std::string(input) + "-" + std::to_string(round) + "-" + std::to_string(i) + ".out";
        script += " && { " + quoted(RIGMINT_EXECUTABLE) + " convert " + input +
                  ".obj -o same.lws >" + out + " 2>&1 & }";
      }
    }
    script += " && wait";
  }
  ASSERT_EQ(std::system(script.c_str()), 0);
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kPairs; ++i) {
      const std::string suffix = "-" + std::to_string(round) + "-" + std::to_string(i) + ".out";
      EXPECT_EQ(readFile(dir_ / ("hand" + suffix)), "wrote same.lws" + kHandLine);
      EXPECT_EQ(readFile(dir_ / ("tree" + suffix)), "wrote same.lws" + kTreeLine);
      fs::remove(dir_ / ("hand" + suffix));
      fs::remove(dir_ / ("tree" + suffix));
    }
  }
  const std::string scene = readFile(dir_ / "same.lws");
  EXPECT_TRUE(scene == readFile(kGolden + "hand_obj.lws") ||
              scene == readFile(kGolden + "tree.lws"));
  EXPECT_EQ(listing(dir_), (std::set<std::string>{"hand.obj", "tree.obj", "same.lws"}));
}

TEST_F(PublishTest, DashWritesTheSceneToStandardOutputAndTheResultToStandardError) {
  const Result r = run(dir_, {"convert", kExamples + "hand.obj", "-o", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == readFile(kGolden + "hand_obj.lws"));
  EXPECT_EQ(r.err, "wrote the scene to standard output" + kHandLine);
  EXPECT_TRUE(listing(dir_).empty());

  const Result failed = run(dir_, {"convert", kExamples + "hand.obj", "-o", "-", "--plugin",
                                   RIGMINT_BAD_MODULE_WRITES_NOTHING});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err,
            "rigmint: the plug-in did not write the scene; nothing written to standard output\n");
}

// The temporary beside the target must fit the plug-in's 255 bytes as well: a target of 255
// bytes with a one-letter name gets a one-letter temporary.
TEST_F(PublishTest, TargetsAtThePathLimitAreWritten) {
  const std::string folder(253, 'd');
  fs::create_directory(dir_ / folder);
  for (const std::string& scene : {folder + "/a", std::string(255, 's')}) {
    ASSERT_EQ(scene.size(), 255u);
    const Result r = run(dir_, {"convert", kExamples + "hand.obj", "-o", scene});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote " + scene + kHandLine);
    EXPECT_TRUE(readFile(dir_ / scene) == readFile(kGolden + "hand_obj.lws"));
  }
  EXPECT_EQ(listing(dir_ / folder), std::set<std::string>{"a"});
}

TEST_F(PublishTest, ReplacingKeepsPermissionBitsAndLinks) {
  writeFile(dir_ / "real.lws", "old\n");
  const fs::perms unusual = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_write;
  fs::permissions(dir_ / "real.lws", unusual);
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("../real.lws", dir_ / "sub/link.lws");
  const Result r = run(dir_, {"convert", kExamples + "hand.obj", "-o", "sub/link.lws"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "wrote sub/link.lws" + kHandLine);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "sub/link.lws")));
  EXPECT_TRUE(readFile(dir_ / "real.lws") == readFile(kGolden + "hand_obj.lws"));
  EXPECT_EQ(fs::status(dir_ / "real.lws").permissions() & fs::perms::mask, unusual);
  EXPECT_EQ(listing(dir_), (std::set<std::string>{"real.lws", "sub"}));
  EXPECT_EQ(listing(dir_ / "sub"), std::set<std::string>{"link.lws"});
}

// A scene the user may not write is not replaced behind their back, though the folder is
// theirs: the plug-in refuses it in its own words. As root, the run gives up root first.
TEST_F(PublishTest, ASceneTheUserMayNotWriteIsLeftAsItWas) {
  writeFile(dir_ / "out.lws", "old\n");
  fs::permissions(dir_ / "out.lws",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string program = RIGMINT_EXECUTABLE;
  if (::geteuid() == 0) {
    if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
    fs::permissions(dir_, fs::perms::all);
    for (fs::path p = dir_.parent_path(); p != p.root_path(); p = p.parent_path()) {
      if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none)
        GTEST_SKIP() << p << " is closed to other users";
    }
    // The module is loaded by an unprivileged user too; run holds the program's path only.
    const std::string wrapper = (dir_ / "as-nobody").string();
    writeFile(wrapper, "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups " +
                           quoted(RIGMINT_EXECUTABLE) + " \"$@\"\n");
    fs::permissions(wrapper, fs::perms::all);
    program = wrapper;
  }
  const Result r =
      run(dir_, {"convert", kExamples + "hand.obj", "-o", "out.lws", "--plugin", RIGMINT_MODULE},
          program);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "rigmint: can not create scene file\n"
            "rigmint: can not write out.lws: Permission denied; nothing written to out.lws\n");
  EXPECT_EQ(readFile(dir_ / "out.lws"), "old\n");
  std::set<std::string> names = listing(dir_);
  names.erase("as-nobody");
  EXPECT_EQ(names, std::set<std::string>{"out.lws"});
}

// Other outputs (exports, pictures) go through the same file: in place only when published.
TEST_F(PublishTest, AnOutputFileReplacesItsTargetOnlyWhenPublished) {
  writeFile(dir_ / "out.txt", "old\n");
  {
    OutputFile out((dir_ / "out.txt").string());
    ASSERT_TRUE(out.created()) << out.failure();
    out.write("new\n");
    EXPECT_EQ(readFile(dir_ / "out.txt"), "old\n");
  }  // gone without publishing
  EXPECT_EQ(listing(dir_), std::set<std::string>{"out.txt"});
  {
    OutputFile out((dir_ / "out.txt").string());
    out.write("new\n");
    out.publish();
  }
  EXPECT_EQ(readFile(dir_ / "out.txt"), "new\n");
  EXPECT_EQ(listing(dir_), std::set<std::string>{"out.txt"});

  OutputFile nowhere((dir_ / "missing/out.txt").string());
  EXPECT_TRUE(nowhere.placed());
  EXPECT_FALSE(nowhere.created());
  EXPECT_EQ(nowhere.failure(), "No such file or directory");
  EXPECT_THROW(nowhere.write("x"), OutputError);
  EXPECT_THROW(nowhere.publish(), OutputError);
}

TEST(TemporaryNameTest, ShortensToFitThePathLimit) {
  const struct {
    std::size_t folder, limit;
    const char* expected;
  } cases[] = {
      {0, 255, "hand.lws.rigmint-tmp-0123abcd"},
      {226, 255, "hand.lws.rigmint-tmp-0123abcd"},
      {230, 255, "hand.rigmint-tmp-0123abcd"},  // the name is cut
      {233, 255, "h.rigmint-tmp-0123abcd"},
      {234, 255, "rigmint-tmp-0123abcd"},  // down to nothing
      {236, 255, "0123abcd"},              // then the marker goes
      {252, 255, "012"},                   // then digits
      {254, 255, "0"},
      {255, 255, ""},  // no room at all
  };
  for (const auto& c : cases) {
    const std::string name = temporaryName("hand.lws", c.folder, c.limit, "0123abcd");
    EXPECT_EQ(name, c.expected) << c.folder;
    EXPECT_LE(c.folder + name.size(), c.limit);
  }
}

}  // namespace
}  // namespace rigmint::testing
