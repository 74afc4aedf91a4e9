// --select: which polygons start selected, and the warning for each name no polygon has.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "headless/convert.h"

namespace rigmint {
namespace {

// Polygons 0 [A], 1 [B C], 2 [], 3 [A C]; and a list "D" that no polygon uses.
Skeleton skeleton() {
  Skeleton s;
  s.file = "rig.obj";
  MeshLayer& layer = s.mesh.layers.emplace_back();
  layer.number = 1;
  layer.points = {{0, 0, 0}, {1, 0, 0}};
  layer.polygons = {{{0, 1}, {"A"}}, {{0, 1}, {"B", "C"}}, {{0, 1}, {}}, {{1, 0}, {"A", "C"}}};
  layer.polygons.addNameList({"D"});
  return s;
}

TEST(SelectPolygons, ChoosesNamedPolygonsAndWarnsOfEveryNameNoPolygonHas) {
  const struct {
    std::vector<std::string> names;
    std::vector<bool> selected;
    std::vector<std::string> missing;  // warned of, in order
  } cases[] = {
      {{}, {true, true, true, true}, {}},
      {{"A"}, {true, false, false, true}, {}},
      {{"C", "B"}, {false, true, false, true}, {}},
      {{"Z", "A", "D", "Z"}, {true, false, false, true}, {"Z", "D", "Z"}},
      {{"a"}, {false, false, false, false}, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.names));
    Skeleton s = skeleton();
    SkeletonOptions options;
    options.selectNames = c.names;
    std::ostringstream err;
    selectPolygons(s, options, err);
    EXPECT_EQ(s.selected, c.selected);
    std::string warnings;
    for (const std::string& name : c.missing)
      warnings += "rigmint: warning: rig.obj: layer 2 has no polygon named " + name + "\n";
    EXPECT_EQ(err.str(), warnings);
  }
}

}  // namespace
}  // namespace rigmint
