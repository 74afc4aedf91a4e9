/*
 * Turns the outcome of writing the scene file into an error message for the user and an integer
 * code for the caller.
 */
#include "plugin/activation/write_scene.h"

#include "plugin/activation/messages.h"

namespace {

const char* failureText(SceneWriteResult result) {
  switch (result) {
    case SceneWriteResult::kWritten:
    case SceneWriteResult::kNoName:
      // Null means silence: writeScene then shows no error, yet still returns the code for the
      // result.
      return nullptr;
    case SceneWriteResult::kCannotCreate:
      return "can not create scene file";
    case SceneWriteResult::kCannotWrite:
      return "can not write scene file";
    case SceneWriteResult::kNotEnoughMemoryToOrder:
    case SceneWriteResult::kNotEnoughMemoryToWrite:
      return kNotEnoughMemory;
  }
  return nullptr;
}

}  // namespace

int writeScene(RunState& run) {
  return writeScene(run, nullptr);
}

int writeScene(RunState& run, const SceneSinkWrap& wrap) {
  const SceneWriteResult result = writeSceneFile(run, wrap);
  if (const char* text = failureText(result)) showError(text, "");
  return sceneWriteCode(result);
}
