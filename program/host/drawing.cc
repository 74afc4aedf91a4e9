#include "program/host/drawing.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "program/host/convert.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

// Points joined so far, each set known by one of its points.
class JoinedPoints {
 public:
  explicit JoinedPoints(std::size_t points) : up_(points) {
    for (uint32_t p = 0; p < up_.size(); ++p) up_[p] = p;
  }
  uint32_t find(uint32_t p) {
    while (up_[p] != p) {
      up_[p] = up_[up_[p]];
      p = up_[p];
    }
    return p;
  }
  // Joins the sets of a and b; false when they were one already.
  bool join(uint32_t a, uint32_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return false;
    if (a < b) std::swap(a, b);
    up_[a] = b;
    return true;
  }
  // Numbers the sets from 0 in the order of their lowest points and gives each point of `used`
  // its set's number, every other point kNone; counts the sets in `sets`. The sets are gone then.
  std::vector<uint32_t> numbered(const std::vector<bool>& used, std::size_t& sets) && {
    // Each set is known by its lowest point, every link leads down: in ascending order the link
    // of a point's link is its set's already.
    for (uint32_t p = 0; p < up_.size(); ++p) up_[p] = up_[up_[p]];
    for (uint32_t p = 0; p < up_.size(); ++p) {
      if (!used[p]) {
        up_[p] = Drawing::kNone;  // a point on no segment, joined to none
      } else {
        up_[p] = up_[p] == p ? static_cast<uint32_t>(sets++) : up_[up_[p]];
      }
    }
    return std::move(up_);
  }

 private:
  std::vector<uint32_t> up_;
};

// The segments at each point, in the order of the segments; a segment from a point to itself
// is there twice.
struct SegmentsAt {
  std::vector<uint32_t> start;  // the segments at point p are of[start[p] ...]
  std::vector<std::size_t> of;

  SegmentsAt(std::size_t points, const std::vector<std::array<uint32_t, 2>>& segments)
      : start(points + 1, 0), of(2 * segments.size()) {
    for (const auto& s : segments) {
      ++start[s[0] + 1];
      ++start[s[1] + 1];
    }
    for (std::size_t p = 0; p < points; ++p) start[p + 1] += start[p];
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < segments.size(); ++i) {
      of[fill[segments[i][0]]++] = i;
      of[fill[segments[i][1]]++] = i;
    }
  }
  uint32_t count(uint32_t p) const { return start[p + 1] - start[p]; }
};

}  // namespace

Drawing drawingOf(const MeshLayer& layer, const std::vector<bool>& taken) {
  Drawing d;
  std::vector<bool> used(layer.points.size(), false);
  JoinedPoints joined(layer.points.size());
  std::size_t segments = 0;
  for (std::size_t i = 0; i < layer.polygons.size() && i < taken.size(); ++i) {
    if (taken[i] && !layer.polygons[i].points.empty())
      segments += layer.polygons[i].points.size() - 1;
  }
  d.segments.reserve(segments);
  for (std::size_t i = 0; i < layer.polygons.size() && i < taken.size(); ++i) {
    if (!taken[i]) continue;
    const MeshSpan<uint32_t> points = layer.polygons[i].points;
    for (std::size_t k = 0; k < points.size(); ++k) {
      const uint32_t p = points[k];
      used[p] = true;
      if (k == 0) continue;
      const bool joins = joined.join(points[k - 1], p);
      if (!joins && points[k - 1] != p) d.closing.push_back(d.segments.size());
      d.segments.push_back({points[k - 1], p});
    }
  }
  if (!d.closing.empty()) {
    // A segment drawn before, either way, closes no loop of its own.
    auto key = [&](std::size_t s) {
      const auto [a, b] = std::minmax(d.segments[s][0], d.segments[s][1]);
      return uint64_t{a} << 32 | b;
    };
    std::unordered_set<uint64_t> drawnBefore;
    drawnBefore.reserve(d.segments.size());
    std::vector<bool> again(d.segments.size(), false);
    for (std::size_t s = 0; s < d.segments.size(); ++s)
      again[s] = !drawnBefore.insert(key(s)).second;
    std::erase_if(d.closing, [&](std::size_t s) { return again[s]; });
  }
  d.component = std::move(joined).numbered(used, d.components);
  return d;
}

