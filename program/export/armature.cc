#include "program/export/armature.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

#include "program/export/names.h"
#include "program/rig/vec3.h"

namespace rigmint::exporter {
namespace {

using rig::BoneKind;
using rig::cross;
using rig::dot;
using rig::finite;
using rig::operator+;
using rig::operator-;
using rig::operator*;

double largest(const Vec3& a) {
  return std::max({std::abs(a[0]), std::abs(a[1]), std::abs(a[2])});
}

// Scaled by the largest coordinate, so that neither the square of a tiny length underflows nor
// that of a huge one overflows. It is never below the largest coordinate (a coordinate of the
// scaled vector is 1), nor above it times the square root of 3 (none is beyond 1).
double length(const Vec3& a) {
  const double m = largest(a);
  if (!(m > 0) || !std::isfinite(m)) return m;
  const Vec3 u = {a[0] / m, a[1] / m, a[2] / m};
  return m * std::sqrt(dot(u, u));
}

Vec3 column(const Mat3& m, int j) {
  return {m[0][j], m[1][j], m[2][j]};
}

// The joint's axes for a bone from `start` to `end` that hangs from a joint of axes `parent`:
// the parent's axes turned by the shortest arc that takes the parent's +y onto the bone, so
// that no joint turns about its bone against its parent (no twist). A bone that runs exactly
// back along its parent's +y (or so nearly that the arc has no direction) turns half a turn
// about the parent's x axis: its x stays the parent's, its z is the parent's turned back.
Mat3 jointFrame(const Vec3& start, const Vec3& end, const Mat3& parent) {
  const Vec3 d = end - start;
  const Vec3 y = d * (1 / length(d));
  const Vec3 py = column(parent, 1);
  const Vec3 px = column(parent, 0);
  const Vec3 v = cross(py, y);
  const double c = dot(py, y);
  Vec3 x = px;
  if (1 + c > 1e-12) {
    // Rodrigues' rotation of px by the arc: v = axis * sin, c = cos.
    x = px * c + cross(v, px) + v * (dot(v, px) / (1 + c));
  }
  // Square and of unit length to the last bit, whatever rounding the turn brought.
  x = x - y * dot(x, y);
  if (!finite(x) || length(x) < 1e-6) {
    const Vec3 axis = std::abs(y[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
    x = axis - y * dot(axis, y);
  }
  x = x * (1 / length(x));
  const Vec3 z = cross(x, y);
  return {{{x[0], y[0], z[0]}, {x[1], y[1], z[1]}, {x[2], y[2], z[2]}}};
}

// Where the segment of a transform bone under a control bone ends: as far beyond the bone's
// middle as the control bone is before it, whatever share of the segment the bone spans.
Vec3 segmentEndOf(const std::vector<rig::Bone>& scene, const rig::Bone& b) {
  const Vec3 end = b.restLength == 0 ? b.worldStart : worldEnd(b);
  return b.worldStart + end - scene[b.parent].worldStart;
}

// Finds, among the transform bones that start at one control bone, the one whose segment ends
// nearest a given point. The candidates of each control bone lie side by side in one array, in
// file order, and their ends are worked out again from the scene whenever they are compared (the
// same arithmetic, so the same bits). A control bone with few of them (a joint of a chain or of
// a small fork: nearly all) is searched through them directly, one with many (a star) through a
// grid of cells one tolerance wide over their ends.
class SegmentEnds {
 public:
  // The candidates: the transform bones under a control bone whose segment has a finite end.
  SegmentEnds(const rig::Rig& rig, double tolerance) : scene_(rig.bones), cell_(tolerance) {
    const std::size_t n = scene_.size();
    first_.assign(n + 1, 0);
    std::vector<bool> candidate(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (isCandidate(scene_[i])) {
        candidate[i] = true;
        ++first_[static_cast<std::size_t>(scene_[i].parent)];
      }
    }
    // Each control bone's count becomes where its candidates end, then, filled from the last
    // bone back, where they start.
    for (std::size_t c = 1; c <= n; ++c) first_[c] += first_[c - 1];
    bones_.resize(static_cast<std::size_t>(first_[n]));
    for (std::size_t i = n; i-- > 0;) {
      if (candidate[i]) {
        bones_[--first_[static_cast<std::size_t>(scene_[i].parent)]] = static_cast<int>(i);
      }
    }
  }

  // The bone, not yet taken, nearest `point` within the tolerance; the first in file order
  // among equally near ones. Takes it. -1 when there is none.
  int take(int startControl, const Vec3& point) {
    const auto from = static_cast<std::size_t>(first_[static_cast<std::size_t>(startControl)]);
    const auto to = static_cast<std::size_t>(first_[static_cast<std::size_t>(startControl) + 1]);
    int* best = nullptr;
    double bestDistance = cell_;
    auto consider = [&](int& bone) {
      if (bone < 0) return;
      const Vec3 away = segmentEndOf(scene_, scene_[bone]) - point;
      // Farther than the best already, by its largest coordinate alone: not even equal.
      if (largest(away) > bestDistance) return;
      const double d = length(away);
      if (d < bestDistance || (d == bestDistance && best && bone < *best)) {
        best = &bone;
        bestDistance = d;
      }
    };
    if (to - from <= kDirectSearch) {
      for (std::size_t i = from; i < to; ++i) consider(bones_[i]);
    } else {
      if (cells_.empty()) fillCells();
      const auto centre = cellOf(point);
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
          for (std::int64_t dz = -1; dz <= 1; ++dz) {
            const Key key = {startControl, {centre[0] + dx, centre[1] + dy, centre[2] + dz}};
            if (!mayHold(key)) continue;
            const auto found = cells_.find(key);
            if (found == cells_.end()) continue;
            for (const std::uint32_t i : found->second) consider(bones_[i]);
          }
        }
      }
    }
    if (!best) return -1;
    const int bone = *best;
    *best = -1;
    return bone;
  }

  static bool isCandidate(const std::vector<rig::Bone>& scene, const rig::Bone& b) {
    return b.kind == BoneKind::kTransform && b.parent >= 0 &&
           scene[b.parent].kind == BoneKind::kControl && finite(segmentEndOf(scene, b));
  }

 private:
  // Up to this many candidates are searched one by one: fewer comparisons than the grid's 27
  // probes.
  static constexpr std::size_t kDirectSearch = 16;

  using Cell = std::array<std::int64_t, 3>;
  struct Key {
    int control;
    Cell cell;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::uint64_t h = static_cast<std::uint32_t>(k.control);
      for (std::int64_t c : k.cell) h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(c);
      return static_cast<std::size_t>(h ^ h >> 29);
    }
  };

