#include "program/preview/picture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "program/preview/views.h"
#include "program/rig/vec3.h"

namespace rigmint::preview {
namespace {

using rig::Bone;
using rig::BoneKind;
using rig::finite;
using rig::Rig;

constexpr Color kPage{24, 26, 31, 255};
constexpr Color kPanel{40, 44, 52, 255};
constexpr Color kText{226, 229, 235, 255};
constexpr Color kDimText{150, 156, 168, 255};
constexpr Color kAxisLine{70, 76, 88, 255};
constexpr Color kRootRing{245, 245, 245, 255};

// Where a bone ends, or its start when the scene gives it no usable end (a zero length, or a
// direction that is not a number).
Vec3 boneEnd(const Bone& b) {
  const Vec3 end = worldEnd(b);
  return finite(end) ? end : b.worldStart;
}

bool hasLength(const Bone& b) {
  if (b.kind == BoneKind::kControl || b.restLength == 0) return false;
  const Vec3 end = worldEnd(b);
  return finite(end) && end != b.worldStart;
}

// Sizes in pixels scale with the picture: u is one pixel at 900 pixels on the short side.
double unitOf(int width, int height) {
  return std::max(std::min(width, height) / 900.0, 0.3);
}

// Calls f with every world position the picture shows, in one order: the mesh's vertices, the
// bones' starts and ends, the warnings' places. A rig of a million bones is walked twice rather
// than copied.
template <class F>
void forEachWorldPoint(const Rig& rig, const std::vector<WarningMark>& warnings,
                       const BoundMesh* mesh, F&& f) {
  if (mesh != nullptr) {
    for (const Vec3& p : mesh->points) {
      if (finite(p)) f(p);
    }
  }
  for (const Bone& b : rig.bones) {
    if (finite(b.worldStart)) f(b.worldStart);
    if (hasLength(b)) f(worldEnd(b));
  }
  for (const WarningMark& w : warnings) {
    if (w.placed && finite(w.position)) f(w.position);
  }
}

// Everything that maps the world onto the page.
struct Geometry {
  PageLayout page;
  double u = 1;         // see unitOf
  double crowding = 1;  // 1 down to 0.25 for rigs with many bones for the room of a view
  double mark = 1;      // the size of bones, joints and rings: u * crowding
  Camera camera;
  std::vector<Fit> fits;         // one per view
  std::size_t listed = 0;        // warnings numbered on the picture and listed in the legend
  std::size_t warningLines = 0;  // the legend's lines for them, and one for the rest if any

