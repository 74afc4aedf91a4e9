// A replaced scene reaches the device before its name moves over the old one, and the folder
// holding the new name is flushed after; the temporary it is written under is one a user can
// see and recognise.
//
// This program interposes fsync: its calls, from the scene file code, come here first, to be
// recorded and, when asked, failed.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "plugin/activation/write_scene.h"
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

const std::string kOldScene = "the user's previous scene\r\n";

// What each fsync found, in order.
struct Flush {
  bool folder;        // a folder's descriptor, else a file's
  std::string scene;  // what the scene's name held at that moment
};

struct FsyncWatch {
  fs::path scene;  // empty: fsync is passed on untouched
  bool fail = false;
  std::vector<Flush> flushes;
};
FsyncWatch gWatch;

}  // namespace

extern "C" int fsync(int fd) {
  if (!gWatch.scene.empty()) {
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    std::error_code ec;
    gWatch.flushes.push_back(
        {folder, fs::exists(gWatch.scene, ec) ? readBytes(gWatch.scene) : "(none)"});
    if (gWatch.fail && !folder) {
      errno = EIO;
      return -1;
    }
  }
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

namespace {

class SceneDurability : public testing::Test {
 protected:
  ~SceneDurability() override { gWatch = {}; }

  // Writes a small scene to `file_`, watching fsync; returns the writer's result.
  int write(bool failFlush, const SceneSinkWrap& wrap = nullptr) {
    gWatch = {file_, failFlush, {}};
    RunState run = runOf({chain('c', {{1, 0, 0, 0}, {2, 1, 2, 3}})});
    setSceneFile(run, file_.string());
    const int result = writeScene(run, wrap);
    gWatch.scene.clear();
    return result;
  }

  scene_test::TempFolder folder_;
  fs::path file_ = folder_.path() / "rig.lws";
  MessageLog messages_;
};

TEST_F(SceneDurability, AReplacingSceneIsFlushedBeforeItsNameAndTheFolderAfter) {
  writeBytes(file_, kOldScene);
  ASSERT_EQ(0, write(false));
  const std::string scene = readBytes(file_);
  ASSERT_EQ(2u, gWatch.flushes.size());
  EXPECT_FALSE(gWatch.flushes[0].folder);
  EXPECT_EQ(kOldScene, gWatch.flushes[0].scene) << "the file was flushed after the rename";
  EXPECT_TRUE(gWatch.flushes[1].folder);
  EXPECT_EQ(scene, gWatch.flushes[1].scene) << "the folder was flushed before the rename";
}

// Nothing stands to be lost under a new name, so it is written like any new file: flushing
// every scene to the device would cost more than writing it.
// The same for an empty file, such as a name a host reserved for the scene.
TEST_F(SceneDurability, ASceneUnderANewNameOrOverAnEmptyFileIsNotFlushed) {
  for (const bool reserved : {false, true}) {
    SCOPED_TRACE(reserved ? "over an empty file" : "a new name");
    fs::remove(file_);
    if (reserved) writeBytes(file_, "");
    ASSERT_EQ(0, write(false));
    EXPECT_TRUE(gWatch.flushes.empty());
    EXPECT_EQ(std::set<std::string>{"rig.lws"}, entries(folder_.path()));
  }
}

TEST_F(SceneDurability, AFlushThatFailsIsAFailedWrite) {
  MessageLog messages;
  writeBytes(file_, kOldScene);
  EXPECT_EQ(-1, write(true));
  EXPECT_EQ((std::vector<MessageLog::Message>{{"can not write scene file", ""}}), messages.shown());
  EXPECT_EQ(kOldScene, readBytes(file_));
  EXPECT_EQ(std::set<std::string>{"rig.lws"}, entries(folder_.path()));
}

// Passes bytes on and notes the names in the folder while the scene is being written.
class FolderLook : public SceneSink {
 public:
  FolderLook(SceneSink& file, const fs::path& folder, std::set<std::string>& seen)
      : file_(file), folder_(folder), seen_(seen) {}
  bool write(const char* data, size_t size) override {
    seen_ = entries(folder_);
    return file_.write(data, size);
  }

 private:
  SceneSink& file_;
  fs::path folder_;
  std::set<std::string>& seen_;
};

// A run killed while writing leaves its temporary behind: the user must be able to see it and
// tell what it is. It is named after the scene, marked as ours, with a random part, and does
// not end in the scene's extension.
TEST_F(SceneDurability, TheTemporaryIsVisibleAndNamedAfterTheScene) {
  writeBytes(file_, kOldScene);
  std::set<std::string> seen;
  const SceneSinkWrap look = [&](SceneSink& file) {
    return std::make_unique<FolderLook>(file, folder_.path(), seen);
  };
  std::set<std::string> temporaries;
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(0, write(false, look));
    ASSERT_EQ(2u, seen.size());
    ASSERT_EQ(1u, seen.count("rig.lws"));
    seen.erase("rig.lws");
    const std::string temporary = *seen.begin();
    EXPECT_TRUE(std::regex_match(temporary, std::regex(R"(rig\.lws\.rigmint-tmp-[0-9a-f]{8})")))
        << temporary;
    temporaries.insert(temporary);
  }
  EXPECT_EQ(2u, temporaries.size()) << "two runs drew the same random part";
  EXPECT_EQ(std::set<std::string>{"rig.lws"}, entries(folder_.path()));
}

}  // namespace
