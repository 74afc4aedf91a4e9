/*
 * Stands in for the host's side of the plug-in's options panel, without a window or a user. The
 * plug-in calls through a table of function pointers to create a panel, add controls, read and set
 * them, and open the panel. Opening it finds the controls by their labels, writes the command
 * line's choices into their states and answers at once whether the panel was confirmed; the
 * plug-in can then read the values back through each control's get. Panels belong to their
 * PanelHost and controls to their panel, and the callbacks hand the host's failure slot to
 * guarded, the one place they share for exceptions.
 */
#include "program/host/panel_emulation.h"

#include "contract/contract.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "program/host/callback_guard.h"

namespace {

// A control: the record the plug-in holds, then what it shows.
struct EmulatedControl {
  // The plug-in is given this member's address, and its priv leads back to the whole
  // EmulatedControl.
  HostControl record{};
  rigmint::ControlState state{};
  std::exception_ptr* failure = nullptr;  // its panel host's
};

}  // namespace

// Each control is allocated on its own, so the record addresses handed to the plug-in stay valid
// when the vector grows.
struct HostPanel {
  rigmint::PanelHost* owner = nullptr;
  std::string title;
  int height = 0;
  std::vector<std::unique_ptr<EmulatedControl>> controls;
};

namespace rigmint {
namespace {

struct ControlType {
  const char* name;
  ControlKind kind;
  int descType;
};

// A control is made only when both the name and the descriptor type of one row match.
const ControlType kControlTypes[] = {
    {HOST_TEXT_CONTROL, ControlKind::kText, HOST_DESC_TEXT},
    {HOST_POPUP_CONTROL, ControlKind::kPopup, HOST_DESC_POPUP},
    {HOST_BOOL_BUTTON_CONTROL, ControlKind::kBoolButton, HOST_DESC_BOOLBUTTON},
    {HOST_FLOAT_CONTROL, ControlKind::kFloat, HOST_DESC_FLOAT},
    {HOST_FILE_CONTROL, ControlKind::kFile, HOST_DESC_FILE},
};

// A popup's item list ends with a null entry; a list without one is not read past this.
constexpr int kMaxPopupItems = 256;

// Valid only for a record filled by makeControl, which points priv at the enclosing object.
EmulatedControl& emulated(HostControl* control) {
  return *static_cast<EmulatedControl*>(control->priv);
}

// Counts bytes plus one spare: a label of 5 bytes takes 6 * kCharWidth, while an empty one takes
// nothing, not even the spare.
int textWidth(const char* text) {
  const int length = static_cast<int>(std::strlen(text));
  return length == 0 ? 0 : (length + 1) * kCharWidth;
}

// Width of a new control: its label, then what the descriptor asks for.
int initialWidth(ControlKind kind, const HostControlDesc& desc, const char* label) {
  // Popup and button widths are added as given, but a file field's is counted in characters. A
  // float field asks for no width and gets 10 characters: with a 4-byte label, 5 + 10 = 15 times
  // kCharWidth.
  const int labelWidth = textWidth(label);
  switch (kind) {
    case ControlKind::kText:
      return labelWidth;
    case ControlKind::kPopup:
      return labelWidth + desc.value.popup.width;
    case ControlKind::kBoolButton:
      return labelWidth + desc.value.boolButton.width;
    case ControlKind::kFloat:
      return labelWidth + 10 * kCharWidth;
    case ControlKind::kFile:
      return labelWidth + desc.value.file.width * kCharWidth;
  }
  return labelWidth;
}

// The value a control shows, through the value record of its kind.
void getValue(const ControlState& state, HostValue& value) {
  switch (state.kind) {
    case ControlKind::kPopup:
    case ControlKind::kBoolButton:
      // The caller sets the type before asking; when it is not the one this kind uses, the record
      // is left untouched.
      if (value.type == HOST_VALUE_INT) value.intValue.value = state.intValue;
      return;
    case ControlKind::kFloat:
      if (value.type == HOST_VALUE_FLOAT) value.floatValue.value = state.floatValue;
      return;
    case ControlKind::kText:
    case ControlKind::kFile: {
      HostTextValue& text = value.textValue;
      // The length must be at least 1 here, since the subtraction below would wrap around at 0.
      if (value.type != HOST_VALUE_TEXT || text.buffer == nullptr || text.bufferLength <= 0) return;
      // Keeps one byte for the terminator: with a buffer of 8, a text of 10 bytes is cut to 7 and
      // the null goes to index 7.
      const std::size_t n =
          std::min(state.text.size(), static_cast<std::size_t>(text.bufferLength) - 1);
      std::memcpy(text.buffer, state.text.data(), n);
      text.buffer[n] = '\0';
      return;
    }
  }
}

void setValue(ControlState& state, const HostValue& value) {
  switch (state.kind) {
    case ControlKind::kPopup:
    case ControlKind::kBoolButton:
      if (value.type == HOST_VALUE_INT) state.intValue = value.intValue.value;
      return;
    case ControlKind::kFloat:
      if (value.type == HOST_VALUE_FLOAT) state.floatValue = value.floatValue.value;
      return;
    case ControlKind::kText:
    case ControlKind::kFile: {
      const HostTextValue& text = value.textValue;
      if (value.type != HOST_VALUE_TEXT || text.buffer == nullptr || text.bufferLength <= 0) return;
      // The terminator is looked for only within bufferLength, so a buffer filled to its end
      // without one is taken whole and not read past.
      state.text.assign(text.buffer,
                        strnlen(text.buffer, static_cast<std::size_t>(text.bufferLength)));
      return;
    }
  }
}

// One lookup serves both reading and writing: it returns the place of the field itself, or null
// for a tag that is no geometry, which the callers then ignore.
int* geometry(ControlState& state, int tag) {
  switch (tag) {
    case HOST_CTL_X:
      return &state.x;
    case HOST_CTL_Y:
      return &state.y;
    case HOST_CTL_W:
      return &state.width;
    case HOST_CTL_H:
      return &state.height;
    default:
      return nullptr;
  }
}

void controlGet(HostControl* control, int tag, HostValue* value) {
  // Checked before the guard, because the failure slot is itself reached through the control.
  if (control == nullptr || value == nullptr) return;
  rigmint::guarded(*emulated(control).failure, [&] {
    ControlState& state = emulated(control).state;
    if (tag == HOST_CTL_VALUE) {
      getValue(state, *value);
    } else if (int* field = geometry(state, tag);
               field != nullptr && value->type == HOST_VALUE_INT) {
      value->intValue.value = *field;
    }
  });
}

void controlSet(HostControl* control, int tag, HostValue* value) {
  if (control == nullptr || value == nullptr) return;
  rigmint::guarded(*emulated(control).failure, [&] {
    ControlState& state = emulated(control).state;
    if (tag == HOST_CTL_VALUE) {
      setValue(state, *value);
    } else if (int* field = geometry(state, tag);
               field != nullptr && value->type == HOST_VALUE_INT) {
      *field = value->intValue.value;
    }
  });
}

}  // namespace

struct PanelCallbacks {
  static HostPanel* create(const char* title, HostPanelServices* services) {
    if (services == nullptr) return nullptr;
    // The plug-in hands back the address of the record, which is converted to the enclosing
    // Services to reach its owner. This holds only for the table inside a PanelHost, with the
    // record at the start of Services.
    PanelHost& host = *reinterpret_cast<PanelHost::Services*>(services)->owner;
    return guarded(host.failure_, static_cast<HostPanel*>(nullptr), [&] {
      auto panel = std::make_unique<HostPanel>();
      panel->owner = &host;
      panel->title = title != nullptr ? title : "";
      host.panels_.push_back(std::move(panel));
      // Read back from the vector because the local pointer was emptied by the move. The plug-in
      // borrows the panel; the host keeps it until destroy or its own end.
      return host.panels_.back().get();
    });
  }