  // Nothing for a point that is not finite, or lands nowhere finite on the page (positions
  // near the largest doubles overflow on the way).
  std::optional<Point> project(std::size_t view, const Vec3& p) const {
    if (!finite(p)) return std::nullopt;
    const ViewKind kind = views()[view].kind;
    std::optional<Point> image = kind != ViewKind::kPerspective
                                     ? std::optional<Point>(orthographic(kind, p))
                                     : perspective(camera, p);
    if (!image) return std::nullopt;
    const Point page = fits[view].toPage(*image);
    if (!std::isfinite(page.x) || !std::isfinite(page.y)) return std::nullopt;
    return page;
  }
};

double titleBand(double u) {
  return 26 * u;
}
double fitMargin(double u) {
  return 28 * u;
}

// The part of a view's rectangle the rig is fitted into: below its title.
Rect fitArea(const Rect& view, double u) {
  return {view.x, view.y + titleBand(u), view.width, view.height - titleBand(u)};
}

// The height of a legend line for a warning, in u.
constexpr double kLegendLine = 17;

// How many warnings the legend lists, and in how many lines: the legend takes at most about a
// third of the picture.
void legendLines(std::size_t warnings, int height, double u, Geometry& g) {
  const double room = (0.3 * height / u - 46) / kLegendLine;
  const std::size_t lines = std::min(room > 0 ? static_cast<std::size_t>(room) : 0, kWarningLines);
  if (warnings <= lines) {
    g.listed = g.warningLines = warnings;
  } else {
    g.warningLines = lines;
    g.listed = lines > 0 ? lines - 1 : 0;
  }
}

Geometry geometry(const Rig& rig, const std::vector<WarningMark>& warnings,
                  const PictureOptions& options, const BoundMesh* mesh = nullptr) {
  Geometry g;
  g.u = unitOf(options.width, options.height);
  legendLines(warnings.size(), options.height, g.u, g);
  g.page = pageLayout(options.width, options.height, g.warningLines);
  // About 400 square units of view per bone at full size; denser rigs get smaller marks, down
  // to a quarter.
  const Rect& first = g.page.views[0];
  const double room = first.width * first.height / 400 / std::max<double>(rig.bones.size(), 1);
  g.crowding = std::clamp(std::sqrt(room) / g.u, 0.25, 1.0);
  g.mark = g.u * g.crowding;
  Vec3 low{}, high{};
  bool none = true;
  forEachWorldPoint(rig, warnings, mesh, [&](const Vec3& p) {
    for (int a = 0; a < 3; ++a) {
      low[a] = none ? p[a] : std::min(low[a], p[a]);
      high[a] = none ? p[a] : std::max(high[a], p[a]);
    }
    none = false;
  });
  const Vec3 centre{(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
  const Vec3 half{(high[0] - low[0]) / 2, (high[1] - low[1]) / 2, (high[2] - low[2]) / 2};
  g.camera = perspectiveCamera(
      centre, std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]));

  std::vector<Bounds> orthoBounds(3);
  std::vector<Rect> orthoAreas;
  Bounds perspectiveBounds;
  forEachWorldPoint(rig, warnings, mesh, [&](const Vec3& p) {
    for (std::size_t v = 0; v < 3; ++v) orthoBounds[v].add(orthographic(views()[v].kind, p));
    if (const auto image = perspective(g.camera, p)) perspectiveBounds.add(*image);
  });
  for (std::size_t v = 0; v < 3; ++v) orthoAreas.push_back(fitArea(g.page.views[v], g.u));
  const double margin = fitMargin(g.u);
  const double orthoScale = commonScale(orthoBounds, orthoAreas, margin, 1);
  const Rect perspectiveArea = fitArea(g.page.views[3], g.u);
  const double perspectiveScale = commonScale({perspectiveBounds}, {perspectiveArea}, margin, 1);
  for (std::size_t v = 0; v < 3; ++v) {
    g.fits.push_back({orthoAreas[v], orthoBounds[v].middle(), orthoScale});
  }
  g.fits.push_back({perspectiveArea, perspectiveBounds.middle(), perspectiveScale});
  return g;
}

Point plus(Point a, Point b) {
  return {a.x + b.x, a.y + b.y};
}
Point times(Point a, double k) {
  return {a.x * k, a.y * k};
}

Style strokeOnly(Color c, double width, double dash = 0) {
  return {c, kNoColor, width, dash};
}
Style filled(Color c) {
  return {kNoColor, c, 0, 0};
}

Color faded(Color c, std::uint8_t alpha) {
  return {c.r, c.g, c.b, alpha};
}

// The corners of a bone from `s` to `e` on the page at mark scale `u`: a narrow diamond, widest a
// fifth of the way from its start; none for a bone seen end-on.
std::vector<Point> boneCorners(Point s, Point e, double u) {
  const Point along{e.x - s.x, e.y - s.y};
  const double length = std::hypot(along.x, along.y);
  if (length < 2 * u) return {};
  const double half = std::clamp(length * 0.12, 1.5 * u, 7 * u);
  const Point normal{-along.y / length * half, along.x / length * half};
  const Point knee = plus(s, times(along, 0.2));
  return {s, plus(knee, normal), e, plus(knee, times(normal, -1))};
}

// A bone from `s` to `e` on the page: a narrow diamond, widest a fifth of the way from its start.
// With an `outline`, the diamond is filled with `color` whole and stroked with the outline, so
// that it stands out over a mesh of its own colour.
void drawBoneShape(Drawing& d, Point s, Point e, Color color, bool visible, double u,
                   Color outline = kNoColor) {
  const double line = 1.3 * u;
  std::vector<Point> corners = boneCorners(s, e, u);
  if (corners.empty()) {  // seen end-on
    d.circle(s, 2.5 * u, strokeOnly(color, line, visible ? 0 : 2 * u));
    return;
  }
  if (outline.a > 0) {
    d.polygon(std::move(corners), {outline, color, line, visible ? 0 : 3 * u});
  } else if (visible) {
    d.polygon(std::move(corners), {color, faded(color, 110), line, 0});
  } else {
    d.polygon(std::move(corners), strokeOnly(color, line, 3 * u));
  }
}

// The outline of a bone from `s` to `e` drawn by drawBoneShape, in the colour of its
// hierarchy, drawn under it.
void drawBoneOutline(Drawing& d, Point s, Point e, Color color, double u) {
  const Style style = strokeOnly(faded(color, 210), 5.5 * u);
  std::vector<Point> corners = boneCorners(s, e, u);
  if (corners.empty()) {
    d.circle(s, 2.5 * u, style);
  } else {
    d.polygon(std::move(corners), style);
  }
}

// The radius of a joint at mark scale `m` for a rig of crowding `k` (see Geometry); joints stay
// visible in the smallest pictures.
double dotRadius(double m, double k = 1) {
  return std::max(3.6 * m, std::max(0.8, 2.5 * k));
}

void drawArrow(Drawing& d, Point from, Point direction, double length, const std::string& name,
               double u) {
  const double n = std::hypot(direction.x, direction.y);
  const Style style = strokeOnly(kDimText, 1.4 * u);
  if (n < 1e-9) {  // an axis pointing straight at the viewer
    d.circle(from, 2.5 * u, style);
    d.text({from.x + 5 * u, from.y - 5 * u}, name, 11 * u, kText, Anchor::kStart, true);
    return;
  }
  const Point unitDir{direction.x / n, -direction.y / n};  // page y runs down
  const Point tip = plus(from, times(unitDir, length * std::min(n, 1.0)));
  d.line(from, tip, style);
  const Point back = times(unitDir, -5 * u);
  const Point side{-unitDir.y * 3 * u, unitDir.x * 3 * u};
  d.polygon({tip, plus(plus(tip, back), side), plus(plus(tip, back), times(side, -1))},
            filled(kDimText));
  const Point label = plus(tip, times(unitDir, 9 * u));
  d.text({label.x, label.y + 4 * u}, name, 11 * u, kText, Anchor::kMiddle, true);
}

// How wide text is in the face pictures are drawn in (DejaVu Sans), a little more rather than
// less: the advance of each ASCII character in ems, and of a wide letter for any other.
double textWidth(const std::string& text, double size, bool bold = false) {
  static constexpr double kAscii[95] = {
      0.318, 0.401, 0.460, 0.838, 0.636, 0.950, 0.780, 0.275, 0.390, 0.390, 0.500, 0.838,
      0.318, 0.361, 0.318, 0.337, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636,
      0.636, 0.636, 0.337, 0.337, 0.838, 0.838, 0.838, 0.531, 1.000, 0.684, 0.686, 0.698,
      0.770, 0.632, 0.575, 0.775, 0.752, 0.295, 0.295, 0.656, 0.557, 0.863, 0.748, 0.787,
      0.603, 0.787, 0.695, 0.635, 0.611, 0.732, 0.684, 0.989, 0.685, 0.611, 0.685, 0.390,
      0.337, 0.390, 0.838, 0.500, 0.500, 0.613, 0.635, 0.550, 0.635, 0.615, 0.352, 0.635,
      0.634, 0.278, 0.278, 0.579, 0.278, 0.974, 0.634, 0.612, 0.635, 0.635, 0.411, 0.521,
      0.392, 0.634, 0.592, 0.818, 0.592, 0.592, 0.525, 0.636, 0.337, 0.636, 0.838};
  double ems = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      ems += kAscii[byte - 32];
    } else if ((byte & 0xc0) != 0x80) {  // the first byte of a character not in the table
      ems += 0.8;
    }
  }
  return ems * size * (bold ? 1.12 : 1.02);
}

bool inside(const Rect& a, const Rect& area) {
  return a.x >= area.x && a.y >= area.y && a.x + a.width <= area.x + area.width &&
         a.y + a.height <= area.y + area.height;
}

bool overlaps(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string axisName(char axis) {
  return std::string(1, axis);
}

void drawViewFrame(Drawing& d, const Geometry& g, std::size_t v) {
  const ViewInfo& info = views()[v];
  const Rect& r = g.page.views[v];
  const double u = g.u;
  d.rect(r, filled(kPanel));
  d.text({r.x + 10 * u, r.y + 18 * u}, info.title, 14 * u, kText, Anchor::kStart, true);
  const double looksAt = r.x + 18 * u + textWidth(info.title, 14 * u, true);
  if (looksAt + textWidth(info.looks, 12 * u) < r.x + r.width) {
    d.text({looksAt, r.y + 18 * u}, info.looks, 12 * u, kDimText, Anchor::kStart, false);
  }

  const Point origin{r.x + 22 * u, r.y + r.height - 22 * u};
  const double arrow = 30 * u;
  if (info.kind != ViewKind::kPerspective) {
    // The world's axes through its origin, faint, where they cross the view.
    const Point o = g.fits[v].toPage({0, 0});
    const Style faint = strokeOnly(kAxisLine, 1 * u);
    d.line({r.x, o.y}, {r.x + r.width, o.y}, faint);
    d.line({o.x, r.y + titleBand(u)}, {o.x, r.y + r.height}, faint);
    drawArrow(d, origin, {1, 0}, arrow, axisName(info.right), u);
    drawArrow(d, origin, {0, 1}, arrow, axisName(info.up), u);
    return;
  }
  const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const char* names[3] = {"X", "Y", "Z"};
  for (int a = 0; a < 3; ++a) {
    const Vec3& w = axes[a];
    const Point dir{w[0] * g.camera.right[0] + w[1] * g.camera.right[1] + w[2] * g.camera.right[2],
                    w[0] * g.camera.up[0] + w[1] * g.camera.up[1] + w[2] * g.camera.up[2]};
    drawArrow(d, {origin.x + 24 * u, origin.y - 8 * u}, dir, arrow, names[a], u);
  }
}

// The order bones are drawn in, as two lists (bones with a length, and joints, which are
// drawn in passes of their own): file order, except that perspective views draw far bones
// first, so near ones cover them, bones at one depth in file order.
struct DrawingOrder {
  bool fileOrder = true;  // the lists are left empty: every bone in file order
  std::vector<std::uint32_t> lengths, joints;
};

double depthOf(const Bone& b, const Camera& camera) {
  const Vec3 e = boneEnd(b);
  const Vec3 mid{(b.worldStart[0] + e[0]) / 2, (b.worldStart[1] + e[1]) / 2,
                 (b.worldStart[2] + e[2]) / 2};
  return (mid[0] - camera.eye[0]) * camera.forward[0] +
         (mid[1] - camera.eye[1]) * camera.forward[1] +
         (mid[2] - camera.eye[2]) * camera.forward[2];
}

// A key that sorts ascending as depths do descending; depths that compare equal (0 and -0) get
// one key.
std::uint64_t farFirstKey(double depth) {
  const auto bits = std::bit_cast<std::uint64_t>(depth + 0.0);
  const std::uint64_t ascending = (bits >> 63) != 0 ? ~bits : bits | (1ULL << 63);
  return ~ascending;
}

// Sorts `items` by `keys` (one for each item), stably: a radix sort, digit by digit from the
// lowest, skipping the digits all keys share.
void radixSort(std::vector<std::uint32_t>& items, std::vector<std::uint64_t>& keys) {
  constexpr int kBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  const std::size_t n = items.size();
  std::vector<std::uint32_t> otherItems(n);
  std::vector<std::uint64_t> otherKeys(n);
  std::vector<std::size_t> count(kBuckets);
  for (int shift = 0; shift < 64; shift += kBits) {
    std::fill(count.begin(), count.end(), 0);
    for (const std::uint64_t k : keys) ++count[(k >> shift) & (kBuckets - 1)];
    if (n == 0 || count[(keys[0] >> shift) & (kBuckets - 1)] == n) continue;
    std::size_t at = 0;
    for (std::size_t& c : count) at += std::exchange(c, at);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t to = count[(keys[i] >> shift) & (kBuckets - 1)]++;
      otherItems[to] = items[i];
      otherKeys[to] = keys[i];
    }
    items.swap(otherItems);
    keys.swap(otherKeys);
  }
}

