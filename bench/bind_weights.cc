// Binds a mesh to bones with the automatic weights and writes them, for the binding benchmark
// and the comparison with other weights (bench/bind_bench.sh, bench/bind_quality.py).
//
//   bind_weights MESH.obj BONES OUT.weights [--load-only]
//
// MESH.obj: "v x y z" and triangle "f a b c" lines (1-based; "a/t/n" forms allowed). BONES: one
// bone a line, "name parent hx hy hz tx ty tz". OUT.weights: one vertex a line, "bone weight"
// pairs, strongest first. Prints the time the binding took and its report. --load-only reads
// the files and stops (the memory baseline).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "program/bind/bone_heat.h"

namespace {

using namespace rigmint::bind;

Mesh readObj(const char* path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(std::string("can not read ") + path);
  Mesh mesh;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "v") {
      Vec3 p;
      words >> p[0] >> p[1] >> p[2];
      mesh.positions.push_back(p);
    } else if (kind == "f") {
      std::array<std::uint32_t, 3> t;
      for (auto& index : t) {
        std::string corner;
        words >> corner;
        index = static_cast<std::uint32_t>(std::strtoul(corner.c_str(), nullptr, 10) - 1);
      }
      mesh.triangles.push_back(t);
    }
  }
  return mesh;
}

std::vector<Bone> readBones(const char* path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(std::string("can not read ") + path);
  std::vector<Bone> bones;
  std::string name;
  int parent;
  Bone b;
  while (in >> name >> parent >> b.head[0] >> b.head[1] >> b.head[2] >> b.tail[0] >> b.tail[1] >>
         b.tail[2]) {
    bones.push_back(b);
  }
  return bones;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || (argc == 5 && std::strcmp(argv[4], "--load-only") != 0)) {
    std::fputs("usage: bind_weights MESH.obj BONES OUT.weights [--load-only]\n", stderr);
    return 2;
  }
  try {
    const Mesh mesh = readObj(argv[1]);
    const std::vector<Bone> bones = readBones(argv[2]);
    if (argc == 5) return 0;
    const auto start = std::chrono::steady_clock::now();
    const Binding binding = bindByBoneHeat(mesh, bones);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::ofstream out(argv[3]);
    char buffer[64];
    for (const Influences& row : binding.weights) {
      for (int i = 0; i < kMaxInfluences && row.weight[i] > 0; ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%u %.9g", i ? " " : "", row.bone[i], row.weight[i]);
        out << buffer;
      }
      out << '\n';
    }
    if (!out.flush()) throw std::runtime_error(std::string("can not write ") + argv[3]);
    const BindingReport& r = binding.report;
    std::printf("bind_weights: %zu vertices, %zu triangles, %zu bones, %zu parts: %.1f ms\n",
                r.vertices, r.triangles, bones.size(), r.parts, ms);
    for (const Fallback& f : r.fallbacks)
      std::printf("  fallback: part %u, %u vertices: %s\n", f.part, f.vertices, f.reason.c_str());
    std::printf("  far vertices %zu, idle bones %zu\n", r.farVertices, r.idleBones.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bind_weights: %s\n", e.what());
    return 1;
  }
  return 0;
}
