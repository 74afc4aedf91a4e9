// Shared by the rig tests: files, scenes written by the real writer, and the distance law.
#ifndef RIGMINT_TESTS_RIG_RIG_TEST_SUPPORT_H
#define RIGMINT_TESTS_RIG_RIG_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/activation/write_scene.h"
#include "plugin/frame/run_state.h"
#include "program/rig/rig.h"
#include "program/rig/scene_reader.h"

namespace rig_test {

namespace fs = std::filesystem;
using rigmint::rig::Rig;
using rigmint::rig::Vec3;

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline double distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// How far a composed position may be from the exact one: half a unit of the sixth decimal per
// offset summed on the way from the root (in each coordinate), and a little for the angles.
inline double roundingBound(const Rig& rig, std::size_t bone, double length) {
  std::size_t offsets = 0;
  for (int b = static_cast<int>(bone); b >= 0; b = rig.bones[static_cast<std::size_t>(b)].parent)
    ++offsets;
  return 0.5e-6 * std::sqrt(3.0) * static_cast<double>(offsets + 1) + 2e-8 * std::abs(length);
}

struct ChainPointAt {
  int id;
  Vec3 at;
};

// Writes `chains` with the real scene writer at `rate` and gives back the run, whose chains
// the writer has put in the order it wrote them and whose points carry their bone numbers.
inline RunState writeChains(const std::vector<std::vector<ChainPointAt>>& chains, double rate,
                            const fs::path& file) {
  RunState run = makeRunState(nullptr, static_cast<int>(chains.size()));
  for (const auto& points : chains) {
    Chain c;
    for (const ChainPointAt& p : points) {
      ChainPoint point;
      point.pointId = reinterpret_cast<void*>(static_cast<uintptr_t>(p.id));
      for (int i = 0; i < 3; ++i) point.position[i] = p.at[static_cast<std::size_t>(i)];
      c.points.push_back(point);
    }
    c.pointCount = static_cast<int32_t>(c.points.size());
    appendChain(run, std::move(c));
  }
  run.transformRate = rate;
  const std::string name = file.string();
  EXPECT_LT(name.size(), sizeof run.sceneFile);
  std::memcpy(run.sceneFile, name.c_str(), name.size() + 1);
  EXPECT_EQ(writeScene(run), 0);
  return run;
}

// A folder of its own, removed afterwards.
class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    path_ =
        fs::temp_directory_path() /
        ("rigmint-rig-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace rig_test

#endif  // RIGMINT_TESTS_RIG_RIG_TEST_SUPPORT_H
