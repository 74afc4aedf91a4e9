// A skeleton mesh as read from a file: layers of points and polygons, with the names a
// selection can refer to.
#ifndef RIGMINT_HEADLESS_READERS_MESH_H
#define RIGMINT_HEADLESS_READERS_MESH_H

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rigmint {

struct MeshPolygon {
  std::vector<uint32_t> points;    // indices into the layer's points, in the polygon's order
  std::vector<std::string> names;  // OBJ object and groups, or LWO surface and part
};

struct MeshLayer {
  int number = 0;  // the file's layer number (the modeler shows number + 1)
  std::vector<std::array<double, 3>> points;
  std::vector<MeshPolygon> polygons;  // file order
};

struct Mesh {
  std::vector<MeshLayer> layers;  // file order; never empty after a successful read
};

// Bad input. what() is the whole one-line message, naming the file and the place:
// "FILE:LINE: what is wrong" for text formats, "FILE: byte OFFSET: what is wrong" for binary.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads an OBJ, LWOB or LWO2 file, recognised by content. Throws InputError.
Mesh readMeshFile(const std::string& path);

// The same from bytes already in memory; `path` only names the file in messages.
Mesh readMeshBytes(std::string_view bytes, const std::string& path);

// The layer the modeler shows as layer `shownNumber`, that is the one whose number is
// shownNumber - 1. Throws InputError "PATH: no layer N; layers: 1, 2" when there is none.
const MeshLayer& layerForNumber(const Mesh& mesh, int shownNumber, const std::string& path);

// The layers as the modeler shows them, in file order: "1, 2".
std::string shownLayerNumbers(const Mesh& mesh);

}  // namespace rigmint

#endif  // RIGMINT_HEADLESS_READERS_MESH_H