  bool isCandidate(const rig::Bone& b) const { return isCandidate(scene_, b); }

  Cell cellOf(const Vec3& p) const {
    return {static_cast<std::int64_t>(std::floor(p[0] / cell_)),
            static_cast<std::int64_t>(std::floor(p[1] / cell_)),
            static_cast<std::int64_t>(std::floor(p[2] / cell_))};
  }

  // The grid over the candidates of every control bone that has too many to search directly.
  void fillCells() {
    std::size_t gridded = 0;
    for (std::size_t c = 0; c + 1 < first_.size(); ++c) {
      const auto count = static_cast<std::size_t>(first_[c + 1] - first_[c]);
      if (count > kDirectSearch) gridded += count;
    }
    occupied_.assign(std::bit_ceil(std::max<std::size_t>(gridded / 8, 1)), 0);
    for (std::size_t c = 0; c + 1 < first_.size(); ++c) {
      const auto from = static_cast<std::size_t>(first_[c]);
      const auto to = static_cast<std::size_t>(first_[c + 1]);
      if (to - from <= kDirectSearch) continue;
      for (std::size_t i = from; i < to; ++i) {
        const Key key = {static_cast<int>(c), cellOf(segmentEndOf(scene_, scene_[bones_[i]]))};
        const std::size_t bit = bitOf(key);
        occupied_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        cells_[key].push_back(static_cast<std::uint32_t>(i));
      }
    }
  }

  // A bit of occupied_ for each cell, set for every cell that holds a candidate: nearly every
  // empty cell a search looks at is passed by without a lookup.
  std::size_t bitOf(const Key& key) const {
    const std::uint64_t h = static_cast<std::uint64_t>(KeyHash()(key)) * 0xD6E8FEB86659FD93ull;
    return static_cast<std::size_t>(h >> 32) & (occupied_.size() * 64 - 1);
  }
  bool mayHold(const Key& key) const {
    const std::size_t bit = bitOf(key);
    return occupied_[bit / 64] >> (bit % 64) & 1;
  }