namespace {

// The roots of the chains (in the order of their slots, none empty) through the plug-in's pass
// of swaps, each with the slot it ends in; nothing when that costs more than `budget`.
std::optional<std::vector<std::pair<uint32_t, uint32_t>>> swappedRoots(
    std::vector<MeshSpan<uint32_t>> chain, std::size_t points, long long budget) {
  // The slots of the chains that hold each point, ascending: slots[start[p] ...].
  std::vector<uint32_t> start(points + 1, 0), slots;
  std::vector<uint32_t> mark(points, UINT32_MAX);
  auto eachDistinct = [&](uint32_t slot, auto visit) {
    for (const uint32_t p : chain[slot]) {
      if (mark[p] == slot) continue;
      mark[p] = slot;
      visit(p);
    }
  };
  for (uint32_t slot = 0; slot < chain.size(); ++slot)
    eachDistinct(slot, [&](uint32_t p) { ++start[p + 1]; });
  for (std::size_t p = 0; p < points; ++p) start[p + 1] += start[p];
  slots.resize(start[points]);
  // Filled from the back, last slot first: each point's end moves down to its start.
  std::fill(mark.begin(), mark.end(), UINT32_MAX);
  for (uint32_t slot = static_cast<uint32_t>(chain.size()); slot-- > 0;)
    eachDistinct(slot, [&](uint32_t p) { slots[--start[p + 1]] = slot; });
  // start[p + 1] is now where point p's slots begin: shift the starts down by one.
  for (std::size_t p = 0; p < points; ++p) start[p] = start[p + 1];
  start[points] = static_cast<uint32_t>(slots.size());
  // Moves point p's entry `from` to `to`, keeping its slots ascending.
  auto move = [&](uint32_t p, uint32_t from, uint32_t to) {
    uint32_t* const first = slots.data() + start[p];
    uint32_t* const last = slots.data() + start[p + 1];
    uint32_t* at = std::lower_bound(first, last, from);
    uint32_t* const was = at;
    if (from < to) {
      for (; at + 1 < last && at[1] < to; ++at) at[0] = at[1];
    } else {
      for (; at > first && at[-1] > to; --at) at[0] = at[-1];
    }
    *at = to;
    budget -= at > was ? at - was : was - at;
  };
  // Which of the two chains of a swap hold each point: the swap's number times four, with bit 0
  // for the chain of slot s and bit 1 for that of slot k (bits cleared once a point is moved).
  std::vector<uint32_t>& in = mark;
  std::fill(in.begin(), in.end(), 0);
  uint32_t swap = 0;
  for (uint32_t s = 0; s + 1 < chain.size(); ++s) {
    // After a swap with the holder at `after` of root `root`, both chains hold it, so its
    // slots stay as they were: when the chain brought in starts on it too, the next holder
    // follows there.
    uint32_t root = UINT32_MAX;
    const uint32_t* after = nullptr;
    for (uint32_t k = s;;) {
      const uint32_t r = chain[s][0];
      const uint32_t* const first = slots.data() + start[r];
      const uint32_t* const last = slots.data() + start[r + 1];
      const uint32_t* const next = r == root ? after + 1 : std::upper_bound(first, last, k);
      if (next == last) break;
      k = *next;
      root = r;
      after = next;
      // The chains of slots s and k change places; a point both hold keeps both entries.
      budget -= static_cast<long long>(chain[s].size() + chain[k].size());
      if (budget < 0) return std::nullopt;
      const uint32_t stamp = ++swap << 2;
      for (const uint32_t p : chain[s]) in[p] = stamp | 1;
      for (const uint32_t p : chain[k]) in[p] = (in[p] & ~3u) == stamp ? in[p] | 2 : stamp | 2;
      for (const uint32_t p : chain[s]) {
        if (in[p] == (stamp | 1)) {
          move(p, s, k);
          in[p] = stamp;
        }
      }
      for (const uint32_t p : chain[k]) {
        if (in[p] == (stamp | 2)) {
          move(p, k, s);
          in[p] = stamp;
        }
      }
      std::swap(chain[s], chain[k]);
    }
  }
  // A chain's first point is a root unless an earlier chain holds it.
  std::vector<bool> reached(points, false);
  std::vector<std::pair<uint32_t, uint32_t>> roots;  // (slot, point)
  for (uint32_t slot = 0; slot < chain.size(); ++slot) {
    const MeshSpan<uint32_t>& c = chain[slot];
    if (!reached[c[0]]) roots.emplace_back(slot, c[0]);
    for (const uint32_t p : c) reached[p] = true;
  }
  return roots;
}

}  // namespace