// The order of the bones with a length (`lengths`) and of the joints (`joints`); the lists not
// asked for are left empty.
DrawingOrder drawingOrder(const Rig& rig, const Geometry& g, std::size_t v, bool lengths,
                          bool joints) {
  DrawingOrder order;
  if (views()[v].kind != ViewKind::kPerspective) return order;
  order.fileOrder = false;
  const std::size_t n = rig.bones.size();
  std::vector<std::uint64_t> keys[2];
  std::size_t withLength = 0;
  for (const Bone& b : rig.bones) withLength += hasLength(b) ? 1 : 0;
  if (lengths) order.lengths.reserve(withLength);
  if (lengths) keys[0].reserve(withLength);
  if (joints) order.joints.reserve(n - withLength);
  if (joints) keys[1].reserve(n - withLength);
  bool unordered = false;  // a depth that is not a number, which compares with nothing
  for (std::size_t i = 0; i < n; ++i) {
    const Bone& b = rig.bones[i];
    const bool length = hasLength(b);
    if (!(length ? lengths : joints)) continue;
    const double depth = depthOf(b, g.camera);
    unordered = unordered || std::isnan(depth);
    (length ? order.lengths : order.joints).push_back(static_cast<std::uint32_t>(i));
    keys[length ? 0 : 1].push_back(farFirstKey(depth));
  }
  if (!unordered) {
    radixSort(order.lengths, keys[0]);
    radixSort(order.joints, keys[1]);
    return order;
  }
  // Sorted as a whole, as such depths leave the order of the others to the sort itself.
  keys[0] = {};
  keys[1] = {};
  std::vector<double> depth(n);
  std::vector<std::uint32_t> all(n);
  for (std::size_t i = 0; i < n; ++i) {
    depth[i] = depthOf(rig.bones[i], g.camera);
    all[i] = static_cast<std::uint32_t>(i);
  }
  std::stable_sort(all.begin(), all.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return depth[a] > depth[b]; });
  order.lengths.clear();
  order.joints.clear();
  for (const std::uint32_t i : all) {
    const bool length = hasLength(rig.bones[i]);
    if (length ? lengths : joints) (length ? order.lengths : order.joints).push_back(i);
  }
  return order;
}

// Rectangles already covered, found by a grid of cells so that each test looks at few.
class TakenPlaces {
 public:
  explicit TakenPlaces(double cell) : cell_(cell) {}

  bool free(const Rect& r) const {
    return forCells(r, [&](std::int64_t key) {
      const auto found = cells_.find(key);
      if (found == cells_.end()) return true;
      return std::none_of(found->second.begin(), found->second.end(),
                          [&](std::size_t i) { return overlaps(rects_[i], r); });
    });
  }
  void take(const Rect& r) {
    rects_.push_back(r);
    forCells(r, [&](std::int64_t key) {
      cells_[key].push_back(rects_.size() - 1);
      return true;
    });
  }

 private:
  // Calls f with each cell `r` touches while it returns true; whether it always did.
  template <class F>
  bool forCells(const Rect& r, F&& f) const {
    // Clamped as DrawnMarks does: a place far off the page (a joint at 1e308) is one cell there.
    const auto cellOf = [&](double v) {
      return static_cast<std::int64_t>(std::floor(std::clamp(v, -1e9, 1e9) / cell_));
    };
    for (std::int64_t y = cellOf(r.y); y <= cellOf(r.y + r.height); ++y) {
      for (std::int64_t x = cellOf(r.x); x <= cellOf(r.x + r.width); ++x) {
        if (!f(y * 1000003 + x)) return false;
      }
    }
    return true;
  }

  double cell_;
  std::vector<Rect> rects_;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> cells_;
};

struct TextPiece {
  std::string text;
  Color color;
};

// What is written on a view beside its marks (numbers and names) and where it may go: each box
// keeps a gap to every other box and to every mark noted, and stays inside the view.
class Annotations {
 public:
  // `marks`: whether names are drawn, so that the marks are noted; without names only the rings
  // and the numbers keep clear of each other.
  Annotations(Drawing& d, const Rect& area, double u, bool marks)
      : d_(d), area_(area), gap_(2.5 * u), noteMarks_(marks), marks_(24 * u), texts_(24 * u) {}

  bool notesMarks() const { return noteMarks_; }

  void markDot(Point p, double radius) {
    marks_.take({p.x - radius, p.y - radius, 2 * radius, 2 * radius});
  }
  // A place nothing is written over.
  void keepClear(const Rect& r) { texts_.take(r); }
  void markRing(Point p, double radius) {
    texts_.take({p.x - radius, p.y - radius, 2 * radius, 2 * radius});
    markDot(p, radius);
  }
  // A bone from `s` to `e` at most `half` pixels wide on each side: squares along it, each
  // touching the next.
  void markBone(Point s, Point e, double half) {
    const double length = std::hypot(e.x - s.x, e.y - s.y);
    const int steps = static_cast<int>(std::min(std::ceil(length / (2 * half)), 64.0));
    for (int i = 0; i <= steps; ++i) {
      const double t = steps == 0 ? 0 : static_cast<double>(i) / steps;
      markDot({s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t}, half);
    }
  }