  const std::vector<rig::Bone>& scene_;
  double cell_;
  std::vector<int> first_;  // for each control bone, where its candidates start
  std::vector<int> bones_;  // the candidates; -1 once taken
  std::unordered_map<Key, std::vector<std::uint32_t>, KeyHash> cells_;
  std::vector<std::uint64_t> occupied_;
};

// Why a bone that is not a control bone can not be placed; nullptr when it can.
// The farthest from the origin a bone may start or end. glTF stores positions and the inverse
// bind matrices' translations as single floats; with this margin every sum and difference of
// them the export makes (a segment's end, a tip's offset) stays finite there too.
constexpr double kFarthest = std::numeric_limits<float>::max() / 4;

bool withinReach(const Vec3& p) {
  // Nearly every position is far within: its largest coordinate tells, as length's bounds do.
  const double m = largest(p);
  if (m <= kFarthest / 2 && finite(p)) return true;
  if (m > kFarthest) return false;
  return length(p) <= kFarthest;
}

bool sameAsSingleFloats(const Vec3& a, const Vec3& b) {
  for (int k = 0; k < 3; ++k) {
    if (static_cast<float>(a[k]) != static_cast<float>(b[k])) return false;
  }
  return true;
}

constexpr const char* kLeftOutReasons[] = {
    "has length 0, so no direction",
    "has a position that is not a finite number",
    "ends where it starts",
    "has a position too far out for single precision (beyond 8.5e37)",
    "is too short for single precision, so no direction",
};

// The reason's index in kLeftOutReasons; -1 when the bone can be placed.
int leftOutIndex(const rig::Bone& b) {
  if (b.restLength == 0) return 0;
  const Vec3 end = worldEnd(b);
  if (!finite(b.worldStart) || !finite(end)) return 1;
  if (b.worldStart == end) return 2;
  if (!withinReach(b.worldStart) || !withinReach(end)) return 3;
  if (sameAsSingleFloats(b.worldStart, end)) return 4;
  return -1;
}

const char* leftOutReason(const rig::Bone& b) {
  const int reason = leftOutIndex(b);
  return reason < 0 ? nullptr : kLeftOutReasons[reason];
}

// Runs work(from, to) over [0, count) in ranges of kRangeBones, through `runEach` where given,
// else in one go here.
constexpr std::size_t kRangeBones = 65536;
void inRanges(const rig::RunEach& runEach, std::size_t count,
              const std::function<void(std::size_t, std::size_t)>& work) {
  const std::size_t ranges = (count + kRangeBones - 1) / kRangeBones;
  if (!runEach || ranges <= 1) {
    work(0, count);
    return;
  }
  runEach(ranges,
          [&](std::size_t k) { work(k * kRangeBones, std::min(count, (k + 1) * kRangeBones)); });
}

bool isControl(const rig::Rig& rig, int bone) {
  return bone >= 0 && rig.bones[bone].kind == BoneKind::kControl;
}

// The distance within which two points of the scene are one: the file holds six decimals, and
// positions are sums of such numbers down the hierarchy.
double toleranceOf(const rig::Rig& rig) {
  double extent = 1;
  for (const rig::Bone& b : rig.bones) {
    for (const Vec3& p : {b.worldStart, worldEnd(b)}) {
      for (double c : p) {
        // Positions the export leaves out do not count.
        if (std::abs(c) <= kFarthest) extent = std::max(extent, std::abs(c));
      }
    }
  }
  return 1e-5 * extent;
}

}  // namespace

namespace {

constexpr std::string_view kControlPrefix = "CONTROL";
constexpr std::string_view kTransformPrefix = "TRANS";

// n where `name` is `prefix` and n written the plain way (no sign, no leading zero), n of 32
// bits; -1 else.
std::int64_t plainNumber(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return -1;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && digits.size() > 1)) return -1;
  std::int64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= 0xFFFFFFFF ? n : -1;
}

}  // namespace

