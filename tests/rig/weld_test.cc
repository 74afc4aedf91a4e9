/*
 * Checks weldPoints, which returns for each point the index of the point it merges into, or its
 * own index when it is kept. The first test pins single rules on small hand-worked inputs. The
 * second rebuilds the answer by a plain search over the kept points and compares it on random
 * clusters. The third compares a run through a caller-supplied slab runner only with the plain
 * call, so it relies on the other two for the plain call being right. The random engines have
 * constant seeds, so a failing input comes back on the next run.
 */
#include "program/rig/weld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using rigmint::rig::Vec3;
using rigmint::rig::weldPoints;

TEST(Weld, MergesEachPointIntoTheFirstKeptPointWithinReach) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::vector<Vec3> points;
    double distance;
    std::vector<uint32_t> into;
  };
  // In the chaining case, 0.6 merges into point 0. 1.2 is within reach of 0.6, but that point was
  // not kept, and it lies 1.2 from point 0, so it stays as 2. 1.7 is 0.5 from it and gives 2
  // again. In the widest case the gap of 2e308 overflows to infinity and must still count as out
  // of reach.
  const Case cases[] = {
      {"nothing", {}, 0, {}},
      {"equal positions, -0 as 0",
       {{0, 1, 0}, {1, 1, 1}, {-0.0, 1, 0}, {1, 1, 1}},
       0,
       {0, 1, 0, 1}},
      {"equal only: a hair apart stays", {{0, 0, 0}, {0, 0, 1e-300}}, 0, {0, 1}},
      {"within reach, the boundary included", {{0, 0, 0}, {0.5, 0, 0}, {0, 0, 1}}, 1, {0, 0, 0}},
      {"only kept points reach: no chaining",
       {{0, 0, 0}, {0.6, 0, 0}, {1.2, 0, 0}, {1.7, 0, 0}},
       1,
       {0, 0, 2, 2}},
      {"the first kept, not the nearest", {{0, 0, 0}, {1.5, 0, 0}, {0.9, 0, 0}}, 1, {0, 1, 0}},
      {"Euclidean, not per axis", {{0, 0, 0}, {0.8, 0.8, 0}}, 1, {0, 1}},
      {"not finite: kept, reaching none",
       {{nan, 0, 0}, {nan, 0, 0}, {inf, 0, 0}, {inf, 0, 0}},
       0,
       {0, 1, 2, 3}},
      {"not finite, with a distance", {{inf, 0, 0}, {inf, 0, 0}, {0, 0, 0}}, 1, {0, 1, 2}},
      {"a distance as wide as doubles go", {{-1e308, 0, 0}, {1e308, 0, 0}}, 1.7e308, {0, 1}},
      {"huge coordinates, tiny distance",
       {{1e300, 0, 0}, {1e300, 0, 0}, {-1e300, 0, 0}},
       1e-300,
       {0, 0, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(weldPoints(c.points, c.distance), c.into) << c.what;
  }
  // Points that take no part keep themselves and catch none.
  const std::vector<Vec3> points = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  // Point 0 sits at the same place as the others but takes no part, so point 1 must not merge into
  // it and becomes the first kept point, which point 2 then joins.
  const std::vector<bool> part = {false, true, true};
  EXPECT_EQ(weldPoints(points, 0, &part), (std::vector<uint32_t>{0, 1, 1}));
  EXPECT_EQ(weldPoints(points, 0.5, &part), (std::vector<uint32_t>{0, 1, 1}));
}

// The grid against every pair, on clustered points at several distances.
TEST(Weld, AgreesWithComparingEveryPair) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-3, 3);
  std::uniform_real_distribution<double> jitter(-0.05, 0.05);
  for (const double distance : {0.0, 0.01, 0.05, 0.3, 2.0}) {
    std::vector<Vec3> points;
    for (int i = 0; i < 1500; ++i) {
      // About a third of the points copy an earlier one, and half of those stay exact, so even
      // distance 0 has something to merge. The test on i keeps the modulo off an empty vector.
      if (i > 0 && random() % 3 == 0) {
        Vec3 p = points[random() % points.size()];
        if (random() % 2 == 0)
          for (double& v : p) v += jitter(random);
        points.push_back(p);
      } else {
        points.push_back({coordinate(random), coordinate(random), coordinate(random)});
      }
    }
    std::vector<uint32_t> expected(points.size());
    std::vector<uint32_t> kept;
    for (uint32_t i = 0; i < points.size(); ++i) {
      expected[i] = i;
      // Kept points are searched in index order and the first hit ends the search, so the lowest
      // index wins even when a later kept point is nearer.
      for (const uint32_t k : kept) {
        const double dx = points[k][0] - points[i][0], dy = points[k][1] - points[i][1],
                     dz = points[k][2] - points[i][2];
        // Distance 0 needs real equality, because the square of a tiny difference such as 1e-300
        // underflows to 0 and would pass the sum test.
        if (distance == 0 ? points[k] == points[i]
                          : dx * dx + dy * dy + dz * dz <= distance * distance) {
          expected[i] = k;
          break;
        }
      }
      // Only points that merged into nothing become targets, which rules out chains.
      if (expected[i] == i) kept.push_back(i);
    }
    EXPECT_EQ(weldPoints(points, distance), expected) << "distance " << distance;
  }
}

// Many points welded in slabs side by side, the slabs run in any order: what welding them in
// order gives, whether the points fall apart into slabs (planes across x) or not (x all over).
TEST(Weld, GivesTheSameInSlabsSideBySide) {
  const rigmint::rig::RunEach backwards = [](std::size_t count,
                                             const std::function<void(std::size_t)>& work) {
    // Runs the last slab first, so a slab that needed the result of a lower one would show up as a
    // difference. The decrement inside the condition ends the unsigned loop after 0.
    for (std::size_t k = count; k-- > 0;) work(k);
  };
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0, 1), hair(-0.004, 0.004);
  for (const bool planes : {true, false}) {
    std::vector<Vec3> points;
    for (int i = 0; i < 100000; ++i) {
      if (i % 5000 == 7) {
        points.push_back({std::numeric_limits<double>::quiet_NaN(), 0, 0});
      } else if (i > 0 && i % 3 == 0) {
        Vec3 p = points[random() % points.size()];
        for (double& v : p) v += hair(random);
        points.push_back(p);
      } else {
        // Planes stand 0.1 apart, ten times the largest distance tried.
        const double x = planes ? std::floor(unit(random) * 200) * 0.1 : unit(random) * 20;
        points.push_back({x, unit(random) * 20, unit(random) * 20});
      }
    }
    std::vector<bool> part(points.size(), true);
    for (std::size_t i = 0; i < part.size(); i += 17) part[i] = false;
    for (const double distance : {0.002, 0.01}) {
      SCOPED_TRACE(std::string(planes ? "planes" : "anywhere") + " " + std::to_string(distance));
      EXPECT_EQ(weldPoints(points, distance, nullptr, backwards), weldPoints(points, distance));
      EXPECT_EQ(weldPoints(points, distance, &part, backwards),
                weldPoints(points, distance, &part));
    }
  }
}

}  // namespace
