#include "program/host/skeleton_rig.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

#include "program/host/drawing.h"
#include "program/rig/point_grid.h"
#include "program/rig/vec3.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

using rig::Bone;
using rig::BoneKind;
using rig::PointGrid;
using rig::Vec3;
using rig::operator+;
using rig::operator-;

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
  return bone.worldStart - rig.bones[static_cast<std::size_t>(bone.parent)].worldStart;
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
        points.at(q) + offsetFromParent(rig, bone), kWrittenWithin,
        [&](uint32_t c) { return points.follows(q, c); },
        [&](uint32_t c) { return takenBy[c] == static_cast<int64_t>(parent); });
    if (p >= 0) takenBy[static_cast<std::size_t>(p)] = static_cast<int64_t>(parent);
    pointOf[b] = p;
  }
  return pointOf;
}

// Messages list at most this many points, then say how many more there are.
constexpr std::size_t kListed = 8;

std::string pointsText(const std::vector<long long>& numbers) {
  std::string out = numbers.size() == 1 ? "point " : "points ";
  for (std::size_t i = 0; i < numbers.size() && i < kListed; ++i)
    out.append(i == 0 ? "" : ", ").append(std::to_string(numbers[i]));
  if (numbers.size() > kListed)
    out.append(" and ").append(std::to_string(numbers.size() - kListed)).append(" more");
  return out;
}

// Adds the points (as the file numbers them) to `w`, and the control bones standing on them:
// `boneAt` holds the first control bone standing on each point, or is empty when the bones are
// not known.
void withBones(rig::Warning& w, const Skeleton& skeleton, const std::vector<uint32_t>& points,
               const std::vector<int>& boneAt) {
  for (const uint32_t p : points) {
    w.points.push_back(p + skeleton.mesh.firstPointNumber);
    if (!boneAt.empty() && boneAt[p] >= 0) w.bones.push_back(boneAt[p]);
  }
  std::sort(w.bones.begin(), w.bones.end());
  w.bones.erase(std::unique(w.bones.begin(), w.bones.end()), w.bones.end());
}

// What the skeleton tells beyond the scene: its drawing as served, and its points as the file
// numbers them.
class SkeletonView {
 public:
  SkeletonView(const Skeleton& skeleton, const Drawing& drawing)
      : skeleton_(skeleton), drawing_(drawing) {}

  const Skeleton& skeleton() const { return skeleton_; }
  const Drawing& drawing() const { return drawing_; }
  long long number(uint32_t point) const { return point + skeleton_.mesh.firstPointNumber; }
  const Vec3& at(uint32_t point) const { return skeleton_.layer().points[point]; }

  rig::Warning split(std::vector<long long> points, const Vec3& at, std::size_t hierarchies) const {
    rig::Warning w;
    w.kind = rig::WarningKind::kSplitHierarchy;
    w.position = at;
    w.cause = "opposed-segments";
    w.message = "one connected drawing gives " +
                (hierarchies > 0 ? std::to_string(hierarchies) : std::string("several")) +
                " hierarchies, from " + pointsText(points) +
                ": its segments point toward each other (--tree makes one)";
    w.mend = "--tree";
    w.points = std::move(points);
    return w;
  }

  // Closed loops, after the warnings in `out`: one for each drawing that closes loops, at its
  // first closing segment. `boneAt` as for withBones.
  void addLoops(const std::vector<int>& boneAt, std::vector<rig::Warning>& out) const {
    std::vector<std::size_t> loops(drawing_.components, 0), first(drawing_.components, 0);
    for (const std::size_t s : drawing_.closing) {
      const uint32_t c = drawing_.component[drawing_.segments[s][0]];
      if (loops[c]++ == 0) first[c] = s;
    }
    for (std::size_t c = 0; c < drawing_.components; ++c) {
      if (loops[c] == 0) continue;
      const auto& segment = drawing_.segments[first[c]];
      rig::Warning w;
      w.kind = rig::WarningKind::kClosedLoop;
      w.position = at(segment[1]);
      w.cause = "loop";
      withBones(w, skeleton_, {segment[0], segment[1]}, boneAt);
      w.message = std::to_string(loops[c]) +
                  (loops[c] == 1 ? " segment closes a loop" : " segments close loops") +
                  " in one drawing (the first from point " + std::to_string(w.points[0]) + " to " +
                  std::to_string(w.points[1]) +
                  "): a hierarchy has no loops, so the plug-in ends each on a joint it has made "
                  "already, or repeats a point of the polygon";
      out.push_back(std::move(w));
    }
  }

 private:
  const Skeleton& skeleton_;
  const Drawing& drawing_;
};