  static HostControl* addControl(HostPanel* panel, const char* typeName,
                                 const HostControlDesc* desc, const char* label) {
    if (panel == nullptr) return nullptr;
    return guarded(panel->owner->failure_, static_cast<HostControl*>(nullptr),
                   [&] { return makeControl(panel, typeName, desc, label); });
  }

  static HostControl* makeControl(HostPanel* panel, const char* typeName,
                                  const HostControlDesc* desc, const char* label) {
    if (typeName == nullptr || desc == nullptr) return nullptr;
    const ControlType* type = nullptr;
    for (const ControlType& known : kControlTypes) {
      if (std::strcmp(known.name, typeName) == 0) type = &known;
    }
    // A descriptor of another type would be read through the wrong member.
    if (type == nullptr || desc->type != type->descType) return nullptr;

    auto control = std::make_unique<EmulatedControl>();
    control->failure = &panel->owner->failure_;
    // Moving the unique_ptr into the panel below does not move the object, so this address stays
    // right.
    control->record.priv = control.get();
    control->record.get = controlGet;
    control->record.set = controlSet;
    ControlState& state = control->state;
    state.kind = type->kind;
    state.label = label != nullptr ? label : "";
    state.x = kPanelMargin;
    // Rows follow the number of controls already there, so this must come before the push: the
    // first sits at kPanelMargin, the third at kPanelMargin + 2 * kRowHeight.
    state.y = kPanelMargin + kRowHeight * static_cast<int>(panel->controls.size());
    // Measures the stored label, not the argument, which may be null.
    state.width = initialWidth(type->kind, *desc, state.label.c_str());
    state.height = kControlHeight;
    if (type->kind == ControlKind::kPopup && desc->value.popup.items != nullptr) {
      // The bound is tested before the entry is read, so a list without a null end stops after
      // kMaxPopupItems entries.
      for (int i = 0; i < kMaxPopupItems && desc->value.popup.items[i] != nullptr; ++i) {
        state.items.emplace_back(desc->value.popup.items[i]);
      }
    }
    panel->controls.push_back(std::move(control));
    return &panel->controls.back()->record;
  }

