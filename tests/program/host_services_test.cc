// The emulated modeler services over a small in-memory layer: commands, box selection, the mesh
// edit and the global lookup.
#include "program/host/host_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace rigmint {
namespace {

// Points 0 (0,0,0), 1 (1,0,0), 2 (1,1,0), 3 (5,5,5). Polygons:
//   0 [0 1]  1 [1 2]  2 []  3 [2 3]  4 [3]  5 [0]
MeshLayer smallLayer() {
  MeshLayer layer;
  layer.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 5}};
  // The quoted names play no part in these tests; the point lists do. Point 1 is shared by
  // polygons 0 and 1, polygon 2 has no points, and polygons 4 and 5 have one each.
  layer.polygons = {{{0, 1}, {"A"}},      {{1, 2}, {"B"}}, {{}, {"B"}},
                    {{2, 3}, {"A", "C"}}, {{3}, {}},       {{0}, {}}};
  return layer;
}

// Keeps the pointer and does not copy the text, so the string must outlive the call it is passed
// to. Null is accepted, and one case below passes it on purpose.
HostCommandArg text(const char* value) {
  HostCommandArg arg{};
  arg.type = HOST_ARG_TEXT;
  arg.value.text = value;
  return arg;
}

// The numbers go in unchecked, so a NaN reaches the command as it is.
HostCommandArg vector(double x, double y, double z) {
  HostCommandArg arg{};
  arg.type = HOST_ARG_VECTOR;
  arg.value.vector[0] = x;
  arg.value.vector[1] = y;
  arg.value.vector[2] = z;
  return arg;
}

class HostServicesTest : public ::testing::Test {
 protected:
  // With the default empty list polygon 2 starts unselected, which ScanStopsWhenTheCallbackSaysSo
  // relies on.
  explicit HostServicesTest(std::vector<bool> selected = {})
      : layer_(smallLayer()), host_(layer_, std::move(selected), {}, messages_) {}

  // Takes the route of a plugin: look the name up, then execute the code through the context's
  // function pointers. An unknown name is passed on as code 0, which execute must refuse. A result
  // of 0 means success.
  int run(const char* command, std::vector<HostCommandArg> args) {
    HostCommandContext& c = *host_.context();
    return c.execute(c.data, c.lookup(c.data, command), static_cast<int>(args.size()), args.data(),
                     HOST_SELECTION_USER, nullptr);
  }

  // Asks the host about each polygon of the layer, so position i of the result is polygon i.
  std::vector<bool> selection() const {
    std::vector<bool> result;
    for (std::size_t i = 0; i < layer_.polygons.size(); ++i) {
      result.push_back(host_.polygonSelected(i));
    }
    return result;
  }

  MeshLayer layer_;
  std::ostringstream messages_;
  // Members are built in the order they are declared. The host is given the layer and the stream
  // in its constructor, so it has to stay below both.
  HeadlessHost host_;
};

TEST_F(HostServicesTest, LooksUpExactlyTheTwoSelectionCommands) {
  HostCommandContext& c = *host_.context();
  const HostCommandCode point = c.lookup(c.data, "SEL_POINT");
  const HostCommandCode polygon = c.lookup(c.data, "SEL_POLYGON");
  // 0 is the answer for an unknown name, so a real command must never have it as its code.
  EXPECT_NE(point, 0);
  EXPECT_NE(polygon, 0);
  EXPECT_NE(point, polygon);
  // Near misses: wrong case, a letter too many, a trailing space. The name has to match exactly.
  for (const char* unknown : {"sel_point", "SEL_POLYGONS", "SEL_POINT ", "", "DELETE"}) {
    EXPECT_EQ(c.lookup(c.data, unknown), 0) << unknown;
  }
  EXPECT_EQ(c.lookup(c.data, nullptr), 0);
}

// a and b are opposite corners of the box, and selected holds the expected state of each polygon
// in layer order.
struct BoxCase {
  const char* what;
  double a[3], b[3];
  std::vector<bool> selected;
};

