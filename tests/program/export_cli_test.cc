// rigmint export, convert into glTF and BVH, and convert of many files, run as a user runs them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "run_rigmint.h"
#include "tests/export/gltf_check.h"

namespace rigmint::testing {
namespace {

using ::testing::HasSubstr;

using ExportCli = WorkDir;

const char kSkeleton[] = "v 0 0 0\nv 0 1 0\nv 0 2 1\nv 1 2 0\nl 1 2 3\nl 2 4\n";

TEST_F(ExportCli, ConvertAndExportOfTheSceneWriteTheSameBytes) {
  writeFile(dir_ / "y.obj", kSkeleton);
  for (const std::string ext : {"gltf", "glb", "bvh"}) {
    SCOPED_TRACE(ext);
    const Result converted = run(dir_, {"convert", "y.obj", "-o", "direct." + ext});
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.out, "wrote direct." + ext + ": 3 bones\n");
    ASSERT_EQ(run(dir_, {"convert", "y.obj"}).status, 0);
    ASSERT_EQ(run(dir_, {"export", "y.lws", "-o", "via." + ext}).status, 0);
    EXPECT_EQ(readFile(dir_ / ("direct." + ext)), readFile(dir_ / ("via." + ext)));
    // -o - puts the same bytes on standard output and the result line on standard error.
    const Result piped = run(dir_, {"export", "y.lws", "-o", "-", "--format", ext});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, readFile(dir_ / ("direct." + ext)));
    EXPECT_EQ(piped.err, "wrote standard output: 3 bones\n");
  }
  // OBJ and BVH are both right-handed with y up: point 3 lands where the OBJ file has it, one
  // up and one along +z from point 2 (the scene holds it at z = -1 and the export turns z).
  EXPECT_THAT(readFile(dir_ / "direct.bvh"), HasSubstr("OFFSET 0 1 1\n"));
}

