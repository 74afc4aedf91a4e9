#include "program/rig/rig_analysis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "program/rig/point_grid.h"
#include "program/rig/prefetch.h"
#include "program/rig/vec3.h"
#include "program/rig/weld.h"

namespace rigmint::rig {
namespace {

constexpr double kRoundingPerPath = 4e-6;
constexpr double kRoundingPerLength = 2e-8;
// A segment's end is looked for among the children of its start when there are at most this
// many, else in the grid of all control bones.
constexpr std::size_t kDirectChildren = 16;
// How many control bones ahead the bones are fetched.
constexpr std::size_t kAhead = 8;

double distanceBetween(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// What the checks need of the bones, gathered in one pass over them: a rig of a million
// segments holds two million bones, and each pass over them all costs more than the
// checks themselves. Control bones are numbered here in file order ("control numbers").
struct Gathered {
  // For each bone, the control number of the control bone it hangs from: the nearest control
  // bone above it; -1 for none. For a transform bone that is the start of its segment.
  std::vector<int> above;
  std::vector<uint32_t> controls;    // by control number, the bone
  std::vector<uint8_t> segments;     // by control number, the segments starting there, up to 2
  std::vector<uint32_t> childStart;  // by control number, into `children`: the control numbers
  std::vector<uint32_t> children;    // of the control bones hanging from it, in file order
  std::size_t deepest = 0;           // the most bones on a path from a root
  std::vector<Warning> zeroLength;
};

Gathered gather(const Rig& rig, RigAnalysis& out) {
  const std::size_t n = rig.bones.size();
  Gathered g;
  g.above.assign(n, -1);
  {
    // The control number of the control bone at or above each bone, and the bones on the path
    // down to it.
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
      up[i] = g.above[i];
      switch (bone.kind) {
        case BoneKind::kControl:
          ++out.counts.control;
          up[i] = static_cast<int>(g.controls.size());
          g.controls.push_back(static_cast<uint32_t>(i));
          break;
        case BoneKind::kTransform:
          ++out.counts.transform;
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
          break;
      }
    }
  }
  const std::size_t controls = g.controls.size();
  g.segments.assign(controls, 0);
  g.childStart.assign(controls + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const int above = g.above[i];
    if (above < 0) continue;
    const auto a = static_cast<std::size_t>(above);
    const BoneKind kind = rig.bones[i].kind;
    if (kind == BoneKind::kControl) {
      ++g.childStart[a + 1];
    } else if (kind == BoneKind::kTransform && g.segments[a] < 2) {
      ++g.segments[a];
    }
  }
  for (std::size_t c = 0; c < controls; ++c) g.childStart[c + 1] += g.childStart[c];
  g.children.resize(g.childStart[controls]);
  std::vector<uint32_t> fill(g.childStart.begin(), g.childStart.end() - 1);
  for (uint32_t c = 0; c < controls; ++c) {
    const int above = g.above[g.controls[c]];
    if (above >= 0) g.children[fill[static_cast<std::size_t>(above)]++] = c;
  }
  return g;
}

void addHierarchies(const Gathered& g, RigAnalysis& out) {
  const std::size_t controls = g.controls.size();
  std::vector<uint32_t> bones(controls, 1), depth(controls, 1);
  // Parents come before their children: going backwards, a bone is complete when reached.
  for (std::size_t c = controls; c-- > 0;) {
    const int above = g.above[g.controls[c]];
    if (above < 0) continue;
    const auto a = static_cast<std::size_t>(above);
    bones[a] += bones[c];
    depth[a] = std::max(depth[a], depth[c] + 1);
  }
  for (std::size_t c = 0; c < controls; ++c) {
    if (g.above[g.controls[c]] < 0)
      out.hierarchies.push_back({static_cast<int>(g.controls[c]), bones[c], depth[c]});
  }
  for (std::size_t c = 0; c < controls; ++c) {
    if (g.segments[c] == 2) out.branchPoints.push_back(static_cast<int>(g.controls[c]));
  }
}

void addCoincident(const Rig& rig, const Gathered& g, const AnalysisOptions& options,
                   double tolerance, std::vector<Warning>& out) {
  const double within = options.coincidence >= 0 ? options.coincidence : tolerance;
  const bool given = options.controlPositions.size() == rig.bones.size();
  const PointAt at = [&](uint32_t c) -> const Vec3& {
    const std::size_t bone = g.controls[c];
    return given ? options.controlPositions[bone] : rig.bones[bone].worldStart;
  };
  const std::vector<uint32_t> into =
      weldPoints(g.controls.size(), at, within, nullptr, options.runEach);
  // One warning per kept bone that others merged into, in the order of the kept bones, each
  // listing it and then the others in order.
  std::vector<uint32_t> warningOf(into.size(), 0);  // first the bones merged into each
  std::size_t warnings = 0;
  for (uint32_t c = 0; c < into.size(); ++c) {
    if (into[c] != c && warningOf[into[c]]++ == 0) ++warnings;
  }
  out.reserve(out.size() + warnings);
  for (uint32_t c = 0; c < into.size(); ++c) {
    if (warningOf[c] == 0) continue;
    Warning w;
    w.kind = WarningKind::kCoincidentControlBones;
    w.bones.reserve(warningOf[c] + 1);
    w.bones.push_back(static_cast<int>(g.controls[c]));
    w.position = at(c);
    warningOf[c] = static_cast<uint32_t>(out.size());
    out.push_back(std::move(w));
  }
  for (uint32_t c = 0; c < into.size(); ++c) {
    if (into[c] != c) out[warningOf[into[c]]].bones.push_back(static_cast<int>(g.controls[c]));
  }
}

// The dangling check's parts: ranges of bones, then of control bones.
constexpr std::size_t kDanglingParts = 24;

void addDangling(const Rig& rig, const Gathered& g, const AnalysisOptions& options,
                 double tolerance, std::vector<Warning>& out) {
  // Where a segment ends, and how near a control bone must be to meet it.
  struct End {
    uint32_t bone;
    Vec3 at;
    double reach;
  };
  auto at = [&](uint32_t c) -> const Vec3& { return rig.bones[g.controls[c]].worldStart; };
  // Most segments end at a control bone that hangs from the one they start at: those are
  // looked at first, the others (kept here, by parts of the bones) against every control bone.
  const std::size_t n = rig.bones.size();
  const std::size_t parts = n < kDanglingParts * 1024 ? 1 : kDanglingParts;
  std::vector<std::vector<End>> unmetOf(parts);
  eachPart(options.runEach, parts, [&](std::size_t part) {
    std::vector<End>& unmet = unmetOf[part];
    for (std::size_t i = part * n / parts; i < (part + 1) * n / parts; ++i) {
      const Bone& bone = rig.bones[i];
      if (bone.kind != BoneKind::kTransform) continue;
      const Vec3 end = segmentEnd(rig, bone);
      if (!finite(end)) continue;
      const Vec3& start =
          bone.parent >= 0 ? rig.bones[static_cast<std::size_t>(bone.parent)].worldStart : end;
      double reach = tolerance + kRoundingPerLength * distanceBetween(end, start);
      if (!std::isfinite(reach)) reach = tolerance;
      // A start with many children (the hub of a star) is left to the search of them all:
      // going through all of them for each of its segments would take their number squared.
      const int above = g.above[i];
      if (above >= 0) {
        const auto s = static_cast<std::size_t>(above);
        const auto first = g.children.begin() + g.childStart[s];
        const auto last = g.children.begin() + g.childStart[s + 1];
        if (last - first <= static_cast<std::ptrdiff_t>(kDirectChildren) &&
            std::any_of(first, last,
                        [&](uint32_t c) { return distanceBetween(at(c), end) <= reach; }))
          continue;
      }
      unmet.push_back({static_cast<uint32_t>(i), end, reach});
    }
  });
  std::vector<End> unmet;
  for (std::vector<End>& part : unmetOf) {
    unmet.insert(unmet.end(), part.begin(), part.end());
    part = {};
  }
  if (unmet.empty()) return;
  double widest = 0;
  for (const End& end : unmet) widest = std::max(widest, end.reach);
  // The ends left are few as a rule: every control bone looks for the ends it meets in a grid of
  // them (cells four times the widest reach: a reach about most places lies in one cell a side).
  PointGrid ends(4 * widest, unmet.size());
  for (uint32_t k = 0; k < unmet.size(); ++k) ends.add(k, unmet[k].at);
  const std::unique_ptr<std::atomic<bool>[]> met(new std::atomic<bool>[unmet.size()]);
  for (std::size_t k = 0; k < unmet.size(); ++k) met[k].store(false, std::memory_order_relaxed);
  const std::size_t controls = g.controls.size();
  eachPart(options.runEach, parts, [&](std::size_t part) {
    const std::size_t last = (part + 1) * controls / parts;
    for (std::size_t c = part * controls / parts; c < last; ++c) {
      if (c + kAhead < last) prefetch(&rig.bones[g.controls[c + kAhead]]);
      const Vec3& p = at(static_cast<uint32_t>(c));
      ends.near(p, widest, [&](uint32_t k) {
        const End& end = unmet[k];
        if (distanceBetween(p, end.at) <= end.reach) met[k].store(true, std::memory_order_relaxed);
        return PointGrid::Next::kGoOn;
      });
    }
  });
  for (std::size_t k = 0; k < unmet.size(); ++k) {
    if (met[k].load(std::memory_order_relaxed)) continue;
    Warning w;
    w.kind = WarningKind::kDanglingTransform;
    w.bones.push_back(static_cast<int>(unmet[k].bone));
    w.position = unmet[k].at;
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
  Gathered g = gather(rig, out);
  out.tolerance = kRoundingPerPath * (1 + std::sqrt(static_cast<double>(g.deepest)));
  addHierarchies(g, out);
  // Two checks of their own, each into its own results, each in parts side by side.
  std::vector<Warning> dangling;
  eachPart(options.runEach, 2, [&](std::size_t k) {
    if (k == 0) addCoincident(rig, g, options, out.tolerance, out.warnings);
    if (k == 1) addDangling(rig, g, options, out.tolerance, dangling);
  });
  out.warnings.reserve(out.warnings.size() + g.zeroLength.size() + dangling.size());
  for (std::vector<Warning>* more : {&g.zeroLength, &dangling}) {
    out.warnings.insert(out.warnings.end(), std::make_move_iterator(more->begin()),
                        std::make_move_iterator(more->end()));
  }
  return out;
}

}  // namespace rigmint::rig
