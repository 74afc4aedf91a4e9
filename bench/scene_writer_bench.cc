// The scene writer on large skeletons: the whole write to a file, and its pieces (ordering,
// numbering, text) on their own, so each piece's share of the time shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "plugin/activation/write_scene.h"
#include "plugin/frame/run_state.h"
#include "plugin/scene/bone_numbering.h"
#include "plugin/scene/order_chains.h"
#include "plugin/scene/scene_output.h"
#include "plugin/scene/scene_text.h"
#include "plugin/scene/scene_writer.h"

namespace {

constexpr int kPointsPerChain = 4;

// `count` chains of four points. Every chain after the first starts on the second point of an
// earlier one, so branches are shared points and, captured in reverse, have to be moved ahead.
RunState skeleton(int count) {
  RunState run = makeRunState(nullptr, count);
  uintptr_t nextId = 1;
  for (int c = count - 1; c >= 0; --c) {
    Chain chain;
    for (int k = 0; k < kPointsPerChain; ++k) {
      ChainPoint point;
      point.pointId = reinterpret_cast<void*>(nextId++);
      point.position[0] = c * 0.37 + k * 0.125;
      point.position[1] = k * 1.5 - c * 0.01;
      point.position[2] = (c % 17) * -0.25 + k;
      chain.points.push_back(point);
    }
    appendChain(run, std::move(chain));
  }
  // Chain i (captured at slot count-1-i) starts at the second point of chain i/2.
  for (int i = 1; i < count; ++i) {
    const Chain& carrier = run.chains[static_cast<size_t>(count - 1 - i / 2)];
    run.chains[static_cast<size_t>(count - 1 - i)].points[0] = carrier.points[1];
  }
  return run;
}

class NullSink : public SceneSink {
 public:
  bool write(const char*, size_t size) override {
    bytes += size;
    return true;
  }
  size_t bytes = 0;
};

void BM_WriteSceneFile(benchmark::State& state) {
  const RunState original = skeleton(static_cast<int>(state.range(0)));
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "rigmint-scene-writer-bench.scene";
  for (auto _ : state) {
    state.PauseTiming();
    RunState run = original;
    std::strcpy(run.sceneFile, file.string().c_str());
    state.ResumeTiming();
    benchmark::DoNotOptimize(writeScene(run));
  }
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file, ec));
  std::filesystem::remove(file, ec);
}

void BM_OrderChains(benchmark::State& state) {
  const RunState original = skeleton(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    RunState run = original;
    state.ResumeTiming();
    orderChains(run);
  }
}

void BM_NumberControlBones(benchmark::State& state) {
  RunState run = skeleton(static_cast<int>(state.range(0)));
  orderChains(run);
  for (auto _ : state) benchmark::DoNotOptimize(numberControlBones(run));
}

void BM_SceneText(benchmark::State& state) {
  RunState run = skeleton(static_cast<int>(state.range(0)));
  orderChains(run);
  numberControlBones(run);
  NullSink sink;
  for (auto _ : state) {
    SceneOutput out(sink);
    writeSceneText(run, out);
    out.flush();
  }
  state.SetBytesProcessed(static_cast<int64_t>(sink.bytes));
}

BENCHMARK(BM_WriteSceneFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderChains)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberControlBones)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