  // Writes `text` beside `at`, at least `clear` pixels from it: above right, below right, above
  // left, below left, right, left, above, below, then each again farther out. Whether there was
  // room; `always`: failing that, where it covers only marks.
  bool write(Point at, double clear, const std::string& text, double size, Color color, bool bold,
             bool always = false) {
    return write(at, clear, {{text, color}}, size, bold, always);
  }
  // The same for text in pieces of their own colours, written one after the other.
  bool write(Point at, double clear, const std::vector<TextPiece>& pieces, double size, bool bold,
             bool always = false) {
    double w = 0;
    for (const TextPiece& p : pieces) w += textWidth(p.text, size, bold);
    const double h = size;
    static constexpr int kWays[8][2] = {{1, -1}, {1, 1},  {-1, -1}, {-1, 1},
                                        {1, 0},  {-1, 0}, {0, -1},  {0, 1}};
    for (const bool overMarks : {false, true}) {
      if (overMarks && !always) break;
      for (int ring = 0; ring < 5; ++ring) {
        const double far = clear + ring * 0.9 * size;
        for (const auto& way : kWays) {
          const double dx = way[0], dy = way[1];
          const double reach = dx != 0 && dy != 0 ? far * 0.7072 : far;
          const double x = dx > 0 ? at.x + reach : dx < 0 ? at.x - reach - w : at.x - w / 2;
          const double y = dy < 0 ? at.y - reach - h : dy > 0 ? at.y + reach : at.y - h / 2;
          const Rect box{x, y, w, h};
          const Rect room{x - gap_, y - gap_, w + 2 * gap_, h + 2 * gap_};
          if (!inside(box, area_) || !texts_.free(room) || (!overMarks && !marks_.free(room))) {
            continue;
          }
          texts_.take(box);
          double left = x;
          for (const TextPiece& p : pieces) {
            d_.text({left, y + 0.76 * size}, p.text, size, p.color, Anchor::kStart, bold);
            left += textWidth(p.text, size, bold);
          }
          return true;
        }
      }
    }
    return false;
  }

 private:
  Drawing& d_;
  Rect area_;
  double gap_;
  bool noteMarks_;
  TakenPlaces marks_, texts_;
};

// Hierarchies told apart: each bone's hierarchy (the file order of its root among the roots),
// and the colour the outline of its bones takes when there are several.
struct Hierarchies {
  std::vector<int> of;  // for each bone, where bones are outlined (else empty); -1 for none
  std::size_t count = 0;
  // Whether bones are outlined: for several hierarchies, in pictures whose marks are not
  // crowded (the outlines would double the marks, and split them by colour).
  bool outlined = false;
};

// The hierarchies of `rig`; each bone's only where its picture outlines them (`crowding` is the
// geometry's), as none other looks at more than the roots.
Hierarchies hierarchiesOf(const Rig& rig, double crowding) {
  Hierarchies h;
  for (const Bone& b : rig.bones) h.count += b.parent < 0 ? 1 : 0;
  h.outlined = h.count > 1 && crowding >= 1;
  if (!h.outlined) return h;
  h.count = 0;
  h.of.assign(rig.bones.size(), -1);
  for (std::size_t i = 0; i < rig.bones.size(); ++i) {
    const int parent = rig.bones[i].parent;
    if (parent < 0) {
      h.of[i] = static_cast<int>(h.count++);
    } else if (static_cast<std::size_t>(parent) < i) {  // a parent always comes first
      h.of[i] = h.of[static_cast<std::size_t>(parent)];
    }
  }
  return h;
}

// Outlines repeat after this many hierarchies, so that a rig of many draws no more marks than
// a rig of a few.
constexpr int kOutlineColors = 8;

// The outline colour of hierarchy `h`: colours far apart for hierarchies near in number.
Color hierarchyColor(int h) {
  static constexpr Color kColors[kOutlineColors] = {
      {255, 95, 175, 255}, {0, 215, 175, 255},   {255, 150, 60, 255}, {160, 130, 255, 255},
      {150, 225, 60, 255}, {240, 240, 240, 255}, {255, 70, 70, 255},  {70, 175, 255, 255}};
  return kColors[h % kOutlineColors];
}

// Places within this many pixels of each other take one ring and one number label.
bool samePlace(Point a, Point b, double within) {
  return std::abs(a.x - b.x) <= within && std::abs(a.y - b.y) <= within;
}

// Numbers at places, those at one place joined into one label ("1, 2").
struct NumberLabel {
  Point at;
  std::vector<TextPiece> pieces;
};

void addNumber(std::vector<NumberLabel>& labels, Point at, const std::string& number, Color color,
               double within) {
  for (NumberLabel& l : labels) {
    if (samePlace(l.at, at, within)) {
      l.pieces.back().text += " ";
      l.pieces.push_back({number, color});
      return;
    }
  }
  labels.push_back({at, {{number, color}}});
}

// The digits that end `name` when it is `first` but for the number they both end in
// ("CONTROL3" after "CONTROL1": "3"), else `name`.
std::string numberAfter(const std::string& first, const std::string& name) {
  const auto stem = [](const std::string& n) {
    std::size_t end = n.size();
    while (end > 0 && n[end - 1] >= '0' && n[end - 1] <= '9') --end;
    return end;
  };
  const std::size_t a = stem(first), b = stem(name);
  if (a == first.size() || b == name.size() || a != b || first.compare(0, a, name, 0, b) != 0) {
    return name;
  }
  return name.substr(b);
}

// A label names at most this many bones at one place, then says how many more there are.
constexpr std::size_t kNamesAtOnePlace = 6;

// Bone names beside their joints (control bones first) or beside the middle of their bones,
// each name once; the names of bones at one place (to half a joint) share one label. Names not
// written for want of room are counted in `leftOut`.
void drawLabels(Annotations& notes, const Rig& rig, const Geometry& g, std::size_t v,
                std::size_t& leftOut) {
  const double u = g.u;
  const double size = 9.5 * u;
  const double r = dotRadius(g.mark, g.crowding);
  struct Place {
    Point at;
    bool joint;
    std::vector<std::string> names;
  };
  std::vector<Place> places;
  std::unordered_map<std::int64_t, std::size_t> placeAt;  // by the cell of half a joint
  const auto cellOf = [&](double x) {
    return static_cast<std::int64_t>(std::llround(std::clamp(x, -1e9, 1e9) / (r / 2)));
  };
  std::unordered_set<std::string> named;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Bone& b : rig.bones) {
      const bool joint = !hasLength(b);
      if (joint != (pass == 0)) continue;
      const auto s = g.project(v, b.worldStart);
      if (!s) continue;
      Point at = *s;
      if (!joint) {
        const auto e = g.project(v, worldEnd(b));
        if (!e) continue;
        at = {(s->x + e->x) / 2, (s->y + e->y) / 2};
      }
      std::string name = pictureText(rig.name(b));
      if (!named.insert(name).second) continue;
      const std::int64_t key = (cellOf(at.y) * 2000003 + cellOf(at.x)) * 2 + pass;
      const auto [found, fresh] = placeAt.try_emplace(key, places.size());
      if (fresh) places.push_back({at, joint, {}});
      places[found->second].names.push_back(std::move(name));
    }
  }
  for (const Place& p : places) {
    std::string text;
    for (std::size_t i = 0; i < p.names.size() && i < kNamesAtOnePlace; ++i) {
      text += (i == 0 ? "" : ", ") + (i == 0 ? p.names[i] : numberAfter(p.names[0], p.names[i]));
    }
    std::size_t shown = std::min(p.names.size(), kNamesAtOnePlace);
    if (p.names.size() > shown) text += " and " + std::to_string(p.names.size() - shown) + " more";
    if (!notes.write(p.at, p.joint ? r : 2 * u, text, size, p.joint ? kText : kDimText, false)) {
      shown = 0;
    }
    leftOut += p.names.size() - shown;
  }
}

