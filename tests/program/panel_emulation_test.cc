// The panel services without a screen: controls, their values and layout, and the emulated user
// who sets the command line's choices and confirms.
#include "program/host/panel_emulation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/frame/run_state.h"
#include "plugin/panel/options_panel.h"

namespace rigmint {
namespace {

// Acts as a plug-in would toward a PanelHost: panels and controls are made through the services
// record, and values travel in tagged HostValue records through each control's get and set. What
// the emulation then holds is read back with getInt, controlState and the host's own queries. The
// choices go into the host when it is made but reach the controls only at open, which returns 1
// once confirmed, or 0 with the reason in problem(). The last test lets runOptionsPanel build the
// panel instead and looks for the choices in RunState.
HostControlDesc desc(int type) {
  HostControlDesc d{};
  d.type = type;
  return d;
}

// The tag stored beside the number is what a control goes by: a popup takes this record as its
// value, while a float control leaves it alone.
HostValue intValue(int v) {
  HostValue value{};
  value.intValue = {HOST_VALUE_INT, v};
  return value;
}

HostValue floatValue(double v) {
  HostValue value{};
  value.floatValue = {HOST_VALUE_FLOAT, v};
  return value;
}

// The record starts at -12345, and a get that does not answer leaves it there, so that result
// means nothing was written. Values set in these tests must therefore differ from it.
int getInt(HostControl* c, int tag) {
  HostValue value = intValue(-12345);
  c->get(c, tag, &value);
  return value.intValue.value;
}

// Each test starts with one open-ended panel in panel_, made once host_ exists because create
// comes from the host's services. There is no teardown that touches panel_, so a test may destroy
// it.
class PanelEmulationTest : public ::testing::Test {
 protected:
  explicit PanelEmulationTest(PanelChoices choices = {}) : host_(std::move(choices)) {
    panel_ = services()->create("Title", services());
  }
  HostPanelServices* services() { return host_.services(); }
  // Gives null when the control is refused. The descriptor lives only for this call, though the
  // control is used long after it.
  HostControl* add(const char* type, int descType, const char* label = "") {
    const HostControlDesc d = desc(descType);
    return services()->addControl(panel_, type, &d, label);
  }

