#include "plugin/capture/capture.h"

#include <exception>
#include <initializer_list>
#include <utility>

namespace {

// The count only sizes the chain array's first allocation: the array grows when the scan finds
// more, so a count far above the truth must not cost more than this many chains up front.
constexpr int kMostChainsReserved = 1 << 12;

// What the host's scan hands back to capture on every polygon.
struct ScanTarget {
  RunState* run;
  std::exception_ptr failure;  // set when capturePolygon threw; the scan was stopped
};

// The callback the host calls. Exceptions stop here: the host's scan is C.
int scanPolygon(void* userData, const HostPolygonInfo* polygon) {
  auto* target = static_cast<ScanTarget*>(userData);
  if (polygon == nullptr) return HOST_SCAN_CONTINUE;
  try {
    return capturePolygon(*target->run, *polygon);
  } catch (...) {
    target->failure = std::current_exception();
    return HOST_SCAN_STOP;
  }
}

void execute(const HostCommandContext& context, HostCommandCode code,
             std::initializer_list<HostCommandArg> args) {
  context.execute(context.data, code, static_cast<int>(args.size()), args.begin(),
                  HOST_SELECTION_USER, nullptr);
}

HostCommandArg text(const char* value) {
  HostCommandArg arg{};
  arg.type = HOST_ARG_TEXT;
  arg.value.text = value;
  return arg;
}

HostCommandArg origin() {
  HostCommandArg arg{};
  arg.type = HOST_ARG_VECTOR;
  return arg;
}

// Ends the mesh edit exactly once, also when capture is left by an exception.
class OpenEdit {
 public:
  explicit OpenEdit(HostMeshEdit* edit) : edit_(edit) {}
  OpenEdit(const OpenEdit&) = delete;
  OpenEdit& operator=(const OpenEdit&) = delete;
  ~OpenEdit() { end(); }
  void end() {
    if (edit_ == nullptr) return;
    HostMeshEdit* edit = std::exchange(edit_, nullptr);
    edit->done(edit->state, HOST_EDIT_NO_ERROR, HOST_EDIT_KEEP);
  }

 private:
  HostMeshEdit* edit_;
};

}  // namespace

int capturePolygon(RunState& run, const HostPolygonInfo& polygon) {
  if ((polygon.flags & HOST_POLYGON_SELECTED) == 0) return HOST_SCAN_CONTINUE;

  Chain chain;
  chain.polygonId = polygon.polygonId;
  chain.points.resize(polygon.pointCount > 0 ? static_cast<size_t>(polygon.pointCount) : 0);
  for (size_t i = 0; i < chain.points.size(); ++i) {
    ChainPoint& point = chain.points[i];
    point.pointId = polygon.points[i];
    const HostPointInfo* info = run.meshEdit->pointInfo(run.meshEdit->state, point.pointId);
    if (info == nullptr) return HOST_SCAN_STOP;
    for (int axis = 0; axis < 3; ++axis) point.position[axis] = info->position[axis];
  }
  appendChain(run, std::move(chain));
  return HOST_SCAN_CONTINUE;
}

std::optional<RunState> captureChains(const HostCommandContext& context, HostCommandCode selPoint,
                                      HostCommandCode selPolygon) {
  execute(context, selPoint, {text("CLEAR")});
  execute(context, selPolygon, {text("SET"), text("VOLEXCL"), origin(), origin()});

  HostMeshEdit* edit =
      context.beginEdit(HOST_EDIT_BEGIN_A, HOST_EDIT_BEGIN_B, HOST_EDIT_BEGIN_SELECTED);
  if (edit == nullptr) return std::nullopt;
  OpenEdit open(edit);

  int selected = edit->count(edit->state, HOST_COUNT_POLYGONS, HOST_COUNT_SELECTED);
  std::optional<RunState> run(
      makeRunState(edit, selected < kMostChainsReserved ? selected : kMostChainsReserved));
  ScanTarget target{&*run, nullptr};
  edit->scan(edit->state, scanPolygon, &target, HOST_SCAN_LAYERS);
  run->meshEdit = nullptr;
  open.end();
  if (target.failure) std::rethrow_exception(target.failure);

  execute(context, selPolygon, {text("CLEAR")});
  return run;
}
