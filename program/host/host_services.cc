/*
 * Answers the plug-in's calls from one mesh layer held in memory. The static callbacks take their
 * host from the data pointer where the interface passes one and from the file-wide `current` where
 * it does not, so an Activation has to be alive before the global lookup, the messages or
 * beginEdit can answer. Selection commands change the flags that a later count or scan reports,
 * and the ids a scan hands out are what the point lookup takes. What a scan gave out as selected
 * is kept for the program to read afterwards.
 */
#include "program/host/host_services.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <utility>

#include "program/host/callback_guard.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

// The host of the running activation: the global lookup, the message service and beginEdit
// carry no data pointer of their own.
HeadlessHost* current = nullptr;

// Undoes pointIdOf: id 1 is index 0. A null id would wrap round to the largest size_t, so
// pointInfo tests for null first.
std::size_t indexOf(const void* id) {
  return reinterpret_cast<std::uintptr_t>(id) - 1;
}

// How many polygons ahead of the one handed to the plug-in the scan asks for the positions of
// their points, which the plug-in then looks up one by one. A file's polygons seldom come in
// the order of their points, so without the hint each polygon's lookups wait on memory.
constexpr std::size_t kPointsAskedAhead = 12;

void prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

bool isText(const HostCommandArg& arg, const char* text) {
  return arg.type == HOST_ARG_TEXT && arg.value.text != nullptr &&
         std::strcmp(arg.value.text, text) == 0;
}

}  // namespace

HostPointId pointIdOf(std::size_t index) {
  return reinterpret_cast<HostPointId>(static_cast<std::uintptr_t>(index) + 1);
}

HostPolygonId polygonIdOf(std::size_t index) {
  return reinterpret_cast<HostPolygonId>(static_cast<std::uintptr_t>(index) + 1);
}

struct HostCallbacks {
  static HeadlessHost& host(void* data) { return *static_cast<HeadlessHost*>(data); }

  static void report(const char* text, const char* text2, bool isError) {
    const int errorNumber = errno;  // before anything here may change it
    if (current == nullptr) return;
    // Only the first error sets the number, so this has to run before the text is added to errors_
    // below.
    if (isError && current->errors_.empty()) current->errorNumber_ = errorNumber;
    guarded(current->failure_, [&] {
      std::string message = text != nullptr ? text : "";
      if (text2 != nullptr && *text2 != '\0') message += std::string(" ") + text2;
      current->messages_ << "rigmint: " << shown(message) << '\n';
      if (isError) current->errors_.push_back(message);
    });
  }
  static void info(const char* text, const char* text2) { report(text, text2, false); }
  static void error(const char* text, const char* text2) { report(text, text2, true); }

  // There is no one to ask for a file.
  static int fileRequest(const char*, char*, char*, char*, int) { return 0; }

  static void* global(const char* serviceName, int /*useMode*/) {
    if (current == nullptr || serviceName == nullptr) return nullptr;
    static HostMessageService messages = {info, error};
    if (std::strcmp(serviceName, HOST_MESSAGE_SERVICE) == 0) return &messages;
    if (std::strcmp(serviceName, HOST_FILE_REQUEST_SERVICE) == 0) {
      return reinterpret_cast<void*>(&fileRequest);
    }
    if (std::strcmp(serviceName, HOST_PANEL_SERVICE) == 0) return current->panels_.services();
    return nullptr;
  }

  static HostCommandCode lookup(void* /*data*/, const char* name) {
    if (name == nullptr) return 0;
    if (std::strcmp(name, "SEL_POINT") == 0) return kSelPointCommand;
    if (std::strcmp(name, "SEL_POLYGON") == 0) return kSelPolygonCommand;
    return 0;
  }

  static int execute(void* data, HostCommandCode code, int argCount, const HostCommandArg* args,
                     int /*selectionMode*/, HostCommandResult* /*result*/) {
    return host(data).execute(code, argCount, args);
  }

  static HostMeshEdit* beginEdit(int /*a*/, int /*b*/, int /*selection*/) {
    // One edit at a time: a second beginEdit gets null until done() has closed the first.
    if (current == nullptr || current->editOpen_) return nullptr;
    current->editOpen_ = true;
    return &current->edit_;
  }

  static int count(void* state, int what, int selectedOnly) {
    const HeadlessHost& h = host(state);
    if (what != HOST_COUNT_POLYGONS) return 0;
    if (selectedOnly == 0) return static_cast<int>(h.layer_.polygons.size());
    return static_cast<int>(std::count(h.polygonSelected_.begin(), h.polygonSelected_.end(), true));
  }

  static int scan(void* state, HostPolygonScanFunc callback, void* userData, int layers) {
    HeadlessHost& h = host(state);
    return guarded(h.failure_, HOST_SCAN_STOP,
                   [&] { return scanLayer(h, callback, userData, layers); });
  }

