/*
 * Shows a run's options in a host panel and takes the user's answers back. Tables drive the work:
 * one pairs each control with the function that describes it, two more tie the numeric options to
 * their controls, so filling and reading walk the same pairs. The panel is created, its controls
 * are added, placed and filled, and then the host's open call decides: only a confirmed panel is
 * read back and handed to the callback. The handles in run.panelControls link these steps and last
 * no longer than the panel.
 */
#include "plugin/panel/options_panel.h"

#include <utility>

#include "contract/contract.h"
#include "plugin/panel/placement.h"

namespace {

// Static, because textDesc stores its address in a description that outlives the call.
const char* const kNoLines[] = {nullptr};

HostControlDesc textDesc() {
  HostControlDesc desc{};
  desc.type = HOST_DESC_TEXT;
  desc.value.text.lines = kNoLines;
  return desc;
}

HostControlDesc popupDesc() {
  HostControlDesc desc{};
  desc.type = HOST_DESC_POPUP;
  desc.value.popup.items = kColorNames;
  desc.value.popup.width = 100;
  return desc;
}

HostControlDesc boolButtonDesc() {
  HostControlDesc desc{};
  desc.type = HOST_DESC_BOOLBUTTON;
  desc.value.boolButton.width = 40;
  desc.value.boolButton.height = 0;
  return desc;
}

HostControlDesc floatDesc() {
  HostControlDesc desc{};
  desc.type = HOST_DESC_FLOAT;
  return desc;
}

HostControlDesc fileDesc() {
  HostControlDesc desc{};
  desc.type = HOST_DESC_FILE;
  desc.value.file.width = 32;
  return desc;
}

// The description comes from a function, so each control gets a freshly zeroed one with just its
// own type's fields set.
struct ControlEntry {
  PanelControlSlot slot;
  const char* typeName;
  const char* label;
  HostControlDesc (*desc)();
};

// The controls in the order they are added.
const ControlEntry kControls[] = {
    {kControlColorLabel, HOST_TEXT_CONTROL, RIGMINT_LABEL_CONTROL_BONES, textDesc},
    {kControlColorPopup, HOST_POPUP_CONTROL, RIGMINT_LABEL_COLOR, popupDesc},
    {kControlActiveButton, HOST_BOOL_BUTTON_CONTROL, RIGMINT_LABEL_ACTIVE, boolButtonDesc},
    {kControlVisibleButton, HOST_BOOL_BUTTON_CONTROL, RIGMINT_LABEL_VISIBLE, boolButtonDesc},
    {kControlLengthField, HOST_FLOAT_CONTROL, RIGMINT_LABEL_CONTROL_LENGTH, floatDesc},
    {kTransformColorLabel, HOST_TEXT_CONTROL, RIGMINT_LABEL_TRANSFORM_BONES, textDesc},
    {kTransformColorPopup, HOST_POPUP_CONTROL, RIGMINT_LABEL_COLOR, popupDesc},
    {kTransformActiveButton, HOST_BOOL_BUTTON_CONTROL, RIGMINT_LABEL_ACTIVE, boolButtonDesc},
    {kTransformVisibleButton, HOST_BOOL_BUTTON_CONTROL, RIGMINT_LABEL_VISIBLE, boolButtonDesc},
    {kTransformRateField, HOST_FLOAT_CONTROL, RIGMINT_LABEL_TRANSFORM_RATE, floatDesc},
    {kSceneFileControl, HOST_FILE_CONTROL, RIGMINT_LABEL_SCENE_FILE, fileDesc},
};

// The integer and floating options with the controls that show them, in fill order.
struct IntOption {
  PanelControlSlot slot;
  // A pointer to member: run.*field reaches the option in whichever run is passed.
  int RunState::*field;
};
const IntOption kIntOptions[] = {
    {kControlColorPopup, &RunState::controlColor},
    {kControlActiveButton, &RunState::controlActive},
    {kControlVisibleButton, &RunState::controlVisible},
    {kTransformColorPopup, &RunState::transformColor},
    {kTransformActiveButton, &RunState::transformActive},
    {kTransformVisibleButton, &RunState::transformVisible},
};
struct FloatOption {
  PanelControlSlot slot;
  double RunState::*field;
};
const FloatOption kFloatOptions[] = {
    {kControlLengthField, &RunState::controlLength},
    {kTransformRateField, &RunState::transformRate},
};

void setValue(HostControl* control, HostValue value) {
  if (control != nullptr) control->set(control, HOST_CTL_VALUE, &value);
}

// Leaves value untouched when the control is missing, which is why readValues loads it with the
// current option first.
void getValue(HostControl* control, HostValue& value) {
  if (control != nullptr) control->get(control, HOST_CTL_VALUE, &value);
}

void putValues(const RunState& run) {
  for (const IntOption& option : kIntOptions) {
    HostValue value{};
    value.intValue = {HOST_VALUE_INT, run.*option.field};
    setValue(run.panelControls[option.slot], value);
  }
  for (const FloatOption& option : kFloatOptions) {
    HostValue value{};
    value.floatValue = {HOST_VALUE_FLOAT, run.*option.field};
    setValue(run.panelControls[option.slot], value);
  }
}

void readValues(RunState& run) {
  HostValue text{};
  // The value carries the run's own buffer and its size, so no copy back follows as it does for
  // the numbers.
  text.textValue = {HOST_VALUE_TEXT, run.sceneFile, kSceneFileSize};
  getValue(run.panelControls[kSceneFileControl], text);
  // Keeps the name terminated even when the text fills the whole buffer.
  run.sceneFile[kSceneFileSize - 1] = '\0';

  for (const IntOption& option : kIntOptions) {
    HostValue value{};
    value.intValue = {HOST_VALUE_INT, run.*option.field};
    getValue(run.panelControls[option.slot], value);
    run.*option.field = value.intValue.value;
  }
  for (const FloatOption& option : kFloatOptions) {
    HostValue value{};
    value.floatValue = {HOST_VALUE_FLOAT, run.*option.field};
    getValue(run.panelControls[option.slot], value);
    run.*option.field = value.floatValue.value;
  }
}

// Owns the panel for the length of runOptionsPanel: destroys it and forgets the run's control
// handles on every way out.
class OpenPanel {
 public:
  OpenPanel(HostPanelServices* services, HostPanel* panel, RunState& run)
      : services_(services), panel_(panel), run_(run) {}
  OpenPanel(const OpenPanel&) = delete;
  OpenPanel& operator=(const OpenPanel&) = delete;
  // The handles are cleared right after the panel is destroyed, so the run, which lives on, keeps
  // no pointers to its controls.
  ~OpenPanel() {
    services_->destroy(panel_);
    for (HostControl*& control : run_.panelControls) control = nullptr;
  }