// Where one mark stands on the page and how it is drawn: a mark that would cover another of the
// same kind (to a quarter of a pixel; in crowded rigs, to half a joint's radius) adds nothing to
// the picture and is left out. With CoveredPixels below, the picture of a rig of a million bones
// holds no more marks than its views have room for.
struct MarkKey {
  std::int64_t x0, y0, x1, y1;
  int style;

  bool operator==(const MarkKey&) const = default;
};

struct MarkKeyHash {
  std::size_t operator()(const MarkKey& k) const {
    std::uint64_t h = 1469598103934665603ull;
    for (std::int64_t v : {k.x0, k.y0, k.x1, k.y1, static_cast<std::int64_t>(k.style)}) {
      h = (h ^ static_cast<std::uint64_t>(v)) * 1099511628211ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// A set of keys in one array of slots (open addressing), for the millions of lookups of a
// large rig's picture: the keys in the order they came, each slot 8 bytes (which key, and a
// part of its hash to pass over most others without looking at them).
template <class Key, class Hash>
class FlatSet {
 public:
  bool contains(const Key& key) const { return slots_[find(key, hashOf(key))].entry != 0; }
  // Whether `key` was not in the set yet.
  bool insert(const Key& key) {
    const std::uint64_t hash = hashOf(key);
    const std::size_t at = find(key, hash);
    if (slots_[at].entry != 0) return false;
    keys_.push_back(key);
    slots_[at] = {static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(hash)};
    if (keys_.size() * 2 > slots_.size()) grow();
    return true;
  }

 private:
  struct Slot {
    std::uint32_t entry = 0;  // 1 + the key's index in keys_; 0 for none
    std::uint32_t tag = 0;    // the low half of the key's hash
  };

  static std::uint64_t hashOf(const Key& key) {
    return static_cast<std::uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ULL;
  }
  std::size_t find(const Key& key, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash);
    std::size_t at = static_cast<std::size_t>(hash >> 32) & mask;
    while (slots_[at].entry != 0 &&
           !(slots_[at].tag == tag && keys_[slots_[at].entry - 1] == key)) {
      at = (at + 1) & mask;
    }
    return at;
  }
  void grow() {
    slots_.assign(slots_.size() * 2, Slot{});
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      const std::uint64_t hash = hashOf(keys_[i]);
      std::size_t at = static_cast<std::size_t>(hash >> 32) & (slots_.size() - 1);
      while (slots_[at].entry != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = {static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(hash)};
    }
  }

  std::vector<Slot> slots_ = std::vector<Slot>(64);
  std::vector<Key> keys_;
};

struct PixelKeyHash {
  std::uint64_t operator()(std::int64_t k) const {
    const auto x = static_cast<std::uint64_t>(k);
    return x ^ (x >> 31);
  }
};

class DrawnMarks {
 public:
  // Marks are told apart to `step` pixels.
  explicit DrawnMarks(double step) : perPixel_(1 / step) {}

  // Whether a mark of `style` from `a` to `b` is new (and notes it).
  bool fresh(Point a, Point b, int style) {
    return drawn_.insert({cell(a.x), cell(a.y), cell(b.x), cell(b.y), style});
  }

 private:
  std::int64_t cell(double v) const {
    return static_cast<std::int64_t>(std::llround(std::clamp(v, -1e9, 1e9) * perPixel_));
  }
  double perPixel_;
  FlatSet<MarkKey, MarkKeyHash> drawn_;
};

// The pixels bones of one style already cover, for crowded views: a bone each of whose pixels
// (every pixel along it) is covered by bones of its style is left out.
class CoveredPixels {
 public:
  // `box`: the pixels most bones fall on (their view's), noted a bit each for each style there;
  // the others, or all of them for a box too large, in a hash set.
  explicit CoveredPixels(const Rect& box) {
    constexpr double kLargestBox = 1 << 22;  // pixels: half a megabyte of bits a style
    const double x0 = std::floor(box.x), y0 = std::floor(box.y);
    const double w = std::ceil(box.x + box.width) - x0, h = std::ceil(box.y + box.height) - y0;
    if (x0 >= 0 && y0 >= 0 && w > 0 && h > 0 && x0 + w < kField && y0 + h < kField &&
        w * h <= kLargestBox) {
      x0_ = static_cast<std::int64_t>(x0);
      y0_ = static_cast<std::int64_t>(y0);
      width_ = static_cast<std::int64_t>(w);
      height_ = static_cast<std::int64_t>(h);
    }
  }

  // Whether the bone from `a` to `b` covers a pixel no bone of `style` covers yet; notes its
  // pixels when it does.
  bool fresh(Point a, Point b, int style) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = static_cast<int>(std::min(std::ceil(length), 256.0));
    keys_.clear();
    for (int i = 0; i <= steps; ++i) {
      const double t = steps == 0 ? 0 : static_cast<double>(i) / steps;
      const auto px =
          static_cast<std::int64_t>(std::floor(std::clamp(a.x + (b.x - a.x) * t, -1e9, 1e9)));
      const auto py =
          static_cast<std::int64_t>(std::floor(std::clamp(a.y + (b.y - a.y) * t, -1e9, 1e9)));
      keys_.push_back((static_cast<std::int64_t>(style) << 48) ^ (py << 24) ^ px);
    }
    if (std::all_of(keys_.begin(), keys_.end(), [&](std::int64_t k) { return has(k); })) {
      return false;
    }
    for (const std::int64_t k : keys_) add(k);
    return true;
  }

 private:
  static constexpr std::int64_t kField = std::int64_t{1} << 24;  // the bits of x and of y in a key

  // Pixels are told apart by their keys alone, as one set of keys would: a key that is a pixel
  // of the box (its style, y and x read back from it) is that pixel's bit, any other key itself.
  bool inBox(std::int64_t k, std::size_t& style, std::size_t& bit) const {
    if (k < 0 || width_ == 0) return false;
    const std::int64_t x = (k & (kField - 1)) - x0_;
    const std::int64_t y = ((k >> 24) & (kField - 1)) - y0_;
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    style = static_cast<std::size_t>(k >> 48);
    bit = static_cast<std::size_t>(y * width_ + x);
    return true;
  }
  // The bits of `style`, made when it first comes (a view has few styles).
  std::vector<std::uint64_t>* bitsOf(std::size_t style, bool make) {
    for (auto& [s, bits] : styles_) {
      if (s == style) return &bits;
    }
    if (!make) return nullptr;
    styles_.emplace_back(
        style, std::vector<std::uint64_t>(static_cast<std::size_t>((width_ * height_ + 63) / 64)));
    return &styles_.back().second;
  }
  bool has(std::int64_t k) {
    std::size_t style = 0, bit = 0;
    if (!inBox(k, style, bit)) return others_.contains(k);
    const std::vector<std::uint64_t>* bits = bitsOf(style, false);
    return bits != nullptr && ((*bits)[bit / 64] >> (bit % 64) & 1) != 0;
  }
  void add(std::int64_t k) {
    std::size_t style = 0, bit = 0;
    if (!inBox(k, style, bit)) {
      others_.insert(k);
      return;
    }
    (*bitsOf(style, true))[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }

  std::int64_t x0_ = 0, y0_ = 0, width_ = 0, height_ = 0;
  std::vector<std::pair<std::size_t, std::vector<std::uint64_t>>> styles_;
  FlatSet<std::int64_t, PixelKeyHash> others_;
  std::vector<std::int64_t> keys_;
};

enum MarkKind { kBoneMark, kJointMark, kRootMark, kWarningMark };

// The style of a mark no bone colours (a ring), in the numbers of markStyle(kind, BoneMark).
int markStyle(MarkKind kind) {
  return kind * 64 * 16;
}

// The mesh's vertices under the bones, each a dot in the colour of its strongest bone; a dot on
// the pixel of another of its colour adds nothing and is left out.
void drawMesh(Drawing& d, const BoundMesh& mesh, const Geometry& g, std::size_t v) {
  const double r = std::max(1.6 * g.mark, 0.8);
  DrawnMarks drawn(std::max(r / 2, 0.5));
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    const auto p = g.project(v, mesh.points[i]);
    const int bone = mesh.strongestBone[i];
    if (!p || !drawn.fresh(*p, *p, bone)) continue;
    d.circle(*p, r, filled(faded(weightColor(bone), 200)));
  }
}

// What drawBones needs of a bone in one view, worked out in each pass that draws it.
struct BoneMark {
  Point start, end;  // on the page, where `shown` says so
  int color = 0;
  std::uint8_t shown = 0;    // kStartShown, kEndShown, kLength, kVisible, kRoot
  std::uint8_t outline = 0;  // 1 + the hierarchy's outline colour; 0 for none
};
enum : std::uint8_t { kStartShown = 1, kEndShown = 2, kLength = 4, kVisible = 8, kRoot = 16 };

BoneMark boneMark(const Rig& rig, std::size_t i, const Hierarchies& h, const Geometry& g,
                  std::size_t v) {
  const Bone& b = rig.bones[i];
  BoneMark k;
  k.color = b.color;
  k.shown = static_cast<std::uint8_t>((b.visible ? kVisible : 0) | (b.parent < 0 ? kRoot : 0));
  if (h.outlined && h.of[i] >= 0)
    k.outline = static_cast<std::uint8_t>(1 + h.of[i] % kOutlineColors);
  if (const auto s = g.project(v, b.worldStart)) {
    k.start = *s;
    k.shown |= kStartShown;
  }
  if (hasLength(b)) {
    k.shown |= kLength;
    if (const auto e = g.project(v, worldEnd(b))) {
      k.end = *e;
      k.shown |= kEndShown;
    }
  }
  return k;
}

// Calls f with the index of each bone of `sorted` in its order, or of every bone of the rig in
// file order when the view draws them so.
template <class F>
void inOrder(const Rig& rig, const DrawingOrder& order, const std::vector<std::uint32_t>& sorted,
             F&& f) {
  if (order.fileOrder) {
    for (std::size_t i = 0; i < rig.bones.size(); ++i) f(i);
  } else {
    // The bones are far apart in memory in this order: each is asked for well ahead.
    constexpr std::size_t kAhead = 16;
    for (std::size_t j = 0; j < sorted.size(); ++j) {
#if defined(__GNUC__)
      if (j + kAhead < sorted.size()) {
        const char* ahead = reinterpret_cast<const char*>(&rig.bones[sorted[j + kAhead]]);
        for (std::size_t at = 0; at < sizeof(Bone); at += 64) __builtin_prefetch(ahead + at);
      }
#endif
      f(sorted[j]);
    }
  }
}

int markStyle(MarkKind kind, const BoneMark& k) {
  return (kind * 64 + (k.color & 15) * 2 + ((k.shown & kVisible) != 0 ? 1 : 0)) * 16 + k.outline;
}

// The rings of the warnings and their numbers, as many as the legend lists; those at one place
// share a ring and a label.
void drawWarnings(Drawing& d, Annotations& notes, const std::vector<WarningMark>& warnings,
                  const Geometry& g, std::size_t v, DrawnMarks& drawn, std::size_t& leftOut) {
  const double m = g.mark;
  const double ring = dotRadius(m, g.crowding) * 3.4;
  std::vector<NumberLabel> numbers;
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    if (!warnings[i].placed) continue;
    const auto p = g.project(v, warnings[i].position);
    if (!p) continue;
    if (drawn.fresh(*p, *p, markStyle(kWarningMark))) {
      d.circle(*p, ring, strokeOnly(kSignalColor, 2.6 * m));
      notes.markRing(*p, ring + 1.3 * m);
    }
    if (i < g.listed) addNumber(numbers, *p, std::to_string(i + 1), kSignalColor, ring);
  }
  for (const NumberLabel& n : numbers) {
    if (!notes.write(n.at, ring + 1.3 * m, n.pieces, 11 * g.u, true, true)) ++leftOut;
  }
}

