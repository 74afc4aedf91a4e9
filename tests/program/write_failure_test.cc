// What a run leaves when its writing fails or it is ended from outside: a write past the
// file-size limit is a write error like a full disk, an output that takes nothing fails the
// run, a reader that goes away ends it quietly, and a signal removes its temporaries (and, in a
// batch, its children's) before the run ends with that signal. Nothing is left behind, neither
// beside the outputs nor in the temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "run_rigmint.h"

extern char** environ;

namespace rigmint::testing {
namespace {

class WriteFailureTest : public WorkDir {
 protected:
  WriteFailureTest() {
    fs::create_directory(temporaries_);
    fs::copy_file(kExamples + "biped.obj", dir_ / "biped.obj");
    fs::copy_file(kGolden + "biped.lws", dir_ / "scene.lws");
  }
  ~WriteFailureTest() override { fs::remove(errors_); }

  // Runs `script` in /bin/sh in the work folder, with TMPDIR in it; rigmint is "$R".
  Result shell(const std::string& script) {
    return run(dir_,
               {"-c", "TMPDIR=" + quoted(temporaries_.string()) +
                          " R=" + quoted(RIGMINT_EXECUTABLE) + " && export TMPDIR && " + script},
               "/bin/sh");
  }

  // Starts rigmint with `args` in the work folder, its standard output to `out` (a descriptor)
  // and standard error to a file; every signal at its default action.
  pid_t start(const std::vector<std::string>& args, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> words{RIGMINT_EXECUTABLE};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings{"TMPDIR=" + temporaries_.string()};
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("TMPDIR=", 0) != 0) settings.push_back(*e);
    }
    std::vector<char*> env;
    for (std::string& s : settings) env.push_back(s.data());
    env.push_back(nullptr);
    const std::string cwd = fs::current_path();
    fs::current_path(dir_);
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, RIGMINT_EXECUTABLE, &actions, &attributes, argv.data(), env.data());
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(error, 0);
    return pid;
  }

  // The temporaries in `folder` (the private files "NAME.rigmint-tmp-XXXXXXXX").
  static std::size_t temporariesIn(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code missing;
    for (const auto& entry : fs::recursive_directory_iterator(folder, missing))
      n += entry.path().filename().string().find("rigmint-tmp-") != std::string::npos;
    return n;
  }

  // Waits until `folder` holds `count` temporaries (at most ten seconds).
  static bool waitForTemporaries(const fs::path& folder, std::size_t count) {
    for (int i = 0; i < 1000; ++i) {
      if (temporariesIn(folder) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The inputs, as the fixture made them, and the temporary folder, empty.
  void expectNothingLeft(const std::set<std::string>& more = {}) {
    std::set<std::string> names{"biped.obj", "scene.lws", "tmp"};
    names.insert(more.begin(), more.end());
    EXPECT_EQ(listing(dir_), names);
    EXPECT_TRUE(listing(temporaries_).empty());
  }

  fs::path temporaries_ = dir_ / "tmp";
  const std::string errors_ = dir_.string() + ".stderr";  // beside, so that listings miss it
};

// Under a file-size limit of 1 KiB every write path fails as on a full disk, by name.
TEST_F(WriteFailureTest, AFileSizeLimitIsAWriteErrorThatNamesTheFile) {
  const struct {
    const char* command;
    const char* told;
  } cases[] = {
      {"$R convert biped.obj -o out.lws", "rigmint: can not write out.lws: File too large"},
      {"$R convert biped.obj -o out.glb", "rigmint: can not write the scene's temporary file "},
      {"$R preview scene.lws -o out.svg", "rigmint: can not write the picture: File too large"},
      {"$R export scene.lws -o out.bvh", "rigmint: can not write out.bvh: File too large"},
      {"$R convert biped.obj -o - >out.lws", "; nothing written to standard output\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const Result r = shell(std::string("ulimit -f 2 && ") + c.command);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    fs::remove(dir_ / "out.lws");  // the redirection made it
    expectNothingLeft();
  }
}

// What each command prints must arrive: to a full device the run fails, and says so once.
TEST_F(WriteFailureTest, StandardOutputThatTakesNothingFailsTheRun) {
  for (const char* command :
       {"$R inspect biped.obj", "$R inspect scene.lws --json", "$R --help",
        "$R convert biped.obj -o - --format bvh", "$R convert biped.obj --out-dir out",
        "$R convert biped.obj -o -", "$R export scene.lws -o - --format gltf"}) {
    SCOPED_TRACE(command);
    const Result r = shell(std::string(command) + " >/dev/full");
    EXPECT_EQ(r.status, 1);
    const std::string told = "rigmint: can not write standard output";
    const std::size_t at = r.err.find(told);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(told, at + 1), std::string::npos) << r.err;
    fs::remove_all(dir_ / "out");
    expectNothingLeft();
  }
}

// A reader that went away ends the run without a word, as the signal of a closed pipe does,
// and its temporaries (the scene, and the export made from it) go with it.
TEST_F(WriteFailureTest, AClosedStandardOutputEndsTheRunQuietly) {
  for (const char* format : {"lws", "glb"}) {
    SCOPED_TRACE(format);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]);
    const pid_t pid = start({"convert", "biped.obj", "-o", "-", "--format", format}, pipeEnds[1]);
    close(pipeEnds[1]);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGPIPE) << raw;
    EXPECT_EQ(readFile(errors_), "");
    expectNothingLeft();
  }
}

// A plug-in at work (one that never ends) when the signal comes: the private scene beside the
// target goes, and the run ends by the signal.
TEST_F(WriteFailureTest, ASignalRemovesTheRunsTemporaries) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const pid_t pid =
        start({"convert", "biped.obj", "-o", "out.lws", "--plugin", RIGMINT_BAD_MODULE_STALLS},
              STDOUT_FILENO);
    ASSERT_TRUE(waitForTemporaries(dir_, 1));
    kill(pid, signal);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal) << raw;
    expectNothingLeft();
  }
}

// In a batch the parent passes the signal on and waits: the children's private scenes go, and
// so do the parent's logs of them in the temporary folder.
TEST_F(WriteFailureTest, ASignalToABatchReachesItsChildren) {
  fs::copy_file(kExamples + "hand.obj", dir_ / "hand.obj");
  const pid_t pid = start({"convert", "biped.obj", "hand.obj", "--out-dir", "out", "-j", "2",
                           "--plugin", RIGMINT_BAD_MODULE_STALLS},
                          STDOUT_FILENO);
  ASSERT_TRUE(waitForTemporaries(dir_ / "out", 2));
  EXPECT_EQ(temporariesIn(temporaries_), 4u);  // each child's output and messages
  kill(pid, SIGTERM);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << raw;
  EXPECT_TRUE(listing(dir_ / "out").empty());
  fs::remove(dir_ / "out");
  expectNothingLeft({"hand.obj"});
}

}  // namespace
}  // namespace rigmint::testing
