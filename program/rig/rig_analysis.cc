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

double distanceBetween(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// For each bone, the nearest control bone at or above it; -1 for none.
std::vector<int> controlAtOrAbove(const Rig& rig) {
  std::vector<int> up(rig.bones.size(), -1);
  for (std::size_t i = 0; i < rig.bones.size(); ++i) {
    const Bone& bone = rig.bones[i];
    if (bone.kind == BoneKind::kControl) {
      up[i] = static_cast<int>(i);
    } else if (bone.parent >= 0) {
      up[i] = up[static_cast<std::size_t>(bone.parent)];
    }
  }
  return up;
}

// The control bone a bone hangs from: the nearest control bone above it; -1 for none.
int controlAbove(const std::vector<int>& up, const Bone& bone) {
  return bone.parent >= 0 ? up[static_cast<std::size_t>(bone.parent)] : -1;
}

void addHierarchies(const Rig& rig, const std::vector<int>& up, RigAnalysis& out) {
  const std::size_t n = rig.bones.size();
  std::vector<std::size_t> bones(n, 1), depth(n, 1);
  // Parents come before their children: going backwards, a bone is complete when reached.
  for (std::size_t i = n; i-- > 0;) {
    const Bone& bone = rig.bones[i];
    if (bone.kind != BoneKind::kControl) continue;
    const int above = controlAbove(up, bone);
    if (above < 0) continue;
    const auto a = static_cast<std::size_t>(above);
    bones[a] += bones[i];
    depth[a] = std::max(depth[a], depth[i] + 1);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Bone& bone = rig.bones[i];
    if (bone.kind == BoneKind::kControl && controlAbove(up, bone) < 0)
      out.hierarchies.push_back({static_cast<int>(i), bones[i], depth[i]});
  }
}

void addBranchPoints(const Rig& rig, const std::vector<int>& up, RigAnalysis& out) {
  std::vector<uint8_t> segments(rig.bones.size(), 0);  // segments starting there, up to 2
  for (const Bone& bone : rig.bones) {
    if (bone.kind != BoneKind::kTransform) continue;
    const int start = controlAbove(up, bone);
    if (start >= 0 && segments[static_cast<std::size_t>(start)] < 2)
      ++segments[static_cast<std::size_t>(start)];
  }
  for (std::size_t i = 0; i < rig.bones.size(); ++i) {
    if (segments[i] == 2) out.branchPoints.push_back(static_cast<int>(i));
  }
}

double rigTolerance(const Rig& rig) {
  std::vector<std::size_t> level(rig.bones.size(), 1);
  std::size_t deepest = 0;
  for (std::size_t i = 0; i < rig.bones.size(); ++i) {
    const int parent = rig.bones[i].parent;
    if (parent >= 0) level[i] = level[static_cast<std::size_t>(parent)] + 1;
    deepest = std::max(deepest, level[i]);
  }
  return kRoundingPerPath * (1 + std::sqrt(static_cast<double>(deepest)));
}

void addCoincident(const Rig& rig, const AnalysisOptions& options, double tolerance,
                   std::vector<Warning>& out) {
  std::vector<int> controls;
  std::vector<Vec3> positions;
  const bool given = options.controlPositions.size() == rig.bones.size();
  for (std::size_t i = 0; i < rig.bones.size(); ++i) {
    if (rig.bones[i].kind != BoneKind::kControl) continue;
    controls.push_back(static_cast<int>(i));
    positions.push_back(given ? options.controlPositions[i] : rig.bones[i].worldStart);
  }
  const double within = options.coincidence >= 0 ? options.coincidence : tolerance;
  const std::vector<uint32_t> into = weldPoints(positions, within);
  // One warning per kept bone that others merged into, in the order of the kept bones.
  std::vector<uint32_t> warningOf(into.size(), UINT32_MAX);
  const std::size_t first = out.size();
  for (uint32_t c = 0; c < into.size(); ++c) {
    const uint32_t kept = into[c];
    if (kept == c) continue;
    if (warningOf[kept] == UINT32_MAX) {
      warningOf[kept] = static_cast<uint32_t>(out.size());
      Warning w;
      w.kind = WarningKind::kCoincidentControlBones;
      w.bones.push_back(controls[kept]);
      w.position = positions[kept];
      out.push_back(std::move(w));
    }
    out[warningOf[kept]].bones.push_back(controls[c]);
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
            [](const Warning& a, const Warning& b) { return a.bones[0] < b.bones[0]; });
}

void addZeroLength(const Rig& rig, std::vector<Warning>& out) {
  for (std::size_t i = 0; i < rig.bones.size(); ++i) {
    const Bone& bone = rig.bones[i];
    if (bone.kind != BoneKind::kTransform || bone.restLength != 0) continue;
    Warning w;
    w.kind = WarningKind::kZeroLengthSegment;
    w.bones.push_back(static_cast<int>(i));
    w.position = bone.worldStart;
    out.push_back(std::move(w));
  }
}

void addDangling(const Rig& rig, const std::vector<int>& up, double tolerance,
                 std::size_t controlCount, std::vector<Warning>& out) {
  // Where a segment ends, and how near a control bone must be to meet it; worked out twice
  // (for the widest reach, then for each segment in turn) rather than held for every segment.
  struct End {
    int bone;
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
    end = {static_cast<int>(i), at, reach};
    return true;
  };
  double widest = tolerance;
  bool any = false;
  for (std::size_t i = 0; i < rig.bones.size(); ++i) {
    End end;
    if (!endOf(i, end)) continue;
    widest = std::max(widest, end.reach);
    any = true;
  }
  if (!any) return;
  // Most segments end at a control bone that hangs from the one they start at: those are
  // looked at first, the others only through a grid of every control bone.
  const std::size_t n = rig.bones.size();
  std::vector<uint32_t> childStart(n + 1, 0), children;
  for (std::size_t i = 0; i < n; ++i) {
    const int above = rig.bones[i].kind == BoneKind::kControl ? controlAbove(up, rig.bones[i]) : -1;
    if (above >= 0) ++childStart[static_cast<std::size_t>(above) + 1];
  }
  for (std::size_t i = 0; i < n; ++i) childStart[i + 1] += childStart[i];
  children.resize(childStart[n]);
  std::vector<uint32_t> fill(childStart.begin(), childStart.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const int above = rig.bones[i].kind == BoneKind::kControl ? controlAbove(up, rig.bones[i]) : -1;
    if (above >= 0) children[fill[static_cast<std::size_t>(above)]++] = static_cast<uint32_t>(i);
  }
  std::optional<PointGrid> controls;
  for (std::size_t i = 0; i < n; ++i) {
    End end;
    if (!endOf(i, end)) continue;
    auto meets = [&](uint32_t c) {
      return distanceBetween(rig.bones[c].worldStart, end.at) <= end.reach;
    };
    // A start with many children (the hub of a star) is left to the grid: going through all
    // of them for each of its segments would take their number squared.
    const int start = controlAbove(up, rig.bones[static_cast<std::size_t>(end.bone)]);
    if (start >= 0 && childStart[static_cast<std::size_t>(start) + 1] -
                              childStart[static_cast<std::size_t>(start)] <=
                          kDirectChildren) {
      const auto s = static_cast<std::size_t>(start);
      if (std::any_of(children.begin() + childStart[s], children.begin() + childStart[s + 1],
                      meets))
        continue;
    }
    if (!controls) {
      // Cells four times the widest reach: a reach about most places lies in one cell a side.
      controls.emplace(4 * widest, controlCount);
      for (std::size_t c = 0; c < n; ++c) {
        if (rig.bones[c].kind == BoneKind::kControl)
          controls->add(static_cast<uint32_t>(c), rig.bones[c].worldStart);
      }
    }
    const bool met = !controls->near(end.at, end.reach, [&](uint32_t c) {
      return meets(c) ? PointGrid::Next::kStop : PointGrid::Next::kGoOn;
    });
    if (met) continue;
    Warning w;
    w.kind = WarningKind::kDanglingTransform;
    w.bones.push_back(end.bone);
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
  for (const Bone& bone : rig.bones) {
    switch (bone.kind) {
      case BoneKind::kControl:
        ++out.counts.control;
        break;
      case BoneKind::kTransform:
        ++out.counts.transform;
        break;
      case BoneKind::kOther:
        ++out.counts.other;
        break;
    }
  }
  const std::vector<int> up = controlAtOrAbove(rig);
  addHierarchies(rig, up, out);
  addBranchPoints(rig, up, out);
  out.tolerance = rigTolerance(rig);
  addCoincident(rig, options, out.tolerance, out.warnings);
  addZeroLength(rig, out.warnings);
  addDangling(rig, up, out.tolerance, out.counts.control, out.warnings);
  return out;
}

}  // namespace rigmint::rig