// The number of each hierarchy at its root ("H1"), in its outline colour when there are
// several; roots at one place share a label.
void drawHierarchyNumbers(Annotations& notes, const Rig& rig, const Hierarchies& h,
                          const Geometry& g, std::size_t v, std::size_t& leftOut) {
  const double r = dotRadius(g.mark, g.crowding);
  std::vector<NumberLabel> numbers;
  int hierarchy = -1;  // the roots' own, in file order
  for (std::size_t i = 0; i < rig.bones.size(); ++i) {
    if (rig.bones[i].parent >= 0) continue;
    ++hierarchy;
    const BoneMark k = boneMark(rig, i, h, g, v);
    if ((k.shown & (kRoot | kStartShown)) != (kRoot | kStartShown)) continue;
    if (static_cast<std::size_t>(hierarchy) >= kNumberedHierarchies) break;
    const Color c = h.count > 1 ? hierarchyColor(hierarchy) : kRootRing;
    std::string number = "H";  // (a literal + a temporary trips mingw's -Wrestrict)
    number += std::to_string(hierarchy + 1);
    addNumber(numbers, k.start, number, c, r * 2.2);
  }
  for (const NumberLabel& n : numbers) {
    if (!notes.write(n.at, r * 2.2 + 0.75 * g.mark, n.pieces, 10 * g.u, true, true)) ++leftOut;
  }
}

// What drawBones draws: all of a view's bones, or its bones with a length alone, or the rest
// (joints, roots, rings, numbers and names). The two parts may be drawn side by side where the
// one does not depend on the other: in crowded views, whose bones with a length are left out by
// the pixels they cover alone, without names, which keep clear of the bones.
enum class BonePart { kAll, kLengths, kRest };

