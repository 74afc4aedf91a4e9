// Reading scenes back and welding points, at the sizes big skeletons reach: the reader in full
// and counting only, the analysis of what it read, and welding a million points.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "plugin/activation/write_scene.h"
#include "plugin/frame/run_state.h"
#include "program/outputs/scene_threads.h"
#include "program/rig/rig_analysis.h"
#include "program/rig/scene_reader.h"
#include "program/rig/weld.h"
#include "tests/rig/scene_reading.h"

namespace {

namespace fs = std::filesystem;
using rigmint::rig::Vec3;

// A scene of `segments` segments written by the real writer: chains of ten segments of
// arbitrary coordinates, each starting at a point of an earlier chain.
const fs::path& sceneOf(int segments) {
  static std::string made;
  static const fs::path file = fs::temp_directory_path() / "rigmint-rig-bench.lws";
  if (made == std::to_string(segments)) return file;
  std::mt19937 random(1);
  std::uniform_real_distribution<double> step(-1, 1);
  RunState run = makeRunState(nullptr, segments / 10);
  std::vector<ChainPoint> points;
  uintptr_t id = 1;
  for (int c = 0; c < segments / 10; ++c) {
    Chain chain;
    ChainPoint start;
    if (points.empty()) {
      start.pointId = reinterpret_cast<void*>(id++);
    } else {
      start = points[random() % points.size()];
    }
    chain.points.push_back(start);
    for (int k = 0; k < 10; ++k) {
      ChainPoint p;
      p.pointId = reinterpret_cast<void*>(id++);
      for (int i = 0; i < 3; ++i) p.position[i] = chain.points.back().position[i] + step(random);
      chain.points.push_back(p);
      points.push_back(p);
    }
    chain.pointCount = static_cast<int32_t>(chain.points.size());
    appendChain(run, std::move(chain));
  }
  std::strcpy(run.sceneFile, file.string().c_str());
  if (writeScene(run) != 0) std::abort();
  made = std::to_string(segments);
  return file;
}

void BM_ReadScene(benchmark::State& state) {
  const fs::path& file = sceneOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const rigmint::rig::Rig rig = rigmint::rig::readSceneFile(file.string());
    benchmark::DoNotOptimize(rig.bones.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_ReadScene)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same as the commands read it: in ranges on their threads (one pass where they run none).
void BM_ReadSceneInRanges(benchmark::State& state) {
  const fs::path& file = sceneOf(static_cast<int>(state.range(0)));
  const rigmint::rig::SceneThreads threads = rigmint::sceneThreads();
  for (auto _ : state) {
    const rigmint::rig::Rig rig = rigmint::rig::readSceneFile(file.string(), threads);
    benchmark::DoNotOptimize(rig.bones.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_ReadSceneInRanges)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CountSceneBones(benchmark::State& state) {
  const fs::path& file = sceneOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(rigmint::rig::countSceneBones(file.string()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_CountSceneBones)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The quick tally convert prints its counts from.
void BM_TallySceneBones(benchmark::State& state) {
  const fs::path& file = sceneOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(rigmint::rig::tallySceneBones(file.string()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_TallySceneBones)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_AnalyzeRig(benchmark::State& state) {
  const rigmint::rig::Rig rig =
      rigmint::rig::readSceneFile(sceneOf(static_cast<int>(state.range(0))).string());
  for (auto _ : state) {
    benchmark::DoNotOptimize(rigmint::rig::analyzeRig(rig).warnings.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rig.bones.size()));
}
BENCHMARK(BM_AnalyzeRig)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A million points on a skeleton's scale: a third of them repeat an earlier point exactly,
// another third lie within a hair of one.
std::vector<Vec3> weldInput() {
  std::mt19937 random(2);
  std::uniform_real_distribution<double> coordinate(-100, 100);
  std::uniform_real_distribution<double> hair(-1e-4, 1e-4);
  std::vector<Vec3> points;
  points.reserve(1000000);
  for (int i = 0; i < 1000000; ++i) {
    if (i > 0 && i % 3 != 0) {
      Vec3 p = points[random() % points.size()];
      if (i % 3 == 2)
        for (double& v : p) v += hair(random);
      points.push_back(p);
    } else {
      points.push_back({coordinate(random), coordinate(random), coordinate(random)});
    }
  }
  return points;
}

// Distance 0 is --weld, the others --weld-distance.
void BM_WeldMillionPoints(benchmark::State& state) {
  static const std::vector<Vec3> points = weldInput();
  const double distance = static_cast<double>(state.range(0)) * 1e-4;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rigmint::rig::weldPoints(points, distance).data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_WeldMillionPoints)
    ->Arg(0)
    ->Arg(2)
    ->Arg(100)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
