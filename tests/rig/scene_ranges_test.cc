// Reading a scene in ranges of bytes, as on several threads, gives what reading it in one pass
// gives: every bone, object and line, and every message of a broken scene.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "failing_allocator/failing_allocator.h"
#include "program/platform/platform.h"
#include "program/readers/input_file.h"
#include "program/rig/rig.h"
#include "program/rig/scene_reader.h"
#include "tests/rig/rig_test_support.h"

namespace {

using namespace rig_test;
using rigmint::InputFile;
using rigmint::rig::Bone;
using rigmint::rig::readSceneFile;
using rigmint::rig::SceneError;
using rigmint::rig::SceneThreads;

// Ranges of `rangeBytes` read one after another on this thread, for any file.
SceneThreads inTurn(std::uint64_t rangeBytes) {
  SceneThreads threads;
  threads.threads = 2;
  threads.leastBytes = 0;
  threads.rangeBytes = rangeBytes;
  threads.run = [](std::size_t count, const std::function<void(std::size_t)>& job) {
    for (std::size_t i = 0; i < count; ++i) job(i);
  };
  threads.readAt = rigmint::platform::readFileAt;
  return threads;
}

// The same, each range on a thread of its own, all at once.
SceneThreads onThreads(std::uint64_t rangeBytes) {
  SceneThreads threads = inTurn(rangeBytes);
  threads.threads = 4;
  threads.run = [](std::size_t count, const std::function<void(std::size_t)>& job) {
    std::vector<std::thread> running;
    for (std::size_t i = 0; i < count; ++i) running.emplace_back(job, i);
    for (std::thread& t : running) t.join();
  };
  return threads;
}

bool sameBits(const Vec3& a, const Vec3& b) {
  return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

void expectSameRig(const Rig& got, const Rig& want) {
  EXPECT_EQ(got.file, want.file);
  EXPECT_EQ(got.objects, want.objects);
  ASSERT_EQ(got.bones.size(), want.bones.size());
  for (std::size_t i = 0; i < got.bones.size(); ++i) {
    const Bone& a = got.bones[i];
    const Bone& b = want.bones[i];
    SCOPED_TRACE("bone " + std::to_string(i) + " at line " + std::to_string(b.line));
    EXPECT_EQ(got.name(a), want.name(b));
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.visible, b.visible);
    EXPECT_EQ(a.active, b.active);
    EXPECT_EQ(got.nameNumber(a), want.nameNumber(b));
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.parent, b.parent);
    EXPECT_EQ(a.object, b.object);
    EXPECT_TRUE(std::memcmp(&a.restLength, &b.restLength, sizeof a.restLength) == 0);
    EXPECT_TRUE(sameBits(a.worldStart, b.worldStart));
    EXPECT_TRUE(sameBits(a.worldAxis, b.worldAxis));
  }
}

// Reads `file` in ranges of `rangeBytes`; whether the ranges settled it alone.
bool readInRanges(const fs::path& file, std::uint64_t rangeBytes, Rig& rig) {
  InputFile input(file.string());
  return rigmint::rig::readSceneInRanges(input, inTurn(rangeBytes), rig);
}

std::string boneBlock(const std::string& name, const std::string& pose, int parent,
                      const std::string& end = "\n") {
  std::string text = "AddBone" + end + "BoneName " + name + end + "ShowBone 1 3" + end +
                     "BoneActive 1" + end + "BoneRestPosition " + pose + end +
                     "BoneRestDirection 30 -12.5 4" + end + "BoneRestLength 0.75" + end;
  if (parent > 0) text += "ParentObject " + std::to_string(parent) + end;
  return text;
}

// Every kind of thing a range can start in: objects, bones whose parents are far back in their
// object, blocks in braces and Plugin blocks, CR LF lines, unknown lines, a last line without
// its line feed; with `boneLinesInBlocks`, blocks that hold lines that start bone blocks too.
std::string mixedScene(bool boneLinesInBlocks) {
  const std::string inBlock = boneLinesInBlocks ? "AddBone\n" : "";
  std::string text = "LWSC\n3\n\nFirstFrame 1\nAddNullObject First\n";
  for (int b = 1; b <= 30; ++b) {
    text += boneBlock("CONTROL" + std::to_string(b), std::to_string(b) + " 0.5 -1", b > 1 ? 1 : 0);
    if (b % 7 == 0) text += "BoneMotion\n{ Envelope\n  1\n" + inBlock + "  { Key 0 0\n }\n}\n";
    if (b % 11 == 0) text += "Plugin BoneMotionHandler 1 X\n" + inBlock + "BoneName x\nEndPlugin\n";
  }
  text += "LoadObjectLayer 1 Objects/Arm.lwo\nShowObject 8 7\n";
  for (int b = 1; b <= 40; ++b)
    text += boneBlock("TRANS" + std::to_string(b), "0 1e-3 +2", b / 2, b % 3 == 0 ? "\r\n" : "\n");
  text += "AddLight\nParentObject 7\nAddNullObject Last\n" + boneBlock("Tip", "1 2 3", 0) +
          boneBlock("CONTROL007", "-1.#IND00 0 0", 1) + "SomethingNew 1 2 3";
  return text;
}

