// Counting a scene while it is written: the follower must count what a read afterwards counts,
// however the writer's pieces cut the lines, and must own up when it did not see the whole file.
#include "program/host/scene_follower.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "program/host/convert.h"
#include "program/platform/platform.h"
#include "program/rig/scene_reader.h"
#include "run_rigmint.h"
#include "tests/rig/scene_reading.h"

namespace rigmint::testing {
namespace {

using SceneFollowerTest = WorkDir;

// Appends `text` to `path` in pieces of `piece` bytes, flushing each and pausing now and then,
// as the plug-in's writes arrive.
void writeInPieces(const fs::path& path, const std::string& text, std::size_t piece) {
  std::FILE* file = std::fopen(path.string().c_str(), "ab");
  ASSERT_NE(file, nullptr);
  for (std::size_t at = 0, n = 0; at < text.size(); at += piece, ++n) {
    std::fwrite(text.data() + at, 1, std::min(piece, text.size() - at), file);
    std::fflush(file);
    if (n % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::fclose(file);
}

TEST_F(SceneFollowerTest, CountsWhatArrivesInPiecesAsAReadAfterwardsDoes) {
  const std::string biped = readFile(kGolden + "biped.lws");
  const rig::BoneCounts expected = rig::tallySceneBonesInBytes(biped, "biped.lws");
  // 3 and 7 cut the header and "\nBoneName " in every place over the file; 97 cuts longer runs.
  for (const std::size_t piece : {std::size_t{3}, std::size_t{7}, std::size_t{97}}) {
    SCOPED_TRACE(piece);
    const fs::path file = dir_ / ("s" + std::to_string(piece) + ".lws");
    writeFile(file, "");
    SceneFollower follower(file.string());
    writeInPieces(file, biped, piece);
    const std::optional<rig::BoneCounts> counts = follower.counts();
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->control, expected.control);
    EXPECT_EQ(counts->transform, expected.transform);
    EXPECT_EQ(counts->other, expected.other);
    // countScene takes them, and the scene is as complete as without the follower.
    SceneFollower again(file.string());
    const std::optional<SceneCounts> taken = countScene(file.string(), &again);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->control, expected.control);
    EXPECT_EQ(taken->transform, expected.transform);
  }
}

TEST_F(SceneFollowerTest, GivesNothingForWhatItDidNotReadWhole) {
  const std::string hand = readFile(kGolden + "hand.lws");
  const fs::path file = dir_ / "s.lws";

  // Another file put in place of the one followed.
  writeFile(file, "");
  {
    SceneFollower follower(file.string());
    writeFile(dir_ / "other.lws", hand);
    fs::rename(dir_ / "other.lws", file);
    EXPECT_EQ(follower.counts(), std::nullopt);
  }
  // No scene: the usual count then says what is wrong.
  writeFile(file, "");
  {
    SceneFollower follower(file.string());
    writeInPieces(file, "LWSX\n" + hand.substr(5), 4096);
    EXPECT_EQ(follower.counts(), std::nullopt);
    EXPECT_THROW(countScene(file.string(), &follower), rig::SceneError);
  }
  // Nothing there to follow.
  SceneFollower missing((dir_ / "missing.lws").string());
  EXPECT_EQ(missing.counts(), std::nullopt);
}

// A skeleton large enough to be followed, and in a file large enough (over 1 MiB) for the host
// to set its memory aside first: one chain of 40,000 segments.
TEST_F(SceneFollowerTest, ConversionOfALargeSkeletonPrintsTheSceneCounts) {
  std::string obj;
  std::string line = "l";
  for (int i = 0; i <= 40000; ++i) {
    obj += "v " + std::to_string(i % 7) + ".0078125 " + std::to_string(i) + ".25 -0.0009765625\n";
    line += " " + std::to_string(i + 1);
  }
  obj += line + "\n";
  ASSERT_GT(obj.size(), std::size_t{1} << 20);
  writeFile(dir_ / "long.obj", obj);
  const Result r = run(dir_, {"convert", "long.obj"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "wrote long.lws: 40001 control bones, 40000 transform bones\n");
  const rig::BoneCounts counts = rig::tallySceneBones((dir_ / "long.lws").string());
  EXPECT_EQ(counts.control, 40001u);
  EXPECT_EQ(counts.transform, 40000u);
}

// The plug-in returns at once when it writes little: finishing must wake the follower, not
// wait out its pause.
TEST(SideTask, FinishWakesTheWorkAndWaitsForIt) {
  std::atomic<int> rounds{0};
  bool sawFinishing = false;
  const auto start = std::chrono::steady_clock::now();
  {
    platform::SideTask task([&](platform::SideTask& self) {
      while (!self.waitUnlessFinishing(60000)) ++rounds;
      sawFinishing = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    task.finish();
    EXPECT_TRUE(sawFinishing);
    task.finish();  // again: nothing
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(rounds, 0);
}

}  // namespace
}  // namespace rigmint::testing
