/*
 * Runs whole inputs through readMeshFile and readMeshBytes and checks what comes out: the format
 * chosen from the bytes, the frame of points and normals, layer lookup, and the example files.
 * Byte strings come from the builders in the support header, and the fixture puts them on disk
 * where a real path matters. Failures are compared as complete messages through messageOf, so a
 * change of wording breaks these tests. Points read from OBJ are already turned into the scene's
 * frame here, which is why expected z values differ in sign from the text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "program/readers/mesh.h"
#include "tests/readers/reader_test_support.h"

namespace rigmint {
namespace {

using test::messageOf;
using test::polygonsText;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

// RIGMINT_SOURCE_DIR must be defined when compiling; the path does not depend on the directory the
// tests are started from unless that macro is relative.
std::string example(const std::string& name) {
  return std::string(RIGMINT_SOURCE_DIR) + "/examples/" + name;
}

// A fresh folder for one test's files.
class ReadMeshFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so tests of this fixture do not share a folder even when run
    // side by side.
    dir_ =
        fs::path(::testing::TempDir()) /
        ("readers_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // An aborted run can leave its folder behind. Removing a path that does not exist is no error,
    // so the first run passes here too.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    // Binary mode keeps line ends and LWO bytes as given. The temporary stream is destroyed at the
    // end of this statement, which flushes and closes the file before a reader opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path dir_;
};

TEST_F(ReadMeshFile, RefusesFilesThatCannotBeRead) {
  const std::string missing = (dir_ / "missing.obj").string();
  EXPECT_EQ(messageOf([&] { readMeshFile(missing); }),
            missing + ": cannot open: No such file or directory");
  // SetUp has created the folder, so this path exists and the fault must be its kind, not its
  // absence.
  EXPECT_EQ(messageOf([&] { readMeshFile(dir_.string()); }),
            dir_.string() + ": cannot read: is a directory");
  const std::string empty = write("empty.lwo", "");
  EXPECT_EQ(messageOf([&] { readMeshFile(empty); }), empty + ": empty file");
}

TEST_F(ReadMeshFile, RecognisesTheFormatByContentNotByName) {
  const std::string lwo = write("looks.obj", test::form("LWOB", test::pnts({{1, 2, 3}})));
  EXPECT_EQ(readMeshFile(lwo).layers.at(0).points, (test::Points{{1, 2, 3}}));
  const std::string obj = write("looks.lwo", "v 4 5 6\n");
  // The sign shows the route taken: z 6 comes back as -6 because the bytes were read as OBJ with y
  // up by default, while the LWOB point above keeps its z of 3.
  EXPECT_EQ(readMeshFile(obj).layers.at(0).points, (test::Points{{4, 5, -6}}));
  const std::string bad = write("bad.obj", "v 1 2\n");
  EXPECT_EQ(messageOf([&] { readMeshFile(bad); }), bad + ":1: v needs 3 coordinates, has 2");
}

// Each coordinate with its sign bit, so that 0 and -0 differ.
std::vector<std::string> exactly(const test::Points& points) {
  std::vector<std::string> out;
  for (const auto& p : points) {
    std::string text;
    // Comparing doubles with == takes 0 and -0 as equal, so the sign is written as text: -3 gives
    // "-3.000000 ". The absolute value keeps to_string from adding a second minus.
    for (const double c : p)
      text += (std::signbit(c) ? "-" : "+") + std::to_string(std::abs(c)) + " ";
    out.push_back(text);
  }
  return out;
}

// OBJ is right-handed, the scene left-handed: z is turned around (y up) or becomes y (z up),
// and a zero that moves is +0 whatever its sign in the file. LWO points stay as they are.
TEST(SceneFrame, ObjPointsTurnIntoTheSceneFrameAndLwoPointsStay) {
  // The normals of a mesh turn with its points.
  const std::string obj =
      "v 1 2 3\nv 0 -0 0\nv -0 0 -0\nv 0 -4 -5\nl 1 2 3 4\n"
      "vn 1 2 3\nvn 0 -0 0\nvn -0 0 -0\nvn 0 -4 -5\nf 1//1 2//2 3//3 4//4\n";
  // One expected list serves both points and normals, since the vn rows repeat the v rows. For 1 2
  // 3, y up gives 1 2 -3 and z up gives 1 3 2.
  const struct {
    ObjUp up;
    test::Points points;
  } cases[] = {
      {ObjUp::kY, {{1, 2, -3}, {0, -0.0, 0}, {-0.0, 0, 0}, {0, -4, 5}}},
      {ObjUp::kZ, {{1, 3, 2}, {0, 0, 0}, {-0.0, -0.0, 0}, {0, -5, -4}}},
  };
  for (const auto& c : cases) {
    const Mesh mesh = readMeshBytes(obj, "t.obj", c.up);
    EXPECT_EQ(mesh.format, MeshFormat::kObj);
    EXPECT_EQ(exactly(mesh.layers.at(0).points), exactly(c.points)) << (c.up == ObjUp::kZ);
    EXPECT_EQ(exactly(mesh.layers.at(0).normals), exactly(c.points)) << (c.up == ObjUp::kZ);
  }
  // The up axis is passed for LWO as well, to show that it changes nothing there, not even the
  // sign of a zero.
  for (const ObjUp up : {ObjUp::kY, ObjUp::kZ}) {
    const Mesh lwo =
        readMeshBytes(test::form("LWOB", test::pnts({{1, 2, 3}, {0, 0, -0.0f}})), "t.lwo", up);
    EXPECT_EQ(lwo.format, MeshFormat::kLwo);
    EXPECT_EQ(exactly(lwo.layers.at(0).points), exactly({{1, 2, 3}, {0, 0, -0.0}}));
  }
}

TEST(Layers, ALayerTheFileDoesNotHaveIsAnInputErrorListingItsLayers) {
  const Mesh lwo2 =
      readMeshBytes(test::form("LWO2", test::layr(0, "a") + test::layr(1, "b")), "two.lwo");
  // Callers ask by the number shown to users, one above the stored one: 1 finds the layer numbered
  // 0, and 2 the layer numbered 1.
  EXPECT_EQ(layerForNumber(lwo2, 1, "two.lwo").number, 0);
  EXPECT_EQ(layerForNumber(lwo2, 2, "two.lwo").number, 1);
  for (const int n : {0, 3, -1}) {
    EXPECT_EQ(messageOf([&] { layerForNumber(lwo2, n, "two.lwo"); }),
              "two.lwo: no layer " + std::to_string(n) + "; layers: 1, 2");
  }
  const Mesh obj = readMeshBytes("v 0 0 0\n", "one.obj");
  // Comparing addresses proves that the result refers to the mesh's own layer and is no copy, so
  // the mesh must outlive it.
  EXPECT_EQ(&layerForNumber(obj, 1, "one.obj"), &obj.layers[0]);
  EXPECT_EQ(messageOf([&] { layerForNumber(obj, 2, "one.obj"); }),
            "one.obj: no layer 2; layers: 1");
  Mesh many;
  std::string listed;
  for (int i = 0; i < 35; ++i) {
    // Stored numbers 0, 2, ... 68 are shown as 1, 3, ... 69. Asking for 2 must fail although a
    // second layer exists, because lookup goes by number and not by position.
    many.layers.emplace_back().number = 2 * i;
    // The message names the first 30 layers, 1 to 59, and counts the other 35 - 30 = 5.
    if (i < 30) listed += (i == 0 ? "" : ", ") + std::to_string(2 * i + 1);
  }
  EXPECT_EQ(messageOf([&] { layerForNumber(many, 2, "many.lwo"); }),
            "many.lwo: no layer 2; layers: " + listed + " and 5 more");
}

// The example LWO files hold the OBJ files' numbers as they stand, which in the LWO's
// left-handed frame is the OBJ drawing mirrored front to back.
test::Points mirrored(test::Points points) {
  // Reading the OBJ negated z, so negating it again gives back the file's own number. Subtracting
  // from 0.0 turns a zero into +0, where a unary minus would give -0.
  for (auto& p : points) p[2] = 0.0 - p[2];
  return points;
}

TEST(Examples, HandIsTheSameSkeletonInObjLwo2AndLwob) {
  // The layer is copied out, because the mesh returned by the call is gone at the end of this
  // statement.
  const MeshLayer obj = readMeshFile(example("hand.obj")).layers.at(0);
  EXPECT_EQ(obj.points.size(), 17u);
  EXPECT_THAT(polygonsText(obj), ElementsAre("0 1 : Hand Forearm", "1 2 3 4 : Hand Thumb",
                                             "1 5 6 7 : Hand Index", "1 8 9 10 : Hand Middle",
                                             "1 11 12 13 : Hand Ring", "1 14 15 16 : Hand Little"));
  for (const char* name : {"hand_lwo2.lwo", "hand_lwob.lwo"}) {
    const Mesh lwo = readMeshFile(example(name));
    ASSERT_EQ(lwo.layers.size(), 1u) << name;
    const MeshLayer& layer = lwo.layers[0];
    EXPECT_EQ(layer.number, 0) << name;
    EXPECT_EQ(layer.points, mirrored(obj.points)) << name;
    // An ASSERT, since the loop below indexes both lists by the OBJ's count.
    ASSERT_EQ(layer.polygons.size(), obj.polygons.size()) << name;
    for (size_t i = 0; i < obj.polygons.size(); ++i) {
      EXPECT_EQ(layer.polygons[i].points, obj.polygons[i].points) << name << " " << i;
      // The OBJ object has no counterpart; the group is the surface.
      EXPECT_THAT(layer.polygons[i].names, ElementsAre(obj.polygons[i].names.at(1)))
          << name << " " << i;
    }
  }
}

TEST(Examples, BipedLwo2HoldsTheObjBodyAsLayerOneAndAStaffAsLayerTwo) {
  const MeshLayer obj = readMeshFile(example("biped.obj")).layers.at(0);
  EXPECT_THAT(polygonsText(obj),
              ElementsAre("0 1 2 3 4 5 : Biped Spine Center", "2 6 7 8 9 : Biped Arm Left",
                          "2 10 11 12 13 : Biped Arm Right", "0 14 15 16 17 : Biped Leg Left",
                          "0 18 19 20 21 : Biped Leg Right"));
  const Mesh lwo = readMeshFile(example("biped.lwo"));
  EXPECT_EQ(shownLayerNumbers(lwo), "1, 2");
  const MeshLayer& body = layerForNumber(lwo, 1, "biped.lwo");
  EXPECT_EQ(body.points, mirrored(obj.points));
  EXPECT_THAT(
      polygonsText(body),
      ElementsAre("0 1 2 3 4 5 : Spine Center", "2 6 7 8 9 : Arm Left", "2 10 11 12 13 : Arm Right",
                  "0 14 15 16 17 : Leg Left", "0 18 19 20 21 : Leg Right"));
  const MeshLayer& staff = layerForNumber(lwo, 2, "biped.lwo");
  EXPECT_EQ(staff.points.size(), 3u);
  EXPECT_THAT(polygonsText(staff), ElementsAre("0 1 2 : Prop Staff"));
}

TEST(Examples, TreeBranchesStartAtPointsOfEarlierChains) {
  const MeshLayer tree = readMeshFile(example("tree.obj")).layers.at(0);
  EXPECT_EQ(tree.points.size(), 15u);
  EXPECT_THAT(polygonsText(tree),
              ElementsAre("0 1 2 3 4 : Tree Trunk", "1 5 6 7 : Tree Branch", "2 8 9 : Tree Branch",
                          "3 10 11 : Tree Branch", "6 12 13 : Tree Twig", "8 14 : Tree Twig"));
  // Point 8 is where the last twig starts, in the middle of a branch. The coordinates are sums of
  // powers of two, so exact comparison holds.
  EXPECT_EQ(tree.points.at(8), (std::array<double, 3>{-0.25, 1.25, 0}));
  EXPECT_EQ(tree.points.at(14), (std::array<double, 3>{-0.375, 1, 0.25}));
}

TEST(Examples, MixedElementKindsKeepFileOrder) {
  const MeshLayer mixed =
      readMeshFile(std::string(RIGMINT_SOURCE_DIR) + "/tests/readers/data/mixed_kinds.obj")
          .layers.at(0);
  // Polygons of one point stand between longer ones, so grouping them by element kind would change
  // this list.
  EXPECT_THAT(polygonsText(mixed), ElementsAre("0 1 2 : Mixed", "3 : Mixed", "2 3 4 : Mixed",
                                               "4 : Mixed", "5 : Mixed", "5 0 : Mixed"));
}

}  // namespace
}  // namespace rigmint
