#include "program/rig/rig_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "program/rig/point_grid.h"
#include "program/rig/vec3.h"
#include "program/rig/weld.h"

namespace rigmint::rig {
namespace {

constexpr double kRoundingPerPath = 4e-6;
constexpr double kRoundingPerLength = 2e-8;
// A segment's end is looked for among the children of its start when there are at most this
// many, else in the grid of all control bones.
constexpr std::size_t kDirectChildren = 16;
// How many bones ahead the grid's cells are fetched.
constexpr std::size_t kAhead = 8;

double distanceBetween(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// What the checks need of the bones, gathered in one pass over them: a rig of a million
// segments holds two million bones, and each pass over them all costs more than the
// checks themselves.
struct Gathered {
  // For each bone, the control bone it hangs from: the nearest control bone above it; -1 for
  // none. For a transform bone that is the start of its segment.
  std::vector<int> above;
  std::vector<uint32_t> controls;    // the control bones, in file order
  std::vector<Vec3> positions;       // for each of them, where it stands for the coincidence check
  std::vector<uint8_t> segments;     // for each bone, the segments starting there, up to 2
  std::vector<uint32_t> childStart;  // by bone, into `children`: the control bones hanging from
  std::vector<uint32_t> children;    // each, in file order
  std::size_t deepest = 0;           // the most bones on a path from a root
  std::vector<Warning> zeroLength;
};

Gathered gather(const Rig& rig, const AnalysisOptions& options, RigAnalysis& out) {
  const std::size_t n = rig.bones.size();
  const bool given = options.controlPositions.size() == n;
  Gathered g;
  g.above.assign(n, -1);
  g.segments.assign(n, 0);
  g.childStart.assign(n + 1, 0);
  {
    // The control bone at or above each bone, and the bones on the path down to it.
    std::vector<int> up(n, -1);
    std::vector<uint32_t> level(n, 1);
    for (std::size_t i = 0; i < n; ++i) {
      const Bone& bone = rig.bones[i];
      const int parent = bone.parent;
      if (parent >= 0) {
        const auto p = static_cast<std::size_t>(parent);
        g.above[i] = up[p];
        level[i] = level[p] + 1;
      }
      g.deepest = std::max<std::size_t>(g.deepest, level[i]);
      const int above = g.above[i];
      switch (bone.kind) {
        case BoneKind::kControl:
          ++out.counts.control;
          up[i] = static_cast<int>(i);
          g.controls.push_back(static_cast<uint32_t>(i));
          g.positions.push_back(given ? options.controlPositions[i] : bone.worldStart);
          if (above >= 0) ++g.childStart[static_cast<std::size_t>(above) + 1];
          break;
        case BoneKind::kTransform:
          ++out.counts.transform;
          up[i] = above;
          if (above >= 0 && g.segments[static_cast<std::size_t>(above)] < 2)
            ++g.segments[static_cast<std::size_t>(above)];
          if (bone.restLength == 0) {
            Warning w;
            w.kind = WarningKind::kZeroLengthSegment;
            w.bones.push_back(static_cast<int>(i));
            w.position = bone.worldStart;
            g.zeroLength.push_back(std::move(w));
          }
          break;
        case BoneKind::kOther:
          ++out.counts.other;
          up[i] = above;
          break;
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) g.childStart[i + 1] += g.childStart[i];
  g.children.resize(g.childStart[n]);
  std::vector<uint32_t> fill(g.childStart.begin(), g.childStart.end() - 1);
  for (const uint32_t c : g.controls) {
    const int above = g.above[c];
    if (above >= 0) g.children[fill[static_cast<std::size_t>(above)]++] = c;
  }
  return g;
}

void addHierarchies(const Gathered& g, RigAnalysis& out) {
  const std::size_t n = g.above.size();
  std::vector<uint32_t> bones(n, 1), depth(n, 1);
  // Parents come before their children: going backwards, a bone is complete when reached.
  for (std::size_t k = g.controls.size(); k-- > 0;) {
    const uint32_t c = g.controls[k];
    const int above = g.above[c];
    if (above < 0) continue;
    const auto a = static_cast<std::size_t>(above);
    bones[a] += bones[c];
    depth[a] = std::max(depth[a], depth[c] + 1);
  }
  for (const uint32_t c : g.controls) {
    if (g.above[c] < 0) out.hierarchies.push_back({static_cast<int>(c), bones[c], depth[c]});
  }
}

void addBranchPoints(const Gathered& g, RigAnalysis& out) {
  for (std::size_t i = 0; i < g.segments.size(); ++i) {
    if (g.segments[i] == 2) out.branchPoints.push_back(static_cast<int>(i));
  }
}

void addCoincident(const Gathered& g, const AnalysisOptions& options, double tolerance,
                   std::vector<Warning>& out) {
  const double within = options.coincidence >= 0 ? options.coincidence : tolerance;
  const std::vector<uint32_t> into = weldPoints(g.positions, within);
  // One warning per kept bone that others merged into, in the order of the kept bones, each
  // listing it and then the others in order.
  std::vector<uint32_t> warningOf(into.size(), 0);  // first the bones merged into each
  for (uint32_t c = 0; c < into.size(); ++c) {
    if (into[c] != c) ++warningOf[into[c]];
  }
  for (uint32_t c = 0; c < into.size(); ++c) {
    if (warningOf[c] == 0) continue;
    Warning w;
    w.kind = WarningKind::kCoincidentControlBones;
    w.bones.reserve(warningOf[c] + 1);
    w.bones.push_back(static_cast<int>(g.controls[c]));
    w.position = g.positions[c];
    warningOf[c] = static_cast<uint32_t>(out.size());
    out.push_back(std::move(w));
  }
  for (uint32_t c = 0; c < into.size(); ++c) {
    if (into[c] != c) out[warningOf[into[c]]].bones.push_back(static_cast<int>(g.controls[c]));
  }
}

void addDangling(const Rig& rig, const Gathered& g, double tolerance, std::vector<Warning>& out) {
  // Where a segment ends, and how near a control bone must be to meet it.
  struct End {
    Vec3 at;
    double reach;
  };
  auto endOf = [&](std::size_t i, End& end) {
    const Bone& bone = rig.bones[i];
    if (bone.kind != BoneKind::kTransform) return false;
    const Vec3 at = segmentEnd(rig, bone);
    if (!finite(at)) return false;
    const Vec3& start =
        bone.parent >= 0 ? rig.bones[static_cast<std::size_t>(bone.parent)].worldStart : at;
    double reach = tolerance + kRoundingPerLength * distanceBetween(at, start);
    if (!std::isfinite(reach)) reach = tolerance;
    end = {at, reach};
    return true;
  };
  // Most segments end at a control bone that hangs from the one they start at: those are
  // looked at first, the others only through a grid of every control bone.
  const std::size_t n = rig.bones.size();
  double widest = tolerance;
  std::vector<uint32_t> unmet;
  for (std::size_t i = 0; i < n; ++i) {
    End end;
    if (!endOf(i, end)) continue;
    widest = std::max(widest, end.reach);
    auto meets = [&](uint32_t c) {
      return distanceBetween(rig.bones[c].worldStart, end.at) <= end.reach;
    };
    // A start with many children (the hub of a star) is left to the grid: going through all
    // of them for each of its segments would take their number squared.
    const int start = g.above[i];
    if (start >= 0) {
      const auto s = static_cast<std::size_t>(start);
      const auto first = g.children.begin() + g.childStart[s];
      const auto last = g.children.begin() + g.childStart[s + 1];
      if (last - first <= static_cast<std::ptrdiff_t>(kDirectChildren) &&
          std::any_of(first, last, meets))
        continue;
    }
    unmet.push_back(static_cast<uint32_t>(i));
  }
  if (unmet.empty()) return;
  // Cells four times the widest reach: a reach about most places lies in one cell a side.
  PointGrid controls(4 * widest, g.controls.size());
  for (std::size_t k = 0; k < g.controls.size(); ++k) {
    if (k + kAhead < g.controls.size())
      controls.prefetch(controls.cells(rig.bones[g.controls[k + kAhead]].worldStart, 0));
    controls.add(g.controls[k], rig.bones[g.controls[k]].worldStart);
  }
  for (const uint32_t i : unmet) {
    End end;
    endOf(i, end);
    const bool met = !controls.near(end.at, end.reach, [&](uint32_t c) {
      return distanceBetween(rig.bones[c].worldStart, end.at) <= end.reach ? PointGrid::Next::kStop
                                                                           : PointGrid::Next::kGoOn;
    });
    if (met) continue;
    Warning w;
    w.kind = WarningKind::kDanglingTransform;
    w.bones.push_back(static_cast<int>(i));
    w.position = end.at;
    out.push_back(std::move(w));
  }
}

}  // namespace

const char* warningName(WarningKind kind) {
  switch (kind) {
    case WarningKind::kCoincidentControlBones:
      return "coincident-control-bones";
    case WarningKind::kZeroLengthSegment:
      return "zero-length-segment";
    case WarningKind::kDanglingTransform:
      return "dangling-transform";
    case WarningKind::kSplitHierarchy:
      return "split-hierarchy";
    case WarningKind::kClosedLoop:
      return "closed-loop";
    case WarningKind::kClosedPolygons:
      return "closed-polygons";
    case WarningKind::kNoBones:
      return "no-bones";
  }
  return "";
}

RigAnalysis analyzeRig(const Rig& rig, const AnalysisOptions& options) {
  RigAnalysis out;
  Gathered g = gather(rig, options, out);
  addHierarchies(g, out);
  addBranchPoints(g, out);
  g.segments = {};
  out.tolerance = kRoundingPerPath * (1 + std::sqrt(static_cast<double>(g.deepest)));
  addCoincident(g, options, out.tolerance, out.warnings);
  g.positions = {};
  out.warnings.insert(out.warnings.end(), std::make_move_iterator(g.zeroLength.begin()),
                      std::make_move_iterator(g.zeroLength.end()));
  g.zeroLength = {};
  addDangling(rig, g, out.tolerance, out.warnings);
  return out;
}

}  // namespace rigmint::rig
