// rigmint preview and convert --preview, run as a user runs them.
#include <cstdio>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/program/run_rigmint.h"

#ifdef RIGMINT_PNG_MODULE
#include <cairo.h>
#endif

namespace rigmint::testing {
namespace {

class PreviewCommand : public WorkDir {
 protected:
  // The example is copied so that commands run in dir_ can name it without a path, and their
  // output lands beside the copy.
  PreviewCommand() { fs::copy_file(kExamples + "hand.obj", dir_ / "hand.obj"); }
};

// The SVG with the legend's file name taken out, and where the text after it starts, to compare
// pictures of one rig.
std::string withoutFileName(std::string svg, const std::string& name) {
  const std::string bold = "font-weight=\"bold\">" + name + "</text>";
  const std::size_t at = svg.find(bold);
  if (at == std::string::npos) return svg;
  svg.erase(at, bold.size());
  const std::string x = "<text x=\"";
  const std::size_t next = svg.find(x, at);
  if (next != std::string::npos) svg.erase(next, svg.find('"', next + x.size()) - next);
  return svg;
}

TEST_F(PreviewCommand, DrawsASkeletonAsTheSceneItConvertsInto) {
  const Result preview = run(dir_, {"preview", "hand.obj", "-o", "hand.svg"});
  ASSERT_EQ(preview.status, 0) << preview.err;
  EXPECT_EQ(preview.out, "wrote hand.svg: 17 control bones, 16 transform bones, 0 warnings\n");
  EXPECT_EQ(preview.err, "");

  // convert --preview draws the scene it wrote; preview of that scene draws the same.
  const Result convert = run(dir_, {"convert", "hand.obj", "--preview", "scene.svg"});
  ASSERT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(convert.out, "wrote hand.lws: 17 control bones, 16 transform bones\nwrote scene.svg\n");
  ASSERT_EQ(run(dir_, {"preview", "hand.lws", "-o", "again.svg"}).status, 0);
  const std::string fromScene = readFile(dir_ / "scene.svg");
  // These match to the byte, legend included, as both pictures are of hand.lws. hand.svg was drawn
  // from hand.obj, so its legend differs and is taken out before comparing.
  EXPECT_EQ(fromScene, readFile(dir_ / "again.svg"));
  EXPECT_EQ(withoutFileName(fromScene, "hand.lws"),
            withoutFileName(readFile(dir_ / "hand.svg"), "hand.obj"));
  EXPECT_EQ(listing(dir_),
            (std::set<std::string>{"again.svg", "hand.lws", "hand.obj", "hand.svg", "scene.svg"}));
}

// The picture marks what inspect warns of, and the convert options (--weld) reach it.
TEST_F(PreviewCommand, MarksWhatInspectWarnsOf) {
  fs::copy_file(kExamples + "unmerged.obj", dir_ / "unmerged.obj");
  const Result inspect = run(dir_, {"inspect", "unmerged.obj"});
  ASSERT_EQ(inspect.status, 0) << inspect.err;
  EXPECT_NE(inspect.out.find("warnings: 1\n"), std::string::npos) << inspect.out;
  EXPECT_EQ(run(dir_, {"preview", "unmerged.obj", "-o", "u.svg"}).out,
            "wrote u.svg: 7 control bones, 4 transform bones, 1 warning\n");
  // The legend says which warning, why and what mends it, and the three roots at one place are
  // numbered apart.
  const std::string svg = readFile(dir_ / "u.svg");
  for (const char* piece : {">unmerged: points 1, 3, 5 at one place (--weld)</text>", ">H1 </text>",
                            ">H2 </text>", ">H3</text>"}) {
    EXPECT_NE(svg.find(piece), std::string::npos) << piece;
  }
  EXPECT_EQ(run(dir_, {"preview", "unmerged.obj", "-o", "u.svg", "--weld"}).out,
            "wrote u.svg: 5 control bones, 4 transform bones, 0 warnings\n");

  // A drawing split into two hierarchies, and the skeleton's warning of it.
  fs::copy_file(kExamples + "split.obj", dir_ / "split.obj");
  ASSERT_EQ(run(dir_, {"preview", "split.obj", "-o", "s.svg"}).status, 0);
  const std::string split = readFile(dir_ / "s.svg");
  for (const char* piece : {">split-hierarchy: one connected drawing gives 2 hierarchies, from "
                            "points 1, 5 (--tree)</text>",
                            ">H2</text>"}) {
    EXPECT_NE(split.find(piece), std::string::npos) << piece;
  }
  EXPECT_EQ(run(dir_, {"preview", "split.obj", "-o", "s.svg", "--tree"}).out,
            "wrote s.svg: 6 control bones, 5 transform bones, 0 warnings\n");
  EXPECT_EQ(readFile(dir_ / "s.svg").find(">H2</text>"), std::string::npos);
}

TEST_F(PreviewCommand, RefusesWhatItCanNotDrawAndWritesNothing) {
  writeFile(dir_ / "keep.svg", "keep");
  writeFile(dir_ / "broken.lws",
            "LWSC\r\n1\r\n\r\nAddNullObject Null\r\nAddBone\r\nBoneName "
            "CONTROL1\r\nBoneRestPosition 0 zero 0\r\n");
  ASSERT_EQ(run(dir_, {"convert", "hand.obj"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"preview", "hand.obj", "-o", "hand.jpg"}, 2, "must end in .png or .svg"},
      {{"preview", "hand.obj", "-o", "keep.svg", "--size", "10x10"}, 2, "--size"},
      {{"preview", "hand.obj", "-o", "keep.svg", "--labels", "--no-labels"}, 2, "together"},
      {{"preview", "keep.svg", "-o", "keep.svg"}, 2, "names the input file"},
      {{"preview", "hand.lws", "-o", "keep.svg", "--layer", "1"}, 2, "is a scene"},
      {{"preview", "broken.lws", "-o", "keep.svg"}, 2, "broken.lws:7"},
#ifdef RIGMINT_PNG_MODULE
      // The PNG module is opened while the scene is read: the scene's fault is still the one told.
      {{"preview", "broken.lws", "-o", "broken.png"}, 2, "broken.lws:7"},
#endif
      {{"preview", "missing.obj", "-o", "keep.svg"}, 2, "missing.obj"},
      {{"convert", "hand.obj", "--size", "400x300"}, 2, "need '--preview PICTURE'"},
      {{"convert", "hand.obj", "-o", "keep.lws", "--preview", "keep.lws"}, 2, ".png or .svg"},
      {{"convert", "hand.obj", "-o", "x.svg", "--format", "lws", "--preview", "x.svg"},
       2,
       "names the scene file"},
  };
  const std::set<std::string> before = listing(dir_);
  for (const Case& c : cases) {
    const Result r = run(dir_, c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1] << " " << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(readFile(dir_ / "keep.svg"), "keep");
  EXPECT_EQ(listing(dir_), before);
}

// Only a PNG loads the PNG module, which is found beside rigmint or where it is installed, and
// never linked into rigmint itself.
TEST_F(PreviewCommand, LoadsThePngModuleOnlyForAPng) {
  ASSERT_EQ(run(dir_, {"convert", "hand.obj"}).status, 0);
  const fs::path alone = dir_ / "alone";
  fs::create_directories(alone);
  // A copy in a folder of its own has no module beside it. The SVG still has to succeed there,
  // which shows that drawing one does not need the module.
  fs::copy_file(RIGMINT_EXECUTABLE, alone / "rigmint");
  const std::string program = (alone / "rigmint").string();
  const Result svg = run(dir_, {"preview", "hand.lws", "-o", "hand.svg"}, program);
  EXPECT_EQ(svg.status, 0) << svg.err;
  const Result png = run(dir_, {"preview", "hand.lws", "-o", "hand.png"}, program);
#ifdef RIGMINT_PNG_MODULE
  // Status 1 is a failure while running: PNG is supported but the module can't be found. A build
  // without PNG support refuses the request itself, with 2 as for the refused arguments above.
  EXPECT_EQ(png.status, 1);
  EXPECT_NE(png.err.find("no PNG module found: looked for " + (alone.string())), std::string::npos)
      << png.err;
  EXPECT_NE(png.err.find("nothing written to hand.png"), std::string::npos) << png.err;
#else
  EXPECT_EQ(png.status, 2);
  EXPECT_NE(png.err.find("draws no PNG"), std::string::npos) << png.err;
#endif
  EXPECT_FALSE(fs::exists(dir_ / "hand.png"));

  // The third argument names the program to run, so ldd gets rigmint as its argument. ldd lists
  // libraries bound at link time, not ones loaded on demand; a cairo entry would mean that rigmint
  // links it.
  const Result ldd = run(dir_, {RIGMINT_EXECUTABLE}, "ldd");
  EXPECT_EQ(ldd.out.find("cairo"), std::string::npos) << ldd.out;
}

#ifdef RIGMINT_PNG_MODULE
TEST_F(PreviewCommand, WritesAPngOfTheAskedSize) {
  // Gives the size in the form --size=400x300 and ahead of -o, where the refused case above passes
  // it as a separate word at the end.
  const Result r = run(dir_, {"preview", "hand.obj", "--size=400x300", "-o", "hand.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  cairo_surface_t* png = cairo_image_surface_create_from_png((dir_ / "hand.png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 400);
  EXPECT_EQ(cairo_image_surface_get_height(png), 300);
  cairo_surface_destroy(png);
}
#endif

}  // namespace
}  // namespace rigmint::testing
