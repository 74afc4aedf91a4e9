// Writes a run's chains as a scene file.
#ifndef RIGMINT_PLUGIN_SCENE_SCENE_WRITER_H
#define RIGMINT_PLUGIN_SCENE_SCENE_WRITER_H

#include <functional>
#include <memory>

#include "plugin/frame/run_state.h"
#include "plugin/scene/scene_output.h"

// What kept a scene from being written, for the caller to tell the user. The writer itself
// shows nothing: it knows nothing of the host.
enum class SceneFailure {
  kNone,             // written, or nothing asked for (an empty name)
  kCannotCreate,     // the file could not be created
  kCannotWrite,      // writing or putting it in place failed
  kNotEnoughMemory,  // memory ran out while ordering or writing
};

struct SceneWriteResult {
  int code = 0;  // 0: written; 1: nothing written; -1: writing failed
  SceneFailure failure = SceneFailure::kNone;
};

// With every byte for the file passing through the sink that `wrap` puts in front of the
// file's own sink (which it forwards to). For tools and tests: counting, faults.
using SceneSinkWrap = std::function<std::unique_ptr<SceneSink>(SceneSink& file)>;

// Orders the chains, numbers the control bones and writes the scene to run.sceneFile.
// Code 1 when nothing was written: the name is empty (no failure; the chains are ordered all
// the same), the file cannot be created, or memory ran out before the file was opened, while
// ordering the chains for one (they stay in capture order). Code -1 when writing failed or
// memory ran out while writing; the previous file of that name is left as it was. Code 0 when
// the scene was written. Throws nothing.
SceneWriteResult writeSceneFile(RunState& run, const SceneSinkWrap& wrap = nullptr);

#endif  // RIGMINT_PLUGIN_SCENE_SCENE_WRITER_H
