// Writes a run's chains as a scene file.
#ifndef RIGMINT_PLUGIN_SCENE_SCENE_WRITER_H
#define RIGMINT_PLUGIN_SCENE_SCENE_WRITER_H

#include <functional>
#include <memory>

#include "plugin/frame/run_state.h"
#include "plugin/scene/scene_output.h"

// How writing a scene ended, and so what the caller tells the user. The writer itself shows
// nothing: it knows nothing of the host.
enum class SceneWriteResult {
  kWritten,
  kNoName,                  // nothing asked for: the name is empty
  kCannotCreate,            // the file could not be created
  kNotEnoughMemoryToOrder,  // memory ran out ordering the chains, before the file was opened
  kCannotWrite,             // writing or putting it in place failed
  kNotEnoughMemoryToWrite,  // memory ran out while writing
};

// The activation's code for `result`: 0 written; 1 nothing written (no name, no file, or no
// memory before the file was opened); -1 writing failed.
constexpr int sceneWriteCode(SceneWriteResult result) {
  switch (result) {
    case SceneWriteResult::kWritten:
      return 0;
    case SceneWriteResult::kNoName:
    case SceneWriteResult::kCannotCreate:
    case SceneWriteResult::kNotEnoughMemoryToOrder:
      return 1;
    case SceneWriteResult::kCannotWrite:
    case SceneWriteResult::kNotEnoughMemoryToWrite:
      return -1;
  }
  return -1;
}

// With every byte for the file passing through the sink that `wrap` puts in front of the
// file's own sink (which it forwards to). For tools and tests: counting, faults.
using SceneSinkWrap = std::function<std::unique_ptr<SceneSink>(SceneSink& file)>;

// Orders the chains, numbers the control bones and writes the scene to run.sceneFile. Nothing
// is written when the name is empty (the chains are ordered all the same), the file cannot be
// created, or memory ran out ordering the chains for one (they stay in capture order). When
// writing fails or memory runs out while writing, the previous file of that name is left as it
// was. Throws nothing.
SceneWriteResult writeSceneFile(RunState& run, const SceneSinkWrap& wrap = nullptr);

#endif  // RIGMINT_PLUGIN_SCENE_SCENE_WRITER_H
