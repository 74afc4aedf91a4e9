// glTF 2.0, as text with its buffer embedded (.gltf) or binary (.glb): a joint node at the start
// of every bone, +y along the bone, under one root node; a tip joint at the end of every bone
// whose children do not all start there; a skin with the exact inverse bind matrices; and the
// skeleton drawn as lines skinned to the joints.
#ifndef RIGMINT_PROGRAM_EXPORT_GLTF_WRITER_H
#define RIGMINT_PROGRAM_EXPORT_GLTF_WRITER_H

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "program/export/armature.h"
#include "program/rig/run_each.h"

namespace rigmint::exporter {

// The most joints one skin can address (16-bit joint indices).
inline constexpr std::size_t kMaxGltfJoints = 65536;

struct SkinnedMesh;

// Writes `armature` to `out`. Throws ExportError for an armature with no bones or with more
// than kMaxGltfJoints joints (bones and tips), before writing anything. With `skinned`, that
// mesh, skinned to the bones, is written instead of the skeleton's drawing. Without `tips`, no
// tip joints: exactly one joint per bone.
void writeGltf(const Armature& armature, std::ostream& out, bool binary,
               const SkinnedMesh* skinned = nullptr, bool tips = true);

// The same bytes, handed back whole. Throws as writeGltf does.
std::string gltfBytes(const Armature& armature, bool binary, const SkinnedMesh* skinned = nullptr,
                      bool tips = true);

// The same bytes as pieces to be written one after the other, so that no one string holds them
// all. The joints' nodes and matrices and the text's base64 are made in parts of a few thousand
// through `runEach`: the pieces are the same whatever order the parts are made in. Throws as
// writeGltf does.
std::vector<std::string> gltfPieces(const Armature& armature, bool binary,
                                    const SkinnedMesh* skinned = nullptr, bool tips = true,
                                    const rig::RunEach& runEach = {});

// The refusal writeGltf makes of a rig too large for it, told before its armature is built:
// throws ExportError when an armature of `bones` bones can not fit. With tips, every armature
// has a tip at one bone at least, so `bones` plus one joints are the fewest it needs.
void refuseOversizedGltf(std::size_t bones, bool tips = true);

}  // namespace rigmint::exporter

#endif  // RIGMINT_PROGRAM_EXPORT_GLTF_WRITER_H
