// Counting the bones of the private scene while the plug-in is still writing it.
//
// A conversion prints the bones of the scene it wrote, read back from the file (see countScene
// in program/host/convert.h). For a large scene that read is a good part of the conversion's time,
// all of it spent after the plug-in is done. A SceneFollower reads the file on a side task
// (program/platform/platform.h) as it grows, so that little is left to read when the plug-in
// returns. What it counts is used only when it read every byte of the very file that stands at
// the path afterwards; otherwise the scene is counted afresh.
#ifndef RIGMINT_PROGRAM_HOST_SCENE_FOLLOWER_H
#define RIGMINT_PROGRAM_HOST_SCENE_FOLLOWER_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "program/platform/platform.h"
#include "program/rig/scene_tally.h"

namespace rigmint {

// Whether following the scene of a skeleton of `segments` segments is worth its thread: only
// where side tasks run beside and there is a second processor, and only for scenes large enough
// to take longer to read than a thread takes to start.
bool worthFollowing(std::size_t segments);

class SceneFollower {
 public:
  // Starts following the file at `path`, which the plug-in is about to write. When it can not be
  // opened, nothing is followed and counts() says so.
  explicit SceneFollower(const std::string& path);
  ~SceneFollower();  // stops following
  SceneFollower(const SceneFollower&) = delete;
  SceneFollower& operator=(const SceneFollower&) = delete;

  // Once the plug-in has returned: reads what is left and returns the counts, when what was read
  // is the whole of the file that now stands at the path and the scan met no error. Otherwise
  // (the file was replaced or could not be read, its first line is no scene's, memory ran out)
  // returns nothing, and the caller counts the file the usual way, which then says what is wrong.
  std::optional<rig::BoneCounts> counts();

 private:
  void follow(platform::SideTask& task);

  std::string path_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  std::unique_ptr<rig::SceneTally> tally_;
  std::optional<rig::BoneCounts> counts_;     // set only when the scan ended well
  std::unique_ptr<platform::SideTask> task_;  // last: stopped before the rest goes
};

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_SCENE_FOLLOWER_H