// Faces and no bones, after the warnings in `out`. `boneAt` as for withBones.
void addFacesAndNoBones(const Skeleton& skeleton, std::size_t transformBones,
                        const std::vector<int>& boneAt, std::vector<rig::Warning>& out) {
  const DrawnPolygons& drawn = skeleton.drawn;
  if (drawn.faces > 0) {
    rig::Warning w;
    w.kind = rig::WarningKind::kClosedPolygons;
    w.position = skeleton.layer().points[drawn.firstFace.front()];
    const bool mesh = 2 * drawn.faces > drawn.polygons;
    w.cause = mesh ? "mesh" : "faces";
    withBones(w, skeleton, drawn.firstFace, boneAt);
    w.message = std::to_string(drawn.faces) + " of the " + counted(drawn.polygons, "polygon") +
                " selected " + (drawn.faces == 1 ? "is a face" : "are faces") +
                " of three or more points (the first: " + pointsText(w.points) +
                "); their closing edges are not bones" +
                (mesh ? "; the file looks like a mesh rather than a skeleton" : "");
    out.push_back(std::move(w));
  }
  if (transformBones == 0) {
    rig::Warning w;
    w.kind = rig::WarningKind::kNoBones;
    w.placed = false;
    w.cause = drawn.polygons == 0 ? "no-polygons" : "no-segments";
    w.message = drawn.polygons == 0
                    ? "no polygon was selected, so the scene has no bones"
                    : "the selection gave no segment (" + counted(drawn.polygons, "polygon") +
                          " of fewer than two points), so the scene has no bones";
    out.push_back(std::move(w));
  }
}

// A loop back to a point of its own polygon repeats that point, so the plug-in makes a second
// control bone there: that one loop is told once, as the closed-loop warning of its drawing
// (those from `loopsFrom` in `warnings` on), which takes the bones of the repeated point's
// coincident-control-bones warning, and that warning goes.
void foldRepeatsIntoLoops(const SkeletonView& view, std::size_t loopsFrom,
                          std::vector<rig::Warning>& warnings) {
  if (loopsFrom == warnings.size()) return;
  const Drawing& d = view.drawing();
  const long long first = view.skeleton().mesh.firstPointNumber;
  std::vector<bool> closes(d.component.size(), false);  // a point a loop's segment ends on
  for (const std::size_t s : d.closing) closes[d.segments[s][1]] = true;
  std::vector<std::size_t> loopOf(d.components, warnings.size());
  for (std::size_t i = loopsFrom; i < warnings.size(); ++i)
    loopOf[d.component[static_cast<std::size_t>(warnings[i].points[0] - first)]] = i;
  std::vector<bool> folded(warnings.size(), false);
  for (std::size_t i = 0; i < loopsFrom; ++i) {
    const rig::Warning& w = warnings[i];
    if (w.kind != rig::WarningKind::kCoincidentControlBones || w.cause != "repeated") continue;
    const auto p = static_cast<std::size_t>(w.points[0] - first);
    if (!closes[p]) continue;
    rig::Warning& loop = warnings[loopOf[d.component[p]]];
    loop.bones.insert(loop.bones.end(), w.bones.begin(), w.bones.end());
    std::sort(loop.bones.begin(), loop.bones.end());
    loop.bones.erase(std::unique(loop.bones.begin(), loop.bones.end()), loop.bones.end());
    folded[i] = true;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    if (folded[i]) continue;
    if (kept != i) warnings[kept] = std::move(warnings[i]);
    ++kept;
  }
  warnings.resize(kept);
}

}  // namespace

std::vector<int64_t> controlBonePoints(const rig::Rig& rig, const MeshLayer& layer,
                                       const std::vector<bool>& served) {
  return pointsOfControlBones(rig, layer, ServedPoints(layer, served));
}

