// pluginRoots: the plug-in's roots, in the order of its bones, against its pass of swaps done the
// plain way, on layers where drawings whose chains all start on one point (left out of the
// swaps) and drawings that split lie between each other's chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "program/host/drawing.h"

namespace rigmint {
namespace {

using Chains = std::vector<std::vector<uint32_t>>;

// Each slot in turn swaps with every later chain that holds its chain's first point, going on
// from there with the first point of the chain it got; a first point no earlier chain holds is
// a root.
std::vector<uint32_t> rootsOfThePass(Chains chains) {
  std::erase_if(chains, [](const std::vector<uint32_t>& c) { return c.empty(); });
  auto holds = [](const std::vector<uint32_t>& c, uint32_t p) {
    return std::find(c.begin(), c.end(), p) != c.end();
  };
  for (std::size_t s = 0; s < chains.size(); ++s) {
    for (std::size_t k = s + 1; k < chains.size(); ++k) {
      if (holds(chains[k], chains[s][0])) std::swap(chains[s], chains[k]);
    }
  }
  std::vector<uint32_t> roots;
  for (std::size_t s = 0; s < chains.size(); ++s) {
    bool held = false;
    for (std::size_t e = 0; e < s && !held; ++e) held = holds(chains[e], chains[s][0]);
    if (!held) roots.push_back(chains[s][0]);
  }
  return roots;
}

TEST(PluginRoots, AreThoseOfTheSwapsWhereDrawingsOfOneStartAreLeftOut) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Chains chains;
    uint32_t points = 0;
    for (int drawing = 0; drawing < 4; ++drawing) {
      const std::size_t first = chains.size();
      const int kind = static_cast<int>(random() % 3);  // branching, a star, one point
      const uint32_t centre = points++;
      for (int c = 1 + static_cast<int>(random() % 6); c > 0; --c) {
        std::vector<uint32_t> chain;
        if (kind == 0) {
          chain.push_back(chains.size() > first
                              ? chains[first + random() % (chains.size() - first)][random() % 2]
                              : centre);
          for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) chain.push_back(points++);
          if (random() % 3 == 0) std::reverse(chain.begin(), chain.end());
        } else {
          chain.push_back(centre);
          if (kind == 1) chain.push_back(points++);
        }
        chains.push_back(chain);
      }
    }
    chains.insert(chains.begin() + static_cast<std::ptrdiff_t>(random() % chains.size()), {});
    std::shuffle(chains.begin(), chains.end(), random);

    MeshLayer layer;
    layer.points.resize(points);
    for (const std::vector<uint32_t>& c : chains) {
      layer.polygons.add(PolygonList::kNoNames);
      for (const uint32_t p : c) layer.polygons.addPoint(p);
    }
    const std::vector<bool> served(chains.size(), true);
    const auto roots = pluginRoots(layer, served, drawingOf(layer, served));
    ASSERT_TRUE(roots.has_value());
    EXPECT_EQ(*roots, rootsOfThePass(chains));
  }
}

}  // namespace
}  // namespace rigmint
