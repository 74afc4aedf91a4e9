#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "plugin/activation/write_scene.h"
#include "plugin/scene/scene_output.h"
#include "plugin/scene/scene_writer.h"
#include "scene_test_support.h"

namespace {

namespace fs = std::filesystem;
using scene_test::chain;
using scene_test::entries;
using scene_test::MessageLog;
using scene_test::readBytes;
using scene_test::runOf;
using scene_test::setSceneFile;
using scene_test::writeBytes;

using Message = MessageLog::Message;
const Message kCannotCreate{"can not create scene file", ""};
const Message kCannotWrite{"can not write scene file", ""};
const Message kNoMemory{"not enough memory", ""};
const std::string kOldScene = "the user's previous scene\r\n";

// Big enough that its text reaches the file in several pieces, whatever the output's buffer
// size: each of these chains writes a little under a kilobyte.
RunState largeRun() {
  const int count = 500 + static_cast<int>(4 * SceneOutput::kBufferSize / 900);
  std::vector<Chain> chains;
  for (int i = 0; i < count; ++i)
    chains.push_back(chain('c', {{2 * i + 1, 0, 0, 0}, {2 * i + 2, 1, 2, 3}}));
  return runOf(std::move(chains));
}

// Passes bytes on to the file until the given write, which fails or throws.
class FaultySink : public SceneSink {
 public:
  enum Fault { kRefuse, kThrow };
  FaultySink(SceneSink& file, int failingWrite, Fault fault)
      : file_(file), failingWrite_(failingWrite), fault_(fault) {}
  bool write(const char* data, size_t size) override {
    if (writes_++ == failingWrite_) {
      if (fault_ == kThrow) throw std::bad_alloc();
      return false;
    }
    return file_.write(data, size);
  }