rig::RigAnalysis analyzeSkeletonRig(const rig::Rig& rig, const ConvertedScene& scene,
                                    const rig::RunEach& runEach) {
  const Skeleton& skeleton = scene.skeleton();
  const MeshLayer& layer = skeleton.layer();
  const ServedPoints points(layer, scene.servedPolygons());
  const std::vector<int64_t> pointOf = pointsOfControlBones(rig, layer, points);
  rig::AnalysisOptions options;
  options.runEach = runEach;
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
      if (distinct.size() > 1) w.mend = "--weld";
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

  // Hierarchies whose roots stand in one connected drawing.
  const Drawing d = drawingOf(layer, scene.servedPolygons());
  const SkeletonView view(skeleton, d);
  std::vector<std::vector<int>> rootsOf(d.components);
  std::vector<uint32_t> order;  // drawings in the order of their first roots
  for (const rig::Hierarchy& h : analysis.hierarchies) {
    const int64_t p = pointOf[static_cast<std::size_t>(h.root)];
    if (p < 0 || d.component[static_cast<std::size_t>(p)] == Drawing::kNone) continue;
    std::vector<int>& roots = rootsOf[d.component[static_cast<std::size_t>(p)]];
    if (roots.size() == 1) order.push_back(d.component[static_cast<std::size_t>(p)]);
    roots.push_back(h.root);
  }
  for (const uint32_t c : order) {
    std::vector<long long> numbers;
    for (const int b : rootsOf[c]) numbers.push_back(number(pointOf[static_cast<std::size_t>(b)]));
    rig::Warning w = view.split(std::move(numbers),
                                rig.bones[static_cast<std::size_t>(rootsOf[c][0])].worldStart,
                                rootsOf[c].size());
    w.bones = rootsOf[c];
    analysis.warnings.push_back(std::move(w));
  }
  std::vector<int> boneAt(layer.points.size(), -1);
  for (std::size_t b = 0; b < rig.bones.size(); ++b) {
    const int64_t p = pointOf[b];
    if (p >= 0 && boneAt[static_cast<std::size_t>(p)] < 0)
      boneAt[static_cast<std::size_t>(p)] = static_cast<int>(b);
  }
  const std::size_t loopsFrom = analysis.warnings.size();
  view.addLoops(boneAt, analysis.warnings);
  foldRepeatsIntoLoops(view, loopsFrom, analysis.warnings);
  addFacesAndNoBones(skeleton, analysis.counts.transform, boneAt, analysis.warnings);
  return analysis;
}

std::vector<rig::Warning> drawingWarnings(const Skeleton& skeleton,
                                          const std::vector<bool>& served) {
  Drawing d = drawingOf(skeleton.layer(), served);
  const SkeletonView view(skeleton, d);
  std::vector<rig::Warning> loops;
  view.addLoops({}, loops);
  // The segments go before the swaps are followed, which need as much memory again.
  d.segments = {};
  d.closing = {};
  std::vector<rig::Warning> out;
  if (const std::optional<std::vector<uint32_t>> roots = pluginRoots(skeleton.layer(), served, d)) {
    // The drawings the plug-in's roots stand in, in the order of their first roots.
    std::vector<std::vector<long long>> rootsOf(d.components);
    std::vector<uint32_t> order;
    for (const uint32_t p : *roots) {
      const uint32_t c = d.component[p];
      if (c == Drawing::kNone) continue;
      if (rootsOf[c].size() == 1) order.push_back(c);
      rootsOf[c].push_back(view.number(p));
    }
    for (const uint32_t c : order) {
      const auto first = static_cast<uint32_t>(rootsOf[c].front() - view.number(0));
      const std::size_t count = rootsOf[c].size();
      out.push_back(view.split(std::move(rootsOf[c]), view.at(first), count));
    }
  } else {
    // A point that starts segments and ends none is a root whatever order the chains take.
    std::vector<uint8_t> role(d.component.size(), 0);  // bit 0: starts a segment, bit 1: ends one
    const MeshLayer& layer = skeleton.layer();
    for (std::size_t i = 0; i < layer.polygons.size() && i < served.size(); ++i) {
      if (!served[i]) continue;
      const MeshSpan<uint32_t> points = layer.polygons[i].points;
      for (std::size_t k = 1; k < points.size(); ++k) {
        role[points[k - 1]] |= 1;
        role[points[k]] |= 2;
      }
    }
    std::vector<std::vector<long long>> sources(d.components);
    for (uint32_t p = 0; p < role.size(); ++p) {
      if (role[p] == 1) sources[d.component[p]].push_back(view.number(p));
    }
    for (std::vector<long long>& points : sources) {
      if (points.size() < 2) continue;
      const Vec3 at =
          view.at(static_cast<uint32_t>(points.front() - view.skeleton().mesh.firstPointNumber));
      out.push_back(view.split(std::move(points), at, 0));
    }
  }
  out.insert(out.end(), std::make_move_iterator(loops.begin()),
             std::make_move_iterator(loops.end()));
  return out;
}

std::vector<rig::Warning> conversionWarnings(const ConvertedScene& scene) {
  std::vector<rig::Warning> out = scene.drawingWarnings()
                                      ? *scene.drawingWarnings()
                                      : drawingWarnings(scene.skeleton(), scene.servedPolygons());
  addFacesAndNoBones(scene.skeleton(), scene.counts().transform, {}, out);
  return out;
}

std::string conversionWarningText(const std::string& file, const rig::Warning& warning) {
  return shown(file) + ": " + rig::warningName(warning.kind) + ": " + warning.message;
}

}  // namespace rigmint