TEST_F(ExportCli, BadInputWritesNothing) {
  writeFile(dir_ / "a.obj", "l 1 2\n");
  writeFile(dir_ / "bad.lws", "LWSC\n1\nAddBone\nBoneName TRANS1\nBoneRestLength x\n");
  writeFile(dir_ / "out.glb", "old");
  const Result bad = run(dir_, {"export", "bad.lws", "-o", "out.glb"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.err, HasSubstr("bad.lws:"));
  EXPECT_THAT(bad.err, HasSubstr("nothing written to out.glb"));
  const Result usage = run(dir_, {"export", "bad.lws", "-o", "out.lws"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_THAT(usage.err, HasSubstr("the output must be .gltf, .glb or .bvh"));
  EXPECT_EQ(readFile(dir_ / "out.glb"), "old");
  EXPECT_EQ(listing(dir_), (std::set<std::string>{"a.obj", "bad.lws", "out.glb"}));
}

// The extension says what is written, in any case; --format writes its format under any name
// (refusals are in convert_errors_test); a name without an extension is a scene, as ever.
TEST_F(ExportCli, OutputsAreTheFormatTheirNameOrFormatSays) {
  writeFile(dir_ / "y.obj", kSkeleton);
  const struct {
    std::vector<std::string> args;
    std::string output;
    std::string starts;
  } cases[] = {
      {{"convert", "y.obj", "-o", "RIG.GLB"}, "RIG.GLB", "glTF"},
      {{"convert", "y.obj", "-o", "rig.fbx", "--format", "glb"}, "rig.fbx", "glTF"},
      {{"convert", "y.obj", "-o", "rig.Bvh", "--format", "bvh"}, "rig.Bvh", "HIERARCHY"},
      {{"convert", "y.obj", "-o", "rig"}, "rig", "LWSC"},
      {{"export", "rig", "-o", "rig.data", "--format", "gltf"}, "rig.data", "{"},
  };
  for (const auto& c : cases) {
    const Result r = run(dir_, c.args);
    ASSERT_EQ(r.status, 0) << c.output << ": " << r.err;
    EXPECT_EQ(readFile(dir_ / c.output).substr(0, c.starts.size()), c.starts) << c.output;
  }
}

// A chain of more bones than one glTF skin holds: the glTF is refused with the number, nothing
// is written, and BVH, which the refusal points to, takes it.
TEST_F(ExportCli, ARigTooLargeForGltfIsRefusedAndGoesToBvh) {
  constexpr int kSegments = 65536;
  std::string obj, line = "l";
  for (int k = 0; k <= kSegments; ++k) {
    obj += "v 0 " + std::to_string(k) + " 0\n";
    line += ' ' + std::to_string(k + 1);
  }
  writeFile(dir_ / "long.obj", obj + line + '\n');
  ASSERT_EQ(run(dir_, {"convert", "long.obj"}).status, 0);
  writeFile(dir_ / "out.glb", "old");
  const Result refused = run(dir_, {"export", "long.lws", "-o", "out.glb"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "rigmint: long.lws: the rig needs at least 65537 joints (bones and tips); one glTF "
            "skin holds at most 65536: export it as BVH; nothing written to out.glb\n");
  EXPECT_EQ(readFile(dir_ / "out.glb"), "old");
  const Result bvh = run(dir_, {"export", "long.lws", "-o", "long.bvh"});
  EXPECT_EQ(bvh.status, 0) << bvh.err;
  EXPECT_EQ(bvh.out, "wrote long.bvh: 65536 bones\n");
}

// `scene` with the value of `key` in the block of bone `bone` set to `value`.
std::string withValue(std::string scene, const std::string& bone, const std::string& key,
                      const std::string& value) {
  const std::size_t block = scene.find("BoneName " + bone + "\r\n");
  const std::size_t at = scene.find(key + ' ', block);
  scene.replace(at, scene.find('\r', at) - at, key + ' ' + value);
  return scene;
}

// Numbers single floats can not hold, or lengths too small to give a direction: every file
// written is valid (the preview's too) (no null, no NaN, no infinity, bounds that hold), and a bone
// that can not be written is left out with a warning that names the file, the line and the bone.
TEST_F(ExportCli, BonesThatCanNotBeWrittenFinitelyAreLeftOut) {
  writeFile(dir_ / "y.obj", kSkeleton);
  ASSERT_EQ(run(dir_, {"convert", "y.obj"}).status, 0);
  const std::string scene = readFile(dir_ / "y.lws");
  const struct {
    std::string bone, key, value;
    bool leftOut;
  } cases[] = {
      {"TRANS2", "BoneRestLength", "1e-320", true},  // ends where it starts
      {"TRANS2", "BoneRestLength", "4.9e-324", true},
      {"TRANS2", "BoneRestLength", "1e308", true},
      {"TRANS2", "BoneRestLength", "-1e308", true},
      {"TRANS2", "BoneRestLength", "5.6e-7", false},  // short, but a direction in floats
      {"CONTROL2", "BoneRestPosition", "0 1e308 0", true},
      {"CONTROL2", "BoneRestPosition", "1e39 0 0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bone + ' ' + c.key + ' ' + c.value);
    writeFile(dir_ / "odd.lws", withValue(scene, c.bone, c.key, c.value));
    for (const std::string ext : {"gltf", "glb", "bvh"}) {
      SCOPED_TRACE(ext);
      fs::remove(dir_ / ("odd." + ext));
      const Result r = run(dir_, {"export", "odd.lws", "-o", "odd." + ext});
      EXPECT_EQ(r.err.find("warning: bone") != std::string::npos, c.leftOut) << r.err;
      if (c.leftOut) {
        EXPECT_THAT(r.err,
                    ::testing::ContainsRegex("rigmint: odd\\.lws:[0-9]+: warning: bone TRANS"));
      }
      if (r.status != 0) {
        EXPECT_FALSE(fs::exists(dir_ / ("odd." + ext)));
        continue;
      }
      const std::string written = readFile(dir_ / ("odd." + ext));
      if (ext == "bvh") {
        std::string lower = written;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(lower.find("nan"), std::string::npos);
        EXPECT_EQ(lower.find("inf"), std::string::npos);
      } else {
        EXPECT_EQ(gltfProblem(written, ext == "glb"), "");
      }
    }
    // The picture of such a rig draws what it can, with finite numbers only.
    const Result picture = run(dir_, {"preview", "odd.lws", "-o", "odd.svg"});
    EXPECT_EQ(picture.status, 0) << picture.err;
    EXPECT_EQ(picture.err.find("runtime error"), std::string::npos) << picture.err;
    const std::string svg = readFile(dir_ / "odd.svg");
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
  }
  // Points beyond single precision from an OBJ file: no bone can be written.
  writeFile(dir_ / "big.obj", "v 0 0 0\nv 1e39 0 0\nv 1e39 1e39 0\nl 1 2 3\n");
  const Result big = run(dir_, {"convert", "big.obj", "-o", "big.glb"});
  EXPECT_EQ(big.status, 2);
  EXPECT_THAT(big.err, HasSubstr("rigmint: big.obj: the rig has no bones to export"));
  EXPECT_FALSE(fs::exists(dir_ / "big.glb"));
  // Converting, the scene is a private file of the run: its warnings name the skeleton and
  // the bone, not a line of a file the user never sees.
  writeFile(dir_ / "far.obj", "v 0 0 0\nv 0 1 0\nv 0 1e39 0\nl 1 2 3\n");
  const Result far = run(dir_, {"convert", "far.obj", "-o", "far.glb"});
  EXPECT_EQ(far.status, 0) << far.err;
  EXPECT_THAT(far.err, HasSubstr("rigmint: far.obj: warning: bone TRANS2 "));
  EXPECT_THAT(far.err, ::testing::Not(::testing::ContainsRegex("far\\.obj:[0-9]")));
}

TEST_F(ExportCli, ManyFilesGoOnPastAFailureAndExitWithTheWorstStatus) {
  writeFile(dir_ / "one.obj", kSkeleton);
  writeFile(dir_ / "two.obj", kSkeleton);
  writeFile(dir_ / "broken.obj", "v 0 0 0\nl 1 9\n");
  const Result r = run(dir_, {"convert", "one.obj", "broken.obj", "two.obj", "--out-dir", "out",
                              "--format", "glb", "-j", "2", "--transform-rate", "0.5"});
  EXPECT_EQ(r.status, 2);
  // Not on a terminal: the results and the summary only, no progress line.
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  EXPECT_THAT(r.out, HasSubstr("wrote out/one.glb: 3 bones\n"));
  EXPECT_THAT(r.out, HasSubstr("wrote out/two.glb: 3 bones\n"));
  EXPECT_THAT(r.out, HasSubstr("failed broken.obj (exit status 2)\n"));
  EXPECT_THAT(r.out, HasSubstr("converted 2 of 3 files, 1 failed, in "));
  EXPECT_THAT(r.err, HasSubstr("broken.obj"));
  EXPECT_EQ(listing(dir_ / "out"), (std::set<std::string>{"one.glb", "two.glb"}));
  // Each file as it would be alone, the shared options passed on.
  ASSERT_EQ(run(dir_, {"convert", "one.obj", "-o", "alone.glb", "--transform-rate", "0.5"}).status,
            0);
  EXPECT_EQ(readFile(dir_ / "out/one.glb"), readFile(dir_ / "alone.glb"));
  // Scenes beside the inputs by default; all well gives 0.
  const Result scenes = run(dir_, {"convert", "one.obj", "two.obj"});
  EXPECT_EQ(scenes.status, 0) << scenes.err;
  EXPECT_TRUE(fs::exists(dir_ / "one.lws") && fs::exists(dir_ / "two.lws"));
}

}  // namespace
}  // namespace rigmint::testing