TEST(SceneRanges, GiveWhatOnePassGivesWhereverTheRangesStart) {
  TempDir dir;
  const fs::path file = dir.path() / "mixed.lws";
  for (const bool boneLinesInBlocks : {false, true}) {
    SCOPED_TRACE(boneLinesInBlocks ? "bone lines in blocks" : "plain blocks");
    const std::string text = mixedScene(boneLinesInBlocks);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const Rig want = readSceneFile(file.string());
    ASSERT_EQ(want.bones.size(), 72u);
    std::vector<std::uint64_t> sizes;
    for (std::uint64_t bytes = 1; bytes < 600; bytes += 7) sizes.push_back(bytes);
    sizes.insert(sizes.end(), {1000, 2500, text.size() / 2, text.size() - 1});
    std::size_t settled = 0;
    for (const std::uint64_t bytes : sizes) {
      SCOPED_TRACE("ranges of " + std::to_string(bytes) + " bytes");
      Rig rig;
      if (readInRanges(file, bytes, rig)) {
        ++settled;
        expectSameRig(rig, want);
      } else {
        // A range that starts at a line in a block is in doubt: read in one pass.
        EXPECT_TRUE(boneLinesInBlocks);
        EXPECT_TRUE(rig.bones.empty() && rig.objects.empty());
      }
      expectSameRig(readSceneFile(file.string(), inTurn(bytes)), want);
    }
    EXPECT_GT(settled, 0u);
  }
}

TEST(SceneRanges, SettleScenesOfTheWriterOnThreads) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-5, 5);
  std::vector<std::vector<ChainPointAt>> chains;
  int id = 1;
  for (int c = 0; c < 300; ++c) {
    std::vector<ChainPointAt> chain;
    // Each chain from a point of an earlier one: parents reach far back.
    chain.push_back(chains.empty() ? ChainPointAt{id++, {0, 0, 0}} : chains[random() % c][0]);
    for (int k = 0; k < 4; ++k)
      chain.push_back({id++, {coordinate(random), coordinate(random), coordinate(random)}});
    chains.push_back(chain);
  }
  TempDir dir;
  const fs::path file = dir.path() / "writer.lws";
  writeChains(chains, 0.5, file);
  const Rig want = readSceneFile(file.string());
  for (const std::uint64_t bytes : {97u, 4096u, 100000u}) {
    SCOPED_TRACE("ranges of " + std::to_string(bytes) + " bytes");
    Rig rig;
    ASSERT_TRUE(readInRanges(file, bytes, rig));
    expectSameRig(rig, want);
  }
  {
    InputFile input(file.string());
    Rig rig;
    ASSERT_TRUE(rigmint::rig::readSceneInRanges(input, onThreads(2000), rig));
    expectSameRig(rig, want);
  }
  // Ranges read last to first: all are read when the first is, and joined then, the room of each
  // next one readied beside the moving of each. That room is theirs, each byte once.
  SceneThreads threads = inTurn(2000);
  threads.run = [](std::size_t count, const std::function<void(std::size_t)>& job) {
    for (std::size_t i = count; i-- > 0;) job(i);
  };
  std::vector<std::pair<const char*, std::size_t>> readied;
  threads.leastRoomReadied = 0;
  threads.readyRoom = [&](void* data, std::size_t bytes) {
    readied.emplace_back(static_cast<const char*>(data), bytes);
  };
  InputFile input(file.string());
  Rig rig;
  ASSERT_TRUE(rigmint::rig::readSceneInRanges(input, threads, rig));
  expectSameRig(rig, want);
  ASSERT_FALSE(readied.empty());
  const char* end = reinterpret_cast<const char*>(rig.bones.data());
  for (const auto& [data, bytes] : readied) {
    EXPECT_GE(data, end);
    end = data + bytes;
  }
  EXPECT_LE(end, reinterpret_cast<const char*>(rig.bones.data() + rig.bones.size()));
}

