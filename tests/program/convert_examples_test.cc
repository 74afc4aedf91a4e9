// `rigmint convert` end to end through the real plug-in module: the bundled examples against
// reviewed scenes, the options, the selection and the layer reaching the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run_rigmint.h"

namespace rigmint::testing {
namespace {

using ConvertExamplesTest = WorkDir;

std::string wrote(const std::string& scene, int control, int transform) {
  return "wrote " + scene + ": " + std::to_string(control) + " control bones, " +
         std::to_string(transform) + " transform bones\n";
}

// The lines of a scene, without their CR LF.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    result.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return result;
}

// The lines of the bone block named `name` (the first one of that name), from its BoneName line.
std::vector<std::string> bone(const std::string& text, const std::string& name) {
  const std::vector<std::string> all = lines(text);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] != "BoneName " + name) continue;
    std::size_t end = i + 1;
    while (end < all.size() && all[end] != "AddBone" && !all[end].empty()) ++end;
    return {all.begin() + static_cast<long>(i), all.begin() + static_cast<long>(end)};
  }
  return {};
}

TEST_F(ConvertExamplesTest, ExamplesGiveTheReviewedScenes) {
  const struct {
    std::vector<std::string> args;
    const char* golden;
    int control, transform;
  } cases[] = {
      // OBJ is right-handed, the scene left-handed: the scene of an OBJ drawing is that of the
      // same numbers in an LWO file with z turned around. The LWO examples hold the OBJ
      // examples' numbers as they stand.
      {{"hand.obj"}, "hand_obj.lws", 17, 16},  {{"hand_lwo2.lwo"}, "hand.lws", 17, 16},
      {{"hand_lwob.lwo"}, "hand.lws", 17, 16}, {{"biped.obj"}, "biped_obj.lws", 22, 21},
      {{"biped.lwo"}, "biped.lws", 22, 21},    {{"biped.lwo", "--layer", "2"}, "staff.lws", 3, 2},
      {{"tree.obj"}, "tree.lws", 15, 14},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"convert", kExamples + c.args[0], "-o", "out.lws"};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const Result r = run(dir_, args);
    EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, wrote("out.lws", c.control, c.transform)) << c.args[0];
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(readFile(dir_ / "out.lws") == readFile(kGolden + c.golden))
        << c.args[0] << " differs from " << c.golden;
  }
}