std::optional<std::vector<uint32_t>> pluginRoots(const MeshLayer& layer,
                                                 const std::vector<bool>& served,
                                                 const Drawing& drawing) {
  std::vector<MeshSpan<uint32_t>> chain;  // by slot; a chain without points has no root
  std::size_t chains = 0;
  for (std::size_t i = 0; i < layer.polygons.size() && i < served.size(); ++i)
    chains += served[i] && !layer.polygons[i].points.empty();
  chain.reserve(chains);
  // The work allowed before giving up: a few times the points, and room for small drawings.
  long long budget = 1LL << 22;
  for (std::size_t i = 0; i < layer.polygons.size() && i < served.size(); ++i) {
    if (!served[i] || layer.polygons[i].points.empty()) continue;
    chain.push_back(layer.polygons[i].points);
    budget += 16 * static_cast<long long>(chain.back().size());
  }
  // The point every chain of a drawing starts on, unless they start on several.
  std::vector<uint32_t> startOf(drawing.components, Drawing::kNone);
  std::vector<bool> severalStarts(drawing.components, false);
  for (const MeshSpan<uint32_t>& c : chain) {
    const uint32_t d = drawing.component[c[0]];
    if (startOf[d] == Drawing::kNone) startOf[d] = c[0];
    severalStarts[d] = severalStarts[d] || startOf[d] != c[0];
  }
  // The root in each slot, kNone for none: a drawing of one start has it at its first slot; the
  // chains of the others go through the swaps, in the order of their slots, which they keep.
  std::vector<uint32_t> rootIn(chain.size(), Drawing::kNone);
  std::vector<uint32_t> slotOf;  // of each chain that goes through the swaps, which move down
  slotOf.reserve(chain.size());
  for (uint32_t slot = 0; slot < chain.size(); ++slot) {
    const uint32_t d = drawing.component[chain[slot][0]];
    if (severalStarts[d]) {
      chain[slotOf.size()] = chain[slot];
      slotOf.push_back(slot);
    } else if (startOf[d] != Drawing::kNone) {
      rootIn[slot] = startOf[d];
      startOf[d] = Drawing::kNone;
    }
  }
  chain.resize(slotOf.size());
  if (!chain.empty()) {
    const auto roots = swappedRoots(std::move(chain), layer.points.size(), budget);
    if (!roots) return std::nullopt;
    for (const auto& [at, point] : *roots) rootIn[slotOf[at]] = point;
  }
  std::vector<uint32_t> roots;
  for (const uint32_t point : rootIn) {
    if (point != Drawing::kNone) roots.push_back(point);
  }
  return roots;
}

namespace {

// Which kind of point makes the better root: one where three or more segments meet, then an
// end point, then any other.
int rootRank(uint32_t segments) {
  return segments >= 3 ? 0 : segments == 1 ? 1 : 2;
}

// The roots asked for, one per drawing at most, as points of the layer; kNone elsewhere.
std::vector<uint32_t> chosenRoots(const Skeleton& skeleton, const Drawing& d,
                                  const std::vector<long long>& numbers) {
  std::vector<uint32_t> root(d.components, Drawing::kNone);
  std::vector<long long> rootNumber(d.components, 0);
  const long long first = skeleton.mesh.firstPointNumber;
  const std::size_t points = skeleton.layer().points.size();
  for (const long long n : numbers) {
    auto fail = [&](const std::string& why) {
      throw InputError(shown(skeleton.file) + ": option '--root' " + std::to_string(n) + ": " +
                       why);
    };
    if (n < first || static_cast<unsigned long long>(n - first) >= points) {
      fail(points == 0 ? std::string("the layer has no points")
                       : "no such point (points " + std::to_string(first) + " to " +
                             std::to_string(first + static_cast<long long>(points) - 1) + ")");
    }
    uint32_t p = static_cast<uint32_t>(n - first);
    if (!skeleton.weldedInto.empty()) p = skeleton.weldedInto[p];
    const uint32_t c = d.component[p];
    if (c == Drawing::kNone) fail("the point is on no selected polygon");
    if (root[c] != Drawing::kNone) {
      fail(rootNumber[c] == n
               ? std::string("given twice")
               : "point " + std::to_string(rootNumber[c]) + " is the root of that drawing already");
    }
    root[c] = p;
    rootNumber[c] = n;
  }
  return root;
}

}  // namespace