std::uint32_t NameText::add(std::string_view text) {
  text_ += text;
  ends_.push_back(text_.size());
  return static_cast<std::uint32_t>(ends_.size() - 1);
}

std::string_view NameText::operator[](std::uint32_t k) const {
  const std::size_t from = k == 0 ? 0 : ends_[k - 1];
  return std::string_view(text_).substr(from, ends_[k] - from);
}

void Armature::setName(std::size_t bone, std::string_view name) {
  ArmatureBone& b = bones[bone];
  if (b.tipNameForm == TipNameForm::kWithEnd) {
    // The tip keeps its name, which was made of the name before.
    tipNames[static_cast<std::uint32_t>(bone)] = nameText.add(tipName(bone));
    b.tipNameForm = TipNameForm::kText;
  }
  if (const std::int64_t c = plainNumber(name, kControlPrefix); c >= 0) {
    b.nameForm = NameForm::kControl;
    b.nameValue = static_cast<std::uint32_t>(c);
  } else if (const std::int64_t t = plainNumber(name, kTransformPrefix); t >= 0) {
    b.nameForm = NameForm::kTransform;
    b.nameValue = static_cast<std::uint32_t>(t);
  } else if (name.empty()) {
    b.nameForm = NameForm::kEmpty;
  } else {
    b.nameForm = NameForm::kText;
    b.nameValue = nameText.add(name);
  }
}

void Armature::setTipName(std::size_t bone, std::string_view name) {
  ArmatureBone& b = bones[bone];
  std::string withEnd = this->name(bone);
  withEnd += "_end";
  if (name.empty()) {
    b.tipNameForm = TipNameForm::kNone;
  } else if (name == withEnd) {
    b.tipNameForm = TipNameForm::kWithEnd;
  } else {
    b.tipNameForm = TipNameForm::kText;
    tipNames[static_cast<std::uint32_t>(bone)] = nameText.add(name);
  }
}

void Armature::appendName(std::string& out, std::size_t bone) const {
  const ArmatureBone& b = bones[bone];
  switch (b.nameForm) {
    case NameForm::kEmpty:
      return;
    case NameForm::kControl:
    case NameForm::kTransform: {
      out += b.nameForm == NameForm::kControl ? kControlPrefix : kTransformPrefix;
      char digits[10];
      const auto end = std::to_chars(digits, digits + sizeof digits, b.nameValue).ptr;
      out.append(digits, end);
      return;
    }
    case NameForm::kText:
      out += nameText[b.nameValue];
      return;
  }
}

void Armature::appendTipName(std::string& out, std::size_t bone) const {
  switch (bones[bone].tipNameForm) {
    case TipNameForm::kNone:
      return;
    case TipNameForm::kWithEnd:
      appendName(out, bone);
      out += "_end";
      return;
    case TipNameForm::kText:
      out += nameText[tipNames.at(static_cast<std::uint32_t>(bone))];
      return;
  }
}

std::string Armature::name(std::size_t bone) const {
  std::string out;
  appendName(out, bone);
  return out;
}

std::string Armature::tipName(std::size_t bone) const {
  std::string out;
  appendTipName(out, bone);
  return out;
}

Vec3 toRightHanded(const Vec3& scene) {
  return {scene[0], scene[1], -scene[2]};
}

Hierarchy hierarchyOf(const Armature& armature) {
  const std::vector<ArmatureBone>& bones = armature.bones;
  Hierarchy h;
  h.first.assign(bones.size() + 1, 0);
  for (const ArmatureBone& b : bones) {
    if (b.parent >= 0) ++h.first[static_cast<std::size_t>(b.parent) + 1];
  }
  for (std::size_t i = 1; i < h.first.size(); ++i) h.first[i] += h.first[i - 1];
  h.kids.resize(h.first.back());
  std::vector<std::size_t> next(h.first.begin(), h.first.end() - 1);
  for (std::size_t i = 0; i < bones.size(); ++i) {
    const int parent = bones[i].parent;
    if (parent < 0) {
      h.roots.push_back(static_cast<int>(i));
    } else {
      h.kids[next[static_cast<std::size_t>(parent)]++] = static_cast<int>(i);
    }
  }
  return h;
}

