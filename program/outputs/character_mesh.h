// The character a skeleton moves: a mesh chosen with --mesh, --mesh-layer and --mesh-select
// (in the skeleton's own file or another), made into triangles and bound to the bones of a
// scene's armature with automatic weights, for convert's glTF, inspect's binding section and
// preview's colours.
//
//   readCharacter    read the file, choose the layer and polygons   bad input: InputError (exit 2)
//   bindCharacter    weights for the armature's bones, and the skinned mesh glTF takes
#ifndef RIGMINT_PROGRAM_OUTPUTS_CHARACTER_MESH_H
#define RIGMINT_PROGRAM_OUTPUTS_CHARACTER_MESH_H

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "program/bind/bone_heat.h"
#include "program/export/armature.h"
#include "program/export/skinned_mesh.h"
#include "program/host/invocation.h"
#include "program/host/options.h"
#include "program/readers/mesh.h"

namespace rigmint {

struct MeshOptions {
  std::optional<std::string> file;       // --mesh FILE; else the skeleton's file
  std::optional<int> layer;              // --mesh-layer N, as the modeler numbers layers
  std::vector<std::string> selectNames;  // --mesh-select NAME...; empty: every polygon

  bool given() const { return file || layer || !selectNames.empty(); }
};

// --mesh, --mesh-layer, --mesh-select.
const OptionTable<MeshOptions>& meshOptions();

// One corner of a triangle: a point of the mesh and what the file gives that corner.
struct CharacterCorner {
  std::uint32_t point = 0;                // into CharacterMesh::points
  std::uint32_t normal = kNoCornerValue;  // into CharacterMesh::normals
  std::uint32_t uv = kNoCornerValue;      // into CharacterMesh::uvs
};

struct CharacterPart {
  std::string name;  // the last name of its polygons (OBJ group or object, LWO part or surface)
  std::vector<std::array<CharacterCorner, 3>> triangles;
};

// The chosen polygons as triangles, in the scene's frame, as the readers give every position.
struct CharacterMesh {
  std::string file;
  int layer = 1;                               // as the modeler shows it
  std::vector<std::array<double, 3>> points;   // only those the triangles use, in file order
  std::vector<std::uint32_t> filePoints;       // each point's index in the file's layer
  std::vector<std::array<double, 3>> normals;  // the file's own, scene frame
  std::vector<std::array<double, 2>> uvs;      // the file's own
  std::vector<CharacterPart> parts;            // in the order of their first polygon
  std::size_t polygons = 0;                    // the chosen faces of 3 points or more
};

// Reads the mesh of `options` (its file, else `skeletonFile`; an OBJ file with `up` up, as the
// skeleton), its layer (default: the first) and its faces of 3 points or more among the polygons
// named (default: all), each split into triangles. Throws InputError naming the file and the
// place for a file that can not be read, a layer it lacks, a name no polygon of the layer has,
// or no polygon to make triangles of.
CharacterMesh readCharacter(const std::string& skeletonFile, const MeshOptions& options, ObjUp up);

// Splits the polygon of `positions` (in its order) into positions.size() - 2 triangles of
// corner indices into it, turning the way the polygon turns, concave polygons too.
std::vector<std::array<std::uint32_t, 3>> triangulatePolygon(
    const std::vector<std::array<double, 3>>& positions);

struct BoundCharacter {
  bind::Binding binding;          // one row per point of the mesh; bones are the armature's
  exporter::SkinnedMesh skinned;  // for glTF: right-handed, as the armature
};

// Binds `mesh` to the bones of `armature` (every bone carries weight; its tips and the root do
// not): the points go through the armature's axis rule, the parts become glTF pieces with the
// file's normals where it gives them (smooth ones, shared by the points at one position,
// elsewhere) and its texture coordinates where it has them.
BoundCharacter bindCharacter(const CharacterMesh& mesh, const exporter::Armature& armature);

// For a command that takes the mesh options: reads the character of `options` into `character`
// when they are given, for `input`, a skeleton or (`inputIsScene`) a scene, which holds no mesh:
// the mesh must then come with --mesh. Tells a failure on call.err and returns the exit status.
// `command` names the command whose help a usage error points to.
int readCharacterFor(const std::string& input, bool inputIsScene, const MeshOptions& options,
                     ObjUp up, const char* command, const Invocation& call,
                     std::optional<CharacterMesh>& character);

// Whether the mesh of `options` can be read for the skeleton or scene `input`: not from the
// skeleton itself, nor by --mesh naming `input` again, when that is a stream (standard input,
// a pipe), which is read once, for INPUT. Tells why not on call.err (exit status 2).
bool meshReadable(const std::string& input, const MeshOptions& options, const char* command,
                  const Invocation& call);

// "1 vertex", "3 vertices"
std::string vertexCount(std::size_t n);

// One warning on `err` for each part of the mesh that took fallback weights, naming the file.
void warnOfFallbacks(const CharacterMesh& mesh, const bind::BindingReport& report,
                     std::ostream& err);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_OUTPUTS_CHARACTER_MESH_H
