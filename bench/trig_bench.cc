// sceneSin, sceneCos and sceneAsin beside the standard library's sin, cos and asin on the same
// arguments: headings as the scene writer makes them, larger angles, and the arc sine's whole
// domain. Compare the rows of one run; each iteration is one call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "contract/trig.h"

namespace {

constexpr size_t kArguments = 4096;

std::vector<double> uniform(double low, double high, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> value(low, high);
  std::vector<double> values(kArguments);
  for (double& v : values) v = value(random);
  return values;
}

const std::vector<double>& headings() {
  static const std::vector<double> values = uniform(0, 6.283185307179586, 1);
  return values;
}
const std::vector<double>& largeAngles() {
  static const std::vector<double> values = uniform(-1e5, 1e5, 2);
  return values;
}
const std::vector<double>& ratios() {
  static const std::vector<double> values = uniform(-1, 1, 3);
  return values;
}

template <double (*F)(double), const std::vector<double>& (*Arguments)()>
void BM_Function(benchmark::State& state) {
  const std::vector<double>& arguments = Arguments();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F(arguments[i]));
    i = (i + 1) % kArguments;
  }
}

double librarySin(double x) {
  return std::sin(x);
}
double libraryCos(double x) {
  return std::cos(x);
}
double libraryAsin(double x) {
  return std::asin(x);
}

BENCHMARK(BM_Function<librarySin, headings>)->Name("sin/std/heading");
BENCHMARK(BM_Function<sceneSin, headings>)->Name("sin/scene/heading");
BENCHMARK(BM_Function<librarySin, largeAngles>)->Name("sin/std/large");
BENCHMARK(BM_Function<sceneSin, largeAngles>)->Name("sin/scene/large");
BENCHMARK(BM_Function<libraryCos, headings>)->Name("cos/std/heading");
BENCHMARK(BM_Function<sceneCos, headings>)->Name("cos/scene/heading");
BENCHMARK(BM_Function<libraryAsin, ratios>)->Name("asin/std");
BENCHMARK(BM_Function<sceneAsin, ratios>)->Name("asin/scene");

}  // namespace
