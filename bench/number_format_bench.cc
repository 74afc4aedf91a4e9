// formatFixed6 beside snprintf("%.6f") and std::to_chars(fixed, 6) on the same values: the
// values a scene file carries, mixed magnitudes, and huge ones. Compare the rows of one run.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "plugin/scene/number_format.h"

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

// 10^low to 10^high, log-uniform, either sign.
std::vector<double> logUniform(double low, double high, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> power(low, high);
  std::bernoulli_distribution negative(0.5);
  std::vector<double> values;
  values.reserve(kValues);
  while (values.size() < kValues) {
    const double value = std::pow(10.0, power(random));
    values.push_back(negative(random) ? -value : value);
  }
  return values;
}

std::vector<double> mixedValues() {
  return logUniform(-8, 12, 43);
}
// Written with all their integer digits, up to the largest double.
std::vector<double> hugeValues() {
  return logUniform(17, 308, 44);
}

size_t withFormatFixed6(double value, char* out) {
  return formatFixed6(value, out);
}

size_t withSnprintf(double value, char* out) {
  return static_cast<size_t>(std::snprintf(out, kFormattedDoubleMax, "%.6f", value));
}

size_t withToChars(double value, char* out) {
  return static_cast<size_t>(
      std::to_chars(out, out + kFormattedDoubleMax, value, std::chars_format::fixed, 6).ptr - out);
}

template <size_t (*Format)(double, char*)>
void formatAll(benchmark::State& state, std::vector<double> (*valuesOf)()) {
  const std::vector<double> values = valuesOf();
  char out[kFormattedDoubleMax];
  size_t bytes = 0;
  for (auto _ : state) {
    for (const double value : values) {
      bytes += Format(value, out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Rows side by side per value set: scene/formatFixed6, scene/to_chars, scene/snprintf, ...
const bool registered = [] {
  struct ValueSet {
    const char* name;
    std::vector<double> (*values)();
  };
  struct Formatter {
    const char* name;
    void (*run)(benchmark::State&, std::vector<double> (*)());
  };
  const ValueSet sets[] = {{"scene", sceneValues}, {"mixed", mixedValues}, {"huge", hugeValues}};
  const Formatter formatters[] = {{"formatFixed6", formatAll<withFormatFixed6>},
                                  {"to_chars", formatAll<withToChars>},
                                  {"snprintf", formatAll<withSnprintf>}};
  for (const ValueSet& set : sets) {
    for (const Formatter& formatter : formatters) {
      const std::string name = std::string(set.name) + "/" + formatter.name;
      benchmark::RegisterBenchmark(name.c_str(), formatter.run, set.values);
    }
  }
  return true;
}();

}  // namespace
