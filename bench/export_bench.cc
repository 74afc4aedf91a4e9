// The armature of shapes whose bones share one name: a star of n segments leaving one point,
// each of them called TRANS1 by the plug-in, and the same count as a tree of short chains for
// comparison. Names are made unique with a counter per base name, so both grow linearly. And
// the glTF document of the tree's armature, its parts made one after the other on one thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <string_view>

#include "program/export/armature.h"
#include "program/export/gltf_writer.h"
#include "program/export/names.h"
#include "program/rig/rig.h"

namespace {

using rigmint::rig::Bone;
using rigmint::rig::BoneKind;
using rigmint::rig::Rig;
using rigmint::rig::Vec3;

Bone control(Rig& rig, int number, const Vec3& at, int parent) {
  Bone b;
  b.kind = BoneKind::kControl;
  rig.setName(b, "CONTROL" + std::to_string(number));
  b.worldStart = at;
  b.worldAxis = {0, 0, 1};
  b.restLength = 1;
  b.parent = parent;
  return b;
}

Bone transform(Rig& rig, int from, int to) {
  const Bone& start = rig.bones[from];
  Bone b;
  b.kind = BoneKind::kTransform;
  rig.setName(b, "TRANS" + std::to_string(rig.nameNumber(start)));
  b.parent = from;
  b.worldStart = start.worldStart;
  const Vec3& e = rig.bones[to].worldStart;
  const Vec3& s = b.worldStart;
  b.restLength = std::hypot(e[0] - s[0], e[1] - s[1], e[2] - s[2]);
  if (b.restLength > 0) {
    for (int i = 0; i < 3; ++i) b.worldAxis[i] = (e[i] - s[i]) / b.restLength;
  }
  return b;
}

// `segments` segments from the origin to points on a circle, or (`star` false) chains of ten
// segments each starting at the origin.
Rig shape(int segments, bool star) {
  Rig rig;
  rig.file = "bench.lws";
  rig.objects = {"Null"};
  rig.bones.push_back(control(rig, 1, {0, 0, 0}, -1));
  const int chain = star ? 1 : 10;
  for (int c = 0; c < segments / chain; ++c) {
    const double angle = 6.283185307179586 * c / (segments / chain);
    int previous = 0;
    for (int k = 1; k <= chain; ++k) {
      const int at = static_cast<int>(rig.bones.size());
      rig.bones.push_back(
          control(rig, at + 1, {k * std::cos(angle), k * std::sin(angle), 0}, previous));
      previous = at;
    }
  }
  const std::size_t controls = rig.bones.size();
  for (std::size_t i = 1; i < controls; ++i) {
    rig.bones.push_back(transform(rig, rig.bones[i].parent, static_cast<int>(i)));
  }
  return rig;
}

void BM_Armature(benchmark::State& state, bool star) {
  const Rig rig = shape(static_cast<int>(state.range(0)), star);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rigmint::exporter::buildArmature(rig));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_Armature, star, true)
    ->RangeMultiplier(2)
    ->Range(10000, 80000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Armature, tree, false)
    ->RangeMultiplier(2)
    ->Range(10000, 80000)
    ->Unit(benchmark::kMillisecond);

void BM_GltfPieces(benchmark::State& state, bool binary) {
  const rigmint::exporter::Armature armature =
      rigmint::exporter::buildArmature(shape(static_cast<int>(state.range(0)), false));
  for (auto _ : state) {
    benchmark::DoNotOptimize(rigmint::exporter::gltfPieces(armature, binary));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_GltfPieces, glb, true)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GltfPieces, gltf, false)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);

// The names alone: n bones of one name, then a tip for each.
void BM_NamesOfOneBase(benchmark::State& state) {
  const std::vector<std::string> scene(static_cast<std::size_t>(state.range(0)), "TRANS1");
  for (auto _ : state) {
    rigmint::exporter::NameTable names(std::vector<std::string_view>(scene.begin(), scene.end()));
    for (const std::string& n : scene) benchmark::DoNotOptimize(names.made(names.own(n) + "_end"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NamesOfOneBase)
    ->RangeMultiplier(2)
    ->Range(10000, 80000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
