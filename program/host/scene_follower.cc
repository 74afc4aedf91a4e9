#include "program/host/scene_follower.h"

namespace rigmint {
namespace {

// How long the side task waits for the plug-in to write more once it has read all there is.
// The plug-in writes a few hundred megabytes a second, so there is about as much again to read
// at the next look; finishing wakes it at once.
constexpr int kLookAgainMs = 1;

// Below this many segments (a scene of about 7 MB) the thread costs about what it saves: with a
// follower from 500 on, conversions of 1,000 and 2,000 segments took 0.5-0.7 ms longer (about
// 3.5 and 5 ms in all), 5,000 about the same (medians of 31 interleaved runs).
constexpr std::size_t kSegmentsWorthFollowing = 10000;

}  // namespace

bool worthFollowing(std::size_t segments) {
  return segments >= kSegmentsWorthFollowing && platform::kSideTasksRunBeside &&
         platform::processorCount() >= 2;
}

SceneFollower::SceneFollower(const std::string& path)
    : path_(path), file_(std::fopen(path.c_str(), "rb"), &std::fclose) {
  if (!file_) return;
  try {
    tally_ = std::make_unique<rig::SceneTally>(file_.get(), path_);
    task_ =
        std::make_unique<platform::SideTask>([this](platform::SideTask& task) { follow(task); });
  } catch (...) {
    // No thread or no memory for the buffer: the scene is counted after the plug-in instead.
    task_.reset();
    tally_.reset();
    file_.reset();
  }
}

SceneFollower::~SceneFollower() = default;

void SceneFollower::follow(platform::SideTask& task) {
  try {
    for (;;) {
      // Finishing is asked only once the plug-in has returned, so what the read after it finds
      // is everything the plug-in wrote.
      const bool finishing = task.waitUnlessFinishing(0);
      if (tally_->readArrived() == 0) {
        if (finishing) break;
        task.waitUnlessFinishing(kLookAgainMs);
      }
    }
    counts_ = tally_->finish();
  } catch (...) {
    // No counts, then: the scene is counted the usual way, which says what is wrong.
  }
}

std::optional<rig::BoneCounts> SceneFollower::counts() {
  if (!task_) return std::nullopt;
  task_->finish();
  if (!counts_) return std::nullopt;
  // The bytes read must be all of the file that stands at the path now, and that file the one
  // that was read: the plug-in wrote into the file it was given.
  const platform::FileStamp read = platform::fileStamp(file_.get());
  if (!read.exists || !read.sameAs(platform::fileStamp(path_)) || read.size != tally_->bytesRead())
    return std::nullopt;
  return counts_;
}

}  // namespace rigmint
