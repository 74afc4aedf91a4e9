#include "program/bind/bone_heat.h"

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <stdexcept>

#include "program/bind/geometry.h"
#include "program/bind/nearest.h"
#include "program/bind/parts.h"
#include "program/bind/visibility.h"

namespace rigmint::bind {
namespace {

// A triangle is degenerate when twice its area is below this share of its longest edge squared.
constexpr double kDegenerate = 1e-12;
// Cotangents are kept to [0, kMaxCotangent]: an obtuse angle adds nothing, a sliver no more than
// this, so the system stays positive definite and the weights between 0 and 1.
constexpr double kMaxCotangent = 1e4;
// Bones up to this share farther than the nearest one a point sees heat it too: each adds the
// nearest one's heat times 1 - (its distance / the nearest's - 1) / kNear, so all of it at a tie
// and none at (1 + kNear) times the distance. Bones nearly as near share the point (as at a
// joint, or where a branch leaves the spine) and the heat does not jump where the nearest bone
// changes.
constexpr double kNear = 0.2;
// Heat below this is no influence.
constexpr double kMinWeight = 1e-6;
// Heat is this over the distance squared (eight times the heat of the method's paper), and the
// distance it is measured by is stretched beyond a bone's ends and behind the surface (below):
// bench/bind_quality.py measured each closer to artists' weights.
constexpr double kHeat = 8;
// Distance beyond a bone's end counts this many times: a point past a joint belongs more to the
// bone it lies alongside than to the one whose end it faces.
constexpr double kBeyondEnd = 2;
// A bone the surface faces away from is farther: the distance is divided by
// (1 + cos + kFacing) / 2, cos being that of the angle between the point's normal and the way
// from the bone to the point (a bone straight behind the surface, cos 1, keeps its distance).
constexpr double kFacing = 0.1;
// The nearest a bone is taken to be (a share of the diagonal): a vertex on a bone is heated
// strongly, not infinitely.
constexpr double kMinDistance = 1e-6;

bool finite(const Vec3& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void validate(const Mesh& mesh, const std::vector<Bone>& bones) {
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    if (!finite(mesh.positions[i])) {
      throw std::invalid_argument("position " + std::to_string(i) + " is not finite");
    }
  }
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    for (std::uint32_t index : mesh.triangles[t]) {
      if (index >= mesh.positions.size()) {
        throw std::invalid_argument("triangle " + std::to_string(t) + " refers to vertex " +
                                    std::to_string(index) + " of " +
                                    std::to_string(mesh.positions.size()));
      }
    }
  }
  for (std::size_t b = 0; b < bones.size(); ++b) {
    if (!finite(bones[b].head) || !finite(bones[b].tail)) {
      throw std::invalid_argument("bone " + std::to_string(b) + " is not finite");
    }
  }
  if (bones.empty() && !mesh.positions.empty()) throw std::invalid_argument("no bone to bind to");
}

// The heat a point takes from the bones: kHeat/d^2 from the nearest bone it sees (at distance d
// as heatDistance measures it), and less from those nearly as near (kNear).
struct Heat {
  double strength = 0;  // the sum of `from`; 0: sees no bone
  std::uint8_t count = 0;
  std::array<std::uint32_t, kMaxInfluences> bones{};
  std::array<double, kMaxInfluences> from{};  // the heat from each of `bones`
};

// The strongest weights a point has met so far, strongest first (the lower bone first on a tie,
// as bones come in order).
struct Strongest {
  std::array<std::uint32_t, kMaxInfluences> bone{};
  std::array<double, kMaxInfluences> weight{};
  void offer(std::uint32_t b, double w) {
    if (!(w > weight[kMaxInfluences - 1])) return;
    int i = kMaxInfluences - 1;
    for (; i > 0 && w > weight[i - 1]; --i) {
      weight[i] = weight[i - 1];
      bone[i] = bone[i - 1];
    }
    weight[i] = w;
    bone[i] = b;
  }
};

class Binder {
 public:
  Binder(const Mesh& mesh, const std::vector<Bone>& bones) : mesh_(mesh), bones_(bones) {}