TEST_F(HostServicesTest, VolumeSelectsPolygonsWhosePointsAllLieInTheClosedBox) {
  // The box from (0,0,0) to (1,1,0) holds points 0, 1 and 2, and so polygons 0, 1 and 5; polygon 3
  // also needs point 3 at (5,5,5). With the top at 0.999, point 2 falls outside and takes polygon
  // 1 with it. Polygon 2 needs a rule of its own, since "no point lies outside" is true of an
  // empty list. Comparisons with NaN are false, so such a box holds no point.
  const BoxCase cases[] = {
      {"the origin alone: only the one-point polygon there",
       {0, 0, 0},
       {0, 0, 0},
       {false, false, false, false, false, true}},
      {"corners on the points count as inside",
       {0, 0, 0},
       {1, 1, 0},
       {true, true, false, false, false, true}},
      {"corners in either order", {1, 1, 0}, {0, 0, 0}, {true, true, false, false, false, true}},
      {"one point outside leaves the polygon out",
       {0, 0, 0},
       {1, 0.999, 0},
       {true, false, false, false, false, true}},
      {"a polygon without points is never inside",
       {-9, -9, -9},
       {9, 9, 9},
       {true, true, false, true, true, true}},
      {"a box that is not a number holds nothing",
       {0, 0, 0},
       {NAN, 9, 9},
       {false, false, false, false, false, false}},
  };
  for (const BoxCase& c : cases) {
    // The volume command adds to the selection, so without this the polygons of one case would
    // still be selected in the next.
    ASSERT_EQ(run("SEL_POLYGON", {text("CLEAR")}), 0);
    EXPECT_EQ(run("SEL_POLYGON", {text("SET"), text("VOLEXCL"), vector(c.a[0], c.a[1], c.a[2]),
                                  vector(c.b[0], c.b[1], c.b[2])}),
              0)
        << c.what;
    EXPECT_EQ(selection(), c.selected) << c.what;
  }
}

// Starts with polygons 2 and 3 selected. No box can select polygon 2, as it has no points, so
// finding it selected later shows that the old selection was kept.
class SelectedAtStartTest : public HostServicesTest {
 protected:
  SelectedAtStartTest() : HostServicesTest({false, false, true, true, false, false}) {}
};

TEST_F(SelectedAtStartTest, VolumeAddsToTheSelectionAndClearEmptiesIt) {
  // Clearing the point selection succeeds but must leave the polygons alone.
  EXPECT_EQ(run("SEL_POINT", {text("CLEAR")}), 0);
  EXPECT_EQ(selection(), (std::vector<bool>{false, false, true, true, false, false}));
  // The box is the origin alone. It adds polygon 5, while 2 and 3 stay selected although neither
  // lies in it.
  EXPECT_EQ(run("SEL_POLYGON", {text("SET"), text("VOLEXCL"), vector(0, 0, 0), vector(0, 0, 0)}),
            0);
  EXPECT_EQ(selection(), (std::vector<bool>{false, false, true, true, false, true}));
  EXPECT_EQ(run("SEL_POLYGON", {text("CLEAR")}), 0);
  EXPECT_EQ(selection(), std::vector<bool>(6, false));
}

