// Ways into the scene parser and the quick tally that only the tests, the fuzz targets and the
// benchmarks take: scenes held in memory, and counting a scene's bones with the parser's checks.
#ifndef RIGMINT_TESTS_RIG_SCENE_READING_H
#define RIGMINT_TESTS_RIG_SCENE_READING_H

#include <string>
#include <string_view>

#include "program/readers/input_file.h"
#include "program/readers/mesh.h"
#include "program/rig/rig.h"
#include "program/rig/scene_reader.h"
#include "program/rig/scene_tally.h"

namespace rigmint::rig {

// The rig of the scene held in `bytes`, read as readSceneFile reads a file; `file` names it in
// messages.
inline Rig readSceneBytes(std::string_view bytes, const std::string& file) {
  Rig rig;
  parseSceneBytes(bytes, file, &rig);
  return rig;
}

// The bones of the scene at `path` by kind, counted by the parser in one pass, keeping no bone
// (parseScene without a rig). Throws SceneError.
inline BoneCounts countSceneBones(const std::string& path) {
  try {
    InputFile input(path);
    return parseScene(input, nullptr);
  } catch (const InputError& e) {
    throw SceneError(e.what());
  }
}

inline BoneCounts countSceneBonesInBytes(std::string_view bytes, const std::string& file) {
  return parseSceneBytes(bytes, file, nullptr);
}

// The quick tally of the scene held in `bytes`, in one piece.
inline BoneCounts tallySceneBonesInBytes(std::string_view bytes, const std::string& file) {
  BoneNameTally tally(file);
  tally.piece(bytes, true);
  return tally.counts();
}

}  // namespace rigmint::rig

#endif  // RIGMINT_TESTS_RIG_SCENE_READING_H
