// What the frame tests share: a host scripted for one whole run and a scratch folder.
#ifndef RIGMINT_TESTS_MODULE_FRAME_TEST_SUPPORT_H
#define RIGMINT_TESTS_MODULE_FRAME_TEST_SUPPORT_H

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fake_host/fake_host.h"

namespace frame_test {

// A folder of its own for one test, removed afterwards.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("rigmint_frame_" + name + "_" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string golden(const char* name) {
  return readFile(std::filesystem::path(RIGMINT_GOLDEN_DIR) / "plugin" / name);
}

// The mesh and the answers behind tests/golden/plugin/two_chains.lws: polygons A-B-C and C-D
// (and one unselected polygon), A at (0.5, 0, -1), B one up, C one forward, D one along x; the
// user picks Red, Active and length 0.5 for control bones, Gray, not Visible for transform
// bones, and the file `scene`.
inline void scriptTwoChains(fake::FakeHost& host, const std::filesystem::path& scene) {
  host.points = {
      {1, {0.5, 0, -1}}, {2, {0.5, 1, -1}}, {3, {0.5, 1, 0}}, {4, {1.5, 1, 0}}, {5, {9, 9, 9}}};
  host.polygons = {{10, true, {1, 2, 3}}, {11, false, {5, 1}}, {12, true, {3, 4}}};
  host.userInts = {{2, 3}, {3, 1}, {4, 1}, {7, 6}, {8, 0}, {9, 0}};
  host.userFloats = {{5, 0.5}, {10, 1.0}};
  host.userTexts = {{11, scene.string()}};
}

}  // namespace frame_test

#endif  // RIGMINT_TESTS_MODULE_FRAME_TEST_SUPPORT_H