TEST_F(SelectedAtStartTest, ArgumentsACommandDoesNotUnderstandFailAndChangeNothing) {
  const std::vector<bool> before = selection();
  // Many of these are one step from a valid call: a wrong case, an extra argument, a missing
  // corner, text in place of a vector. The boxes from -9 to 9 would select five of the six
  // polygons, so a command that ran before it failed would show in the selection.
  const struct {
    const char* command;
    std::vector<HostCommandArg> args;
  } cases[] = {
      {"SEL_POLYGON", {}},
      {"SEL_POLYGON", {text("clear")}},
      {"SEL_POLYGON", {text(nullptr)}},
      {"SEL_POLYGON", {vector(0, 0, 0)}},
      {"SEL_POLYGON", {text("CLEAR"), text("CLEAR")}},
      {"SEL_POLYGON", {text("SET"), text("VOLINCL"), vector(-9, -9, -9), vector(9, 9, 9)}},
      {"SEL_POLYGON", {text("SET"), text("VOLEXCL"), vector(-9, -9, -9)}},
      {"SEL_POLYGON", {text("SET"), text("VOLEXCL"), text("0 0 0"), vector(9, 9, 9)}},
      {"SEL_POINT", {text("SET"), text("VOLEXCL"), vector(-9, -9, -9), vector(9, 9, 9)}},
      {"SEL_POINT", {}},
      {"NO_SUCH_COMMAND", {text("CLEAR")}},
  };
  for (const auto& c : cases) {
    EXPECT_NE(run(c.command, c.args), 0) << c.command << " with " << c.args.size() << " arguments";
    EXPECT_EQ(selection(), before);
  }
  HostCommandContext& context = *host_.context();
  // These go to execute directly because run takes the count from its list and so can not pass a
  // count that disagrees with the array, or a negative one.
  EXPECT_NE(
      context.execute(context.data, kSelPolygonCommand, 1, nullptr, HOST_SELECTION_USER, nullptr),
      0);
  EXPECT_NE(
      context.execute(context.data, kSelPolygonCommand, -1, nullptr, HOST_SELECTION_USER, nullptr),
      0);
  EXPECT_EQ(selection(), before);
}

// What a scan reported: one entry per polygon.
struct Scanned {
  HostPolygonId id;
  int flags;
  std::vector<HostPointId> points;
};

// Scan callback; userData is the vector to fill. It stops at the third polygon if that one is
// unselected. This lets one callback serve both scan tests: with polygon 2 selected the scan goes
// on through all six, otherwise it ends after three.
int record(void* userData, const HostPolygonInfo* polygon) {
  auto& seen = *static_cast<std::vector<Scanned>*>(userData);
  seen.push_back({polygon->polygonId,
                  polygon->flags,
                  {polygon->points, polygon->points + polygon->pointCount}});
  return seen.size() == 3 && polygon->flags == 0 ? HOST_SCAN_STOP : HOST_SCAN_CONTINUE;
}

TEST_F(SelectedAtStartTest, MeshEditScansCountsAndLooksUpPointsOfTheLayer) {
  HostCommandContext& c = *host_.context();
  EXPECT_EQ(c.beginEdit(0, 0, 1), nullptr) << "no edit outside an activation";
  // The edit can be opened only while this object lives, so it has to be made before beginEdit and
  // last to the end of the test.
  HeadlessHost::Activation activation(host_);
  HostMeshEdit* edit = c.beginEdit(0, 0, 1);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(c.beginEdit(0, 0, 1), nullptr) << "one edit at a time";

  // The two are polygons 2 and 3 from the fixture; without the selected flag all six count.
  EXPECT_EQ(edit->count(edit->state, HOST_COUNT_POLYGONS, HOST_COUNT_SELECTED), 2);
  EXPECT_EQ(edit->count(edit->state, HOST_COUNT_POLYGONS, 0), 6);

  std::vector<Scanned> seen;
  // 0 means the scan ran to its end; a scan ended by the callback returns HOST_SCAN_STOP instead.
  EXPECT_EQ(edit->scan(edit->state, record, &seen, HOST_SCAN_LAYERS), 0);
  ASSERT_EQ(seen.size(), 6u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].id, polygonIdOf(i));
    // This holds for polygon 0 as well, so an index can not serve unchanged as the identifier.
    EXPECT_NE(seen[i].id, nullptr);
    EXPECT_EQ(seen[i].flags, host_.polygonSelected(i) ? HOST_POLYGON_SELECTED : 0);
    ASSERT_EQ(seen[i].points.size(), layer_.polygons[i].points.size());
    for (std::size_t k = 0; k < seen[i].points.size(); ++k) {
      const HostPointInfo* info = edit->pointInfo(edit->state, seen[i].points[k]);
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->pointId, seen[i].points[k]);
      const auto& expected = layer_.points[layer_.polygons[i].points[k]];
      EXPECT_EQ(info->position[0], expected[0]);
      EXPECT_EQ(info->position[1], expected[1]);
      EXPECT_EQ(info->position[2], expected[2]);
    }
  }
  // Both entries are point 1 of the layer, reached through two polygons.
  EXPECT_EQ(seen[0].points[1], seen[1].points[0]) << "a shared point has one identifier";

  EXPECT_EQ(edit->pointInfo(edit->state, nullptr), nullptr);
  // The layer has points 0 to 3, so this identifier is the first one past the end. The largest
  // pointer value below tests the far end of the range.
  EXPECT_EQ(edit->pointInfo(edit->state, pointIdOf(layer_.points.size())), nullptr);
  EXPECT_EQ(edit->pointInfo(edit->state, reinterpret_cast<HostPointId>(UINTPTR_MAX)), nullptr);

  // After done the edit pointer must not be used again; a new one comes from beginEdit.
  edit->done(edit->state, HOST_EDIT_NO_ERROR, HOST_EDIT_KEEP);
  EXPECT_FALSE(host_.editOpen());
  EXPECT_NE(c.beginEdit(0, 0, 1), nullptr) << "a new edit after done";
}