TEST_F(ConvertExamplesTest, SceneDefaultsToTheInputBesideItAndReplacesAnOldOne) {
  fs::copy_file(kExamples + "tree.obj", dir_ / "tree.obj");
  writeFile(dir_ / "tree.lws", "an older scene\n");
  const Result r = run(dir_, {"convert", "tree.obj"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, wrote("tree.lws", 15, 14));
  EXPECT_TRUE(readFile(dir_ / "tree.lws") == readFile(kGolden + "tree.lws"));
  EXPECT_EQ(listing(dir_), (std::set<std::string>{"tree.obj", "tree.lws"}));
}

TEST_F(ConvertExamplesTest, OptionsReachTheFile) {
  const Result r = run(dir_, {"convert",
                              kExamples + "hand.obj",
                              "-o",
                              "out.lws",
                              "--control-color",
                              "red",
                              "--control-active",
                              "on",
                              "--control-visible",
                              "off",
                              "--control-length",
                              "2.5",
                              "--transform-color",
                              "6",
                              "--transform-active",
                              "yes",
                              "--transform-visible",
                              "0",
                              "--transform-rate",
                              "0.5"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string scene = readFile(dir_ / "out.lws");
  // The wrist, 0.25 above the elbow, and the forearm's bone from elbow to wrist at half length,
  // centred: a quarter of the way up, pointing straight up.
  EXPECT_EQ(bone(scene, "CONTROL2"),
            (std::vector<std::string>{"BoneName CONTROL2", "ShowBone 0 4", "BoneActive 1",
                                      "BoneRestPosition 0.000000 0.250000 0.000000",
                                      "BoneRestDirection 0.000000 0.000000 0.000000",
                                      "BoneRestLength 2.500000", "ScaleBoneStrength 0",
                                      "BoneStrength 1.000000", "BoneMotion (unnamed)", "  9", "  1",
                                      "  0.000000 0.250000 0.000000 0 0 0 1 1 1", "  0 0 0 0 0",
                                      "EndBehavior 1", "ParentObject 1"}));
  EXPECT_EQ(bone(scene, "TRANS1"),
            (std::vector<std::string>{"BoneName TRANS1", "ShowBone 0 7", "BoneActive 1",
                                      "BoneRestPosition 0.000000 0.062500 0.000000",
                                      "BoneRestDirection 0.000000 -90.000000 0",
                                      "BoneRestLength 0.125000", "ScaleBoneStrength 0",
                                      "BoneStrength 1.0", "BoneMotion (unnamed)", "  9", "  1",
                                      "  0.000000 0.062500 0.000000 0.000000 -90.000000 0 1 1 1",
                                      "  0 0 0 0 0", "EndBehavior 1", "ParentObject 1"}));
  // Every bone of a kind carries the same options.
  const std::string defaults = readFile(kGolden + "hand.lws");
  auto count = [](const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (const std::string& l : lines(text)) n += l == line;
    return n;
  };
  EXPECT_EQ(count(scene, "ShowBone 0 4"), 17u);
  EXPECT_EQ(count(scene, "ShowBone 0 7"), 16u);
  EXPECT_EQ(count(scene, "BoneActive 1"), 33u);
  EXPECT_EQ(count(scene, "BoneRestLength 2.500000"), 17u);
  EXPECT_EQ(lines(scene).size(), lines(defaults).size());
}

TEST_F(ConvertExamplesTest, SelectConvertsOnlyTheNamedPolygons) {
  const struct {
    const char* input;
    std::vector<std::string> names;
    int control, transform;
    const char* firstRoot;  // rest position of CONTROL1
  } cases[] = {
      // Both arms hang from the chest, which the first arm gives its bone.
      {"biped.obj", {"Arm"}, 9, 8, "BoneRestPosition 0.000000 1.500000 0.000000"},
      {"biped.lwo", {"Arm"}, 9, 8, "BoneRestPosition 0.000000 1.500000 0.000000"},
      // A group name that is a side picks an arm and a leg, which share no point.
      {"biped.obj", {"Left"}, 10, 8, "BoneRestPosition 0.000000 1.500000 0.000000"},
      {"biped.lwo", {"Left"}, 10, 8, "BoneRestPosition 0.000000 1.500000 0.000000"},
      {"biped.obj", {"Spine", "Leg"}, 14, 13, "BoneRestPosition 0.000000 1.000000 0.000000"},
      {"hand.obj", {"Forearm"}, 2, 1, "BoneRestPosition 0.000000 0.000000 0.000000"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"convert", kExamples + c.input, "-o", "out.lws"};
    for (const std::string& name : c.names) args.insert(args.end(), {"--select", name});
    const Result r = run(dir_, args);
    EXPECT_EQ(r.status, 0) << c.input << ": " << r.err;
    EXPECT_EQ(r.out, wrote("out.lws", c.control, c.transform)) << c.input << " " << c.names[0];
    const std::vector<std::string> root = bone(readFile(dir_ / "out.lws"), "CONTROL1");
    ASSERT_GT(root.size(), 3u);
    EXPECT_EQ(root[3], c.firstRoot) << c.input << " " << c.names[0];
  }
  // The same names pick the same polygons from the OBJ groups and the LWO surfaces and parts.
  const Result fromObj =
      run(dir_, {"convert", kExamples + "biped.obj", "-o", "obj.lws", "--select", "Right"});
  const Result fromLwo =
      run(dir_, {"convert", kExamples + "biped.lwo", "-o", "lwo.lws", "--select", "Right"});
  EXPECT_EQ(fromObj.status, 0) << fromObj.err;
  EXPECT_EQ(fromLwo.status, 0) << fromLwo.err;
  EXPECT_EQ(fromObj.out.substr(fromObj.out.find(':')), fromLwo.out.substr(fromLwo.out.find(':')));
  EXPECT_NE(fromObj.out, wrote("obj.lws", 0, 0)) << "the name selects some polygons";
  // The same bones in the same hierarchy (the LWO file holds the OBJ drawing mirrored).
  auto structure = [](const std::string& scene) {
    std::vector<std::string> kept;
    for (const std::string& line : lines(scene)) {
      if (line.starts_with("BoneName ") || line.starts_with("ParentObject ")) kept.push_back(line);
    }
    return kept;
  };
  EXPECT_EQ(structure(readFile(dir_ / "obj.lws")), structure(readFile(dir_ / "lwo.lws")));
}

// `text` as a z-up OBJ file holds it: each vertex (x, y, z) of the y-up file is (x, -z, y).
std::string zUp(const std::string& text) {
  std::string out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    double x = 0, y = 0, z = 0;
    if (std::sscanf(line.c_str(), "v %lf %lf %lf", &x, &y, &z) == 3) {
      char turned[128];
      std::snprintf(turned, sizeof turned, "v %.17g %.17g %.17g", x, -z, y);
      out += std::string(turned) + "\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

// --up z reads a z-up file into the scene the y-up file gives, before welding and selection;
// for LWO files it is told to do nothing.
TEST_F(ConvertExamplesTest, UpZReadsAZUpFileAsTheYUpOne) {
  const struct {
    const char* example;
    std::vector<std::string> options;
  } cases[] = {
      {"hand.obj", {}},
      {"biped.obj", {"--select", "Left"}},
      {"unmerged.obj", {"--weld"}},
  };
  for (const auto& c : cases) {
    writeFile(dir_ / "z.obj", zUp(readFile(kExamples + c.example)));
    std::vector<std::string> yArgs = {"convert", kExamples + c.example, "-o", "y.lws"};
    std::vector<std::string> zArgs = {"convert", "z.obj", "-o", "z.lws", "--up", "z"};
    yArgs.insert(yArgs.end(), c.options.begin(), c.options.end());
    zArgs.insert(zArgs.end(), c.options.begin(), c.options.end());
    const Result y = run(dir_, yArgs);
    const Result z = run(dir_, zArgs);
    ASSERT_EQ(y.status, 0) << y.err;
    ASSERT_EQ(z.status, 0) << z.err;
    EXPECT_EQ(z.err, "");
    EXPECT_TRUE(readFile(dir_ / "z.lws") == readFile(dir_ / "y.lws")) << c.example;
  }
  const Result y = run(dir_, {"convert", kExamples + "hand.obj", "-o", "y.lws", "--up", "Y"});
  EXPECT_TRUE(readFile(dir_ / "y.lws") == readFile(kGolden + "hand_obj.lws"));
  const Result lwo =
      run(dir_, {"convert", kExamples + "hand_lwo2.lwo", "-o", "lwo.lws", "--up", "z"});
  EXPECT_EQ(lwo.status, 0);
  EXPECT_EQ(lwo.err, "rigmint: warning: " + kExamples +
                         "hand_lwo2.lwo: --up is for OBJ files; an LWO file's points are used as "
                         "they stand\n");
  EXPECT_TRUE(readFile(dir_ / "lwo.lws") == readFile(kGolden + "hand.lws"));
}

TEST_F(ConvertExamplesTest, SelectingANameNoPolygonHasIsRefused) {
  const Result r = run(dir_, {"convert", kExamples + "hand.obj", "-o", "out.lws", "--select",
                              "Thumb", "--select", "hand"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "rigmint: " + kExamples +
                       "hand.obj: layer 1 has no polygon named 'hand' (did you mean 'Hand'?); its "
                       "names: Hand, Forearm, Thumb, Index, Middle, Ring, Little\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.lws"));
  // In a batch the file without the name fails, the others go on.
  fs::copy_file(kExamples + "hand.obj", dir_ / "hand.obj");
  fs::copy_file(kExamples + "biped.obj", dir_ / "biped.obj");
  const Result batch =
      run(dir_, {"convert", "hand.obj", "biped.obj", "--select", "Thumb", "-j", "1"});
  EXPECT_EQ(batch.status, 2);
  EXPECT_NE(batch.out.find("failed biped.obj (exit status 2)\n"), std::string::npos) << batch.out;
  EXPECT_NE(batch.out.find("converted 1 of 2 files, 1 failed,"), std::string::npos) << batch.out;
  EXPECT_NE(batch.err.find("biped.obj: layer 1 has no polygon named 'Thumb'; its names: Biped,"),
            std::string::npos)
      << batch.err;
  EXPECT_TRUE(fs::exists(dir_ / "hand.lws"));
  EXPECT_FALSE(fs::exists(dir_ / "biped.lws"));
}

// f, l and p elements in one file, none sharing a point, so the bones follow the file's order:
// [1 2] [3] [4 5 6] [7] [8] [9 10], with point i at (i, 0, 0).
TEST_F(ConvertExamplesTest, MixedElementKindsKeepTheFileOrder) {
  std::string obj = "o Mixed\n";
  for (int i = 1; i <= 10; ++i) obj.append("v ").append(std::to_string(i)).append(" 0 0\n");
  obj += "vt 0 0\nl 1 2\np 3\nf 4/1 5/1 6/1\np 7 8\nl 9 -1\n";
  writeFile(dir_ / "mixed.obj", obj);
  const Result r = run(dir_, {"convert", "mixed.obj"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, wrote("mixed.lws", 10, 4));
  const std::string scene = readFile(dir_ / "mixed.lws");
  // Roots stand at their own point; every other bone one step along x from its parent.
  const struct {
    int bone;
    const char* position;
    const char* parent;
  } expected[] = {
      {1, "1.000000 0.000000 0.000000", nullptr}, {2, "1.000000 0.000000 0.000000", "1"},
      {3, "3.000000 0.000000 0.000000", nullptr}, {4, "4.000000 0.000000 0.000000", nullptr},
      {5, "1.000000 0.000000 0.000000", "4"},     {6, "1.000000 0.000000 0.000000", "5"},
      {7, "7.000000 0.000000 0.000000", nullptr}, {8, "8.000000 0.000000 0.000000", nullptr},
      {9, "9.000000 0.000000 0.000000", nullptr}, {10, "1.000000 0.000000 0.000000", "9"},
  };
  for (const auto& e : expected) {
    const std::vector<std::string> b = bone(scene, std::string("CONTROL") + std::to_string(e.bone));
    ASSERT_GE(b.size(), 14u) << e.bone;
    EXPECT_EQ(b[3], std::string("BoneRestPosition ") + e.position) << e.bone;
    EXPECT_EQ(b.back(), e.parent ? std::string("ParentObject ") + e.parent : "EndBehavior 1")
        << e.bone;
  }
  for (const char* name : {"TRANS1", "TRANS4", "TRANS5", "TRANS9"}) {
    EXPECT_FALSE(bone(scene, name).empty()) << name;
  }
}

}  // namespace
}  // namespace rigmint::testing
