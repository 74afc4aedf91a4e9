#include "plugin/scene/scene_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/activation/write_scene.h"
#include "scene_test_support.h"

namespace {

namespace fs = std::filesystem;
using scene_test::chain;
using scene_test::runOf;

// Writes `run` to a file of its own and returns the file's bytes.
std::string writtenScene(RunState& run) {
  scene_test::TempFolder folder;
  const fs::path file = folder.path() / "out.scene";
  scene_test::setSceneFile(run, file.string());
  EXPECT_EQ(0, writeScene(run));
  return scene_test::readBytes(file);
}

std::vector<std::string> crlfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2) {
    lines.push_back(bytes.substr(from, at - from));
  }
  EXPECT_EQ(bytes.size(), from) << "bytes after the last CR LF";
  return lines;
}

// Golden scenes sit in tests/golden/scene, CR LF and all. RIGMINT_UPDATE_GOLDEN=1 rewrites
// them from the current output, to be read over before they are committed.
void expectGolden(const std::string& name, const std::string& actual) {
  const fs::path golden = fs::path(RIGMINT_GOLDEN_DIR) / "scene" / (name + ".scene");
  if (std::getenv("RIGMINT_UPDATE_GOLDEN") != nullptr) scene_test::writeBytes(golden, actual);
  const std::string expected = scene_test::readBytes(golden);
  ASSERT_FALSE(expected.empty()) << "missing " << golden;
  if (expected == actual) return;
  const std::vector<std::string> want = crlfLines(expected);
  const std::vector<std::string> got = crlfLines(actual);
  for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
    const std::string w = i < want.size() ? want[i] : "(end)";
    const std::string g = i < got.size() ? got[i] : "(end)";
    ASSERT_EQ(w, g) << name << " line " << i + 1;
  }
  FAIL() << name << ": same lines, different bytes";
}

struct GoldenCase {
  const char* name;
  std::function<RunState()> run;
};

const GoldenCase kGoldenCases[] = {
    {"no_chains", [] { return runOf({}); }},
    // A-B-C and C-D: C's bone is reused, D hangs from it. B-C falls in z and C-D in x, so
    // their offsets are negative zeros; C-D is level, so its pitch is one too.
    {"overview_run",
     [] {
       return runOf({chain('1', {{1, 0, 0, 0}, {2, 0, 1, 0}, {3, 0.5, 1.5, -0.25}}),
                     chain('2', {{3, 0.5, 1.5, -0.25}, {4, -0.5, 1.5, -0.25}})});
     }},
    // Captured as B-D, A-B-C: ordering puts A-B-C first, so B-D reuses B's bone and both
    // segments from B are written as TRANS2. Every option differs from its default; the
    // control colour Gray is written as 7.
    {"branch",
     [] {
       RunState run = runOf({chain('1', {{2, 1, 3, 3}, {4, 1, 3, 5}}),
                             chain('2', {{1, 1, 2, 3}, {2, 1, 3, 3}, {3, 2, 3, 3}})});
       run.controlColor = 6;
       run.controlActive = 1;
       run.controlVisible = 0;
       run.controlLength = 0.25;
       run.transformColor = 4;
       run.transformActive = 1;
       run.transformVisible = 0;
       run.transformRate = 0.5;
       return run;
     }},
    // Q-A-B-B-A then A-C: A and B each get two bones within the first chain, B-B is a
    // zero-length segment (laid level, no not-a-number), and A-C hangs from A's last bone, 5.
    {"repeated_point",
     [] {
       return runOf(
           {chain('1', {{9, 0, 0, 0}, {1, 0, 0, 1}, {2, 1, 0, 1}, {2, 1, 0, 1}, {1, 0, 0, 1}}),
            chain('2', {{1, 0, 0, 1}, {3, 0, -1, 1}})});
     }},
};

TEST(SceneWriter, GoldenScenes) {
  for (const GoldenCase& c : kGoldenCases) {
    SCOPED_TRACE(c.name);
    RunState run = c.run();
    expectGolden(c.name, writtenScene(run));
  }
}

TEST(SceneWriter, SceneWithoutChainsIsHeaderThenTail) {
  RunState run = runOf({});
  const std::vector<std::string> lines = crlfLines(writtenScene(run));
  ASSERT_EQ(15u + 65u, lines.size());
  EXPECT_EQ("LWSC", lines.front());
  EXPECT_EQ("EndBehavior 1", lines[14]);
  EXPECT_EQ("", lines[15]);
  EXPECT_EQ("ShowFieldChart 0", lines.back());
}

// Only a zero-length segment is mended; other non-finite values reach the file as they are.
TEST(SceneWriter, NonFiniteGeometryIsWrittenAsIs) {
  RunState run = runOf({chain('1', {{1, 0, 0, 0}, {2, 0, 0, 1}})});
  run.transformRate = std::numeric_limits<double>::infinity();
  const std::vector<std::string> lines = crlfLines(writtenScene(run));
  // 0 * -inf is not a number, 1 * -inf stays infinite.
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                   "BoneRestPosition -1.#IND00 -1.#IND00 -1.#INF00"));
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "BoneRestLength 1.#INF00"));
}

// Enough chains that the text passes through the output buffer many times over: no byte may be
// lost or doubled at a buffer's edge, and every number must arrive whole.
TEST(SceneWriter, LargeSceneCrossesBufferEdgesIntact) {
  constexpr int kChains = 3000;
  std::vector<Chain> chains;
  for (int i = 0; i < kChains; ++i) {
    const double x = i * 0.001;
    chains.push_back(
        chain('c', {{3 * i + 1, x, 0, 0}, {3 * i + 2, x, 1, -1}, {3 * i + 3, x, 2, 0}}));
  }
  RunState run = runOf(std::move(chains));
  const std::string bytes = writtenScene(run);
  ASSERT_GT(bytes.size(), 10u * 64 * 1024);
  const std::vector<std::string> lines = crlfLines(bytes);
  ASSERT_EQ(15u + kChains * (15u + 16u + 16u) + kChains * 2u * 16u + 65u, lines.size());
  int control = 0;
  int trans = 0;
  for (const std::string& line : lines) {
    ASSERT_EQ(std::string::npos, line.find_first_of("\r\n")) << line;
    if (line.rfind("BoneName CONTROL", 0) == 0) {
      ASSERT_EQ("BoneName CONTROL" + std::to_string(++control), line);
    } else if (line.rfind("BoneName TRANS", 0) == 0) {
      const int start = 3 * (trans / 2) + 1 + trans % 2;
      ASSERT_EQ("BoneName TRANS" + std::to_string(start), line);
      ++trans;
    } else if (line.rfind("BoneRestLength ", 0) == 0) {
      ASSERT_TRUE(line == "BoneRestLength 1.000000" || line == "BoneRestLength 1.414214") << line;
    }
  }
  EXPECT_EQ(3 * kChains, control);
  EXPECT_EQ(2 * kChains, trans);
  EXPECT_EQ(3 * kChains, run.chains.back().points.back().boneNumber);
}

}  // namespace