void drawBones(Drawing& d, const Rig& rig, const std::vector<WarningMark>& warnings,
               const Geometry& g, const Hierarchies& h, std::size_t v, bool labels,
               const BoundMesh* mesh, std::size_t& leftOut, BonePart part = BonePart::kAll) {
  const double m = g.mark;
  const double r = dotRadius(m, g.crowding);
  const bool crowded = g.crowding < 1;
  DrawnMarks drawn(crowded ? r / 2 : 0.25);
  CoveredPixels covered(g.page.views[v]);
  Annotations notes(d, fitArea(g.page.views[v], g.u), g.u, labels);
  const Rect& frame = g.page.views[v];
  notes.keepClear({frame.x, frame.y + frame.height - 80 * g.u, 96 * g.u, 80 * g.u});  // the axes
  const DrawingOrder order =
      drawingOrder(rig, g, v, part != BonePart::kRest, part != BonePart::kLengths);
  constexpr std::uint8_t kWholeBone = kLength | kStartShown | kEndShown;
  if (part != BonePart::kRest)
    inOrder(rig, order, order.lengths, [&](std::size_t i) {  // bones with a length under the joints
      if (order.fileOrder && !hasLength(rig.bones[i])) return;
      const BoneMark k = boneMark(rig, i, h, g, v);
      if ((k.shown & kWholeBone) != kWholeBone) return;
      const int style = markStyle(kBoneMark, k);
      if (crowded ? covered.fresh(k.start, k.end, style) : drawn.fresh(k.start, k.end, style)) {
        const bool visible = (k.shown & kVisible) != 0;
        if (k.outline != 0) drawBoneOutline(d, k.start, k.end, hierarchyColor(k.outline - 1), m);
        if (mesh != nullptr) {
          drawBoneShape(d, k.start, k.end, weightColor(static_cast<int>(i)), visible, m, kPanel);
        } else {
          drawBoneShape(d, k.start, k.end, boneColor(k.color), visible, m);
        }
        if (notes.notesMarks()) notes.markBone(k.start, k.end, 7 * m);
      }
    });
  if (part == BonePart::kLengths) return;
  inOrder(rig, order, order.joints, [&](std::size_t i) {
    if (order.fileOrder && hasLength(rig.bones[i])) return;
    const BoneMark k = boneMark(rig, i, h, g, v);
    if ((k.shown & (kLength | kStartShown)) != kStartShown) return;
    if (!drawn.fresh(k.start, k.start, markStyle(kJointMark, k))) return;
    const Color c = boneColor(k.color);
    if (k.outline != 0) {
      d.circle(k.start, r + 1.2 * m, strokeOnly(faded(hierarchyColor(k.outline - 1), 170), 2 * m));
    }
    if ((k.shown & kVisible) != 0) {
      d.circle(k.start, r, {kPanel, c, m, 0});
    } else {
      d.circle(k.start, r, strokeOnly(c, 1.3 * m, 2 * m));
    }
    if (notes.notesMarks()) notes.markDot(k.start, r + 2.2 * m);
  });
  for (std::size_t i = 0; i < rig.bones.size(); ++i) {
    if (rig.bones[i].parent >= 0) continue;
    const BoneMark k = boneMark(rig, i, h, g, v);
    if ((k.shown & (kRoot | kStartShown)) != (kRoot | kStartShown)) continue;
    if (drawn.fresh(k.start, k.start, markStyle(kRootMark))) {
      d.circle(k.start, r * 2.2, strokeOnly(kRootRing, 1.5 * m));
      notes.markRing(k.start, r * 2.2 + 0.75 * m);
    }
  }
  drawWarnings(d, notes, warnings, g, v, drawn, leftOut);
  drawHierarchyNumbers(notes, rig, h, g, v, leftOut);
  if (labels) drawLabels(notes, rig, g, v, leftOut);
}

struct Counts {
  std::size_t control = 0, transform = 0, other = 0, hidden = 0, roots = 0;
};

Counts countBones(const Rig& rig) {
  Counts c;
  for (const Bone& b : rig.bones) {
    if (b.kind == BoneKind::kControl) ++c.control;
    if (b.kind == BoneKind::kTransform) ++c.transform;
    if (b.kind == BoneKind::kOther) ++c.other;
    if (!b.visible) ++c.hidden;
    if (b.parent < 0) ++c.roots;
  }
  return c;
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// `text` cut, with an ellipsis, to at most `width` pixels at `size`.
std::string fitted(const std::string& text, double width, double size) {
  if (textWidth(text, size) <= width) return text;
  std::string out = text;
  while (!out.empty() && textWidth(out + "\xe2\x80\xa6", size) > width) {
    out.pop_back();
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xc0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xc0) out.pop_back();
  }
  return out + "\xe2\x80\xa6";
}

void drawLegend(Drawing& d, const Rig& rig, const std::vector<WarningMark>& warnings,
                const Geometry& g, const Hierarchies& h, const std::vector<std::size_t>& leftOut,
                const BoundMesh* mesh) {
  const double u = g.u;
  const Rect& r = g.page.legend;
  const Counts c = countBones(rig);
  std::string counts = counted(c.control, "control bone", "control bones") + ", " +
                       counted(c.transform, "transform bone", "transform bones");
  if (c.other > 0) counts += ", " + counted(c.other, "other bone", "other bones");
  counts += ", " + counted(c.roots, "root", "roots");
  if (h.count > kNumberedHierarchies) {
    counts += " (the first " + std::to_string(kNumberedHierarchies) + " numbered)";
  }
  if (c.hidden > 0) counts += ", " + counted(c.hidden, "hidden", "hidden");
  counts += ", " + counted(warnings.size(), "warning", "warnings");
  if (mesh != nullptr) {
    counts += "; mesh: " + counted(mesh->points.size(), "vertex", "vertices") +
              " in the colour of the bone that moves each most";
  }
  std::string missing;
  for (std::size_t v = 0; v < leftOut.size(); ++v) {
    if (leftOut[v] == 0) continue;
    missing += (missing.empty() ? "; labels left out for room: " : ", ") +
               std::to_string(leftOut[v]) + " " + views()[v].title;
  }
  counts += missing;

  const double size = 12 * u;
  const double line1 = r.y + 46 * u * 0.38 + size * 0.35;
  const double line2 = r.y + 46 * u * 0.75 + size * 0.35;
  const double right = r.x + r.width - 12 * u;
  double x = r.x + 12 * u;
  if (!rig.file.empty()) {
    d.text({x, line1}, rig.file, size, kText, Anchor::kStart, true);
    x += textWidth(pictureText(rig.file), size, true) + 14 * u;
  }
  d.text({x, line1}, fitted(counts, right - x, size), size, kText, Anchor::kStart, false);

  // The key: one sample of each mark, then its meaning.
  x = r.x + 12 * u;
  const double mid = line2 - size * 0.35;
  const Color sample = boneColor(2);
  auto word = [&](const std::string& text, Color color = kDimText, bool bold = false,
                  double after = 16) {
    d.text({x, line2}, text, size, color, Anchor::kStart, bold);
    x += textWidth(text, size, bold) + after * u;
  };
  d.circle({x + dotRadius(u), mid}, dotRadius(u), {kPanel, sample, 1 * u, 0});
  x += 2 * dotRadius(u) + 6 * u;
  word("control bone");
  drawBoneShape(d, {x, mid}, {x + 34 * u, mid}, boneColor(1), true, u);
  x += 40 * u;
  word("transform bone (start to end)");
  drawBoneShape(d, {x, mid}, {x + 34 * u, mid}, boneColor(1), false, u);
  x += 40 * u;
  word("hidden");
  const double ring = dotRadius(u) * 2.2;
  d.circle({x + ring, mid}, ring, strokeOnly(kRootRing, 1.5 * u));
  x += 2 * ring + 6 * u;
  word("root", kDimText, false, 6);
  word("H1", h.count > 1 ? hierarchyColor(0) : kRootRing, true, 5);
  if (h.outlined) {
    word("its hierarchy, outlined in its colour:", kDimText, false, 6);
    drawBoneOutline(d, {x, mid}, {x + 34 * u, mid}, hierarchyColor(0), u);
    drawBoneShape(d, {x, mid}, {x + 34 * u, mid}, boneColor(1), true, u);
    x += 40 * u;
    drawBoneOutline(d, {x, mid}, {x + 34 * u, mid}, hierarchyColor(1), u);
    drawBoneShape(d, {x, mid}, {x + 34 * u, mid}, boneColor(1), true, u);
    x += 50 * u;
  } else {
    word("its hierarchy");
  }
  d.circle({x + ring, mid}, ring, strokeOnly(kSignalColor, 2.6 * u));
  x += 2 * ring + 6 * u;
  word(warnings.empty() ? "warning" : "warning, numbered as below");

  // The warnings, numbered as on the picture.
  for (std::size_t i = 0; i < g.warningLines; ++i) {
    const double y = line2 + (static_cast<double>(i) + 1) * kLegendLine * u;
    x = r.x + 12 * u;
    if (i < g.listed) {
      const std::string number = std::to_string(i + 1);
      d.text({x, y}, number, size, kSignalColor, Anchor::kStart, true);
      x += std::max(textWidth(number, size, true), 14 * u) + 6 * u;
      const std::string text =
          pictureText(warnings[i].text) + (warnings[i].placed ? "" : " (the whole file: no ring)");
      d.text({x, y}, fitted(text, right - x, size), size, kText, Anchor::kStart, false);
    } else {
      const std::size_t rest = warnings.size() - g.listed;
      d.text({x, y},
             fitted("and " + counted(rest, "more warning", "more warnings") +
                        ", ringed but not numbered: inspect lists every one",
                    right - x, size),
             size, kDimText, Anchor::kStart, false);
    }
  }
}

}  // namespace

