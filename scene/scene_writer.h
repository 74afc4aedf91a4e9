// Writes a run's chains as a scene file.
#ifndef RIGMINT_SCENE_SCENE_WRITER_H
#define RIGMINT_SCENE_SCENE_WRITER_H

#include <functional>
#include <memory>

#include "frame/run_state.h"
#include "scene/scene_output.h"

// Orders the chains, numbers the control bones and writes the scene to run.sceneFile.
// Returns 1 when nothing was written: the name is empty (silently; the chains are ordered all
// the same), the file cannot be created, or memory ran out while ordering the chains (they stay in
// capture order; "can not create scene file" is shown for both). Returns -1 when
// writing failed ("can not write scene file" is shown; the previous file of that name is left as
// it was). Returns 0 when the scene was written. Throws nothing.
int writeScene(RunState& run);

// The same, with every byte for the file passing through the sink that `wrap` puts in front of
// the file's own sink (which it forwards to). For tools and tests: counting, faults.
using SceneSinkWrap = std::function<std::unique_ptr<SceneSink>(SceneSink& file)>;
int writeScene(RunState& run, const SceneSinkWrap& wrap);

#endif  // RIGMINT_SCENE_SCENE_WRITER_H
