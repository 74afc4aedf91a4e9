// --tree and --root: each connected drawing is served as chains from one root, so the scene is
// the one the plug-in writes for a file drawn with those chains, and one hierarchy per drawing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/program/run_rigmint.h"

namespace rigmint::testing {
namespace {

using Tree = WorkDir;

// A figure drawn edge by edge, the edges pointing every way: pelvis 1, chest 2, head 3, feet 4
// and 5, hands 6 and 7.
const std::string kFigure = "v 0 1 0\nv 0 2 0\nv 0 3 0\nv -1 0 0\nv 1 0 0\nv -1 2.5 0\nv 1 2.5 0\n";
const std::string kFigureEdges = "l 2 1\nl 1 4\nl 5 1\nl 2 3\nl 6 2\nl 2 7\n";

TEST_F(Tree, WritesTheSceneOfTheChainsItServes) {
  struct Case {
    const char* what;
    std::string obj;
    std::vector<std::string> options;
    std::string chains;  // the same points, drawn as the chains --tree serves
  };
  const std::string loop = "v 0 0 0\nv 0 1 0\nv 1 2 0\nv -1 2 0\nv 5 5 5\nv 3 0 0\nv 3 1 0\n";
  const std::string apart = "v 0 1 0\nv 1 2 0\nv 0 1 0\nv -1 2 0\nv 0 0 0\n";
  const Case cases[] = {
      {"the lowest branch point is the root; chains leave it in the order of its segments",
       kFigure + kFigureEdges,
       {"--tree"},
       kFigure + "l 1 2\nl 1 4\nl 1 5\nl 2 3\nl 2 6\nl 2 7\n"},
      {"--root picks another; branch points are taken in the order reached",
       kFigure + kFigureEdges,
       {"--tree", "--root", "3"},
       kFigure + "l 3 2\nl 2 1\nl 2 6\nl 2 7\nl 1 4\nl 1 5\n"},
      {"without a branch point the lowest end point; a chain runs on through joints",
       "v 0 0 0\nv 0 1 0\nv 0 2 0\nv 0 3 0\nl 2 1\nl 3 2\nl 3 4\n",
       {"--tree"},
       "v 0 0 0\nv 0 1 0\nv 0 2 0\nv 0 3 0\nl 1 2 3 4\n"},
      {"a loop ends where it closes; a lone point and each drawing in the order of its points",
       loop + "l 1 2\nl 3 2\nl 4 3\nl 2 4\nl 7 6\np 5\n",
       {"--tree"},
       loop + "l 2 1\nl 2 3 4 2\np 5\nl 6 7\n"},
      {"after --weld, and a root numbered as the file numbers it",
       apart + "l 2 1\nl 3 4\nl 5 3\n",
       {"--weld", "--tree", "--root", "3"},
       apart + "l 1 2\nl 1 4\nl 1 5\n"},
      {"a face's closing edge is no segment here either",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 3 2 1\n",
       {"--tree"},
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir_ / "a.obj", c.obj);
    writeFile(dir_ / "b.obj", c.chains);
    std::vector<std::string> args = {"convert", "a.obj", "-o", "a.lws"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = run(dir_, args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run(dir_, {"convert", "b.obj", "-o", "b.lws"}).status, 0);
    EXPECT_TRUE(readFile(dir_ / "a.lws") == readFile(dir_ / "b.lws"));
  }
}

// The line "hierarchies: N" of inspect's report.
std::string hierarchiesLine(const std::string& report) {
  const std::size_t at = report.find("\nhierarchies: ");
  return at == std::string::npos ? report
                                 : report.substr(at + 1, report.find('\n', at + 1) - at - 1);
}

// Random trees with random loops, every edge pointing a random way, two drawings to a file:
// whatever order the plug-in puts the chains in, each drawing is one hierarchy.
TEST_F(Tree, MakesOneHierarchyOfEachDrawing) {
  std::mt19937 random(19);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::string obj;
    std::vector<std::pair<int, int>> edges;
    int points = 0;
    for (int drawing = 0; drawing < 2; ++drawing) {
      const int first = points + 1, count = 5 + static_cast<int>(random() % 40);
      for (int i = 0; i < count; ++i) {
        obj += "v " + std::to_string(random() % 100) + " " + std::to_string(random() % 100) + " " +
               std::to_string(drawing) + "\n";
        if (i > 0) edges.emplace_back(first + i, first + static_cast<int>(random() % i));
      }
      for (int loops = static_cast<int>(random() % 3); loops-- > 0;)
        edges.emplace_back(first + static_cast<int>(random() % count),
                           first + static_cast<int>(random() % count));
      points += count;
    }
    std::shuffle(edges.begin(), edges.end(), random);
    for (auto [a, b] : edges) {
      if (random() % 2) std::swap(a, b);
      obj += "l " + std::to_string(a) + " " + std::to_string(b) + "\n";
    }
    writeFile(dir_ / "r.obj", obj);
    const Result r = run(dir_, {"inspect", "r.obj", "--tree"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hierarchiesLine(r.out), "hierarchies: 2") << obj;
  }
}

// Many files at once pass the flags on to each file's own run (--weld and --tree once failed
// every file there, passed on with an empty value).
TEST_F(Tree, ManyFilesAtOnceAreEachConvertedAsAlone) {
  writeFile(dir_ / "a.obj", kFigure + kFigureEdges);
  writeFile(dir_ / "b.obj", kFigure + kFigureEdges);
  const Result r =
      run(dir_, {"convert", "a.obj", "b.obj", "--out-dir", "out", "--weld", "--tree", "--root=3"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(
      run(dir_, {"convert", "a.obj", "-o", "alone.lws", "--weld", "--tree", "--root", "3"}).status,
      0);
  EXPECT_TRUE(readFile(dir_ / "out/a.lws") == readFile(dir_ / "alone.lws"));
  EXPECT_TRUE(readFile(dir_ / "out/b.lws") == readFile(dir_ / "alone.lws"));
}

TEST_F(Tree, RefusesRootsItCanNotUse) {
  writeFile(dir_ / "a.obj", kFigure + "v 9 9 9\n" + kFigureEdges);
  const struct {
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {{"--tree", "--root", "0"}, "a.obj: option '--root' 0: no such point (points 1 to 8)"},
      {{"--tree", "--root", "9"}, "a.obj: option '--root' 9: no such point (points 1 to 8)"},
      {{"--tree", "--root", "8"}, "a.obj: option '--root' 8: the point is on no selected polygon"},
      {{"--tree", "--root", "3", "--root", "6"},
       "a.obj: option '--root' 6: point 3 is the root of that drawing already"},
      {{"--tree", "--root", "3", "--root", "3"}, "a.obj: option '--root' 3: given twice"},
      {{"--tree", "--root", "x"}, "option '--root': expected a point number, got 'x'"},
      {{"--root", "3"}, "option '--root' needs '--tree'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"convert", "a.obj", "-o", "a.lws"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = run(dir_, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "a.lws"));
  }
}

}  // namespace
}  // namespace rigmint::testing