PageLayout pageLayout(int width, int height, std::size_t warningLines) {
  // Whole pixels, so that the edges of the views are sharp.
  const double u = unitOf(width, height);
  const double legend = std::round((46 + kLegendLine * static_cast<double>(warningLines)) * u);
  const double gap = std::max(1.0, std::round(2 * u));
  const double left = std::floor((width - gap) / 2);
  const double right = std::max(width - gap - left, 0.0);
  const double top = std::floor((height - legend - gap) / 2);
  const double bottom = std::max(height - legend - gap - top, 0.0);
  PageLayout p;
  p.views = {{0, 0, left, top},
             {left + gap, 0, right, top},
             {0, top + gap, left, bottom},
             {left + gap, top + gap, right, bottom}};
  p.legend = {0, height - legend, static_cast<double>(width), legend};
  return p;
}

Color boneColor(int number) {
  // Blue, Green, Cyan, Red, Purple, Orange, Gray, bright enough for the dark panels.
  static constexpr Color kColors[7] = {
      {74, 140, 255, 255},  {60, 207, 78, 255},  {47, 214, 224, 255}, {255, 82, 82, 255},
      {186, 110, 255, 255}, {255, 155, 40, 255}, {168, 168, 168, 255}};
  if (number >= 1 && number <= 7) return kColors[number - 1];
  return {235, 235, 235, 255};  // a colour no scene of ours writes
}

Color weightColor(int bone) {
  // Hues a golden section apart, bright and saturated enough for the dark panels.
  const double hue = std::fmod(static_cast<double>(bone) * 0.6180339887498949, 1.0) * 6;
  const int sector = static_cast<int>(hue) % 6;
  const double f = hue - std::floor(hue);
  const double hi = 250, lo = 90;
  const double rise = lo + (hi - lo) * f, fall = hi - (hi - lo) * f;
  const double rgb[6][3] = {{hi, rise, lo}, {fall, hi, lo}, {lo, hi, rise},
                            {lo, fall, hi}, {rise, lo, hi}, {hi, lo, fall}};
  const auto c = [](double x) { return static_cast<std::uint8_t>(std::lround(x)); };
  return {c(rgb[sector][0]), c(rgb[sector][1]), c(rgb[sector][2]), 255};
}

Drawing drawRig(const Rig& rig, const std::vector<WarningMark>& warnings,
                const PictureOptions& options, const BoundMesh* mesh, const rig::RunEach& run) {
  const Geometry g = geometry(rig, warnings, options, mesh);
  const bool labels = options.labels.value_or(rig.bones.size() <= kLabelLimit);
  const Hierarchies h = hierarchiesOf(rig, g.crowding);
  std::vector<std::size_t> leftOut(views().size(), 0);
  // Each view is drawn on its own, perhaps beside the others, then put after the one before;
  // crowded views without names in two parts (see BonePart).
  const bool split = !rig.bones.empty() && g.crowding < 1 && !labels;
  const std::size_t perView = split ? 2 : 1;
  std::vector<Drawing> parts(views().size() * perView);
  std::vector<std::exception_ptr> failures(parts.size());
  const auto drawPart = [&](std::size_t p) {
    try {
      const std::size_t v = p / perView;
      Drawing& d = parts[p];
      if (p % perView == 1) {
        drawBones(d, rig, warnings, g, h, v, labels, mesh, leftOut[v], BonePart::kRest);
        return;
      }
      drawViewFrame(d, g, v);
      if (rig.bones.empty()) {
        const Rect& r = g.page.views[v];
        d.text({r.x + r.width / 2, r.y + r.height / 2}, "no bones", 14 * g.u, kDimText,
               Anchor::kMiddle, false);
        return;
      }
      if (mesh != nullptr) drawMesh(d, *mesh, g, v);
      std::size_t none = 0;
      drawBones(d, rig, warnings, g, h, v, labels, mesh, split ? none : leftOut[v],
                split ? BonePart::kLengths : BonePart::kAll);
    } catch (...) {
      failures[p] = std::current_exception();
    }
  };
  rig::eachPart(run, parts.size(), drawPart);
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  Drawing d;
  d.width = options.width;
  d.height = options.height;
  d.background = kPage;
  for (Drawing& part : parts) {  // each part let go of as it is taken
    while (!part.shapes.empty()) {
      d.shapes.push_back(std::move(part.shapes.front()));
      part.shapes.pop_front();
    }
  }
  drawLegend(d, rig, warnings, g, h, leftOut, mesh);
  return d;
}

std::optional<Point> pagePosition(const Rig& rig, const std::vector<WarningMark>& warnings,
                                  const PictureOptions& options, std::size_t view,
                                  const rig::Vec3& p, const BoundMesh* mesh) {
  if (view >= views().size()) return std::nullopt;
  return geometry(rig, warnings, options, mesh).project(view, p);
}

}  // namespace rigmint::preview
