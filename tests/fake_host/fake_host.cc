/*
 * Stands in for the host by filling its function tables with free functions that answer from the
 * test's script. Each of those functions turns its arguments into a line of text, appends it to
 * the host's call list and then replies from the scripted fields. Functions given a data pointer
 * or a panel reach the host through host(), and the others go through gCurrent, so a FakeHost must
 * be alive before any of them runs. Misuse is noted in the violations list and the call carries
 * on, so a test sees the whole sequence and inspects both lists afterwards.
 */
#include "fake_host.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "failing_allocator/failing_allocator.h"

namespace fake {
namespace {

// Set by the constructor and cleared by the destructor. The callbacks that use it dereference it
// without a null check, so they may run only between those two.
FakeHost* gCurrent = nullptr;

// Marks the fake's own work, so an armed allocation failure hits the plug-in and not the fake.
using Quiet = failing::Uncounted;

// Uses the stream's default six significant digits, so 2.0 is recorded as "2" and 0.1234567 as
// "0.123457". Expected call texts have to be written in that form.
std::string number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

const char* tagName(int tag) {
  switch (tag) {
    case HOST_CTL_X:
      return "x";
    case HOST_CTL_Y:
      return "y";
    case HOST_CTL_W:
      return "w";
    case HOST_CTL_H:
      return "h";
    case HOST_CTL_VALUE:
      return "value";
    default:
      return "?";
  }
}

// The array ends at a null pointer. {"Blue", "Green", null} gives "[Blue Green]", and a null array
// gives "[]", the same as an empty one.
std::string list(const char* const* items) {
  std::string text = "[";
  for (const char* const* item = items; item != nullptr && *item != nullptr; ++item) {
    if (item != items) text += " ";
    text += *item;
  }
  return text + "]";
}

// The type number decides which member of the value union is read. A type without a case yields
// its number alone, so no union member is touched for it.
std::string describe(const HostControlDesc* desc) {
  if (desc == nullptr) return "null";
  std::string text = std::to_string(desc->type);
  switch (desc->type) {
    case HOST_DESC_TEXT:
      return text + " " + list(desc->value.text.lines);
    case HOST_DESC_POPUP:
      return text + " " + list(desc->value.popup.items) + " " +
             std::to_string(desc->value.popup.width);
    case HOST_DESC_BOOLBUTTON:
      return text + " " + std::to_string(desc->value.boolButton.width) + " " +
             std::to_string(desc->value.boolButton.height);
    case HOST_DESC_FILE:
      return text + " " + std::to_string(desc->value.file.width);
    default:
      return text;
  }
}

// Undoes the conversions made elsewhere: the constructor stores `this` as the data pointer of the
// edit and the context, and panelCreate returns the host itself as the panel handle.
FakeHost& host(void* self) {
  return *static_cast<FakeHost*>(self);
}

// ---- Global lookup -------------------------------------------------------------------------

void* globalLookup(const char* name, int useMode) {
  Quiet quiet;
  FakeHost& h = *gCurrent;
  h.calls.push_back("global(" + std::string(name) + ", " + std::to_string(useMode) + ")");
  const std::string n = name;
  // With its flag off, a service gets the same null answer as an unknown name. The request is in
  // the call list either way.
  if (n == HOST_MESSAGE_SERVICE && h.hasMessages) return &h.messages_;
  if (n == HOST_PANEL_SERVICE && h.hasPanels) return &h.panels_;
  if (n == HOST_FILE_REQUEST_SERVICE && h.hasFileRequest) return &h;  // only checked, never called
  return nullptr;
}

// ---- Messages ------------------------------------------------------------------------------

void showInfo(const char* text, const char* text2) {
  Quiet quiet;
  gCurrent->calls.push_back("info(" + std::string(text) + ", " + (text2 ? text2 : "null") + ")");
}

void showError(const char* text, const char* text2) {
  Quiet quiet;
  gCurrent->calls.push_back("error(" + std::string(text) + ", " + (text2 ? text2 : "null") + ")");
}

// ---- Commands and mesh edit ----------------------------------------------------------------

HostCommandCode lookup(void* data, const char* name) {
  Quiet quiet;
  FakeHost& h = host(data);
  h.calls.push_back("lookup(" + std::string(name) + ")");
  auto found = h.commands.find(name);
  return found == h.commands.end() ? 0 : found->second;
}

int execute(void* data, HostCommandCode code, int argCount, const HostCommandArg* args,
            int selectionMode, HostCommandResult* result) {
  Quiet quiet;
  FakeHost& h = host(data);
  std::string name = "#" + std::to_string(code);
  // Finds the name for a code by searching the name-to-code map backwards. With the default
  // commands, 21 is recorded as "SEL_POINT", while a code not in the map stays as "#" and its
  // number. If two names share a code, the later one in map order is shown.
  for (const auto& [commandName, commandCode] : h.commands) {
    if (commandCode == code) name = commandName;
  }
  std::string text = "execute(" + name + ", [";
  for (int i = 0; i < argCount; ++i) {
    if (i > 0) text += ", ";
    const HostCommandArg& arg = args[i];
    if (arg.type == HOST_ARG_TEXT) {
      text += "text " + std::string(arg.value.text);
    } else if (arg.type == HOST_ARG_VECTOR) {
      text += "vector " + number(arg.value.vector[0]) + " " + number(arg.value.vector[1]) + " " +
              number(arg.value.vector[2]);
    } else {
      text += "type " + std::to_string(arg.type);
    }
  }
  text += "], " + std::to_string(selectionMode) + ", " + (result ? "result" : "null") + ")";
  h.calls.push_back(text);
  return 0;
}

int countPolygons(void* state, int what, int selectedOnly) {
  Quiet quiet;
  FakeHost& h = host(state);
  h.calls.push_back("count(" + std::to_string(what) + ", " + std::to_string(selectedOnly) + ")");
  if (!h.editAlive_) h.violations.push_back("count without an open edit");
  // A scripted count replaces the true one, so a test can make the count disagree with what the
  // scan delivers.
  if (h.selectedCount) return *h.selectedCount;
  int selected = 0;
  for (const Polygon& polygon : h.polygons) selected += polygon.selected ? 1 : 0;
  return selected;
}

// The callback is plug-in code, so it must run with no Quiet alive, or an armed allocation failure
// could not hit it. That is why the fake's own work sits in two inner scopes that end before the
// callback is called.
int scanPolygons(void* state, HostPolygonScanFunc callback, void* userData, int layers) {
  std::vector<HostPointId> ids;
  {
    Quiet quiet;
    host(state).calls.push_back("scan(" + std::to_string(layers) + ")");
    if (!host(state).editAlive_) host(state).violations.push_back("scan without an open edit");
  }
  for (const Polygon& polygon : host(state).polygons) {
    {
      Quiet quiet;
      // One buffer serves all polygons, so the point array handed to the callback holds good only
      // until that callback returns. The next polygon overwrites it.
      ids.clear();
      for (std::uintptr_t point : polygon.points) ids.push_back(id(point));
    }
    HostPolygonInfo info{id(polygon.id), polygon.selected ? HOST_POLYGON_SELECTED : 0,
                         static_cast<int>(ids.size()), ids.empty() ? nullptr : ids.data()};
    if (callback(userData, &info) != HOST_SCAN_CONTINUE) return HOST_SCAN_STOP;
  }
  return 0;
}

const HostPointInfo* pointInfo(void* state, HostPointId point) {
  Quiet quiet;
  FakeHost& h = host(state);
  auto n = reinterpret_cast<std::uintptr_t>(point);
  h.calls.push_back("pointInfo(" + std::to_string(n) + ")");
  if (!h.editAlive_) h.violations.push_back("pointInfo without an open edit");
  auto found = h.points.find(n);
  if (found == h.points.end()) return nullptr;
  // There is a single record for all points: the next successful lookup overwrites what an earlier
  // returned pointer shows. A caller that needs two points must copy the first.
  h.pointRecord_.pointId = point;
  for (int axis = 0; axis < 3; ++axis) h.pointRecord_.position[axis] = found->second[axis];
  return &h.pointRecord_;
}

void editDone(void* state, int error, int selection) {
  Quiet quiet;
  FakeHost& h = host(state);
  h.calls.push_back("done(" + std::to_string(error) + ", " + std::to_string(selection) + ")");
  if (!h.editAlive_) h.violations.push_back("done without an open edit");
  // The flag catches use after done, while the counter shows the balance: a second done for one
  // edit leaves openEdits at -1.
  h.editAlive_ = false;
  --h.openEdits;
}

HostMeshEdit* beginEdit(int a, int b, int selection) {
  Quiet quiet;
  FakeHost& h = *gCurrent;
  h.calls.push_back("beginEdit(" + std::to_string(a) + ", " + std::to_string(b) + ", " +
                    std::to_string(selection) + ")");
  // A scripted refusal comes before any state changes, so there is no edit for the caller to
  // finish and openEdits stays as it was.
  if (!h.editBegins) return nullptr;
  if (h.editAlive_) h.violations.push_back("beginEdit while an edit is open");
  h.editAlive_ = true;
  ++h.openEdits;
  return &h.edit_;
}

// ---- Panels --------------------------------------------------------------------------------

Control& control(HostControl* record) {
  return *static_cast<Control*>(record->priv);
}

// `what` is often a call text still being built, so a violation can read "get(c1, x without a live
// panel", with no closing bracket.
void checkAlive(FakeHost& h, const std::string& what) {
  if (!h.panelAlive_) h.violations.push_back(what + " without a live panel");
}

void controlGet(HostControl* record, int tag, HostValue* value) {
  Quiet quiet;
  FakeHost& h = *gCurrent;
  Control& c = control(record);
  std::string text = "get(c" + std::to_string(c.number) + ", " + tagName(tag);
  checkAlive(h, text);
  if (tag != HOST_CTL_VALUE) {
    if (value->type != HOST_VALUE_INT) h.violations.push_back(text + ") with a non-integer record");
    const Geometry& g = c.geometry;
    value->intValue.value = tag == HOST_CTL_X   ? g.x
                            : tag == HOST_CTL_Y ? g.y
                            : tag == HOST_CTL_W ? g.w
                                                : g.h;
  } else if (value->type == HOST_VALUE_INT) {
    text += ", int";
    value->intValue.value = c.intValue;
  } else if (value->type == HOST_VALUE_FLOAT) {
    text += ", float";
    value->floatValue.value = c.floatValue;
  } else if (value->type == HOST_VALUE_TEXT) {
    const HostTextValue& t = value->textValue;
    text += ", text " + std::to_string(t.bufferLength);
    if (t.bufferLength > 0) {
      // Keeps one byte for the terminator: with a bufferLength of 8, a ten-character text is cut
      // to 7 characters and buffer[7] gets the NUL. A length of 0 or less leaves the buffer
      // untouched.
      size_t n = std::min(c.text.size(), static_cast<size_t>(t.bufferLength - 1));
      std::memcpy(t.buffer, c.text.data(), n);
      t.buffer[n] = '\0';
    }
  }
  h.calls.push_back(text + ")");
}

void controlSet(HostControl* record, int tag, HostValue* value) {
  Quiet quiet;
  FakeHost& h = *gCurrent;
  Control& c = control(record);
  std::string text = "set(c" + std::to_string(c.number) + ", " + tagName(tag) + ", ";
  checkAlive(h, text);
  if (tag != HOST_CTL_VALUE) {
    if (value->type != HOST_VALUE_INT) h.violations.push_back(text + "non-integer record)");
    int v = value->intValue.value;
    text += std::to_string(v);
    if (tag == HOST_CTL_X) c.geometry.x = v;
    if (tag == HOST_CTL_Y) c.geometry.y = v;
    if (tag == HOST_CTL_W) c.geometry.w = v;
    if (tag == HOST_CTL_H) c.geometry.h = v;
  } else if (value->type == HOST_VALUE_INT) {
    c.intValue = value->intValue.value;
    text += "int " + std::to_string(c.intValue);
  } else if (value->type == HOST_VALUE_FLOAT) {
    c.floatValue = value->floatValue.value;
    text += "float " + number(c.floatValue);
  } else if (value->type == HOST_VALUE_TEXT) {
    c.text = value->textValue.buffer;
    text += "text " + c.text;
  }
  h.calls.push_back(text + ")");
}

HostPanel* panelCreate(const char* title, HostPanelServices* services) {
  Quiet quiet;
  FakeHost& h = *gCurrent;
  h.calls.push_back("create(" + std::string(title) + ")");
  if (services != &h.panels_) h.violations.push_back("create given another services record");
  if (!h.panelCreated) return nullptr;
  if (h.panelAlive_) h.violations.push_back("create while a panel exists");
  h.panelAlive_ = true;
  ++h.livePanels;
  // Controls of an earlier panel are dropped here and not in panelDestroy, so records from before
  // this point become dangling once a new panel is made.
  h.controls.clear();
  return reinterpret_cast<HostPanel*>(&h);
}

HostControl* addControl(HostPanel* panel, const char* typeName, const HostControlDesc* desc,
                        const char* label) {
  Quiet quiet;
  FakeHost& h = host(panel);
  // A deque keeps its elements in place when it grows at the end. The record returned below and
  // its priv pointer rely on that; a vector could move the controls and break both.
  Control& c = h.controls.emplace_back();
  c.number = static_cast<int>(h.controls.size());
  c.type = typeName;
  c.label = label;
  c.desc = describe(desc);
  size_t index = static_cast<size_t>(c.number - 1);
  // Numbers count from 1 but the scripted geometry from 0, hence the index. Without an entry,
  // control 1 lands at x 10, y 40 with width 55 and height 20, and control 2 at y 70 with width
  // 60, so positions and widths differ between controls.
  c.geometry = index < h.controlGeometry.size()
                   ? h.controlGeometry[index]
                   : Geometry{10, 10 + 30 * c.number, 50 + 5 * c.number, 20};
  c.record.priv = &c;
  c.record.get = controlGet;
  c.record.set = controlSet;
  h.calls.push_back("addControl(" + c.type + ", \"" + c.label + "\", " + c.desc + ")");
  checkAlive(h, "addControl");
  // Checked at every added control, and once false it stays false, so setting the function after
  // the first control is still noticed.
  if (h.panels_.globalFunc != h.global()) h.globalFuncSetBeforeControls = false;
  return &c.record;
}

void setPanelAttr(HostPanel* panel, int tag, void* value) {
  Quiet quiet;
  FakeHost& h = host(panel);
  h.calls.push_back("setPanelAttr(" + std::to_string(tag) + ", " +
                    std::to_string(*static_cast<int*>(value)) + ")");
  checkAlive(h, "setPanelAttr");
}

int panelOpen(HostPanel* panel, int flags) {
  Quiet quiet;
  FakeHost& h = host(panel);
  h.calls.push_back("open(" + std::to_string(flags) + ")");
  checkAlive(h, "open");
  if (!h.userConfirms) return 0;
  // The user's entries are written straight into the controls, so they leave no set line in the
  // call list. When the user cancels, this is skipped and the controls keep the values the plug-in
  // gave them.
  for (Control& c : h.controls) {
    if (auto v = h.userInts.find(c.number); v != h.userInts.end()) c.intValue = v->second;
    if (auto v = h.userFloats.find(c.number); v != h.userFloats.end()) c.floatValue = v->second;
    if (auto v = h.userTexts.find(c.number); v != h.userTexts.end()) c.text = v->second;
  }
  return 1;
}

void panelDestroy(HostPanel* panel) {
  Quiet quiet;
  FakeHost& h = host(panel);
  h.calls.push_back("destroy");
  checkAlive(h, "destroy");
  h.panelAlive_ = false;
  --h.livePanels;
}

}  // namespace

FakeHost::FakeHost() {
  Quiet quiet;
  if (gCurrent != nullptr) std::abort();  // one fake host at a time
  gCurrent = this;
  edit_ = {this, countPolygons, scanPolygons, pointInfo, editDone};
  context_ = {this, lookup, execute, beginEdit};
  messages_ = {showInfo, showError};
  // The null slot is the global function, which the plug-in has to fill in itself; addControl
  // compares it with global().
  panels_ = {panelCreate, nullptr, addControl, setPanelAttr, panelOpen, panelDestroy};
}

FakeHost::~FakeHost() {
  gCurrent = nullptr;
}

FakeHost* FakeHost::current() {
  return gCurrent;
}

HostGlobalFunc FakeHost::global() const {
  return globalLookup;
}

std::vector<std::string> FakeHost::callsStartingWith(const std::string& prefix) const {
  Quiet quiet;
  std::vector<std::string> found;
  for (const std::string& call : calls) {
    // A call shorter than the prefix does not match, and an empty prefix matches every call. "set"
    // finds setPanelAttr lines too, so include the bracket, as in "set(", to get control writes
    // alone.
    if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
  }
  return found;
}

}  // namespace fake
