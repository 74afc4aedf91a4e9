// `--select` with many names on a large layer: choosing the polygons and checking that each name
// is one a polygon has. Both must grow with the polygons plus the names, never with their product
// (10,000 names on a million polygons once took about a minute).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "program/host/convert.h"

namespace {

// A layer of `polygons` two-point polygons in groups of ten, each group under a name list of its
// own ("g1", "g2", ...), as an OBJ with a "g" line before every ten segments reads.
rigmint::Skeleton skeleton(int polygons) {
  rigmint::Skeleton s;
  s.file = "skeleton.obj";
  rigmint::MeshLayer& layer = s.mesh.layers.emplace_back();
  layer.points.resize(static_cast<size_t>(polygons) + 1);
  layer.polygons.reserve(static_cast<size_t>(polygons), 2 * static_cast<size_t>(polygons));
  uint32_t names = 0;
  for (int i = 0; i < polygons; ++i) {
    if (i % 10 == 0) names = layer.polygons.addNameList({"g" + std::to_string(i / 10 + 1)});
    layer.polygons.add(names);
    layer.polygons.addPoint(static_cast<uint32_t>(i));
    layer.polygons.addPoint(static_cast<uint32_t>(i) + 1);
  }
  return s;
}

// `count` names to select, the first groups of the layer (a name no polygon has is an error).
rigmint::SkeletonOptions selecting(int count) {
  rigmint::SkeletonOptions options;
  for (int i = 0; i < count; ++i) options.selectNames.push_back("g" + std::to_string(i + 1));
  return options;
}

void BM_SelectPolygons(benchmark::State& state) {
  rigmint::Skeleton s = skeleton(static_cast<int>(state.range(0)));
  const rigmint::SkeletonOptions options = selecting(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    rigmint::selectPolygons(s, options);
    benchmark::DoNotOptimize(s.selected);
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + state.range(1)));
}
BENCHMARK(BM_SelectPolygons)
    ->ArgNames({"polygons", "names"})
    ->ArgsProduct({{100'000, 1'000'000}, {10, 1'000, 10'000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
