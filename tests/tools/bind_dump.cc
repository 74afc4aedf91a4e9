// Prints the bits of the automatic weights of a few fixed meshes (the binding tests' figure, at
// two scales, and an arm as a triangle soup), so that the output of two builds (64-bit Linux,
// 32-bit Linux, 32-bit Windows under Wine) can be compared byte for byte.
//
//   bind_dump            every line: a vertex, its bones and the bits of their weights
//   bind_dump --digest   only the line count and a 64-bit FNV-1a digest of those lines
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "program/bind/bone_heat.h"
#include "tests/bind/bind_meshes.h"
#include "tests/tools/digest.h"

namespace {

using namespace rigmint::bind;

void hex(std::string& out, std::uint64_t v) {
  static const char digits[] = "0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) out += digits[(v >> shift) & 15];
}

void dump(std::string& out, std::size_t& lines, const char* name, const Mesh& mesh,
          const std::vector<Bone>& bones) {
  const Binding binding = bindByBoneHeat(mesh, bones);
  for (std::size_t v = 0; v < binding.weights.size(); ++v) {
    out += name;
    out += ' ' + std::to_string(v);
    for (int i = 0; i < kMaxInfluences; ++i) {
      out += ' ' + std::to_string(binding.weights[v].bone[i]) + ':';
      hex(out, std::bit_cast<std::uint64_t>(binding.weights[v].weight[i]));
    }
    out += '\n';
    ++lines;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool digestOnly = argc == 2 && std::strcmp(argv[1], "--digest") == 0;
  if (argc > 2 || (argc == 2 && !digestOnly)) {
    std::fputs("usage: bind_dump [--digest]\n", stderr);
    return 2;
  }
  std::string out;
  std::size_t lines = 0;
  const testing::Rig figure = testing::figure();
  dump(out, lines, "figure", figure.mesh, figure.bones);
  const testing::Rig small = testing::scaled(figure, 0.01);
  dump(out, lines, "small", small.mesh, small.bones);
  const testing::Rig arm = testing::capsuleArm(24, 40);
  dump(out, lines, "soup", testing::triangleSoup(arm.mesh), arm.bones);
  if (digestOnly) {
    std::string summary = "bind_dump: " + std::to_string(lines) + " lines, digest ";
    hex(summary, rigmint::testing::fnv1a(out));
    summary += '\n';
    std::fwrite(summary.data(), 1, summary.size(), stdout);
  } else {
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
