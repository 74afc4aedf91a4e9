// The threads a command reads a scene back on (rig::SceneThreads): those of the platform, as many
// as the run may use up to a few, where threads run beside the program's own.
#ifndef RIGMINT_PROGRAM_OUTPUTS_SCENE_THREADS_H
#define RIGMINT_PROGRAM_OUTPUTS_SCENE_THREADS_H

#include <cstddef>
#include <functional>

#include "program/rig/scene_reader.h"

namespace rigmint {

rig::SceneThreads sceneThreads();

// Runs work(0) to work(count - 1), each once, on up to `threads` of the platform's threads side
// by side (each takes the next one not yet taken; in turn where threads do not run beside). What
// one throws is thrown once all are done.
void runEachBeside(std::size_t count, unsigned threads,
                   const std::function<void(std::size_t)>& work);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_OUTPUTS_SCENE_THREADS_H