TEST_F(HostServicesTest, ScanStopsWhenTheCallbackSaysSo) {
  HeadlessHost::Activation activation(host_);
  HostMeshEdit* edit = host_.context()->beginEdit(0, 0, 1);
  ASSERT_NE(edit, nullptr);
  std::vector<Scanned> seen;
  EXPECT_EQ(edit->scan(edit->state, record, &seen, HOST_SCAN_LAYERS), HOST_SCAN_STOP);
  // The polygon on which the callback stops has already been recorded, hence three and not two.
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(HostServicesTest, GlobalLookupKnowsTheThreeServicesOnly) {
  HostGlobalFunc global = host_.global();
  EXPECT_EQ(global(HOST_MESSAGE_SERVICE, 0), nullptr) << "nothing outside an activation";
  HeadlessHost::Activation activation(host_);
  EXPECT_NE(global(HOST_MESSAGE_SERVICE, 0), nullptr);
  EXPECT_EQ(global(HOST_PANEL_SERVICE, 0), host_.panels().services());
  // The lookup returns an untyped pointer, so the caller must cast it to the type that belongs to
  // the name it asked for.
  auto request = reinterpret_cast<HostFileRequestFunc>(global(HOST_FILE_REQUEST_SERVICE, 0));
  ASSERT_NE(request, nullptr);
  char name[8] = "", path[8] = "", full[8] = "";
  // The 8 is the size of each of the three buffers, and the result 0 tells the plugin that no file
  // was chosen.
  EXPECT_EQ(request("Scene", name, path, full, 8), 0) << "no one answers a file request";
  for (const char* other : {"Info messages", "LWPanelServices ", "Host Display Info", ""}) {
    EXPECT_EQ(global(other, 0), nullptr) << other;
  }
  EXPECT_EQ(global(nullptr, 0), nullptr);
}

TEST_F(HostServicesTest, ErrorMessagesGoToTheStreamAndAreKept) {
  HeadlessHost::Activation activation(host_);
  const auto* service =
      static_cast<const HostMessageService*>(host_.global()(HOST_MESSAGE_SERVICE, 0));
  // The second part is joined with one space, but if it is empty or null nothing is added, not
  // even the space.
  service->error("can not create scene file", "");
  service->error("first", "second");
  service->error("alone", nullptr);
  service->info("note", "");
  EXPECT_EQ(messages_.str(),
            "rigmint: can not create scene file\nrigmint: first second\nrigmint: alone\n"
            "rigmint: note\n");
  // The kept errors have no "rigmint: " prefix, and the info line is not among them although it
  // went to the same stream.
  EXPECT_EQ(host_.errors(),
            (std::vector<std::string>{"can not create scene file", "first second", "alone"}));
}

}  // namespace
}  // namespace rigmint
