/*
 * Runs the options panel against a scripted host, then checks the calls the host recorded and the
 * values left in RunState. A test first sets the host's geometry or the user's answers, then calls
 * show, which runs the whole panel from creation to destruction before it returns. Controls are
 * numbered from 1 in the order they are added, and both the recorded names (c2, c3) and the keys
 * of the user's answers use those numbers. Adding or reordering a control therefore shifts the
 * expectations in nearly all of these tests.
 */
#include "plugin/panel/options_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "fake_host/fake_host.h"

namespace {

using fake::FakeHost;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Notes the confirmation in the host's record, so it shows where it happened among the calls.
int noteConfirm(RunState& run) {
  // The callback is given only the run, so it finds the host through current(). The name is copied
  // now, which shows what sceneFile held at the moment of confirming.
  FakeHost::current()->calls.push_back("onConfirm " + std::string(run.sceneFile));
  return 0;
}

// Returns what runOptionsPanel returns: true after confirming and also after a cancel, false when
// the host creates no panel.
bool show(FakeHost& host, RunState& run, ConfirmFunc onConfirm = noteConfirm) {
  return runOptionsPanel(run, &host.panels_, host.global(), onConfirm);
}

// Keeps the order of the remaining calls, since the layout test compares them as a sequence.
std::vector<std::string> without(const std::vector<std::string>& calls, const std::string& part) {
  std::vector<std::string> kept;
  for (const std::string& call : calls) {
    if (call.find(part) == std::string::npos) kept.push_back(call);
  }
  return kept;
}

// The prefix picks the direction, set or get; the second match drops calls on other attributes,
// such as x and y.
std::vector<std::string> valueCalls(const FakeHost& host, const char* prefix) {
  std::vector<std::string> found;
  for (const std::string& call : host.callsStartingWith(prefix)) {
    if (call.find(", value") != std::string::npos) found.push_back(call);
  }
  return found;
}

TEST(OptionsPanel, AddsTheElevenControlsInOrderAfterStoringTheGlobalLookup) {
  FakeHost host;
  RunState run;
  ASSERT_TRUE(show(host, run));

  EXPECT_EQ(host.calls.front(), "create(Rigmint ver1.00)");
  EXPECT_TRUE(host.globalFuncSetBeforeControls);
  EXPECT_EQ(host.panels_.globalFunc, host.global());
  // Both popups share this list, and their values are positions in it counted from 0: Blue is 0,
  // Red 3, Gray 6.
  const char* colors = "[Blue Green Cyan Red Purple Orange Gray] 100";
  EXPECT_THAT(host.callsStartingWith("addControl"),
              ElementsAre("addControl(TextControl, \"Control bone's color\", 12 [])",
                          "addControl(PopupControl, \"\", 9 " + std::string(colors) + ")",
                          "addControl(BoolButtonControl, \"Active\", 19 40 0)",
                          "addControl(BoolButtonControl, \"Visible\", 19 40 0)",
                          "addControl(FloatControl, \"length(m)\", 3)",
                          "addControl(TextControl, \"Transform bone's color\", 12 [])",
                          "addControl(PopupControl, \"\", 9 " + std::string(colors) + ")",
                          "addControl(BoolButtonControl, \"Active\", 19 40 0)",
                          "addControl(BoolButtonControl, \"Visible\", 19 40 0)",
                          "addControl(FloatControl, \"length(rate)\", 3)",
                          "addControl(FileControl, \"Scene filename\", 1 32)"));
  EXPECT_EQ(host.livePanels, 0);
  EXPECT_THAT(host.violations, ElementsAre());
}

TEST(OptionsPanel, PlacesRowsAsTheyAreCompletedThenAlignsAndSizesThePanel) {
  FakeHost host;
  // Where the host puts each control when it is added: x, y, width, height.
  host.controlGeometry = {
      {10, 10, 120, 20},  // 1 control colour label
      {0, 0, 100, 20},    // 2 popup
      {12, 40, 40, 20},   // 3 Active
      {0, 0, 45, 20},     // 4 Visible
      {0, 0, 80, 20},     // 5 length(m)
      {14, 70, 140, 20},  // 6 transform colour label
      {0, 0, 101, 20},    // 7 popup
      {16, 100, 44, 20},  // 8 Active
      {0, 0, 47, 20},     // 9 Visible
      {0, 0, 90, 20},     // 10 length(rate)
      {18, 130, 200, 24}  // 11 file
  };
  RunState run;
  show(host, run);

  std::vector<std::string> layout;
  // Value calls are dropped because this test is about placement; the next test checks them.
  for (const std::string& call : without(host.calls, ", value")) {
    // An added control is cut at its first comma, leaving only its kind, as the previous test
    // already checks the labels and settings.
    if (call.rfind("addControl", 0) == 0) layout.push_back(call.substr(0, call.find(',')));
    if (call.rfind("set(", 0) == 0 || call.rfind("setPanelAttr", 0) == 0) layout.push_back(call);
  }
  // A row can be placed only once its controls exist, because each x is the previous control's x
  // plus its width. The alignments wait for the file control. There c5 is moved to end where c10
  // ends: 107 + 90 - 80 = 117. The nudge of c3 by 5 comes after c4 was placed from it, so c4 stays
  // at 52 instead of moving to 57.
  EXPECT_THAT(
      layout,
      ElementsAre("addControl(TextControl", "addControl(PopupControl", "set(c2, x, 130)",
                  "set(c2, y, 10)",  // 10 + 120, row 1's y
                  "addControl(BoolButtonControl", "addControl(BoolButtonControl",
                  "addControl(FloatControl", "set(c4, x, 52)", "set(c4, y, 40)",  // 12 + 40
                  "set(c5, x, 97)", "set(c5, y, 40)",                             // 52 + 45
                  "addControl(TextControl", "addControl(PopupControl", "set(c7, x, 154)",
                  "set(c7, y, 70)",  // 14 + 140
                  "addControl(BoolButtonControl", "addControl(BoolButtonControl",
                  "addControl(FloatControl", "set(c9, x, 60)", "set(c9, y, 100)",  // 16 + 44
                  "set(c10, x, 107)", "set(c10, y, 100)",                          // 60 + 47
                  "addControl(FileControl", "set(c2, x, 154)",
                  "set(c2, y, 10)",                     // popups line up at c7's x
                  "set(c5, x, 117)", "set(c5, y, 40)",  // ends at 107 + 90
                  "set(c8, x, 21)", "set(c8, y, 100)",  // 16 + 5
                  "set(c3, x, 17)", "set(c3, y, 40)",   // 12 + 5
                  "setPanelAttr(3, 194)"));             // 130 + 24 + 40
}

TEST(OptionsPanel, PutsTheRunsValuesInBeforeOpening) {
  // Here sets lists the expected value calls in order: the six integers of both bone kinds first,
  // then the two lengths.
  struct Case {
    const char* name;
    void (*change)(RunState&);
    std::vector<std::string> sets;
  };
  // No case lists a value for c11, so the test also fails if the panel fills in the file name
  // before opening.
  const Case cases[] = {
      {"defaults",
       [](RunState&) {},
       {"set(c2, value, int 1)", "set(c3, value, int 0)", "set(c4, value, int 1)",
        "set(c7, value, int 0)", "set(c8, value, int 0)", "set(c9, value, int 1)",
        "set(c5, value, float 1)", "set(c10, value, float 1)"}},
      {"every option changed",
       [](RunState& run) {
         // Each value differs from its default, so an option the panel failed to pass on would
         // show up.
         run.controlColor = 6;
         run.controlActive = 1;
         run.controlVisible = 0;
         run.controlLength = 2.25;
         run.transformColor = 3;
         run.transformActive = 1;
         run.transformVisible = 0;
         run.transformRate = 0.5;
       },
       {"set(c2, value, int 6)", "set(c3, value, int 1)", "set(c4, value, int 0)",
        "set(c7, value, int 3)", "set(c8, value, int 1)", "set(c9, value, int 0)",
        "set(c5, value, float 2.25)", "set(c10, value, float 0.5)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    // Cancelling keeps the values from being read back; those reads contain ", value" too and
    // would otherwise land in the tail.
    host.userConfirms = false;
    RunState run;
    c.change(run);
    show(host, run);

    std::vector<std::string> expected = c.sets;
    expected.push_back("open(7)");
    expected.push_back("destroy");
    std::vector<std::string> tail;
    for (const std::string& call : host.calls) {
      if (call.find(", value") != std::string::npos || call == "open(7)" || call == "destroy") {
        tail.push_back(call);
      }
    }
    EXPECT_THAT(tail, ElementsAreArray(expected));
  }
}

TEST(OptionsPanel, ConfirmingReadsEveryValueBackThenCallsTheWriterThenDestroys) {
  FakeHost host;
  // Keys 2 to 4 are the control bone's colour, Active and Visible, 7 to 9 the transform bone's; 5
  // and 10 are the lengths. All answers differ from the defaults, so a value that was not read
  // back is noticed.
  host.userInts = {{2, 3}, {3, 1}, {4, 0}, {7, 6}, {8, 1}, {9, 0}};
  host.userFloats = {{5, 2.5}, {10, 0.25}};
  host.userTexts = {{11, "out/skeleton.lws"}};
  RunState run;
  ASSERT_TRUE(show(host, run));

  auto open = std::find(host.calls.begin(), host.calls.end(), "open(7)");
  // Must be fatal: open + 1 below is undefined if the call was not found.
  ASSERT_NE(open, host.calls.end());
  // The list is exact, so it fixes the order: all reads are done before the writer runs, and the
  // panel still exists while it does.
  EXPECT_THAT(std::vector<std::string>(open + 1, host.calls.end()),
              ElementsAre("get(c11, value, text 256)", "get(c2, value, int)", "get(c3, value, int)",
                          "get(c4, value, int)", "get(c7, value, int)", "get(c8, value, int)",
                          "get(c9, value, int)", "get(c5, value, float)", "get(c10, value, float)",
                          "onConfirm out/skeleton.lws", "destroy"));
  EXPECT_EQ(run.controlColor, 3);
  EXPECT_EQ(run.controlActive, 1);
  EXPECT_EQ(run.controlVisible, 0);
  EXPECT_EQ(run.controlLength, 2.5);
  EXPECT_EQ(run.transformColor, 6);
  EXPECT_EQ(run.transformActive, 1);
  EXPECT_EQ(run.transformVisible, 0);
  EXPECT_EQ(run.transformRate, 0.25);
  EXPECT_STREQ(run.sceneFile, "out/skeleton.lws");
  // The controls went away with the panel, so the run must not keep pointers to them.
  for (HostControl* control : run.panelControls) EXPECT_EQ(control, nullptr);
  EXPECT_THAT(host.violations, ElementsAre());
}

TEST(OptionsPanel, AFileNameOf255CharactersIsReadWhole) {
  FakeHost host;
  // 1 + 250 + 4 = 255 characters, which with the terminating null fill the 256 bytes the panel
  // asks for.
  const std::string name = "/" + std::string(250, 'n') + ".lws";
  ASSERT_EQ(name.size(), 255u);
  host.userTexts = {{11, name}};
  RunState run;
  show(host, run);
  EXPECT_EQ(std::string(run.sceneFile), name);
}

TEST(OptionsPanel, ConfirmingWithoutAFileNameStillCallsTheWriter) {
  FakeHost host;
  RunState run;
  show(host, run);
  // The panel does not judge the name: the callback runs with an empty one, and nothing follows
  // the blank in the record.
  EXPECT_THAT(host.callsStartingWith("onConfirm"), ElementsAre("onConfirm "));
}

TEST(OptionsPanel, CancelReadsNothingAndDoesNotCallTheWriter) {
  FakeHost host;
  host.userConfirms = false;
  // Answers are scripted although the user cancels, so a stray read would change controlColor from
  // 1 to 5 and be caught below.
  host.userInts = {{2, 5}};
  host.userTexts = {{11, "x.lws"}};
  RunState run;
  ASSERT_TRUE(show(host, run));

  EXPECT_THAT(valueCalls(host, "get("), ElementsAre());
  EXPECT_THAT(host.callsStartingWith("onConfirm"), ElementsAre());
  EXPECT_EQ(host.calls.back(), "destroy");
  EXPECT_EQ(run.controlColor, 1);
  EXPECT_STREQ(run.sceneFile, "");
}

TEST(OptionsPanel, NoPanelReturnsFalseAndTouchesNothingElse) {
  FakeHost host;
  host.panelCreated = false;
  RunState run;
  EXPECT_FALSE(show(host, run));
  // There is no destroy either, as there is no panel to destroy.
  EXPECT_THAT(host.calls, ElementsAre("create(Rigmint ver1.00)"));
}

TEST(OptionsPanel, AnExceptionFromTheWriterStillDestroysThePanel) {
  FakeHost host;
  RunState run;
  // The exception must reach the caller with its type intact, yet the cleanup has to happen on the
  // way out, just as after a normal return.
  EXPECT_THROW(show(host, run, [](RunState&) -> int { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(host.calls.back(), "destroy");
  EXPECT_EQ(host.livePanels, 0);
  for (HostControl* control : run.panelControls) EXPECT_EQ(control, nullptr);
}

}  // namespace
