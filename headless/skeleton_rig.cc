#include "headless/skeleton_rig.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "rig/point_grid.h"

namespace rigmint {
namespace {

using rig::Bone;
using rig::BoneKind;
using rig::PointGrid;
using rig::Vec3;

// The scene writes six decimals: a value read back lies within half a millionth of the one
// written, give or take the rounding of doubles.
constexpr double kWrittenWithin = 1e-6;

bool near(const Vec3& a, const Vec3& b, double within) {
  for (int i = 0; i < 3; ++i) {
    const double scale = std::max(std::abs(a[i]), std::abs(b[i]));
    if (!(std::abs(a[i] - b[i]) <= within + scale * 1e-15)) return false;
  }
  return true;
}

Vec3 plus(const Vec3& a, const Vec3& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3 minus(const Vec3& a, const Vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

uint64_t pair(uint64_t a, uint64_t b) {
  return (a << 32) | b;
}

// The served polygons seen as a graph: which point follows which, which points start a
// polygon, and the points by position.
class ServedPoints {
 public:
  ServedPoints(const MeshLayer& layer, const std::vector<bool>& served)
      : layer_(layer), starts_(layer.points.size(), false), grid_(4 * kWrittenWithin, 1024) {
    std::vector<bool> used(layer.points.size(), false);
    for (std::size_t i = 0; i < layer.polygons.size() && i < served.size(); ++i) {
      if (!served[i]) continue;
      const MeshSpan<uint32_t> points = layer.polygons[i].points;
      if (points.empty()) continue;
      starts_[points[0]] = true;
      for (std::size_t k = 0; k < points.size(); ++k) {
        used[points[k]] = true;
        if (k > 0) follows_.insert(pair(points[k - 1], points[k]));
      }
    }
    for (uint32_t p = 0; p < used.size(); ++p) {
      if (used[p]) grid_.add(p, layer.points[p]);
    }
  }

  const Vec3& at(uint32_t point) const { return layer_.points[point]; }
  bool startsPolygon(uint32_t point) const { return starts_[point]; }
  bool follows(uint32_t from, uint32_t to) const { return follows_.contains(pair(from, to)); }

  // The first point in file order near `place` for which `fits` holds, preferring one for which
  // `taken` does not; -1 for none.
  template <class Fits, class Taken>
  int64_t find(const Vec3& place, double within, Fits fits, Taken taken) const {
    int64_t first = -1, free = -1;
    grid_.near(place, within * 2, [&](uint32_t p) {
      if (!near(at(p), place, within) || !fits(p)) return PointGrid::Next::kGoOn;
      if (first < 0 || p < first) first = p;
      if (!taken(p) && (free < 0 || p < free)) free = p;
      return PointGrid::Next::kGoOn;
    });
    return free >= 0 ? free : first;
  }

 private:
  const MeshLayer& layer_;
  std::vector<bool> starts_;
  std::unordered_set<uint64_t> follows_;  // (from, to) of every segment
  PointGrid grid_;
};

// Where the bone stands relative to its parent, in world coordinates.
Vec3 offsetFromParent(const rig::Rig& rig, const Bone& bone) {
  return minus(bone.worldStart, rig.bones[static_cast<std::size_t>(bone.parent)].worldStart);
}

std::vector<int64_t> pointsOfControlBones(const rig::Rig& rig, const MeshLayer& layer,
                                          const ServedPoints& points) {
  std::vector<int64_t> pointOf(rig.bones.size(), -1);
  std::vector<bool> rootTaken(layer.points.size(), false);
  std::unordered_set<uint64_t> childTaken;  // (parent bone, point)
  for (std::size_t b = 0; b < rig.bones.size(); ++b) {
    const Bone& bone = rig.bones[b];
    if (bone.kind != BoneKind::kControl) continue;
    if (bone.parent < 0) {
      const int64_t p = points.find(
          bone.worldStart, kWrittenWithin, [&](uint32_t c) { return points.startsPolygon(c); },
          [&](uint32_t c) { return rootTaken[c]; });
      if (p >= 0) rootTaken[static_cast<std::size_t>(p)] = true;
      pointOf[b] = p;
      continue;
    }
    const auto parent = static_cast<std::size_t>(bone.parent);
    const int64_t from = pointOf[parent];
    if (from < 0 || rig.bones[parent].kind != BoneKind::kControl) continue;
    const auto q = static_cast<uint32_t>(from);
    const int64_t p = points.find(
        plus(points.at(q), offsetFromParent(rig, bone)), kWrittenWithin,
        [&](uint32_t c) { return points.follows(q, c); },
        [&](uint32_t c) { return childTaken.contains(pair(parent, c)); });
    if (p >= 0) childTaken.insert(pair(parent, static_cast<uint64_t>(p)));
    pointOf[b] = p;
  }
  return pointOf;
}

}  // namespace

std::vector<int64_t> controlBonePoints(const rig::Rig& rig, const MeshLayer& layer,
                                       const std::vector<bool>& served) {
  return pointsOfControlBones(rig, layer, ServedPoints(layer, served));
}

rig::RigAnalysis analyzeSkeletonRig(const rig::Rig& rig, const ConvertedScene& scene) {
  const Skeleton& skeleton = scene.skeleton();
  const MeshLayer& layer = skeleton.layer();
  const ServedPoints points(layer, scene.servedPolygons());
  const std::vector<int64_t> pointOf = pointsOfControlBones(rig, layer, points);
  rig::AnalysisOptions options;
  bool complete = true;
  for (std::size_t b = 0; b < rig.bones.size(); ++b) {
    if (rig.bones[b].kind == BoneKind::kControl && pointOf[b] < 0) complete = false;
  }
  if (complete) {
    options.controlPositions.resize(rig.bones.size());
    for (std::size_t b = 0; b < rig.bones.size(); ++b) {
      if (pointOf[b] >= 0)
        options.controlPositions[b] = layer.points[static_cast<std::size_t>(pointOf[b])];
    }
    options.coincidence = 0;
  }
  rig::RigAnalysis analysis = rig::analyzeRig(rig, options);

  const long long first = skeleton.mesh.firstPointNumber;
  auto number = [&](int64_t p) { return static_cast<long long>(p) + first; };
  for (rig::Warning& w : analysis.warnings) {
    if (w.kind == rig::WarningKind::kCoincidentControlBones) {
      std::vector<long long> distinct;
      for (const int b : w.bones) {
        if (pointOf[static_cast<std::size_t>(b)] < 0) {
          distinct.clear();
          break;
        }
        distinct.push_back(number(pointOf[static_cast<std::size_t>(b)]));
      }
      if (distinct.empty()) continue;
      std::sort(distinct.begin(), distinct.end());
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      w.cause = distinct.size() > 1 ? "unmerged" : "repeated";
      w.points = distinct;
      continue;
    }
    // A segment: the point of the control bone it starts at, and for one of no length the
    // point it goes to, at the same place.
    const Bone& bone = rig.bones[static_cast<std::size_t>(w.bones.front())];
    if (bone.parent < 0 || pointOf[static_cast<std::size_t>(bone.parent)] < 0) continue;
    const auto q = static_cast<uint32_t>(pointOf[static_cast<std::size_t>(bone.parent)]);
    w.points.push_back(number(q));
    if (w.kind != rig::WarningKind::kZeroLengthSegment) continue;
    const int64_t to = points.find(
        points.at(q), kWrittenWithin, [&](uint32_t c) { return points.follows(q, c); },
        [](uint32_t) { return false; });
    if (to >= 0) w.points.push_back(number(to));
  }
  return analysis;
}

}  // namespace rigmint