void arrangeTrees(Skeleton& skeleton, const std::vector<long long>& rootNumbers) {
  MeshLayer& layer = skeleton.layer();
  const Drawing d = drawingOf(layer, skeleton.selected);
  std::vector<uint32_t> root = chosenRoots(skeleton, d, rootNumbers);
  const std::size_t points = layer.points.size();
  const SegmentsAt at(points, d.segments);

  // The default roots: the best of each drawing's points, in the order of their numbers.
  std::vector<bool> asked(d.components, false);
  for (std::size_t c = 0; c < d.components; ++c) asked[c] = root[c] != Drawing::kNone;
  for (uint32_t p = 0; p < points; ++p) {
    const uint32_t c = d.component[p];
    if (c == Drawing::kNone || asked[c]) continue;
    const uint32_t r = root[c];
    if (r == Drawing::kNone) {
      root[c] = p;
      continue;
    }
    const int rank = rootRank(at.count(p)), best = rootRank(at.count(r));
    if (rank < best || (rank == best && layer.points[p][1] < layer.points[r][1])) root[c] = p;
  }

  PolygonList served;
  served.reserve(layer.polygons.size(), d.segments.size() + points);
  std::vector<bool> done(d.segments.size(), false);
  std::vector<bool> reached(points, false);
  std::vector<uint32_t> next(at.start.begin(), at.start.end() - 1);  // first segment not done
  auto nextSegment = [&](uint32_t p) -> std::size_t {
    while (next[p] < at.start[p + 1] && done[at.of[next[p]]]) ++next[p];
    return next[p] < at.start[p + 1] ? at.of[next[p]] : d.segments.size();
  };
  auto across = [&](std::size_t s, uint32_t from) {
    return d.segments[s][0] == from ? d.segments[s][1] : d.segments[s][0];
  };
  // The drawings are numbered in the order of their lowest points, and so served.
  std::vector<uint32_t> queue;
  for (std::size_t c = 0; c < d.components; ++c) {
    queue.assign(1, root[c]);
    reached[root[c]] = true;
    if (at.count(root[c]) == 0) {
      served.add(PolygonList::kNoNames);
      served.addPoint(root[c]);
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const uint32_t from = queue[head];
      for (std::size_t s = nextSegment(from); s < d.segments.size(); s = nextSegment(from)) {
        served.add(PolygonList::kNoNames);
        served.addPoint(from);
        uint32_t p = from;
        for (;;) {
          done[s] = true;
          p = across(s, p);
          served.addPoint(p);
          if (reached[p]) break;
          reached[p] = true;
          if (at.count(p) != 2) {
            if (at.count(p) > 2) queue.push_back(p);
            break;
          }
          s = nextSegment(p);
          if (s == d.segments.size()) break;
        }
      }
    }
  }
  const std::size_t chains = served.size();
  std::vector<uint32_t> listOf(layer.polygons.nameListCount(), Drawing::kNone);
  for (std::size_t i = 0; i < layer.polygons.size(); ++i) {
    if (i < skeleton.selected.size() && skeleton.selected[i]) continue;
    const MeshPolygon polygon = layer.polygons[i];
    uint32_t& list = listOf[layer.polygons.nameListOf(i)];
    if (list == Drawing::kNone)
      list = served.addNameList({polygon.names.begin(), polygon.names.end()});
    served.add(list);
    for (const uint32_t p : polygon.points) served.addPoint(p);
  }
  layer.polygons = std::move(served);
  layer.faces.clear();
  skeleton.selected.assign(layer.polygons.size(), false);
  for (std::size_t i = 0; i < chains; ++i) skeleton.selected[i] = true;
}

}  // namespace rigmint