  // Only the height is kept; other tags are ignored. For HOST_PAN_H, `value` must point to an int.
  static void setPanelAttr(HostPanel* panel, int tag, void* value) {
    if (panel != nullptr && tag == HOST_PAN_H && value != nullptr) {
      panel->height = *static_cast<int*>(value);
    }
  }

  static int open(HostPanel* panel, int /*flags*/) {
    if (panel == nullptr) return 0;
    return guarded(panel->owner->failure_, 0, [&] { return panel->owner->open(*panel); });
  }

  // The panel must still exist, as its owner is read first. Its controls go with it, so the
  // plug-in's pointers to their records end here too.
  static void destroy(HostPanel* panel) {
    if (panel == nullptr) return;
    auto& panels = panel->owner->panels_;
    std::erase_if(panels, [panel](const auto& p) { return p.get() == panel; });
  }
};

// The table keeps this host's address, so the host must stay in place while the plug-in uses it.
PanelHost::PanelHost(PanelChoices choices) : choices_(std::move(choices)) {
  services_.record.create = PanelCallbacks::create;
  services_.record.addControl = PanelCallbacks::addControl;
  services_.record.setPanelAttr = PanelCallbacks::setPanelAttr;
  services_.record.open = PanelCallbacks::open;
  services_.record.destroy = PanelCallbacks::destroy;
  services_.owner = this;
}

// Defined here because destroying the owned panels needs the complete HostPanel, which only this
// file has.
PanelHost::~PanelHost() = default;

std::vector<HostPanel*> PanelHost::panels() const {
  std::vector<HostPanel*> result;
  for (const auto& panel : panels_) result.push_back(panel.get());
  return result;
}

namespace {

// The options panel's controls as the user sees them: each kind of bone's under the text that
// names the kind, the others by their own label.
struct OptionsControls {
  struct Bones {
    ControlState* color = nullptr;
    ControlState* active = nullptr;
    ControlState* visible = nullptr;
  };
  Bones control, transform;
  ControlState* controlLength = nullptr;
  ControlState* transformRate = nullptr;
  ControlState* sceneFile = nullptr;
};

// Relies on the order in which controls were added, since both kinds of bones use the same colour,
// Active and Visible labels. After the control bones' text, a colour popup goes to `control`;
// after the transform bones' text, the next one goes to `transform`. Other texts do not change the
// current kind, and such controls before either heading are skipped. The length, rate and file
// fields have labels of their own and need no heading.
OptionsControls findControls(const std::vector<ControlState*>& controls) {
  OptionsControls found;
  OptionsControls::Bones* bones = nullptr;  // the kind whose controls follow
  // The first control that fits a slot keeps it; later ones with the same label are ignored.
  auto take = [](ControlState*& slot, ControlState* control) {
    if (slot == nullptr) slot = control;
  };
  for (ControlState* c : controls) {
    switch (c->kind) {
      case ControlKind::kText:
        if (c->label == RIGMINT_LABEL_CONTROL_BONES) bones = &found.control;
        if (c->label == RIGMINT_LABEL_TRANSFORM_BONES) bones = &found.transform;
        break;
      case ControlKind::kPopup:
        if (bones != nullptr && c->label == RIGMINT_LABEL_COLOR) take(bones->color, c);
        break;
      case ControlKind::kBoolButton:
        if (bones != nullptr && c->label == RIGMINT_LABEL_ACTIVE) take(bones->active, c);
        if (bones != nullptr && c->label == RIGMINT_LABEL_VISIBLE) take(bones->visible, c);
        break;
      case ControlKind::kFloat:
        if (c->label == RIGMINT_LABEL_CONTROL_LENGTH) take(found.controlLength, c);
        if (c->label == RIGMINT_LABEL_TRANSFORM_RATE) take(found.transformRate, c);
        break;
      case ControlKind::kFile:
        if (c->label == RIGMINT_LABEL_SCENE_FILE) take(found.sceneFile, c);
        break;
    }
  }
  return found;
}

}  // namespace

// Returns 1 for a confirmed panel and 0 when a needed control is missing, with the reason in
// problem_. Values are written as the controls are found, so those set before or after a missing
// one stay set even when the answer is 0.
int PanelHost::open(HostPanel& panel) {
  problem_.clear();
  std::vector<ControlState*> states;
  for (const auto& control : panel.controls) states.push_back(&control->state);
  const OptionsControls found = findControls(states);
  // The control `what` the command line sets, or null with the reason recorded.
  auto need = [&](ControlState* control, const std::string& what) {
    // Only the first missing control is reported.
    if (control == nullptr && problem_.empty()) problem_ = "the plug-in's panel has no " + what;
    return control;
  };
  const struct {
    const BoneChoices& choices;
    const OptionsControls::Bones& controls;
    ControlState* length;
    const char* kind;
    const char* lengthName;
  } bones[] = {
      {choices_.control, found.control, found.controlLength, "control bones'",
       "control length field"},
      {choices_.transform, found.transform, found.transformRate, "transform bones'",
       "transform rate field"},
  };
  // A control is needed only if its choice was given, so a panel without, say, a colour popup
  // still passes when no colour was chosen.
  for (const auto& bone : bones) {
    const std::string kind = std::string(bone.kind) + " ";
    if (bone.choices.color) {
      if (ControlState* c = need(bone.controls.color, kind + "colour popup")) {
        c->intValue = *bone.choices.color;
      }
    }
    if (bone.choices.active) {
      if (ControlState* c = need(bone.controls.active, kind + "Active button")) {
        c->intValue = *bone.choices.active ? 1 : 0;
      }
    }
    if (bone.choices.visible) {
      if (ControlState* c = need(bone.controls.visible, kind + "Visible button")) {
        c->intValue = *bone.choices.visible ? 1 : 0;
      }
    }
    if (bone.choices.length) {
      if (ControlState* c = need(bone.length, bone.lengthName))
        c->floatValue = *bone.choices.length;
    }
  }
  // Unlike the others, this field is needed on every opening, and its text is replaced even when
  // sceneFile is empty.
  if (ControlState* c = need(found.sceneFile, "scene file field")) c->text = choices_.sceneFile;
  if (!problem_.empty()) return 0;
  ++confirmed_;
  return 1;
}

const std::string& panelTitle(const HostPanel& panel) {
  return panel.title;
}

int panelHeight(const HostPanel& panel) {
  return panel.height;
}

// These are the same record addresses the plug-in got from addControl, in the order of adding; the
// panel still owns them.
std::vector<HostControl*> panelControls(const HostPanel& panel) {
  std::vector<HostControl*> result;
  for (const auto& control : panel.controls) result.push_back(&control->record);
  return result;
}

// Goes through priv, so `control` must be a record made by this emulation whose panel still
// exists.
const ControlState& controlState(const HostControl& control) {
  return static_cast<const EmulatedControl*>(control.priv)->state;
}

}  // namespace rigmint
