/*
 * Hands the platform's thread, memory and file functions to the scene reader as callbacks, and
 * lets work that may throw run on the platform's runner, which allows no exceptions.
 */
#include "program/outputs/scene_threads.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

#include "program/platform/platform.h"

namespace rigmint {

rig::SceneThreads sceneThreads() {
  // Past eight threads a large scene is read little faster: the join of its ranges is one pass.
  constexpr unsigned kMostThreads = 8;
  rig::SceneThreads threads;
  if (!platform::kSideTasksRunBeside) return threads;
  // 16 processors give 8 threads, 2 give 2.
  threads.threads = std::min(platform::processorCount(), kMostThreads);
  threads.run = [count = threads.threads](std::size_t jobs,
                                          const std::function<void(std::size_t)>& job) {
    platform::runSideBySide(jobs, count, job);
  };
  // With a count of 1 the backing stays on the calling thread.
  threads.readyRoom = [](void* data, std::size_t bytes) { platform::backMemory(data, bytes, 1); };
  threads.giveBack = platform::giveBackFreedMemory;
  threads.readAt = platform::readFileAt;
  return threads;
}

void runEachBeside(std::size_t count, unsigned threads,
                   const std::function<void(std::size_t)>& work) {
  // One slot for each job, so the threads write without a lock.
  std::vector<std::exception_ptr> failures(count);
  platform::runSideBySide(count, threads, [&](std::size_t k) {
    try {
      work(k);
    } catch (...) {
      failures[k] = std::current_exception();
    }
  });
  // The lowest failing index is rethrown; later failures are dropped.
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace rigmint