// A scene replaced at its path while it is read (a convert writing the scene anew, say) must
// not lend the ranges its bytes: every range reads the file that was opened, as one pass does.
TEST(SceneRanges, ReadTheFileOpenedNotOnePutAtItsPathSince) {
  TempDir dir;
  const fs::path file = dir.path() / "scene.lws";
  const fs::path next = dir.path() / "next.lws";
  const std::string text = mixedScene(false);
  std::ofstream(file, std::ios::binary) << text;
  const Rig want = readSceneFile(file.string());
  // The same scene with other lengths, byte for byte as long, so that its ranges settle too.
  std::string other = text;
  for (std::size_t at = 0; (at = other.find("BoneRestLength 0.75", at)) != std::string::npos;)
    other.replace(at += 15, 4, "0.25");
  ASSERT_NE(other, text);
  std::ofstream(next, std::ios::binary) << other;

  InputFile input(file.string());
  fs::rename(next, file);
  Rig rig;
  ASSERT_TRUE(rigmint::rig::readSceneInRanges(input, inTurn(500), rig));
  expectSameRig(rig, want);
}

TEST(SceneRanges, TellWhatOnePassTellsOfABrokenScene) {
  const std::string head = "LWSC\n1\nAddNullObject Null\n";
  std::string bones;
  for (int b = 1; b <= 20; ++b) bones += boneBlock("CONTROL" + std::to_string(b), "0 0 0", b - 1);
  const std::string cases[] = {
      head + bones + "AddBone\nBoneName A\nBoneRestPosition 0 0.5x 0\n" + bones,
      head + bones + boneBlock("B", "0 0 0", 22),
      head + bones + "AddNullObject Two\n" + bones + boneBlock("C", "0 0 0", 21) + bones,
      head + bones + "AddBone\nBoneName D\nBoneRestPosition 0 0 0\n" + bones,
      head + bones + "{ Envelope\n" + bones,
      head + bones + "Plugin X\n" + bones,
      head + bones + "}\n" + bones,
      "LWSC\n1\n" + bones,
  };
  TempDir dir;
  const fs::path file = dir.path() / "bad.lws";
  for (const std::string& text : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    std::string want;
    try {
      readSceneFile(file.string());
      ADD_FAILURE() << "read in one pass";
    } catch (const SceneError& e) {
      want = e.what();
    }
    SCOPED_TRACE(want);
    for (const std::uint64_t bytes : {1u, 97u, 400u, 1500u}) {
      Rig rig;
      EXPECT_FALSE(readInRanges(file, bytes, rig));
      // A thread a range: not for the thousands of ranges of a byte.
      std::vector<SceneThreads> ways{inTurn(bytes)};
      if (bytes > 1) ways.push_back(onThreads(bytes));
      for (const SceneThreads& threads : ways) {
        try {
          readSceneFile(file.string(), threads);
          ADD_FAILURE() << "read in ranges of " << bytes;
        } catch (const SceneError& e) {
          EXPECT_EQ(std::string(e.what()), want);
        }
      }
    }
  }
}

// Whatever allocation fails, no job lets the failure out (on a thread of its own it would end
// the program): the ranges are read, or in doubt, or the failure comes from the caller's own
// work, as in one pass.
TEST(SceneRanges, KeepAFailedAllocationInsideTheirJobs) {
  TempDir dir;
  const fs::path file = dir.path() / "mixed.lws";
  std::ofstream(file, std::ios::binary) << mixedScene(false);
  const Rig want = readSceneFile(file.string());
  std::size_t escaped = 0;
  SceneThreads threads = inTurn(700);
  threads.run = [&](std::size_t count, const std::function<void(std::size_t)>& job) {
    for (std::size_t i = 0; i < count; ++i) {
      try {
        job(i);
      } catch (...) {
        ++escaped;
      }
    }
  };
  bool failedOnce = true;
  for (long after = 0; failedOnce; ++after) {
    SCOPED_TRACE("allocation " + std::to_string(after) + " fails");
    InputFile input(file.string());
    Rig rig;
    bool read = false;
    failing::failAllocationAfter(after);
    try {
      read = rigmint::rig::readSceneInRanges(input, threads, rig);
    } catch (const std::bad_alloc&) {
    }
    failedOnce = failing::stopFailingAllocations();
    if (read) expectSameRig(rig, want);
  }
  EXPECT_EQ(escaped, 0u);
}

}  // namespace
