// Every input is read once, through one open, whatever it is: a regular file, standard input
// ("-"), a pipe or a named FIFO. A scene or a skeleton is told by its content as for files, and
// what is read from a stream is what would be read from the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "run_rigmint.h"

namespace rigmint::testing {
namespace {

class InputKindsTest : public WorkDir {
 protected:
  InputKindsTest() {
    fs::copy_file(kExamples + "biped.obj", dir_ / "biped.obj");
    fs::copy_file(kGolden + "biped.lws", dir_ / "scene.lws");
    EXPECT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  }

  // Runs `script` in /bin/sh in the work folder; rigmint is "$R". A FIFO's writer that nobody
  // reads gives up after a while rather than hang the test.
  Result shell(const std::string& script) {
    return run(dir_, {"-c", "R=" + quoted(RIGMINT_EXECUTABLE) + " && " + script}, "/bin/sh");
  }
};

constexpr const char* kFeedFifo = "{ timeout 20 cat %s >fifo & } && ";

std::string fed(const char* file, const std::string& command) {
  char feed[128];
  std::snprintf(feed, sizeof feed, kFeedFifo, file);
  return feed + command;
}

TEST_F(InputKindsTest, StreamsAreReadAsFilesAre) {
  const std::string bones = ": 22 control bones, 21 transform bones\n";
  const std::string picture = "wrote p.svg: 22 control bones, 21 transform bones, 0 warnings\n";
  const struct {
    std::string command, out;
  } cases[] = {
      {"cat scene.lws | $R inspect -", "standard input" + bones},
      {"cat biped.obj | $R inspect -", "standard input" + bones},
      {fed("scene.lws", "$R inspect fifo"), "fifo" + bones},
      {fed("biped.obj", "$R inspect fifo"), "fifo" + bones},
      {"cat scene.lws | $R preview - -o p.svg", picture},
      {fed("biped.obj", "$R preview fifo -o p.svg"), picture},
      {"cat scene.lws | $R export - -o e.bvh", "wrote e.bvh: 21 bones\n"},
      {"cat biped.obj | $R convert - -o s.lws", "wrote s.lws" + bones},
      {"cat biped.obj | $R convert - -o - --format bvh >c.bvh", ""},
  };
  const Result fromFile = shell("$R inspect scene.lws");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const Result r = shell(c.command);
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the first line names the input; the rest is the same report as of the file.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.out);
    if (c.command.find("inspect") != std::string::npos) {
      EXPECT_EQ(r.out.substr(r.out.find('\n')), fromFile.out.substr(fromFile.out.find('\n')));
    }
  }
  EXPECT_EQ(readFile(dir_ / "s.lws"), shell("$R convert biped.obj -o - 2>/dev/null").out);
  EXPECT_EQ(readFile(dir_ / "e.bvh"), shell("$R export scene.lws -o - --format bvh").out);
  EXPECT_EQ(readFile(dir_ / "c.bvh"), shell("$R convert biped.obj -o - --format bvh").out);
  std::string json = shell("$R inspect scene.lws --json").out;
  json.replace(json.find("\"scene.lws\""), 11, "\"-\"");  // FILE as given
  EXPECT_EQ(shell("cat scene.lws | $R inspect - --json").out, json);
}

TEST_F(InputKindsTest, StreamsAreRefusedWhereFilesWouldBe) {
  const struct {
    const char *command, *err;
  } cases[] = {
      // Standard input names no output.
      {"$R convert - </dev/null", "rigmint: convert: reading standard input ('-') needs -o SCENE"},
      {"$R preview - </dev/null",
       "rigmint: preview: reading standard input ('-') needs -o PICTURE"},
      {"$R export - --format glb </dev/null",
       "rigmint: export: reading standard input ('-') needs -o OUT"},
      {"$R convert - biped.obj --out-dir out </dev/null",
       "rigmint: convert: standard input ('-') can only be the one INPUT file"},
      // Nor can a mesh come from the skeleton that standard input held.
      {"$R inspect - --mesh-select Body <biped.obj",
       "rigmint: standard input is read once, for the skeleton: give the mesh with --mesh FILE"},
      // Regression: '--mesh -' with INPUT '-' read standard input twice, and the second read
      // was told as an empty or unknown file.
      {"$R convert - --mesh - -o c.glb <biped.obj",
       "rigmint: standard input is read once, for INPUT: --mesh can not read it again"},
      // Endless input ends at the limits of files, naming it.
      {"$R inspect /dev/zero", "rigmint: /dev/zero: too large (more than 64 MiB)"},
      {"$R export /dev/zero -o x.glb",
       "rigmint: /dev/zero:1: a line longer than 64 MiB: not a scene; nothing written to x.glb"},
      {"printf 'v 0 0 0\\nv 1 0 0\\nl 1 x\\n' | $R inspect -", "rigmint: standard input:3: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const Result r = shell(c.command);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(listing(dir_), (std::set<std::string>{"biped.obj", "fifo", "scene.lws"}));
  }
}

}  // namespace
}  // namespace rigmint::testing
