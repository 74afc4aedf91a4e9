#include "program/outputs/scene_threads.h"

#include <algorithm>
#include <cstddef>
#include <functional>

#include "program/platform/platform.h"

namespace rigmint {

rig::SceneThreads sceneThreads() {
  // Past eight threads a large scene is read little faster: the join of its ranges is one pass.
  constexpr unsigned kMostThreads = 8;
  rig::SceneThreads threads;
  if (!platform::kSideTasksRunBeside) return threads;
  threads.threads = std::min(platform::processorCount(), kMostThreads);
  threads.run = [count = threads.threads](std::size_t jobs,
                                          const std::function<void(std::size_t)>& job) {
    platform::runSideBySide(jobs, count, job);
  };
  threads.readyRoom = [](void* data, std::size_t bytes) { platform::backMemory(data, bytes, 1); };
  threads.giveBack = platform::giveBackFreedMemory;
  threads.readAt = platform::readFileAt;
  return threads;
}

}  // namespace rigmint
