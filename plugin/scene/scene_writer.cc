#include "plugin/scene/scene_writer.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "plugin/scene/bone_numbering.h"
#include "plugin/scene/order_chains.h"
#include "plugin/scene/scene_file.h"
#include "plugin/scene/scene_text.h"

SceneWriteResult writeSceneFile(RunState& run, const SceneSinkWrap& wrap) {
  // The ordering leaves the dense point ids for the numbering; out of memory there leaves the
  // chains as they were, and nothing is written.
  PointIds ids;
  bool ordered = false;
  try {
    orderChains(run, ids);
    ordered = true;
  } catch (...) {
  }
  const void* nul = std::memchr(run.sceneFile, '\0', sizeof run.sceneFile);
  const size_t nameLength = nul != nullptr
                                ? static_cast<size_t>(static_cast<const char*>(nul) - run.sceneFile)
                                : sizeof run.sceneFile;
  if (nameLength == 0) return SceneWriteResult::kNoName;
  if (!ordered) return SceneWriteResult::kNotEnoughMemoryToOrder;

  bool opened = false;
  try {
    SceneFile file;
    if (!file.open(std::filesystem::path(std::string(run.sceneFile, nameLength)))) {
      return SceneWriteResult::kCannotCreate;
    }
    opened = true;
    std::unique_ptr<SceneSink> wrapped = wrap ? wrap(file) : nullptr;
    SceneOutput out(wrapped ? *wrapped : static_cast<SceneSink&>(file));
    numberControlBones(run, std::move(ids));
    writeSceneText(run, out);
    if (file.commit(out.flush())) return SceneWriteResult::kWritten;
  } catch (...) {
    // Memory ran out (nothing else throws here). The file's destructor has removed the
    // temporary by now, so the previous scene is untouched.
    return opened ? SceneWriteResult::kNotEnoughMemoryToWrite
                  : SceneWriteResult::kNotEnoughMemoryToOrder;
  }
  return SceneWriteResult::kCannotWrite;
}
