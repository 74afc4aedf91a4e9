// --select: which polygons start selected, and the error for a name no polygon has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/host/convert.h"

namespace rigmint {
namespace {

// Layer 1: one polygon [Spine]. Layer 2, the one chosen: polygons 0 [A], 1 [B C], 2 [], 3 [A C];
// and a list "D" that no polygon uses.
Skeleton skeleton() {
  Skeleton s;
  s.file = "rig.obj";
  MeshLayer& first = s.mesh.layers.emplace_back();
  first.points = {{0, 0, 0}, {1, 0, 0}};
  first.polygons = {{{0, 1}, {"Spine"}}};
  MeshLayer& layer = s.mesh.layers.emplace_back();
  // Numbers count from 0 here and from 1 in messages, so the errors expected below call this layer
  // "layer 2".
  layer.number = 1;
  layer.points = {{0, 0, 0}, {1, 0, 0}};
  // A and C each sit on two polygons, so one name can select several and a listing has duplicates
  // to drop.
  layer.polygons = {{{0, 1}, {"A"}}, {{0, 1}, {"B", "C"}}, {{0, 1}, {}}, {{1, 0}, {"A", "C"}}};
  layer.polygons.addNameList({"D"});
  s.layerIndex = 1;
  return s;
}

TEST(SelectPolygons, ChoosesTheNamedPolygons) {
  // No names selects everything. Several names select the union, in whatever order they are given:
  // C is on polygons 1 and 3, B on 1 alone, so {"C", "B"} gives 1 and 3.
  const struct {
    std::vector<std::string> names;
    std::vector<bool> selected;
  } cases[] = {
      {{}, {true, true, true, true}},
      {{"A"}, {true, false, false, true}},
      {{"C", "B"}, {false, true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.names));
    Skeleton s = skeleton();
    SkeletonOptions options;
    options.selectNames = c.names;
    selectPolygons(s, options);
    EXPECT_EQ(s.selected, c.selected);
  }
}

TEST(SelectPolygons, ANameNoPolygonHasIsRefusedWithTheNamesThereAre) {
  const std::string refused = "rig.obj: layer 2 has no polygon named ";
  // One unknown name refuses the whole request, even beside a good one such as A. Names match by
  // case, so 'a' only earns a suggestion, and a name found in another layer is pointed out with
  // the option that reaches it.
  const struct {
    std::vector<std::string> names;
    std::string message;
  } cases[] = {
      {{"A", "Z"}, refused + "'Z'; its names: A, B, C"},
      {{"D"}, refused + "'D'; its names: A, B, C"},  // a name list no polygon uses
      {{"a"}, refused + "'a' (did you mean 'A'?); its names: A, B, C"},
      {{"Spine"}, refused + "'Spine'; layer 1 has it (--layer 1); its names: A, B, C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Skeleton s = skeleton();
    SkeletonOptions options;
    options.selectNames = c.names;
    try {
      selectPolygons(s, options);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(SelectPolygons, TheNamesListedAreCutAfterThirty) {
  Skeleton s;
  s.file = "many.obj";
  MeshLayer& layer = s.mesh.layers.emplace_back();
  layer.points = {{0, 0, 0}, {1, 0, 0}};
  std::string listed;
  for (int i = 1; i <= 35; ++i) {
    layer.polygons.add(layer.polygons.addNameList({"part" + std::to_string(i)}));
    layer.polygons.addPoint(0);
    layer.polygons.addPoint(1);
    // Collects the 30 names the message may show; the other 5 of the 35 appear only as "and 5
    // more".
    if (i <= 30) listed += (i == 1 ? "" : ", ") + ("part" + std::to_string(i));
  }
  SkeletonOptions options;
  // A prefix of all 35 names: 4 are suggested and the remaining 31 counted.
  options.selectNames = {"pa"};
  try {
    selectPolygons(s, options);
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    // "pa" begins every name: the first four are suggested.
    EXPECT_EQ(std::string(e.what()),
              "many.obj: layer 1 has no polygon named 'pa' (did you mean 'part1', 'part2', "
              "'part3', 'part4' or 31 more?); its names: " +
                  listed + " and 5 more");
  }
  // The copy keeps the file name and points; its single polygon has an empty name list, so there
  // is nothing to suggest or list.
  Skeleton unnamed = s;
  unnamed.mesh.layers.front().polygons = {{{0, 1}, {}}};
  EXPECT_THROW(
      {
        try {
          selectPolygons(unnamed, options);
        } catch (const InputError& e) {
          EXPECT_EQ(std::string(e.what()),
                    "many.obj: layer 1 has no polygon named 'pa'; the layer's polygons have no "
                    "names");
          // Rethrown so that EXPECT_THROW still sees the InputError after its text is compared.
          throw;
        }
      },
      InputError);
}

}  // namespace
}  // namespace rigmint