std::size_t armatureBoneCount(const rig::Rig& rig) {
  return static_cast<std::size_t>(std::count_if(
      rig.bones.begin(), rig.bones.end(),
      [](const rig::Bone& b) { return b.kind != BoneKind::kControl && !leftOutReason(b); }));
}

namespace {

// The steps of buildArmature, in its order.

// What links the bones of the scene, one number a bone: for a control bone, the transform bone
// leading into it (once leadBones ran, what it hangs from); for a transform bone, the control
// bone at its end; -1: none. A bone that is not made a bone (a control bone, or one left out)
// has what it hangs the bones that start at it from once leadBones ran; one that is, itself.
// Which bones of the scene are made bones, and which, is told by a bit each.
struct Links {
  std::vector<int> link;
  std::vector<std::uint64_t> exported;  // bit i % 64 of word i / 64: bone i is made a bone
  std::vector<int> before;              // how many are, of the bones before word k

  bool isExported(int bone) const {
    const auto i = static_cast<std::size_t>(bone);
    return exported[i / 64] >> (i % 64) & 1;
  }
  // Its index in Armature::bones, for a bone made a bone.
  int boneOf(int bone) const {
    const auto i = static_cast<std::size_t>(bone);
    const std::uint64_t below = (std::uint64_t{1} << (i % 64)) - 1;
    return before[i / 64] + std::popcount(exported[i / 64] & below);
  }
  // The bone what starts at `bone` hangs from: itself where made a bone; -1, the root.
  int lead(int bone) const { return isExported(bone) ? boneOf(bone) : link[bone]; }
  int endControl(int transform) const { return link[transform]; }
};

// Which bones of the scene become bones, in file order (the others are control bones or listed
// in arm.leftOut).
void chooseBones(const rig::Rig& rig, Armature& arm, Links& links, const rig::RunEach& runEach) {
  const std::vector<rig::Bone>& scene = rig.bones;
  const int n = static_cast<int>(scene.size());
  links.exported.assign(static_cast<std::size_t>(n) / 64 + 1, 0);
  // What becomes of each bone, told side by side: a control bone (kControl), a bone (kBone) or
  // left out for kLeftOutReasons[that].
  constexpr std::uint8_t kBone = 254, kControl = 255;
  std::vector<std::uint8_t> fate(scene.size());
  inRanges(runEach, scene.size(), [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const int reason = scene[i].kind == BoneKind::kControl ? -1 : leftOutIndex(scene[i]);
      fate[i] = scene[i].kind == BoneKind::kControl ? kControl
                : reason < 0                        ? kBone
                                                    : static_cast<std::uint8_t>(reason);
    }
  });
  arm.bones.reserve(static_cast<std::size_t>(n - std::count(fate.begin(), fate.end(), kControl)));
  for (int i = 0; i < n; ++i) {
    if (fate[i] == kControl) continue;
    if (fate[i] != kBone) {
      arm.leftOut.push_back({i, kLeftOutReasons[fate[i]]});
    } else {
      links.exported[static_cast<std::size_t>(i) / 64] |= std::uint64_t{1} << (i % 64);
      arm.bones.push_back({});
      arm.bones.back().sceneBone = i;
    }
  }
  links.before.resize(links.exported.size());
  int count = 0;
  for (std::size_t k = 0; k < links.exported.size(); ++k) {
    links.before[k] = count;
    count += std::popcount(links.exported[k]);
  }
}

// Each control bone with a control parent is the end of one segment from its parent: the
// nearest one's end, in file order among equals.
void findSegments(const rig::Rig& rig, double tolerance, Links& links) {
  const std::vector<rig::Bone>& scene = rig.bones;
  const int n = static_cast<int>(scene.size());
  links.link.assign(static_cast<std::size_t>(n), -1);
  SegmentEnds ends(rig, tolerance);
  for (int i = 0; i < n; ++i) {
    const rig::Bone& b = scene[i];
    if (b.kind != BoneKind::kControl || !isControl(rig, b.parent) || !finite(b.worldStart)) {
      continue;
    }
    const int incoming = ends.take(b.parent, b.worldStart);
    links.link[i] = incoming;
    if (incoming >= 0) links.link[incoming] = i;
  }
}

