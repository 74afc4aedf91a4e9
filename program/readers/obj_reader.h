// Wavefront OBJ skeletons: vertices and the f, l and p elements that join them.
#ifndef RIGMINT_PROGRAM_READERS_OBJ_READER_H
#define RIGMINT_PROGRAM_READERS_OBJ_READER_H

#include <string>
#include <string_view>

#include "program/readers/mesh.h"

namespace rigmint {

// Reads OBJ text into one layer, number 0, its points as the file writes them (readMeshBytes
// turns them into the scene's frame). Throws InputError "PATH:LINE: what is wrong".
Mesh readObj(std::string_view text, const std::string& path);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_READERS_OBJ_READER_H
