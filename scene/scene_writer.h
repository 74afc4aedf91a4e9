// Writes a run's chains as a scene file.
#ifndef RIGMINT_SCENE_SCENE_WRITER_H
#define RIGMINT_SCENE_SCENE_WRITER_H

#include <functional>
#include <memory>

#include "frame/run_state.h"
#include "scene/scene_output.h"

// Orders the chains, numbers the control bones and writes the scene to run.sceneFile.
// Returns 1 when nothing was written: the name is empty (silently; the chains are ordered all
// the same), the file cannot be created ("can not create scene file" is shown), or memory ran out
// before the file was opened, while ordering the chains for one (they stay in capture order).
// Returns -1 when writing failed ("can not write scene file" is shown) or memory ran out while
// writing; the previous file of that name is left as it was. Memory running out shows
// "not enough memory". Returns 0 when the scene was written. Throws nothing.
int writeScene(RunState& run);

// The same, with every byte for the file passing through the sink that `wrap` puts in front of
// the file's own sink (which it forwards to). For tools and tests: counting, faults.
using SceneSinkWrap = std::function<std::unique_ptr<SceneSink>(SceneSink& file)>;
int writeScene(RunState& run, const SceneSinkWrap& wrap);

#endif  // RIGMINT_SCENE_SCENE_WRITER_H