// The bone each bone of the scene hangs what starts at it from: a bone its own; a control bone
// the bone leading into it; a bone left out, or a control bone with no bone leading into it,
// what its parent has. -1: the skeleton root. Parents come before their children in the file,
// so one pass in file order does; a control bone's link is read before it is replaced.
void leadBones(const rig::Rig& rig, Links& links) {
  const int n = static_cast<int>(rig.bones.size());
  for (int i = 0; i < n; ++i) {
    if (links.isExported(i)) continue;
    const rig::Bone& b = rig.bones[i];
    if (b.kind == BoneKind::kControl) {
      const int incoming = links.link[i];
      if (incoming >= 0 && links.isExported(incoming)) {
        links.link[i] = links.boneOf(incoming);
        continue;
      }
    }
    links.link[i] = b.parent >= 0 && b.parent < i ? links.lead(b.parent) : -1;
  }
}

// Where the bones are. A transform bone that starts at its control bone and ends at another (a
// whole segment) is put exactly on the two points; one that spans another share of its segment
// runs along the segment from its start, as long as the scene says. The others go where the
// scene puts them.
void placeBones(const rig::Rig& rig, const Links& links, double tolerance, Armature& arm,
                const rig::RunEach& runEach) {
  const std::vector<rig::Bone>& scene = rig.bones;
  inRanges(runEach, arm.bones.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      ArmatureBone& bone = arm.bones[k];
      const rig::Bone& b = scene[bone.sceneBone];
      const Vec3 own = worldEnd(b);
      Vec3 end = own;
      if (const int control = links.endControl(bone.sceneBone); control >= 0) {
        const Vec3& from = scene[b.parent].worldStart;
        const Vec3& to = scene[control].worldStart;
        const double span = length(to - from);
        if (b.worldStart == from && length(to - own) <= tolerance) {
          end = to;
        } else if (span > 0) {
          end = b.worldStart + (to - from) * (b.restLength / span);
        }
        // A bone shorter than the tolerance may be matched to a segment that has no direction
        // as single floats: it keeps the end the scene gives it, which has one.
        if (!withinReach(end) || sameAsSingleFloats(b.worldStart, end)) end = own;
      }
      bone.parent = b.parent >= 0 ? links.lead(b.parent) : -1;
      bone.start = toRightHanded(b.worldStart);
      bone.end = toRightHanded(end);
    }
  });
}

