// formatFixed6 over the values a scene file carries and over huge ones.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "scene/number_format.h"

namespace {

constexpr size_t kValues = 4096;

// Offsets and positions within a few units, angles in degrees, rest lengths; with the
// negative zeros of level segments mixed in.
std::vector<double> sceneValues() {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> offset(-10.0, 10.0);
  std::uniform_real_distribution<double> angle(-180.0, 180.0);
  std::uniform_real_distribution<double> length(0.0, 5.0);
  std::vector<double> values;
  values.reserve(kValues);
  while (values.size() < kValues) {
    values.push_back(offset(random));
    values.push_back(angle(random));
    values.push_back(length(random));
    values.push_back(-0.0);
  }
  return values;
}

// Magnitudes from 1e17 up to the largest double, written with all their integer digits.
std::vector<double> hugeValues() {
  std::mt19937_64 random(43);
  std::uniform_real_distribution<double> power(17.0, 308.0);
  std::vector<double> values;
  values.reserve(kValues);
  while (values.size() < kValues) values.push_back(std::pow(10.0, power(random)));
  return values;
}

void formatAll(benchmark::State& state, const std::vector<double>& values) {
  char out[kFormattedDoubleMax];
  size_t bytes = 0;
  for (auto _ : state) {
    for (const double value : values) {
      bytes += formatFixed6(value, out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_FormatSceneValues(benchmark::State& state) {
  formatAll(state, sceneValues());
}
void BM_FormatHugeValues(benchmark::State& state) {
  formatAll(state, hugeValues());
}

BENCHMARK(BM_FormatSceneValues);
BENCHMARK(BM_FormatHugeValues);

}  // namespace
