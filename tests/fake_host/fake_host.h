// A scriptable host for the plug-in's tests. It serves the global lookup, the command context,
// the mesh edit, the message service and the panel services of plugin/abi/host_api.h, records every
// call it receives as one line of text, and notes every use of a host object it had already
// released (a mesh edit after done, a control after its panel was destroyed).
//
// One FakeHost exists at a time: beginEdit and the global lookup carry no data pointer, so they
// reach the fake through a static "current host".
#ifndef RIGMINT_TESTS_FAKE_HOST_FAKE_HOST_H
#define RIGMINT_TESTS_FAKE_HOST_FAKE_HOST_H

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "failing_allocator/failing_allocator.h"
#include "plugin/abi/host_api.h"

namespace fake {

// Identifiers of points and polygons as the fake hands them out: small numbers, never null.
inline void* id(std::uintptr_t n) {
  return reinterpret_cast<void*>(n);
}

struct Polygon {
  std::uintptr_t id;
  bool selected;
  std::vector<std::uintptr_t> points;  // point ids in the polygon's order
};

struct Geometry {
  int x, y, w, h;
};

// A control the fake panel made. Numbers count from 1 in the order the controls were added.
struct Control {
  HostControl record{};
  int number = 0;
  std::string type;
  std::string label;
  std::string desc;  // the descriptor as text, e.g. "9 [Blue Green] 100"
  Geometry geometry{};
  int intValue = 0;
  double floatValue = 0;
  std::string text;
};

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // ---- Script -----------------------------------------------------------------------------
  bool hasMessages = true;
  bool hasFileRequest = true;
  bool hasPanels = true;
  std::map<std::string, HostCommandCode> commands = {{"SEL_POINT", 21}, {"SEL_POLYGON", 22}};

  bool editBegins = true;
  std::vector<Polygon> polygons;                           // in scan order
  std::map<std::uintptr_t, std::array<double, 3>> points;  // unknown ids: lookup fails
  std::optional<int> selectedCount;                        // count's result; default: true count

  bool panelCreated = true;
  std::vector<Geometry> controlGeometry;  // where the n-th added control appears; default below
  bool userConfirms = true;
  std::map<int, int> userInts;           // control number -> integer the user leaves in it
  std::map<int, double> userFloats;      // control number -> number the user leaves in it
  std::map<int, std::string> userTexts;  // control number -> text the user leaves in it

  // ---- Record -----------------------------------------------------------------------------
  std::vector<std::string> calls;       // every call, in order
  std::vector<std::string> violations;  // uses of released objects, unbalanced edits/panels
  std::deque<Control> controls;         // kept after the panel is destroyed, for inspection
  bool globalFuncSetBeforeControls = true;
  int openEdits = 0;
  int livePanels = 0;

  // Calls whose text starts with `prefix`.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const;

  // What the plug-in gets from the host.
  HostGlobalFunc global() const;
  HostCommandContext* context() { return &context_; }

  static FakeHost* current();

  // Internals the C callbacks reach.
  HostMeshEdit edit_{};
  HostCommandContext context_{};
  HostMessageService messages_{};
  HostPanelServices panels_{};
  bool panelAlive_ = false;
  bool editAlive_ = false;
  HostPointInfo pointRecord_{};
};

// Fails one allocation made through operator new (tests/failing_allocator): after `count`
// more allocations succeed, the next one throws std::bad_alloc. Allocations the fake host makes
// itself are not counted.
using failing::failAllocationAfter;
using failing::stopFailingAllocations;

}  // namespace fake

#endif  // RIGMINT_TESTS_FAKE_HOST_FAKE_HOST_H