 private:
  SceneSink& file_;
  int failingWrite_;
  Fault fault_;
  int writes_ = 0;
};

SceneSinkWrap failAt(int failingWrite, FaultySink::Fault fault) {
  return [=](SceneSink& file) { return std::make_unique<FaultySink>(file, failingWrite, fault); };
}

class SceneWriteFailure : public testing::Test {
 protected:
  scene_test::TempFolder folder_;
  MessageLog messages_;
};

TEST_F(SceneWriteFailure, EmptyNameWritesNothingSilentlyButStillOrders) {
  RunState run = runOf(
      {chain('R', {{11, 0, 0, 0}, {30, 0, 0, 1}}), chain('P', {{10, 0, 0, 0}, {11, 0, 0, 0}})});
  EXPECT_EQ(1, writeScene(run));
  EXPECT_EQ("PR", scene_test::labels(run));
  EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(SceneWriteFailure, NameThatCannotBeCreated) {
  writeBytes(folder_.path() / "plain", "not a folder");
  const fs::path names[] = {
      folder_.path() / "missing" / "out.scene",  // the folder does not exist
      folder_.path() / "plain" / "out.scene",    // the "folder" is a regular file
      folder_.path(),                            // the name is a folder
  };
  for (const fs::path& name : names) {
    SCOPED_TRACE(name.string());
    MessageLog messages;
    RunState run = largeRun();
    setSceneFile(run, name.string());
    EXPECT_EQ(1, writeScene(run));
    EXPECT_EQ(std::vector<Message>{kCannotCreate}, messages.shown());
    EXPECT_EQ(std::set<std::string>{"plain"}, entries(folder_.path()));
  }
}

// The writer itself shows nothing: it returns its failure, and the activation's writeScene tells
// the user.
TEST_F(SceneWriteFailure, TheWriterReturnsItsFailureAndShowsNothing) {
  RunState run = runOf({});
  setSceneFile(run, (folder_.path() / "missing" / "out.scene").string());
  const SceneWriteResult cannotCreate = writeSceneFile(run);
  EXPECT_EQ(SceneWriteResult::kCannotCreate, cannotCreate);
  EXPECT_EQ(1, sceneWriteCode(cannotCreate));
  setSceneFile(run, (folder_.path() / "out.scene").string());
  const SceneWriteResult cannotWrite = writeSceneFile(run, failAt(0, FaultySink::kRefuse));
  EXPECT_EQ(SceneWriteResult::kCannotWrite, cannotWrite);
  EXPECT_EQ(-1, sceneWriteCode(cannotWrite));
  const SceneWriteResult noMemory = writeSceneFile(run, failAt(0, FaultySink::kThrow));
  EXPECT_EQ(SceneWriteResult::kNotEnoughMemoryToWrite, noMemory);
  EXPECT_EQ(-1, sceneWriteCode(noMemory));
  EXPECT_TRUE(messages_.shown().empty());
}

// A failed write must never leave a half-written scene where the previous one was, nor a
// temporary file; with no previous scene, nothing at all is left.
TEST_F(SceneWriteFailure, FailedWriteKeepsThePreviousSceneAndLeavesNoTemporary) {
  struct Fault {
    const char* what;
    int failingWrite;
    FaultySink::Fault kind;
    Message shown;
  };
  const Fault faults[] = {
      {"first write refused", 0, FaultySink::kRefuse, kCannotWrite},
      {"write refused after some bytes", 2, FaultySink::kRefuse, kCannotWrite},
      {"out of memory after some bytes", 2, FaultySink::kThrow, kNoMemory},
  };
  for (const Fault& f : faults) {
    // An empty file is written where it stands, so it must be emptied again.
    for (const char* previous : {kOldScene.c_str(), "", static_cast<const char*>(nullptr)}) {
      SCOPED_TRACE(testing::Message() << f.what << ", "
                                      << (previous == nullptr ? "new name"
                                          : *previous == 0    ? "empty file"
                                                              : "previous scene"));
      MessageLog messages;
      const fs::path file = folder_.path() / "out.scene";
      fs::remove(file);
      if (previous != nullptr) writeBytes(file, previous);
      RunState run = largeRun();
      setSceneFile(run, file.string());
      EXPECT_EQ(-1, writeScene(run, failAt(f.failingWrite, f.kind)));
      EXPECT_EQ(std::vector<Message>{f.shown}, messages.shown());
      if (previous != nullptr) {
        EXPECT_EQ(std::string(previous), readBytes(file));
        EXPECT_EQ(std::set<std::string>{"out.scene"}, entries(folder_.path()));
      } else {
        EXPECT_TRUE(entries(folder_.path()).empty());
      }
    }
  }
}

TEST_F(SceneWriteFailure, FullDeviceIsReported) {
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  RunState run = largeRun();
  setSceneFile(run, "/dev/full");
  EXPECT_EQ(-1, writeScene(run));
  EXPECT_EQ(std::vector<Message>{kCannotWrite}, messages_.shown());
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A device is written in place: replacing it by a regular file would break the system.
TEST_F(SceneWriteFailure, DeviceIsWrittenNotReplaced) {
  if (!fs::is_character_file("/dev/null")) GTEST_SKIP() << "no /dev/null here";
  RunState run = largeRun();
  setSceneFile(run, "/dev/null");
  EXPECT_EQ(0, writeScene(run));
  EXPECT_TRUE(messages_.shown().empty());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Regression: /dev/stdout on a pipe leads through /proc/self/fd/1 to "pipe:[N]", which is no
// path; following the links by hand made the writer look for a folder there and refuse the
// name. The same holds for a user's link to such a name.
TEST_F(SceneWriteFailure, PipeReachedThroughLinksIsWrittenDirectly) {
  int ends[2];
  ASSERT_EQ(0, ::pipe(ends));
  ASSERT_EQ(0, ::fcntl(ends[0], F_SETFL, O_NONBLOCK));
  const std::string fdName = "/dev/fd/" + std::to_string(ends[1]);
  if (!fs::exists(fdName)) GTEST_SKIP() << "no /dev/fd here";
  const fs::path link = folder_.path() / "to-the-pipe";
  fs::create_symlink(fdName, link);
  for (const std::string& name : {fdName, link.string()}) {
    RunState run = runOf({});
    setSceneFile(run, name);
    EXPECT_EQ(0, writeScene(run)) << name;
    std::string got(8, '\0');
    ASSERT_EQ(8, ::read(ends[0], got.data(), got.size()));
    EXPECT_EQ("LWSC\r\n1\r", got) << name;
    char rest[4096];
    while (::read(ends[0], rest, sizeof rest) > 0) {  // the rest, up to the empty pipe
    }
  }
  EXPECT_TRUE(messages_.shown().empty());
  EXPECT_TRUE(fs::is_symlink(link));
  ::close(ends[0]);
  ::close(ends[1]);
}

// Also an empty file, which is written where it stands.
TEST_F(SceneWriteFailure, ReplacedSceneKeepsItsPermissionBits) {
  for (const char* previous : {kOldScene.c_str(), ""}) {
    SCOPED_TRACE(*previous == 0 ? "empty file" : "previous scene");
    const fs::path file = folder_.path() / "out.scene";
    fs::remove(file);
    writeBytes(file, previous);
    const fs::perms unusual = fs::perms::owner_read | fs::perms::owner_write |
                              fs::perms::group_read | fs::perms::others_write;
    fs::permissions(file, unusual);
    RunState run = runOf({});
    setSceneFile(run, file.string());
    EXPECT_EQ(0, writeScene(run));
    EXPECT_EQ(unusual, fs::status(file).permissions() & fs::perms::mask);
    const std::string scene = readBytes(file);
    EXPECT_EQ(0u, scene.rfind("LWSC\r\n", 0));
    EXPECT_TRUE(scene.ends_with("ShowFieldChart 0\r\n"));
    EXPECT_EQ(std::set<std::string>{"out.scene"}, entries(folder_.path()));
  }
}

// The link stays a link, pointing where it did; the file behind it gets the scene. A link to a
// name not taken yet creates that file.
TEST_F(SceneWriteFailure, SymbolicLinkStaysALink) {
  const fs::path real = folder_.path() / "real.scene";
  writeBytes(real, kOldScene);
  fs::create_directory(folder_.path() / "sub");
  const fs::path link = folder_.path() / "sub" / "link.scene";
  fs::create_symlink("../real.scene", link);
  const fs::path dangling = folder_.path() / "dangling.scene";
  fs::create_symlink("fresh.scene", dangling);

  for (const fs::path& name : {link, dangling}) {
    RunState run = runOf({});
    setSceneFile(run, name.string());
    EXPECT_EQ(0, writeScene(run)) << name;
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(fs::path("../real.scene"), fs::read_symlink(link));
  EXPECT_EQ(0u, readBytes(real).rfind("LWSC\r\n", 0));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dangling)));
  EXPECT_EQ(0u, readBytes(folder_.path() / "fresh.scene").rfind("LWSC\r\n", 0));
  EXPECT_EQ((std::set<std::string>{"real.scene", "sub", "dangling.scene", "fresh.scene"}),
            entries(folder_.path()));
  EXPECT_EQ(std::set<std::string>{"link.scene"}, entries(folder_.path() / "sub"));
  EXPECT_TRUE(messages_.shown().empty());
}

// A scene the user may not write is not replaced behind their back. Root may write anything, so
// as root the write runs in a child process that has given up root for an unprivileged user.
TEST_F(SceneWriteFailure, ReadOnlySceneIsNotReplaced) {
  const fs::path file = folder_.path() / "out.scene";
  writeBytes(file, kOldScene);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  RunState run = runOf({});
  setSceneFile(run, file.string());

  if (::geteuid() != 0) {
    EXPECT_EQ(1, writeScene(run));
    EXPECT_EQ(std::vector<Message>{kCannotCreate}, messages_.shown());
  } else {
    fs::permissions(folder_.path(), fs::perms::all);  // the unprivileged user may enter it
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      constexpr id_t kNobody = 65534;
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(90);
      const int result = writeScene(run);
      const bool reported = messages_.shown() == std::vector<Message>{kCannotCreate};
      ::_exit(result == 1 && reported ? 0 : 91);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "90: could not give up root; 91: wrong result or message";
  }
  EXPECT_EQ(kOldScene, readBytes(file));
  EXPECT_EQ(std::set<std::string>{"out.scene"}, entries(folder_.path()));
}

}  // namespace
