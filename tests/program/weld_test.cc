// --weld and --weld-distance on convert: the scene is the one the plug-in writes for the welded
// polygons, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program/run_rigmint.h"

namespace rigmint::testing {
namespace {

using Weld = WorkDir;

TEST_F(Weld, WritesTheSceneOfTheWeldedPolygons) {
  const std::string y = "v 0 1 0\nv 1 2 0\nv 0 1 0\nv -1 2 0\nv 0 1 0\nv 0 0 0\n";
  struct Case {
    const char* what;
    std::string obj;
    std::vector<std::string> options;
    std::string welded;  // the same skeleton with its polygons welded by hand
  };
  const Case cases[] = {
      {"three chains from one place",
       y + "l 1 2\nl 3 4\nl 5 6\n",
       {"--weld"},
       y + "l 1 2\nl 1 4\nl 1 6\n"},
      {"exactly one position only",
       "v 0 0 0\nv 0 1e-9 0\nv 1 0 0\nv 0 0 0\nl 1 3\nl 2 3\nl 4 3\n",
       {"--weld"},
       "v 0 0 0\nv 0 1e-9 0\nv 1 0 0\nv 0 0 0\nl 1 3\nl 2 3\nl 1 3\n"},
      // Points 2 and 3 fall within reach of 1, point 4 only of 3, which is not kept.
      {"into the first kept point within reach",
       "v 0 0 0\nv 0.0004 0 0\nv 0.0008 0 0\nv 0.0016 0 0\nv 1 1 1\n"
       "l 1 5\nl 2 5\nl 3 5\nl 4 5\n",
       {"--weld-distance", "0.001"},
       "v 0 0 0\nv 0.0004 0 0\nv 0.0008 0 0\nv 0.0016 0 0\nv 1 1 1\n"
       "l 1 5\nl 1 5\nl 1 5\nl 4 5\n"},
      // Point 1 belongs to no polygon: it does not take the others in.
      {"points no polygon uses take no part",
       "v 0 1.0005 0\nv 0 1 0\nv 0 1.0001 0\nv 2 2 2\nl 2 4\nl 3 4\n",
       {"--weld-distance=0.001"},
       "v 0 1.0005 0\nv 0 1 0\nv 0 1.0001 0\nv 2 2 2\nl 2 4\nl 2 4\n"},
      {"distance 0 is --weld",
       y + "l 1 2\nl 3 4\n",
       {"--weld-distance", "0"},
       y + "l 1 2\nl 1 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir_ / "a.obj", c.obj);
    writeFile(dir_ / "b.obj", c.welded);
    std::vector<std::string> args = {"convert", "a.obj", "-o", "a.lws"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(run(dir_, args).status, 0);
    ASSERT_EQ(run(dir_, {"convert", "b.obj", "-o", "b.lws"}).status, 0);
    EXPECT_TRUE(readFile(dir_ / "a.lws") == readFile(dir_ / "b.lws"));
  }
}

}  // namespace
}  // namespace rigmint::testing