// The joints' axes, each from its parent's: down the hierarchy from the skeleton root, whose
// axes are the world's.
void turnJoints(Armature& arm) {
  const Hierarchy h = hierarchyOf(arm);
  const Mat3 world = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  arm.frames.resize(arm.bones.size());
  std::vector<int> pending(h.roots.rbegin(), h.roots.rend());
  while (!pending.empty()) {
    const int k = pending.back();
    pending.pop_back();
    const ArmatureBone& bone = arm.bones[k];
    arm.frames[k] =
        jointFrame(bone.start, bone.end, bone.parent < 0 ? world : arm.frames[bone.parent]);
    const std::span<const int> children = h.children(k);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

// A tip marks the end of each bone where its children do not all start, so that importers know
// its length.
void markTips(double tolerance, Armature& arm) {
  std::vector<char> childAway(arm.bones.size(), 0), hasChild(arm.bones.size(), 0);
  for (const ArmatureBone& bone : arm.bones) {
    if (bone.parent < 0) continue;
    hasChild[bone.parent] = 1;
    if (length(bone.start - arm.bones[bone.parent].end) > tolerance) childAway[bone.parent] = 1;
  }
  for (std::size_t i = 0; i < arm.bones.size(); ++i) {
    arm.bones[i].hasTip = !hasChild[i] || childAway[i];
  }
}

// Names: the bones' own first, in file order, then the root's, the tips', the drawing's and the
// glTF scene's (three.js names its scene like a node: it must not take the root's name).
void nameArmature(const rig::Rig& rig, Armature& arm) {
  const std::vector<rig::Bone>& scene = rig.bones;
  NameTable names(scene.size());
  std::string name;  // one bone's name at a time
  // The plug-in's names, CONTROLn and TRANSn, go by their number, without their text.
  auto plain = [](const rig::Bone& b) { return !b.ownName && b.kind != BoneKind::kOther; };
  std::uint32_t largest[2] = {0, 0};  // n of CONTROLn, TRANSn
  for (const rig::Bone& b : scene) {
    if (plain(b)) {
      std::uint32_t& l = largest[b.kind == BoneKind::kControl ? 0 : 1];
      l = std::max(l, b.nameKey);
    }
  }
  names.expectNumbers(largest[0], largest[1]);
  for (const rig::Bone& b : scene) {
    if (plain(b) && names.addScenePlain(b.kind == BoneKind::kControl, b.nameKey)) continue;
    name.clear();
    rig.appendName(name, b);
    names.addScene(name);
  }
  for (std::size_t k = 0; k < arm.bones.size(); ++k) {
    const rig::Bone& b = scene[arm.bones[k].sceneBone];
    if (plain(b) && names.ownPlain(b.kind == BoneKind::kControl, b.nameKey)) {
      // Its own name, as setName would keep it.
      arm.bones[k].nameForm =
          b.kind == BoneKind::kControl ? NameForm::kControl : NameForm::kTransform;
      arm.bones[k].nameValue = b.nameKey;
      continue;
    }
    name.clear();
    rig.appendName(name, b);
    arm.setName(k, names.own(name));
  }
  int object = -1;
  for (const ArmatureBone& bone : arm.bones) {
    const int o = scene[bone.sceneBone].object;
    object = object == -1 || object == o ? o : -2;
  }
  const bool oneObject = object >= 0 && object < static_cast<int>(rig.objects.size());
  arm.rootName = names.made(oneObject ? rig.objects[object] : "Armature");
  for (std::size_t k = 0; k < arm.bones.size(); ++k) {
    if (!arm.bones[k].hasTip) continue;
    name.clear();
    arm.appendName(name, k);
    name += "_end";
    arm.setTipName(k, names.made(name));
  }
  arm.drawingName = names.made(arm.rootName + "_drawing");
  arm.sceneName = names.made(arm.rootName + "_scene");
}

// The drawing: a line along every bone's segment, one point at each control bone, bound to the
// bone leading into it (or, at a root, to the first bone leaving it); other ends get points of
// their own, bound to their bone.
void drawSkeleton(const rig::Rig& rig, const Links& links, Armature& arm) {
  const std::vector<rig::Bone>& scene = rig.bones;
  std::vector<int> controlPoint(scene.size(), -1);
  auto pointAt = [&](int control, const Vec3& where, int bone) {
    if (control >= 0 && controlPoint[control] >= 0) return controlPoint[control];
    const int p = static_cast<int>(arm.points.size());
    arm.points.push_back(where);
    arm.pointBone.push_back(control >= 0 && links.lead(control) >= 0 ? links.lead(control) : bone);
    if (control >= 0) controlPoint[control] = p;
    return p;
  };
  for (int k = 0; k < static_cast<int>(arm.bones.size()); ++k) {
    const ArmatureBone& bone = arm.bones[k];
    const rig::Bone& b = scene[bone.sceneBone];
    if (!SegmentEnds::isCandidate(scene, b)) {
      arm.lines.push_back({pointAt(-1, bone.start, k), pointAt(-1, bone.end, k)});
      continue;
    }
    const int from = pointAt(b.parent, toRightHanded(scene[b.parent].worldStart), k);
    const int control = links.endControl(bone.sceneBone);
    const Vec3 to = control >= 0 ? scene[control].worldStart : segmentEndOf(scene, b);
    arm.lines.push_back({from, pointAt(control, toRightHanded(to), k)});
  }
}

}  // namespace

Armature buildArmature(const rig::Rig& rig, const ArmatureParts& parts,
                       const rig::RunEach& runEach) {
  const double tolerance = toleranceOf(rig);
  Armature arm;
  Links links;
  findSegments(rig, tolerance, links);
  chooseBones(rig, arm, links, runEach);
  leadBones(rig, links);
  placeBones(rig, links, tolerance, arm, runEach);
  if (parts.frames) turnJoints(arm);
  markTips(tolerance, arm);
  if (parts.drawing) {
    nameArmature(rig, arm);
    drawSkeleton(rig, links, arm);
  } else {
    links = Links{};  // what the drawing would take goes before the names come
    nameArmature(rig, arm);
  }
  return arm;
}

}  // namespace rigmint::exporter
