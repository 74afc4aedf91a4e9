/*
 * Checks the row and alignment helpers by comparing the exact position calls they make on the fake
 * host. Row builds four controls with known places and then empties the record, so what a test
 * sees comes from the helper alone. Each move is an x call followed by a y call, even when only x
 * changes.
 */
#include "plugin/panel/placement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_host/fake_host.h"

namespace {

using fake::FakeHost;
using fake::Geometry;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A panel of four controls a, b, c, d at the given places.
struct Row {
  FakeHost host;
  HostControl* c[4] = {};

  explicit Row(std::vector<Geometry> geometry) {
    // Must come before the controls are added, because the host gives each one its place at that
    // moment.
    host.controlGeometry = std::move(geometry);
    HostPanelServices& panels = host.panels_;
    HostPanel* panel = panels.create("t", &panels);
    HostControlDesc desc{};
    for (HostControl*& control : c) control = panels.addControl(panel, "X", &desc, "");
    // Drops the create and addControl calls; the test for missing controls expects an entirely
    // empty record.
    host.calls.clear();
  }

  // Counts from 0, while the recorded names count from 1: at(0) is c1.
  std::pair<int, int> at(int i) const {
    const Geometry& g = host.controls[static_cast<size_t>(i)].geometry;
    return {g.x, g.y};
  }
  std::vector<std::string> moves() const { return host.callsStartingWith("set("); }
};

// All x, y and width values differ, so a number taken from the wrong control changes the result.
const std::vector<Geometry> kFour = {
    {10, 20, 30, 5}, {200, 300, 45, 5}, {400, 500, 17, 5}, {600, 700, 60, 5}};

TEST(PlaceRow, EachControlStartsWhereThePreviousEnds) {
  Row row(kFour);
  placeRow(row.c[0], row.c[1], row.c[2], row.c[3]);
  // b at 10 + 30, c at 40 + 45, d at 85 + 17, all at a's y.
  EXPECT_THAT(row.moves(), ElementsAre("set(c2, x, 40)", "set(c2, y, 20)", "set(c3, x, 85)",
                                       "set(c3, y, 20)", "set(c4, x, 102)", "set(c4, y, 20)"));
  // The first control anchors the row and stays where it was.
  EXPECT_EQ(row.at(0), std::make_pair(10, 20));
}

TEST(PlaceRow, OptionalControlsAndMissingOnes) {
  struct Case {
    const char* name;
    bool present[4];
    std::vector<std::string> moves;
  };
  // The first two controls are required: without either, nothing moves, even if c and d are there.
  const Case cases[] = {
      {"a and b", {true, true, false, false}, {"set(c2, x, 40)", "set(c2, y, 20)"}},
      {"a, b and c",
       {true, true, true, false},
       {"set(c2, x, 40)", "set(c2, y, 20)", "set(c3, x, 85)", "set(c3, y, 20)"}},
      {"no a", {false, true, true, true}, {}},
      {"no b", {true, false, true, true}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Row row(kFour);
    HostControl* in[4];
    for (int i = 0; i < 4; ++i) in[i] = c.present[i] ? row.c[i] : nullptr;
    placeRow(in[0], in[1], in[2], in[3]);
    EXPECT_THAT(row.moves(), ElementsAreArray(c.moves));
  }
}

TEST(Alignment, MovesOnlyXAndKeepsY) {
  struct Case {
    const char* name;
    void (*move)(HostControl* ref, HostControl* c);
    std::vector<std::string> moves;
  };
  // Positions are not clamped at the panel's edge: aligning right gives -5. Nudges take negative
  // distances, here 200 - 200 = 0.
  const Case cases[] = {
      // c (the second control) takes ref's x = 10.
      {"left", alignLeftTo, {"set(c2, x, 10)", "set(c2, y, 300)"}},
      // c ends where ref ends: 10 + 30 - 45.
      {"right", alignRightTo, {"set(c2, x, -5)", "set(c2, y, 300)"}},
      {"nudge by 7",
       [](HostControl*, HostControl* c) { nudgeRight(c, 7); },
       {"set(c2, x, 207)", "set(c2, y, 300)"}},
      {"nudge back",
       [](HostControl*, HostControl* c) { nudgeRight(c, -200); },
       {"set(c2, x, 0)", "set(c2, y, 300)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Row row(kFour);
    // The reference is c1, at x 10 and 30 wide; the control moved is c2, at x 200 and 45 wide.
    c.move(row.c[0], row.c[1]);
    EXPECT_THAT(row.moves(), ElementsAreArray(c.moves));
  }
}

TEST(Alignment, MissingControlsMoveNothing) {
  Row row(kFour);
  alignLeftTo(nullptr, row.c[1]);
  alignLeftTo(row.c[0], nullptr);
  alignRightTo(nullptr, row.c[1]);
  alignRightTo(row.c[0], nullptr);
  nudgeRight(nullptr, 5);
  // Compares the whole record, not only the moves, so a null on either side must leave no recorded
  // call at all.
  EXPECT_THAT(row.host.calls, ElementsAre());
}

}  // namespace