  static int scanLayer(HeadlessHost& h, HostPolygonScanFunc callback, void* userData,
                       int /*layers*/) {
    if (callback == nullptr) return 0;
    const std::size_t count = h.layer_.polygons.size();
    const auto& points = h.layer_.points;
    // The flags start afresh with each scan that has a callback, so they tell of the latest one;
    // if it stops at index 3, that polygon and those after it stay false.
    h.capturedPolygons_.assign(count, false);
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kPointsAskedAhead < count) {
        for (uint32_t point : h.layer_.polygons[i + kPointsAskedAhead].points) {
          if (point < points.size()) prefetch(&points[point]);
        }
      }
      const MeshPolygon polygon = h.layer_.polygons[i];
      // One buffer serves the whole scan, so the ids in `info` hold only until the next polygon
      // overwrites them.
      h.polygonPoints_.clear();
      for (uint32_t point : polygon.points) h.polygonPoints_.push_back(pointIdOf(point));
      // Read before the callback runs, because the callback may itself change the selection
      // through execute; the captured flag then still matches what the plug-in was told.
      const bool selected = h.polygonSelected_[i];
      const HostPolygonInfo info = {polygonIdOf(i), selected ? HOST_POLYGON_SELECTED : 0,
                                    static_cast<int>(h.polygonPoints_.size()),
                                    h.polygonPoints_.data()};
      if (const int result = callback(userData, &info); result != HOST_SCAN_CONTINUE) return result;
      h.capturedPolygons_[i] = selected;
    }
    return 0;
  }

  static const HostPointInfo* pointInfo(void* state, HostPointId point) {
    HeadlessHost& h = host(state);
    if (point == nullptr || indexOf(point) >= h.layer_.points.size()) return nullptr;
    const auto& position = h.layer_.points[indexOf(point)];
    // The host has a single record for this: the next lookup overwrites it, so a caller that needs
    // two points at once has to copy the first.
    h.pointRecord_ = {point, {position[0], position[1], position[2]}};
    return &h.pointRecord_;
  }

  static void done(void* state, int /*error*/, int /*selection*/) { host(state).editOpen_ = false; }
};

HeadlessHost::HeadlessHost(const MeshLayer& layer, std::vector<bool> selected, PanelChoices choices,
                           std::ostream& messages)
    : layer_(layer),
      polygonSelected_(std::move(selected)),
      messages_(messages),
      panels_(std::move(choices)) {
  // A vector shorter than the layer is filled up with false and a longer one is cut, so a
  // polygon's index is valid in the flags too, which scanLayer and selectInBox index unchecked.
  polygonSelected_.resize(layer.polygons.size(), false);
  // Both tables carry `this` as their data pointer, which host() casts back, so the host must stay
  // at one address; a copied table would still lead to the first host.
  context_ = {this, HostCallbacks::lookup, HostCallbacks::execute, HostCallbacks::beginEdit};
  edit_ = {this, HostCallbacks::count, HostCallbacks::scan, HostCallbacks::pointInfo,
           HostCallbacks::done};
}

HeadlessHost::~HeadlessHost() {
  if (current == this) current = nullptr;
}

HeadlessHost::Activation::Activation(HeadlessHost& host) {
  current = &host;
}

HeadlessHost::Activation::~Activation() {
  // Leaves no host active rather than bringing back an earlier one, so activations do not nest:
  // once an inner one ends, the outer host gets no more messages.
  current = nullptr;
}

HostGlobalFunc HeadlessHost::global() const {
  return HostCallbacks::global;
}

int HeadlessHost::execute(HostCommandCode code, int argCount, const HostCommandArg* args) {
  constexpr int kFailed = 1;
  if (argCount < 0 || (argCount > 0 && args == nullptr)) return kFailed;
  const bool clear = argCount == 1 && isText(args[0], "CLEAR");
  // No point is ever selected here: clearing the points' selection has nothing to clear.
  if (code == kSelPointCommand && clear) return 0;
  if (code == kSelPolygonCommand && clear) {
    std::fill(polygonSelected_.begin(), polygonSelected_.end(), false);
    return 0;
  }
  if (code == kSelPolygonCommand && argCount == 4 && isText(args[0], "SET") &&
      isText(args[1], "VOLEXCL") && args[2].type == HOST_ARG_VECTOR &&
      args[3].type == HOST_ARG_VECTOR) {
    selectInBox(args[2].value.vector, args[3].value.vector);
    return 0;
  }
  return kFailed;
}

// The faces count as inside. Because the test is negated, a NaN coordinate, for which both
// comparisons are false, puts the point outside.
bool HeadlessHost::insideBox(std::size_t point, const double low[3], const double high[3]) const {
  if (point >= layer_.points.size()) return false;
  const auto& p = layer_.points[point];
  for (int axis = 0; axis < 3; ++axis) {
    if (!(low[axis] <= p[axis] && p[axis] <= high[axis])) return false;
  }
  return true;
}

void HeadlessHost::selectInBox(const double a[3], const double b[3]) {
  // A corner that is not a number bounds no box; std::min and std::max would drop it.
  for (int axis = 0; axis < 3; ++axis) {
    if (std::isnan(a[axis]) || std::isnan(b[axis])) return;
  }
  // The corners may come in any order: (1, 0, 0) and (0, 2, 0) give low (0, 0, 0) and high (1, 2,
  // 0).
  const double low[3] = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::min(a[2], b[2])};
  const double high[3] = {std::max(a[0], b[0]), std::max(a[1], b[1]), std::max(a[2], b[2])};
  for (std::size_t i = 0; i < layer_.polygons.size(); ++i) {
    const MeshSpan<uint32_t> points = layer_.polygons[i].points;
    // all_of holds for an empty range, so without this line a polygon of no points would be
    // selected by any box.
    if (points.empty()) continue;
    if (std::all_of(points.begin(), points.end(),
                    [&](uint32_t p) { return insideBox(p, low, high); })) {
      // Boxes add to the selection: a polygon outside keeps its flag, and only CLEAR takes one
      // away.
      polygonSelected_[i] = true;
    }
  }
}

}  // namespace rigmint