  Binding run() {
    Binding binding;
    binding.report.vertices = mesh_.positions.size();
    binding.report.triangles = mesh_.triangles.size();
    if (mesh_.positions.empty()) return binding;
    welded_ = weld(mesh_);
    const Parts parts = connectedParts(welded_);
    binding.report.parts = parts.count;
    normalise();
    strongest_.assign(welded_.positions.size(), {});
    heat_.assign(welded_.positions.size(), {});
    area_.assign(welded_.positions.size(), 0.0);
    normal_.assign(welded_.positions.size(), Vec3{0, 0, 0});
    local_.assign(welded_.positions.size(), 0);
    solid_.assign(welded_.triangles.size(), false);
    std::vector<std::uint32_t> solid;
    for (std::uint32_t t = 0; t < welded_.triangles.size(); ++t) {
      if (measure(t)) solid.push_back(t);
    }
    // A bone is seen past the whole mesh's surface, other parts' included: the torso does not
    // see the bone of the hand that rests on its hip, nor clothes the bones under the body.
    const SegmentBlocker blocker(points_, welded_.triangles, std::move(solid));
    for (std::uint32_t part = 0; part < parts.count; ++part) {
      bindPart(part, parts.points[part], parts.triangles[part], blocker);
    }
    for (const auto& [key, vertices] : fallbacks_) {
      binding.report.fallbacks.push_back({key.first, vertices, key.second});
    }
    binding.weights.resize(mesh_.positions.size());
    std::vector<Influences> pointWeights(welded_.positions.size());
    for (std::size_t p = 0; p < pointWeights.size(); ++p)
      pointWeights[p] = rowOf(static_cast<std::uint32_t>(p));
    for (std::size_t v = 0; v < mesh_.positions.size(); ++v)
      binding.weights[v] = pointWeights[welded_.pointOf[v]];
    summarise(mesh_.positions, bones_, boundsDiagonal(mesh_.positions), binding);
    return binding;
  }