 private:
  HostPanelServices* services_;
  HostPanel* panel_;
  RunState& run_;
};

}  // namespace

bool runOptionsPanel(RunState& run, HostPanelServices* services, HostGlobalFunc global,
                     ConfirmFunc onConfirm) {
  HostPanel* panel = services->create(kPanelTitle, services);
  if (panel == nullptr) return false;
  // From here on, leaving the function destroys the panel, also when onConfirm throws.
  OpenPanel open(services, panel, run);
  services->globalFunc = global;

  HostControl** c = run.panelControls;
  for (const ControlEntry& entry : kControls) {
    const HostControlDesc desc = entry.desc();
    c[entry.slot] = services->addControl(panel, entry.typeName, &desc, entry.label);
    // A row is placed as soon as its last control is added, because placeRow reads the positions
    // and widths of the controls before it. These cases therefore depend on the order of
    // kControls: at kControlLengthField, for instance, both buttons to its left have already been
    // added.
    switch (entry.slot) {
      case kControlColorPopup:
        placeRow(c[kControlColorLabel], c[kControlColorPopup]);
        break;
      case kControlLengthField:
        placeRow(c[kControlActiveButton], c[kControlVisibleButton], c[kControlLengthField]);
        break;
      case kTransformColorPopup:
        placeRow(c[kTransformColorLabel], c[kTransformColorPopup]);
        break;
      case kTransformRateField:
        placeRow(c[kTransformActiveButton], c[kTransformVisibleButton], c[kTransformRateField]);
        break;
      default:
        break;
    }
  }

  // The second argument is the one that moves: the control bones' popup and length field line up
  // with those of the transform bones. This has to wait until both rows are placed.
  alignLeftTo(c[kTransformColorPopup], c[kControlColorPopup]);
  alignRightTo(c[kTransformRateField], c[kControlLengthField]);
  // Moves the first button of each row alone; its neighbours were placed from its earlier x and
  // stay there.
  nudgeRight(c[kTransformActiveButton], 5);
  nudgeRight(c[kControlActiveButton], 5);

  if (HostControl* file = c[kSceneFileControl]; file != nullptr) {
    // The panel ends 40 below the file control: with y 300 and height 20 it becomes 360 high.
    int height = controlInt(file, HOST_CTL_Y) + controlInt(file, HOST_CTL_H) + 40;
    services->setPanelAttr(panel, HOST_PAN_H, &height);
  }

  putValues(run);
  if (services->open(panel, HOST_PANF_OPEN) != 0) {
    readValues(run);
    // Runs while the panel still exists; its result is not used.
    if (onConfirm != nullptr) onConfirm(run);
  }
  // Also reached when the user did not confirm.
  return true;
}
