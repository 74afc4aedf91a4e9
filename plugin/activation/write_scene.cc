#include "plugin/activation/write_scene.h"

#include "plugin/activation/messages.h"

namespace {

const char* failureText(SceneFailure failure) {
  switch (failure) {
    case SceneFailure::kNone:
      return nullptr;
    case SceneFailure::kCannotCreate:
      return "can not create scene file";
    case SceneFailure::kCannotWrite:
      return "can not write scene file";
    case SceneFailure::kNotEnoughMemory:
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
  if (const char* text = failureText(result.failure)) showError(text, "");
  return result.code;
}
