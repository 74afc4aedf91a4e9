// Small builders and fixtures shared by the scene tests.
#ifndef RIGMINT_TESTS_SCENE_SCENE_TEST_SUPPORT_H
#define RIGMINT_TESTS_SCENE_SCENE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plugin/activation/messages.h"
#include "plugin/frame/run_state.h"

namespace scene_test {

namespace fs = std::filesystem;

// Point identifiers are opaque to the code; tests use small integers.
inline void* pointId(int id) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(id));
}

struct P {
  int id;
  double x, y, z;
};

// A chain labelled `label` (kept in polygonId) with the given points.
inline Chain chain(char label, std::initializer_list<P> points) {
  Chain c;
  c.polygonId = reinterpret_cast<void*>(static_cast<uintptr_t>(label));
  for (const P& p : points) {
    ChainPoint point;
    point.pointId = pointId(p.id);
    point.position[0] = p.x;
    point.position[1] = p.y;
    point.position[2] = p.z;
    c.points.push_back(point);
  }
  c.pointCount = static_cast<int32_t>(c.points.size());
  return c;
}

// A chain of point identifiers only, all at the origin.
inline Chain idChain(char label, const std::vector<int>& ids) {
  Chain c = chain(label, {});
  for (int id : ids) {
    ChainPoint point;
    point.pointId = pointId(id);
    c.points.push_back(point);
  }
  c.pointCount = static_cast<int32_t>(c.points.size());
  return c;
}

inline char label(const Chain& c) {
  return static_cast<char>(reinterpret_cast<uintptr_t>(c.polygonId));
}

inline std::string labels(const RunState& run) {
  std::string out;
  for (const Chain& c : run.chains) out += label(c);
  return out;
}

inline RunState runOf(std::vector<Chain> chains) {
  RunState run = makeRunState(nullptr, static_cast<int>(chains.size()));
  for (Chain& c : chains) appendChain(run, std::move(c));
  return run;
}

inline void setSceneFile(RunState& run, const std::string& name) {
  ASSERT_LT(name.size(), sizeof run.sceneFile);
  std::memcpy(run.sceneFile, name.c_str(), name.size() + 1);
}

inline std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Names in a folder, to see that nothing (such as a temporary file) was left behind.
inline std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

// A fresh folder of its own for each test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() /
            ("rigmint-scene-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Installs a message service that records every error shown while it lives.
class MessageLog {
 public:
  using Message = std::pair<std::string, std::string>;
  MessageLog() {
    errors().clear();
    setMessageService(&service_);
  }
  ~MessageLog() { setMessageService(nullptr); }
  const std::vector<Message>& shown() const { return errors(); }

 private:
  static std::vector<Message>& errors() {
    static std::vector<Message> log;
    return log;
  }
  static void record(const char* text, const char* text2) {
    errors().emplace_back(text != nullptr ? text : "(null)", text2 != nullptr ? text2 : "(null)");
  }
  static void ignore(const char*, const char*) {}
  HostMessageService service_{&ignore, &record};
};

}  // namespace scene_test

#endif  // RIGMINT_TESTS_SCENE_SCENE_TEST_SUPPORT_H
