#include "headless/skeleton_rig.h"

#include <algorithm>
#include <cmath>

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

// The served polygons seen as a graph: which point follows which, which points start a
// polygon, and the points by position.
class ServedPoints {
 public:
  ServedPoints(const MeshLayer& layer, const std::vector<bool>& served)
      : layer_(layer),
        starts_(layer.points.size(), false),
        nextStart_(layer.points.size() + 1, 0),
        grid_(4 * kWrittenWithin, 1024) {
    std::vector<bool> used(layer.points.size(), false);
    auto eachServed = [&](auto visit) {
      for (std::size_t i = 0; i < layer.polygons.size() && i < served.size(); ++i) {
        if (served[i]) visit(layer.polygons[i].points);
      }
    };
    // The points that follow each point, sorted, one run per point.
    eachServed([&](const MeshSpan<uint32_t>& points) {
      for (std::size_t k = 1; k < points.size(); ++k) ++nextStart_[points[k - 1] + 1];
    });
    for (std::size_t p = 0; p < layer.points.size(); ++p) nextStart_[p + 1] += nextStart_[p];
    next_.resize(nextStart_.back());
    std::vector<uint32_t> fill(nextStart_.begin(), nextStart_.end() - 1);
    eachServed([&](const MeshSpan<uint32_t>& points) {
      if (points.empty()) return;
      starts_[points[0]] = true;
      for (std::size_t k = 0; k < points.size(); ++k) {
        used[points[k]] = true;
        if (k > 0) next_[fill[points[k - 1]]++] = points[k];
      }
    });
    for (std::size_t p = 0; p < layer.points.size(); ++p)
      std::sort(next_.begin() + nextStart_[p], next_.begin() + nextStart_[p + 1]);
    for (uint32_t p = 0; p < used.size(); ++p) {
      if (used[p]) grid_.add(p, layer.points[p]);
    }
  }

  const Vec3& at(uint32_t point) const { return layer_.points[point]; }
  bool startsPolygon(uint32_t point) const { return starts_[point]; }
  bool follows(uint32_t from, uint32_t to) const {
    return std::binary_search(next_.begin() + nextStart_[from],
                              next_.begin() + nextStart_[from + 1], to);
  }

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
  std::vector<uint32_t> nextStart_;  // the points after point p are next_[nextStart_[p] ...]
  std::vector<uint32_t> next_;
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
  // The parent bone whose child took each point last: siblings at one place (distinct points
  // there, both following the parent's point) each take their own.
  std::vector<int64_t> takenBy(layer.points.size(), -1);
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
        [&](uint32_t c) { return takenBy[c] == static_cast<int64_t>(parent); });
    if (p >= 0) takenBy[static_cast<std::size_t>(p)] = static_cast<int64_t>(parent);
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
