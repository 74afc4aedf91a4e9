// Prints the bits of sceneSin, sceneCos and sceneAsin over a fixed set of arguments, and the
// scene numbers of a fixed set of segment bones, so that the output of two builds (64-bit Linux,
// 32-bit Linux, 32-bit Windows under Wine) can be compared byte for byte.
//
//   trig_dump            every line
//   trig_dump --digest   only the line count and a 64-bit FNV-1a digest of those lines
//
// The arguments come from a fixed integer generator and exact conversions only, never from a
// library's random distributions, whose output differs between implementations.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "contract/trig.h"
#include "plugin/scene/number_format.h"
#include "plugin/scene/segment_bone.h"
#include "tests/tools/digest.h"

namespace {

constexpr int kArgumentsPerFunction = 100000;
constexpr int kSegments = 20000;

// splitmix64: every platform gets the same sequence.
struct Generator {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  // Uniform on [0, 1) in steps of 2^-53: exact.
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

uint64_t bitsOf(double x) {
  return std::bit_cast<uint64_t>(x);
}
double fromBits(uint64_t bits) {
  return std::bit_cast<double>(bits);
}

struct Output {
  std::string text;
  long lines = 0;

  void hex(uint64_t bits) {
    static const char kDigits[] = "0123456789abcdef";
    for (int shift = 60; shift >= 0; shift -= 4) text += kDigits[(bits >> shift) & 15];
  }
  void number(double x) {
    char digits[kFormattedDoubleMax];
    text.append(digits, formatFixed6(x, digits));
  }
  void word(const char* w) { text += w; }
  void endLine() {
    text += '\n';
    ++lines;
  }
};

void dumpFunction(Output& out, const char* name, double (*f)(double), double x) {
  out.word(name);
  out.word(" ");
  out.hex(bitsOf(x));
  out.word(" ");
  out.hex(bitsOf(f(x)));
  out.endLine();
}

// Headings as the writer makes them and a little beyond, larger arguments, and the doubles a few
// steps around multiples of pi/2, where the reduction has to carry the most bits.
double sineArgument(Generator& g, int i) {
  switch (i % 4) {
    case 0:
    case 1:
      return g.unit() * 7.0;
    case 2:
      return (g.unit() - 0.5) * 2e5;
    default: {
      const double multiple = static_cast<double>(g.next() % 60000 + 1) * 1.5707963267948966;
      return fromBits(bitsOf(multiple) + g.next() % 9 - 4);
    }
  }
}

// The whole domain, and the stretches around 1/2 and 1 where the arc sine changes its method.
double arcSineArgument(Generator& g, int i) {
  const double sign = (g.next() & 1) ? -1.0 : 1.0;
  switch (i % 4) {
    case 0:
    case 1:
      return sign * g.unit();
    case 2:
      return sign * (0.5 + (g.unit() - 0.5) * 0x1p-10);
    default:
      return sign * (1 - g.unit() * 0x1p-20);
  }
}

// Coordinates on a grid of 1/64 steps and arbitrary doubles, both in [-100, 100).
double coordinate(Generator& g) {
  if (g.next() & 1) return static_cast<double>(static_cast<int64_t>(g.next() % 12801) - 6400) / 64;
  return (g.unit() - 0.5) * 200;
}

void dumpSegments(Output& out, Generator& g) {
  const double rates[] = {1.0, 0.5, 0.8, 0.001};
  for (int i = 0; i < kSegments; ++i) {
    double start[3], end[3];
    for (double& c : start) c = coordinate(g);
    for (double& c : end) c = coordinate(g);
    // Some segments in an axis plane or along an axis, where the angles snap to quarter turns,
    // and now and then one of no length.
    for (int same = 0; same < i % 3; ++same) {
      const int axis = static_cast<int>(g.next() % 3);
      end[axis] = start[axis];
    }
    if (i % 1000 == 999)
      for (int axis = 0; axis < 3; ++axis) end[axis] = start[axis];
    const SegmentBone bone = computeSegmentBone(start, end, rates[i % 4]);
    out.word("bone ");
    out.hex(bitsOf(bone.heading));
    out.word(" ");
    out.hex(bitsOf(bone.pitch));
    for (double v : {bone.restLength, bone.offset[0], bone.offset[1], bone.offset[2], bone.heading,
                     bone.pitch}) {
      out.word(" ");
      out.number(v);
    }
    out.endLine();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool digestOnly = argc == 2 && std::strcmp(argv[1], "--digest") == 0;
  if (argc > 2 || (argc == 2 && !digestOnly)) {
    std::fputs("usage: trig_dump [--digest]\n", stderr);
    return 2;
  }
  Output out;
  Generator g{20261222};
  for (int i = 0; i < kArgumentsPerFunction; ++i) {
    const double x = sineArgument(g, i);
    dumpFunction(out, "sin", sceneSin, x);
    dumpFunction(out, "cos", sceneCos, x);
  }
  for (int i = 0; i < kArgumentsPerFunction; ++i) {
    dumpFunction(out, "asin", sceneAsin, arcSineArgument(g, i));
  }
  dumpSegments(out, g);

  if (digestOnly) {
    Output summary;
    summary.word("trig_dump: ");
    summary.word(std::to_string(out.lines).c_str());
    summary.word(" lines, digest ");
    summary.hex(rigmint::testing::fnv1a(out.text));
    summary.endLine();
    std::fwrite(summary.text.data(), 1, summary.text.size(), stdout);
  } else {
    std::fwrite(out.text.data(), 1, out.text.size(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