  PanelHost host_;
  HostPanel* panel_ = nullptr;
};

TEST_F(PanelEmulationTest, AddsKnownControlTypesOnlyWithTheirOwnDescriptors) {
  ASSERT_NE(panel_, nullptr);
  EXPECT_EQ(panelTitle(*panel_), "Title");
  // Five refusals: an unknown name, a known name in the wrong case, a descriptor of another type,
  // no descriptor, and no name. None may leave a half-made control behind, hence the check for an
  // empty list.
  EXPECT_EQ(add("SliderControl", HOST_DESC_FLOAT), nullptr);
  EXPECT_EQ(add("floatcontrol", HOST_DESC_FLOAT), nullptr);
  EXPECT_EQ(add("FloatControl", HOST_DESC_POPUP), nullptr) << "descriptor of another type";
  EXPECT_EQ(services()->addControl(panel_, "FloatControl", nullptr, ""), nullptr);
  EXPECT_EQ(services()->addControl(panel_, nullptr, nullptr, ""), nullptr);
  EXPECT_TRUE(panelControls(*panel_).empty());

  const struct {
    const char* type;
    int descType;
    ControlKind kind;
  } known[] = {
      {"TextControl", HOST_DESC_TEXT, ControlKind::kText},
      {"PopupControl", HOST_DESC_POPUP, ControlKind::kPopup},
      {"BoolButtonControl", HOST_DESC_BOOLBUTTON, ControlKind::kBoolButton},
      {"FloatControl", HOST_DESC_FLOAT, ControlKind::kFloat},
      {"FileControl", HOST_DESC_FILE, ControlKind::kFile},
  };
  for (const auto& k : known) {
    HostControl* c = add(k.type, k.descType, "Label");
    ASSERT_NE(c, nullptr) << k.type;
    EXPECT_EQ(controlState(*c).kind, k.kind);
    EXPECT_EQ(controlState(*c).label, "Label");
  }
  // One row each, down from the top left corner.
  const auto controls = panelControls(*panel_);
  ASSERT_EQ(controls.size(), 5u);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    EXPECT_EQ(getInt(controls[i], HOST_CTL_X), kPanelMargin);
    // Rows count from 0 in the order of adding: the third control, i = 2, stands at kPanelMargin +
    // 2 * kRowHeight.
    EXPECT_EQ(getInt(controls[i], HOST_CTL_Y), kPanelMargin + kRowHeight * static_cast<int>(i));
    EXPECT_EQ(getInt(controls[i], HOST_CTL_H), kControlHeight);
    EXPECT_GT(getInt(controls[i], HOST_CTL_W), 0);
  }
}

TEST_F(PanelEmulationTest, ControlsKeepWhatIsSetThroughTheRecordOfTheirKind) {
  HostControl* popup = add("PopupControl", HOST_DESC_POPUP);
  HostControl* number = add("FloatControl", HOST_DESC_FLOAT);
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(number, nullptr);

  for (int tag : {HOST_CTL_X, HOST_CTL_Y, HOST_CTL_W, HOST_CTL_H}) {
    // The value depends on the tag, so a position read from another tag's field would not match.
    HostValue v = intValue(100 + tag);
    popup->set(popup, tag, &v);
    EXPECT_EQ(getInt(popup, tag), 100 + tag);
  }
  HostValue v = intValue(5);
  popup->set(popup, HOST_CTL_VALUE, &v);
  EXPECT_EQ(getInt(popup, HOST_CTL_VALUE), 5);
  v = floatValue(2.5);
  popup->set(popup, HOST_CTL_VALUE, &v);  // not a popup's record: ignored
  EXPECT_EQ(getInt(popup, HOST_CTL_VALUE), 5);

  // 0.125 is a power of two and exact in binary, so plain equality is enough. The -1 below shows
  // that get really wrote.
  v = floatValue(0.125);
  number->set(number, HOST_CTL_VALUE, &v);
  HostValue read = floatValue(-1);
  number->get(number, HOST_CTL_VALUE, &read);
  EXPECT_EQ(read.floatValue.value, 0.125);
  EXPECT_EQ(getInt(number, HOST_CTL_VALUE), -12345) << "an int record is left as it was";
  // The refused record leaves X where the layout put it; the loop above moved the popup only.
  v = floatValue(3);
  number->set(number, HOST_CTL_X, &v);  // positions are ints
  EXPECT_EQ(getInt(number, HOST_CTL_X), kPanelMargin);
}

TEST_F(PanelEmulationTest, TextValueCopiesAtMostOneByteLessThanTheBuffer) {
  HostControl* file = add("FileControl", HOST_DESC_FILE);
  ASSERT_NE(file, nullptr);
  char typed[] = "scene.lws";
  HostValue v{};
  v.textValue = {HOST_VALUE_TEXT, typed, sizeof typed};
  file->set(file, HOST_CTL_VALUE, &v);

  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // In a get the last member is the room in the buffer, terminator included: 4 bytes hold "sce"
  // and the zero, so buffer[4] must still be the filler.
  v.textValue = {HOST_VALUE_TEXT, buffer, 4};
  file->get(file, HOST_CTL_VALUE, &v);
  EXPECT_STREQ(buffer, "sce");
  EXPECT_EQ(buffer[4], '#') << "nothing past the buffer's length";

  // Sixteen bytes are more than the ten needed, and the whole name coming back shows that the
  // short read did not cut the stored text.
  char whole[16];
  v.textValue = {HOST_VALUE_TEXT, whole, sizeof whole};
  file->get(file, HOST_CTL_VALUE, &v);
  EXPECT_STREQ(whole, "scene.lws");
}

TEST_F(PanelEmulationTest, DestroyRemovesThePanel) {
  HostPanel* second = services()->create("Second", services());
  ASSERT_EQ(host_.panels().size(), 2u);
  // From here panel_ points at a destroyed panel and must not be used again.
  services()->destroy(panel_);
  EXPECT_EQ(host_.panels(), std::vector<HostPanel*>{second});
  int height = 77;
  services()->setPanelAttr(second, HOST_PAN_H, &height);
  EXPECT_EQ(panelHeight(*second), 77);
}

// Opening without a control the command line sets: the user can not set it. Controls are found
// by type and label, a kind of bone's under the text naming the kind, wherever they stand.
TEST_F(PanelEmulationTest, OpenWithoutTheSceneFileFieldIsNotConfirmed) {
  add("TextControl", HOST_DESC_TEXT);
  // The right type under the wrong label, so matching by type alone would wrongly accept it.
  add("FileControl", HOST_DESC_FILE, "Some other file");
  EXPECT_EQ(services()->open(panel_, HOST_PANF_OPEN), 0);
  EXPECT_EQ(host_.confirmed(), 0);
  EXPECT_EQ(host_.problem(), "the plug-in's panel has no scene file field");
}

class PanelEmulationChoicesTest : public PanelEmulationTest {
 protected:
  // Static because it runs to make the base class's argument, before any part of the object
  // exists. The two kinds get opposite values, so that mixing them up shows.
  static PanelChoices choices() {
    PanelChoices c;
    c.transform.active = true;
    c.control.active = false;
    c.sceneFile = "s.lws";
    return c;
  }
  PanelEmulationChoicesTest() : PanelEmulationTest(choices()) {}
};

TEST_F(PanelEmulationChoicesTest, FindsEachKindsButtonsUnderItsLabel) {
  // The transform bones' section first, then the control bones': order does not matter.
  add("TextControl", HOST_DESC_TEXT, "Transform bone's color");
  HostControl* transformActive = add("BoolButtonControl", HOST_DESC_BOOLBUTTON, "Active");
  add("TextControl", HOST_DESC_TEXT, "Control bone's color");
  HostControl* controlActive = add("BoolButtonControl", HOST_DESC_BOOLBUTTON, "Active");
  HostControl* file = add("FileControl", HOST_DESC_FILE, "Scene filename");
  // Set to 1 beforehand, so that the 0 after open can only come from the choice of false and not
  // from a button left untouched.
  HostValue v = intValue(1);
  controlActive->set(controlActive, HOST_CTL_VALUE, &v);
  EXPECT_EQ(services()->open(panel_, HOST_PANF_OPEN), 1) << host_.problem();
  EXPECT_EQ(getInt(transformActive, HOST_CTL_VALUE), 1);
  EXPECT_EQ(getInt(controlActive, HOST_CTL_VALUE), 0);
  EXPECT_EQ(controlState(*file).text, "s.lws");

  HostPanel* other = services()->create("Other", services());
  const HostControlDesc d = desc(HOST_DESC_BOOLBUTTON);
  services()->addControl(other, "BoolButtonControl", &d, "Active");  // under no kind
  // A choice of false still needs its button. This panel lacks the transform button and the file
  // field too, but the control bones' button is the one reported.
  EXPECT_EQ(services()->open(other, HOST_PANF_OPEN), 0);
  EXPECT_EQ(host_.problem(), "the plug-in's panel has no control bones' Active button");
}

// The plug-in's own panel code against the emulation: what the command line chose arrives in
// the run, what it left alone keeps the plug-in's defaults.
int confirmedRuns = 0;
// Passed to runOptionsPanel as the action on confirming. The count outlives a round, so the loop
// below resets it before each one.
int countConfirm(RunState&) {
  return ++confirmedRuns;
}

TEST(PanelEmulationWithOptionsPanelTest, ChoicesReachTheRun) {
  // Two complementary sets of choices: between them every control is set once and left once.
  PanelChoices first;
  first.control.color = 6;
  first.control.visible = false;
  first.transform.active = true;
  first.transform.length = 0.5;
  first.sceneFile = std::string(255, 'x');
  PanelChoices second;
  second.control.active = true;
  second.control.length = 2.25;
  second.transform.color = 3;
  second.transform.visible = false;
  second.sceneFile = "b.lws";

  for (const PanelChoices& choices : {first, second}) {
    PanelHost host(choices);
    RunState run = makeRunState(nullptr, 0);
    confirmedRuns = 0;
    ASSERT_TRUE(runOptionsPanel(run, host.services(), nullptr, countConfirm));
    EXPECT_EQ(confirmedRuns, 1);
    EXPECT_EQ(host.confirmed(), 1);
    EXPECT_TRUE(host.panels().empty()) << "the plug-in destroyed its panel";
    // The fallbacks are the plug-in's defaults. Control color is 6 in the first round and 1 in the
    // second; transform color is 0, then 3.
    EXPECT_EQ(run.controlColor, choices.control.color.value_or(1));
    EXPECT_EQ(run.controlActive, choices.control.active.value_or(false));
    EXPECT_EQ(run.controlVisible, choices.control.visible.value_or(true));
    EXPECT_EQ(run.controlLength, choices.control.length.value_or(1.0));
    EXPECT_EQ(run.transformColor, choices.transform.color.value_or(0));
    EXPECT_EQ(run.transformActive, choices.transform.active.value_or(false));
    EXPECT_EQ(run.transformVisible, choices.transform.visible.value_or(true));
    // For transform bones the length choice arrives as transformRate: 0.5 in the first round, the
    // default 1.0 in the second.
    EXPECT_EQ(run.transformRate, choices.transform.length.value_or(1.0));
    EXPECT_EQ(std::string(run.sceneFile), choices.sceneFile) << "up to 255 bytes arrive whole";
  }
}

}  // namespace
}  // namespace rigmint
