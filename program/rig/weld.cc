#include "program/rig/weld.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "program/rig/point_grid.h"
#include "program/rig/vec3.h"

namespace rigmint::rig {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// How many points ahead the grid's cells are fetched.
constexpr uint32_t kAhead = 8;

bool takes(const std::vector<bool>* takesPart, std::size_t i) {
  return takesPart == nullptr || (i < takesPart->size() && (*takesPart)[i]);
}

std::size_t positionHash(const Vec3& p) {
  uint64_t h = 0;
  for (const double v : p) {
    // Adding 0 makes -0 the +0 it equals.
    h = (h ^ std::bit_cast<uint64_t>(v + 0.0)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
  }
  return static_cast<std::size_t>(h);
}

// Equal positions: one table of the first point at each position. `points[i]` is point i.
template <class Points>
std::vector<uint32_t> weldEqual(const Points& points, std::size_t count,
                                const std::vector<bool>* takesPart) {
  std::vector<uint32_t> into(count);
  std::vector<uint32_t> slots(std::bit_ceil(count * 2 + 16), kNone);
  const std::size_t mask = slots.size() - 1;
  for (uint32_t i = 0; i < count; ++i) {
    into[i] = i;
    const Vec3& p = points[i];
    if (!takes(takesPart, i) || !finite(p)) continue;
    std::size_t s = positionHash(p) & mask;
    for (; slots[s] != kNone; s = (s + 1) & mask) {
      if (points[slots[s]] == p) break;
    }
    if (slots[s] == kNone) {
      slots[s] = i;
    } else {
      into[i] = slots[s];
    }
  }
  return into;
}

// In order, through a grid of the kept points.
template <class Points>
std::vector<uint32_t> weldInOrder(const Points& points, std::size_t count, double distance,
                                  const std::vector<bool>* takesPart) {
  std::vector<uint32_t> into(count);
  // Cells four times the distance wide: the points within reach of most places lie in one
  // cell a side, of any place in two. Kept points are farther apart than the distance, so a
  // cell holds few.
  PointGrid kept(std::min(distance * 4, std::numeric_limits<double>::max()), count);
  const double reach = distance * distance;
  // The cells of the points ahead, fetched as they are worked out.
  PointGrid::Cells ahead[kAhead];
  auto cellsOf = [&](uint32_t i) {
    const PointGrid::Cells cells = kept.cells(points[i], distance);
    kept.prefetch(cells);
    return cells;
  };
  for (uint32_t i = 0; i < std::min<std::size_t>(kAhead, count); ++i) ahead[i] = cellsOf(i);
  for (uint32_t i = 0; i < count; ++i) {
    into[i] = i;
    const PointGrid::Cells cells = ahead[i % kAhead];
    if (i + kAhead < count) ahead[i % kAhead] = cellsOf(i + kAhead);
    const Vec3& p = points[i];
    if (!takes(takesPart, i) || !finite(p)) continue;
    uint32_t first = kNone;
    kept.near(cells, [&](uint32_t k) {
      if (k < first) {
        const Vec3& q = points[k];
        const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        const double squared = dx * dx + dy * dy + dz * dz;
        // Squares of coordinates past 1e154 overflow; the distance itself does not.
        const bool within =
            std::isfinite(squared) ? squared <= reach : std::hypot(dx, dy, dz) <= distance;
        if (within) first = k;
      }
      return PointGrid::Next::kGoOn;
    });
    if (first == kNone) {
      kept.add(i, p);
    } else {
      into[i] = first;
    }
  }
  return into;
}

// Points handed over one by one.
struct PointsAt {
  const PointAt& at;
  const Vec3& operator[](uint32_t i) const { return at(i); }
};

// Some of the points: point j of a slab is point ids[j] of them all.
template <class Points>
struct SlabPoints {
  const Points& all;
  const uint32_t* ids;
  const Vec3& operator[](uint32_t j) const { return all[ids[j]]; }
};

// Fewer points than this are welded in order.
constexpr std::size_t kSlabbedFrom = std::size_t{1} << 16;
// Slabs, a few for each thread, so that a slab's grid is small and the threads stay busy.
constexpr std::size_t kSlabs = 32;
// Every this many points, one's x tells where the slabs are cut.
constexpr std::size_t kSampleEvery = 256;
// The most bins that tell where the points are along x.
constexpr std::size_t kMostBins = std::size_t{1} << 24;

// Welds the points in slabs side by side: cut across x at places in gaps between the points,
// the slabs weld alone, which gives what welding them all in order gives as long as no two
// points within reach of each other lie on either side of a cut (then every point that can reach
// a point, and every kept point that decides whether it is kept, lies in its slab). Returns
// false, leaving `into` empty, where no cut is found or two such points straddle one.
template <class Points>
bool weldInSlabs(const Points& points, std::size_t count, double distance,
                 const std::vector<bool>* takesPart, const RunEach& runEach,
                 std::vector<uint32_t>& into) {
  if (!runEach || count < kSlabbedFrom || !(distance > 0) || !std::isfinite(distance)) return false;
  auto welded = [&](uint32_t i) { return takes(takesPart, i) && finite(points[i]); };
  std::vector<double> sample;
  for (uint32_t i = 0; i < count; i += kSampleEvery) {
    if (welded(i)) sample.push_back(points[i][0]);
  }
  std::sort(sample.begin(), sample.end());
  if (sample.size() < 2) return false;
  // Which stretches of x hold a point: bins of 2.5 times the reach; a cut is made in the middle
  // of an empty bin between two empty bins, near as many sampled points apart as there are slabs.
  const double margin = distance * (1 + 1e-6);
  const double low = sample.front(), high = sample.back();
  const double bin = std::max(2.5 * margin, (high - low) / static_cast<double>(kMostBins));
  if (!(bin > 0) || !std::isfinite(bin) || !std::isfinite(high - low)) return false;
  const auto bins = static_cast<std::size_t>((high - low) / bin) + 1;
  auto binOf = [&](double x) {
    return std::min(bins - 1, static_cast<std::size_t>((x - low) / bin));
  };
  std::vector<bool> held(bins, false);
  for (uint32_t i = 0; i < count; ++i) {
    if (!welded(i)) continue;
    const double x = points[i][0];
    if (x >= low && x <= high) held[binOf(x)] = true;
  }
  std::vector<double> cuts;
  for (std::size_t q = 1; q < kSlabs; ++q) {
    // Looked for from the aim up to the next one.
    const std::size_t last =
        q + 1 < kSlabs ? binOf(sample[(q + 1) * sample.size() / kSlabs]) : bins;
    std::size_t b = binOf(sample[q * sample.size() / kSlabs]);
    while (b + 2 < std::min(last, bins) && (held[b] || held[b + 1] || held[b + 2])) ++b;
    if (b + 2 >= std::min(last, bins)) continue;
    const double cut = low + (static_cast<double>(b) + 1.5) * bin;
    if (cuts.empty() || cut > cuts.back()) cuts.push_back(cut);
  }
  if (cuts.empty()) return false;
  // Each point's slab; the points near a cut (none, but for rounding), to look for pairs
  // across it.
  std::vector<uint8_t> slabOf(count, 0);
  std::vector<uint32_t> sizes(cuts.size() + 1, 0), nearCut;
  for (uint32_t i = 0; i < count; ++i) {
    if (!welded(i)) continue;
    const double x = points[i][0];
    const auto s =
        static_cast<std::size_t>(std::upper_bound(cuts.begin(), cuts.end(), x) - cuts.begin());
    slabOf[i] = static_cast<uint8_t>(s);
    ++sizes[s];
    if ((s > 0 && x - cuts[s - 1] <= margin) || (s < cuts.size() && cuts[s] - x <= margin))
      nearCut.push_back(i);
  }
  if (nearCut.size() > count / 16) return false;
  {
    PointGrid grid(4 * distance, nearCut.size());
    for (uint32_t k = 0; k < nearCut.size(); ++k) {
      const Vec3& p = points[nearCut[k]];
      const bool across = !grid.near(p, margin, [&](uint32_t j) {
        const Vec3& q = points[nearCut[j]];
        const bool reaches = std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]) <= margin;
        return reaches && slabOf[nearCut[j]] != slabOf[nearCut[k]] ? PointGrid::Next::kStop
                                                                   : PointGrid::Next::kGoOn;
      });
      if (across) return false;
      grid.add(k, p);
    }
  }
  // The points of each slab in order, one slab after the other.
  std::vector<uint32_t> starts(sizes.size() + 1, 0);
  for (std::size_t s = 0; s < sizes.size(); ++s) starts[s + 1] = starts[s] + sizes[s];
  std::vector<uint32_t> ids(starts.back());
  {
    std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
    for (uint32_t i = 0; i < count; ++i) {
      if (welded(i)) ids[fill[slabOf[i]]++] = i;
    }
  }
  slabOf = {};
  into.resize(count);
  for (uint32_t i = 0; i < count; ++i) into[i] = i;
  runEach(sizes.size(), [&](std::size_t s) {
    const uint32_t* first = ids.data() + starts[s];
    const std::vector<uint32_t> local =
        weldInOrder(SlabPoints<Points>{points, first}, sizes[s], distance, nullptr);
    for (uint32_t j = 0; j < local.size(); ++j) into[first[j]] = first[local[j]];
  });
  return true;
}

template <class Points>
std::vector<uint32_t> weldWithin(const Points& points, std::size_t count, double distance,
                                 const std::vector<bool>* takesPart, const RunEach& runEach) {
  if (distance == 0) return weldEqual(points, count, takesPart);
  std::vector<uint32_t> into;
  if (weldInSlabs(points, count, distance, takesPart, runEach, into)) return into;
  return weldInOrder(points, count, distance, takesPart);
}

}  // namespace

std::vector<uint32_t> weldPoints(std::span<const Vec3> points, double distance,
                                 const std::vector<bool>* takesPart, const RunEach& runEach) {
  return weldWithin(points, points.size(), distance, takesPart, runEach);
}

std::vector<uint32_t> weldPoints(std::size_t count, const PointAt& at, double distance,
                                 const std::vector<bool>* takesPart, const RunEach& runEach) {
  return weldWithin(PointsAt{at}, count, distance, takesPart, runEach);
}

}  // namespace rigmint::rig
