// --tree on a large layer: the connected drawings found and served as chains from their roots;
// and convert's check for split hierarchies, which follows the plug-in's ordering.
// It must grow near linearly with the segments, and stay well below the plug-in's own time for
// them (a million segments in under a second), so that it never becomes the slow part of a
// conversion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "program/host/convert.h"
#include "program/host/drawing.h"
#include "tests/reference/skeleton_shapes.h"

namespace {

// A random tree of `segments` two-point polygons in a shuffled order, each pointing a random
// way, as an exporter that writes every edge on its own hands them over.
rigmint::Skeleton edges(int segments) {
  rigmint::Skeleton s;
  s.file = "skeleton.obj";
  rigmint::MeshLayer& layer = s.mesh.layers.emplace_back();
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-100, 100);
  layer.points.resize(static_cast<size_t>(segments) + 1);
  for (auto& p : layer.points) p = {coordinate(random), coordinate(random), coordinate(random)};
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (uint32_t i = 1; i <= static_cast<uint32_t>(segments); ++i) {
    // Mostly the point before, sometimes any earlier one: long limbs and many branches.
    const uint32_t parent = random() % 8 ? i - 1 : static_cast<uint32_t>(random() % i);
    pairs.emplace_back(random() % 2 ? std::pair(parent, i) : std::pair(i, parent));
  }
  std::shuffle(pairs.begin(), pairs.end(), random);
  layer.polygons.reserve(pairs.size(), 2 * pairs.size());
  for (const auto& [a, b] : pairs) {
    layer.polygons.add(rigmint::PolygonList::kNoNames);
    layer.polygons.addPoint(a);
    layer.polygons.addPoint(b);
  }
  s.selected.assign(pairs.size(), true);
  return s;
}

// 100,000 and 1,000,000 segments.
void sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("segments")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
}

void BM_ArrangeTrees(benchmark::State& state) {
  const rigmint::Skeleton drawn = edges(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    rigmint::Skeleton s = drawn;
    state.ResumeTiming();
    rigmint::arrangeTrees(s, {});
    benchmark::DoNotOptimize(s.layer().polygons.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ArrangeTrees)->Apply(sizes);

// convert's check for split hierarchies: the plug-in's roots, found by following its rules.
void BM_PluginRoots(benchmark::State& state) {
  const rigmint::Skeleton drawn = edges(static_cast<int>(state.range(0)));
  const rigmint::Drawing drawing = rigmint::drawingOf(drawn.layer(), drawn.selected);
  for (auto _ : state)
    benchmark::DoNotOptimize(rigmint::pluginRoots(drawn.layer(), drawn.selected, drawing));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PluginRoots)->Apply(sizes);

// The same on the shapes of the ordering's tests, 10,000 and 100,000 chains of each (shape is the
// index into skeleton_shapes::kShapes): none may grow much faster than its chains. Where the
// swaps would cost far more than the points, the check gives up within its budget.
void BM_PluginRootsShapes(benchmark::State& state) {
  const auto& shape = skeleton_shapes::kShapes[state.range(0)];
  state.SetLabel(shape.name);
  const skeleton_shapes::Ids ids =
      skeleton_shapes::SkeletonMaker(3).make(shape.shape, static_cast<std::size_t>(state.range(1)));
  rigmint::MeshLayer layer;
  uint32_t points = 0;
  for (const auto& chain : ids) {
    layer.polygons.add(rigmint::PolygonList::kNoNames);
    for (const uint32_t p : chain) {
      layer.polygons.addPoint(p);
      points = std::max(points, p + 1);
    }
  }
  layer.points.resize(points);
  const std::vector<bool> served(ids.size(), true);
  const rigmint::Drawing drawing = rigmint::drawingOf(layer, served);
  for (auto _ : state) benchmark::DoNotOptimize(rigmint::pluginRoots(layer, served, drawing));
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_PluginRootsShapes)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(skeleton_shapes::kShapes) - 1, 1),
                   {10'000, 100'000}})
    ->ArgNames({"shape", "chains"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
