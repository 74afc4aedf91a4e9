// Reading a skeleton file: the whole file into memory, then the reader its content calls for.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "program/readers/input_file.h"
#include "program/readers/lwo_reader.h"
#include "program/readers/mesh.h"
#include "program/readers/obj_reader.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

// Skeletons are small; anything past this is not one. A 64 MiB OBJ holds some three million
// segments, whose scene runs to about 2 GB; the model, the captured chains and the writer's
// indexes take several times the file's size, which a 32-bit host must still hold.
constexpr uintmax_t kMostBytes = uintmax_t{64} << 20;

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw InputError(shown(path) + ": " + what);
}

// The file's bytes, read straight into one buffer of the file's size when that is known.
struct FileBytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

FileBytes readWhole(InputFile& input) {
  const std::string& path = input.name();
  const std::optional<std::uint64_t> size = input.size();
  if (size && *size > kMostBytes)
    fail(path, "too large (" + std::to_string(*size) + " bytes; at most 64 MiB)");
  // One byte more than the file should hold, so that the end shows without a second read;
  // a file that grows, or a stream, grows the buffer, up to the same limit.
  FileBytes bytes;
  size_t capacity = (size ? static_cast<size_t>(*size) : size_t{1} << 16) + 1;
  bytes.data = std::make_unique_for_overwrite<char[]>(capacity);
  for (;;) {
    bytes.size += input.read(bytes.data.get() + bytes.size, capacity - bytes.size);
    if (bytes.size > kMostBytes) fail(path, "too large (more than 64 MiB)");
    if (bytes.size < capacity) break;
    capacity = std::min<size_t>(capacity * 2, static_cast<size_t>(kMostBytes) + 1);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(grown.get(), bytes.data.get(), bytes.size);
    bytes.data = std::move(grown);
  }
  return bytes;
}

}  // namespace

Mesh readMeshBytes(std::string_view bytes, const std::string& path, ObjUp up) {
  if (bytes.empty()) fail(path, "empty file");
  const std::string named = shown(path);  // how the readers' messages name the file
  if (bytes.starts_with("FORM")) {
    Mesh mesh = readLwo(bytes, named);
    mesh.format = MeshFormat::kLwo;
    mesh.firstPointNumber = 0;
    return mesh;
  }
  // The one place OBJ points enter the scene's frame: every reader of meshes comes through here.
  Mesh mesh = readObj(bytes, named);
  for (MeshLayer& layer : mesh.layers) {
    for (std::array<double, 3>& point : layer.points) point = objPointInScene(point, up);
    for (std::array<double, 3>& normal : layer.normals) normal = objPointInScene(normal, up);
  }
  return mesh;
}

// The file's bytes are freed as soon as the model is built.
Mesh readMeshInput(InputFile& input, ObjUp up) {
  return readMeshBytes(readWhole(input).view(), input.name(), up);
}

Mesh readMeshFile(const std::string& path, ObjUp up) {
  InputFile input(path);
  return readMeshInput(input, up);
}

std::string shownLayerNumbers(const Mesh& mesh) {
  constexpr std::size_t kListed = 30;  // a message stays one readable line
  std::string list;
  for (std::size_t i = 0; i < mesh.layers.size() && i < kListed; ++i)
    list.append(i == 0 ? "" : ", ").append(std::to_string(mesh.layers[i].number + 1));
  if (mesh.layers.size() > kListed)
    list += " and " + std::to_string(mesh.layers.size() - kListed) + " more";
  return list;
}

const MeshLayer& layerForNumber(const Mesh& mesh, int shownNumber, const std::string& path) {
  for (const MeshLayer& layer : mesh.layers) {
    if (layer.number + 1 == shownNumber) return layer;
  }
  fail(path, "no layer " + std::to_string(shownNumber) + "; layers: " + shownLayerNumbers(mesh));
}

}  // namespace rigmint