 private:
  // Points and bones in a frame where the mesh's box starts at 0 and has a diagonal of 1.
  void normalise() {
    diagonal_ = boundsDiagonal(welded_.positions);
    Vec3 lo = welded_.positions[0];
    for (const Vec3& p : welded_.positions) {
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]);
    }
    const double s = diagonal_ > 0 ? 1.0 / diagonal_ : 1.0;
    points_.resize(welded_.positions.size());
    for (std::size_t i = 0; i < points_.size(); ++i)
      points_[i] = scale(sub(welded_.positions[i], lo), s);
    bones_n_.resize(bones_.size());
    for (std::size_t b = 0; b < bones_.size(); ++b) {
      bones_n_[b] = {scale(sub(bones_[b].head, lo), s), scale(sub(bones_[b].tail, lo), s)};
    }
  }

  // Whether triangle t has an area (then it adds its share to its corners' areas and its unit
  // normal to theirs).
  bool measure(std::uint32_t t) {
    const auto& tri = welded_.triangles[t];
    const Vec3& a = points_[tri[0]];
    const Vec3& b = points_[tri[1]];
    const Vec3& c = points_[tri[2]];
    const double twiceArea = length(cross(sub(b, a), sub(c, a)));
    const double longest =
        std::max({dot(sub(b, a), sub(b, a)), dot(sub(c, b), sub(c, b)), dot(sub(a, c), sub(a, c))});
    if (!(twiceArea > kDegenerate * longest)) return false;
    solid_[t] = true;
    const Vec3 n = scale(cross(sub(b, a), sub(c, a)), 1.0 / twiceArea);
    for (std::uint32_t p : tri) {
      area_[p] += twiceArea / 6;
      normal_[p] = add(normal_[p], n);
    }
    return true;
  }

  void bindPart(std::uint32_t part, const std::vector<std::uint32_t>& points,
                const std::vector<std::uint32_t>& triangles, const SegmentBlocker& blocker) {
    std::vector<std::uint32_t> solid;
    for (std::uint32_t t : triangles) {
      if (solid_[t]) solid.push_back(t);
    }
    // Points joined by such triangles are solved together.
    std::vector<std::uint32_t> parent(points.size());
    std::iota(parent.begin(), parent.end(), 0u);
    for (std::uint32_t i = 0; i < points.size(); ++i) local_[points[i]] = i;
    auto root = [&](std::uint32_t x) {
      while (parent[x] != x) x = parent[x] = parent[parent[x]];
      return x;
    };
    for (std::uint32_t t : solid) {
      const auto& tri = welded_.triangles[t];
      for (int k = 1; k < 3; ++k) {
        std::uint32_t a = root(local_[tri[0]]), b = root(local_[tri[k]]);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      }
    }
    std::map<std::uint32_t, std::vector<std::uint32_t>> groups;  // by lowest local point
    for (std::uint32_t i = 0; i < points.size(); ++i) groups[root(i)].push_back(points[i]);
    std::map<std::uint32_t, std::vector<std::uint32_t>> groupTriangles;
    for (std::uint32_t t : solid)
      groupTriangles[root(local_[welded_.triangles[t][0]])].push_back(t);

    for (auto& [key, group] : groups) {
      const std::vector<std::uint32_t>& tris = groupTriangles[key];
      if (tris.empty()) {
        for (std::uint32_t p : group) nearest(p);
        count(part,
              triangles.empty() ? "a point in no triangle" : "a point in no triangle with an area",
              group);
        continue;
      }
      bool seen = false;
      for (std::uint32_t p : group) seen = heatFrom(p, &blocker) || seen;
      if (!seen) {
        for (std::uint32_t p : group) heatFrom(p, nullptr);
        count(part, "sees no bone: heat from the nearest bones through the surface", group);
      }
      if (!solve(group, tris)) {
        for (std::uint32_t p : group) nearest(p);
        count(part, "the heat solve failed: weights from the nearest bones", group);
      }
    }
  }

  void count(std::uint32_t part, const std::string& reason,
             const std::vector<std::uint32_t>& group) {
    std::uint32_t vertices = 0;
    for (std::uint32_t p : group) vertices += welded_.vertexCount[p];
    fallbacks_[{part, reason}] += vertices;
  }

  void nearest(std::uint32_t p) {
    Influences row = nearestBoneWeights(points_[p], bones_n_);
    Strongest s;
    for (int i = 0; i < kMaxInfluences; ++i) {
      s.bone[i] = row.bone[i];
      s.weight[i] = row.weight[i];
    }
    strongest_[p] = s;
  }

  // How far bone b is from point p for its heat: the distance to the bone, the part beyond its
  // ends counted kBeyondEnd times, over (1 + cos + kFacing) / 2 (see kFacing).
  double heatDistance(std::uint32_t p, const Bone& bone) const {
    const Vec3& at = points_[p];
    const Vec3 axis = sub(bone.tail, bone.head);
    const double axis2 = dot(axis, axis);
    const Vec3 closest = closestOnSegment(at, bone.head, bone.tail);
    const Vec3 away = sub(at, closest);
    const double d2 = dot(away, away);
    if (!(d2 > 0)) return 0;
    double beyond2 = 0;
    if (axis2 > 0) {
      const double t = dot(sub(at, bone.head), axis) / axis2;
      const double beyond = t < 0 ? -t : t > 1 ? t - 1 : 0;
      beyond2 = beyond * beyond * axis2;
    }
    const double d = std::sqrt(d2 + (kBeyondEnd * kBeyondEnd - 1) * beyond2);
    const double n = length(normal_[p]);
    const double cosine = n > 0 ? dot(away, normal_[p]) / (std::sqrt(d2) * n) : 0;
    return d / ((1 + cosine + kFacing) / 2);
  }

  // The heat of point p from the nearest bones it sees (through `blocker`; any bone without it).
  bool heatFrom(std::uint32_t p, const SegmentBlocker* blocker) {
    const Vec3& at = points_[p];
    std::vector<std::pair<double, std::uint32_t>> byDistance(bones_n_.size());
    for (std::uint32_t b = 0; b < bones_n_.size(); ++b)
      byDistance[b] = {heatDistance(p, bones_n_[b]), b};
    std::sort(byDistance.begin(), byDistance.end());
    Heat heat;
    double seenAt = 0;
    for (const auto& [distance, b] : byDistance) {
      if (heat.count == kMaxInfluences) break;
      double share = 1;  // of the nearest one's heat
      if (heat.count > 0 && distance > seenAt) {
        share = 1 - (distance / seenAt - 1) / kNear;
        if (!(share > 0)) break;
      }
      const Bone& bone = bones_n_[b];
      if (blocker && blocker->blocked(p, closestOnSegment(at, bone.head, bone.tail))) continue;
      if (heat.count == 0) seenAt = distance;
      heat.bones[heat.count] = b;
      heat.from[heat.count++] = share;
    }
    const double d = std::max(seenAt, kMinDistance);
    for (int k = 0; k < heat.count; ++k) {
      heat.from[k] *= kHeat / (d * d);
      heat.strength += heat.from[k];
    }
    heat_[p] = heat;
    return heat.count > 0;
  }

  // Solves (L + A H) w = A H p for every bone that heats a point of the group.
  bool solve(const std::vector<std::uint32_t>& group, const std::vector<std::uint32_t>& tris) {
    const auto n = static_cast<Eigen::Index>(group.size());
    for (std::uint32_t i = 0; i < group.size(); ++i) local_[group[i]] = i;
    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(tris.size() * 9 + group.size());
    for (std::uint32_t t : tris) {
      const auto& tri = welded_.triangles[t];
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t i = tri[k], j = tri[(k + 1) % 3], o = tri[(k + 2) % 3];
        const Vec3 u = sub(points_[i], points_[o]), v = sub(points_[j], points_[o]);
        const double cot = std::clamp(dot(u, v) / length(cross(u, v)), 0.0, kMaxCotangent) / 2;
        const Eigen::Index li = local_[i], lj = local_[j];
        entries.emplace_back(li, li, cot);
        entries.emplace_back(lj, lj, cot);
        entries.emplace_back(li, lj, -cot);
        entries.emplace_back(lj, li, -cot);
      }
    }
    std::vector<std::uint32_t> heated;
    for (std::uint32_t i = 0; i < group.size(); ++i) {
      const Heat& h = heat_[group[i]];
      entries.emplace_back(i, i, area_[group[i]] * h.strength);
      for (int k = 0; k < h.count; ++k) heated.push_back(h.bones[k]);
    }
    std::sort(heated.begin(), heated.end());
    heated.erase(std::unique(heated.begin(), heated.end()), heated.end());
    Eigen::SparseMatrix<double> m(n, n);
    m.setFromTriplets(entries.begin(), entries.end());
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::AMDOrdering<int>> ldlt(
        m);
    if (ldlt.info() != Eigen::Success) return false;
    Eigen::VectorXd rhs(n), w(n);
    for (std::uint32_t b : heated) {
      for (std::uint32_t i = 0; i < group.size(); ++i) {
        const Heat& h = heat_[group[i]];
        double from = 0;
        for (int k = 0; k < h.count; ++k) {
          if (h.bones[k] == b) from = h.from[k];
        }
        rhs[i] = area_[group[i]] * from;
      }
      w = ldlt.solve(rhs);
      if (ldlt.info() != Eigen::Success) return false;
      for (std::uint32_t i = 0; i < group.size(); ++i) {
        if (!std::isfinite(w[i])) return false;
        if (w[i] >= kMinWeight) strongest_[group[i]].offer(b, w[i]);
      }
    }
    return true;
  }

  // The point's kept weights, renormalised (the nearest bones' where heat left it none).
  Influences rowOf(std::uint32_t p) {
    const Strongest& s = strongest_[p];
    double sum = 0;
    for (double w : s.weight) sum += w;
    if (!(sum > 0)) return nearestBoneWeights(points_[p], bones_n_);
    Influences row;
    for (int i = 0; i < kMaxInfluences && s.weight[i] > 0; ++i) {
      row.bone[i] = s.bone[i];
      row.weight[i] = s.weight[i] / sum;
    }
    return row;
  }

  const Mesh& mesh_;
  const std::vector<Bone>& bones_;
  Welded welded_;
  double diagonal_ = 0;
  std::vector<Vec3> points_;
  std::vector<Bone> bones_n_;
  std::vector<Strongest> strongest_;
  std::vector<Heat> heat_;
  std::vector<double> area_;
  std::vector<Vec3> normal_;  // for each point, the sum of its triangles' unit normals
  std::vector<bool> solid_;   // for each triangle, whether it has an area
  std::vector<std::uint32_t> local_;
  std::map<std::pair<std::uint32_t, std::string>, std::uint32_t> fallbacks_;
};

}  // namespace

Binding bindByBoneHeat(const Mesh& mesh, const std::vector<Bone>& bones) {
  validate(mesh, bones);
  return Binder(mesh, bones).run();
}

}  // namespace rigmint::bind
