// A skeleton mesh as read from a file: layers of points and polygons, with the names a
// selection can refer to.
//
// The polygons of a layer live in shared flat storage: one array of point indices for all of
// them, and name lists that every polygon read under the same names shares. A polygon is seen
// through a MeshPolygon view, valid while its layer lives and is not changed.
#ifndef RIGMINT_PROGRAM_READERS_MESH_H
#define RIGMINT_PROGRAM_READERS_MESH_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rigmint {

// A run of elements in a layer's storage, read only.
template <class T>
class MeshSpan {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using const_iterator = const T*;
  using iterator = const T*;

  MeshSpan() = default;
  MeshSpan(const T* first, const T* last) : first_(first), last_(last) {}

  const T* begin() const { return first_; }
  const T* end() const { return last_; }
  std::size_t size() const { return static_cast<std::size_t>(last_ - first_); }
  bool empty() const { return first_ == last_; }
  const T& operator[](std::size_t i) const { return first_[i]; }
  const T& at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("MeshSpan::at");
    return first_[i];
  }

  friend bool operator==(const MeshSpan& a, const MeshSpan& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  const T* first_ = nullptr;
  const T* last_ = nullptr;
};

// One polygon of a layer.
struct MeshPolygon {
  MeshSpan<uint32_t> points;    // indices into the layer's points, in the polygon's order
  MeshSpan<std::string> names;  // OBJ object and groups, or LWO surface and part
};

// A polygon given whole, for building a small layer by hand.
struct PolygonSpec {
  std::vector<uint32_t> points;
  std::vector<std::string> names;
};

// The polygons of a layer, in file order.
class PolygonList {
 public:
  // Name list 0 is the empty one, the names of every polygon until it is given others.
  static constexpr uint32_t kNoNames = 0;

  PolygonList() = default;
  PolygonList(std::initializer_list<PolygonSpec> polygons) {
    for (const PolygonSpec& p : polygons) {
      add(addNameList(p.names));
      for (const uint32_t point : p.points) addPoint(point);
    }
  }

  std::size_t size() const { return nameList_.size(); }
  bool empty() const { return nameList_.empty(); }
  // The points of all polygons together, a point counted once for each polygon it is in.
  std::size_t pointReferences() const { return points_.size(); }
  MeshPolygon operator[](std::size_t i) const {
    const uint32_t list = nameList_[i];
    return {{points_.data() + pointStart_[i], points_.data() + pointStart_[i + 1]},
            {names_.data() + nameStart_[list], names_.data() + nameStart_[list + 1]}};
  }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = MeshPolygon;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = MeshPolygon;

    const_iterator() = default;
    const_iterator(const PolygonList* list, std::size_t i) : list_(list), i_(i) {}
    MeshPolygon operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++i_;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.i_ == b.i_;
    }

   private:
    const PolygonList* list_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = const_iterator;
  using value_type = MeshPolygon;

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // The name list every polygon of the same names can share. Returns its number; an empty
  // list is kNoNames.
  uint32_t addNameList(const std::vector<std::string>& names) {
    if (names.empty()) return kNoNames;
    names_.insert(names_.end(), names.begin(), names.end());
    nameStart_.push_back(static_cast<uint32_t>(names_.size()));
    return static_cast<uint32_t>(nameStart_.size() - 2);
  }
  std::size_t nameListCount() const { return nameStart_.size() - 1; }
  MeshSpan<std::string> nameList(uint32_t list) const {
    return {names_.data() + nameStart_[list], names_.data() + nameStart_[list + 1]};
  }
  uint32_t nameListOf(std::size_t polygon) const { return nameList_[polygon]; }

  // Starts a polygon with no points yet, named by list `names`; addPoint appends to it.
  void add(uint32_t names) {
    nameList_.push_back(names);
    pointStart_.push_back(pointStart_.back());
  }
  void addPoint(uint32_t point) {
    points_.push_back(point);
    ++pointStart_.back();
  }
  void setNames(std::size_t polygon, uint32_t names) { nameList_[polygon] = names; }
  // Where polygon i's corners start among the points of all polygons (pointReferences()).
  std::size_t firstCorner(std::size_t polygon) const { return pointStart_[polygon]; }
  // Makes every polygon refer to point into[p] wherever it referred to point p.
  void remapPoints(const std::vector<uint32_t>& into) {
    for (uint32_t& point : points_) point = into[point];
  }
  void reserve(std::size_t polygons, std::size_t points) {
    nameList_.reserve(polygons);
    pointStart_.reserve(polygons + 1);
    points_.reserve(points);
  }

 private:
  std::vector<uint32_t> points_;           // every polygon's points, one after the other
  std::vector<uint32_t> pointStart_{0};    // polygon i has points_[start[i], start[i + 1])
  std::vector<uint32_t> nameList_;         // the name list of each polygon
  std::vector<std::string> names_;         // every name list, one after the other
  std::vector<uint32_t> nameStart_{0, 0};  // list k is names_[start[k], start[k + 1])
};

// A corner that the file gives no texture coordinates or normal.
inline constexpr uint32_t kNoCornerValue = UINT32_MAX;

struct MeshLayer {
  int number = 0;  // the file's layer number (the modeler shows number + 1)
  std::vector<std::array<double, 3>> points;
  PolygonList polygons;
  // The polygons read as faces, whose last point closes back onto the first in the file's
  // own terms (OBJ `f`, LWOB polygons, LWO2 polygons of type FACE), ascending. The plug-in
  // makes no segment of that closing edge.
  std::vector<uint32_t> faces;

  // What the file gives the corners of polygons besides their points: OBJ's texture vertices
  // (vt, u and v) and normals (vn, turned into the scene's frame as the points are), LWO2's
  // texture map (its layer's first TXUV VMAP, with the VMAD values of single corners). Each corner
  // list is empty when no corner has a value, else it runs beside the polygons' points
  // (polygon i's corners start at polygons.firstCorner(i)) with an index into uvs or normals,
  // or kNoCornerValue.
  std::vector<std::array<double, 2>> uvs;
  std::vector<std::array<double, 3>> normals;
  std::vector<uint32_t> cornerUvs;
  std::vector<uint32_t> cornerNormals;
};

// What kind of file a mesh was read from.
enum class MeshFormat { kObj, kLwo };

// Which way is up in an OBJ file. OBJ is right-handed; most tools write it with y up, and
// Blender's exporters write z up when asked to (Up = Z, Forward = Y).
enum class ObjUp { kY, kZ };

// The scene's frame is left-handed with y up, and LWO points are in it already. An OBJ point
// (x, y, z) lands at (x, y, -z) from a y-up file and at (x, z, y) from a z-up one, so that a
// drawing keeps its handedness; the coordinate that moves or turns is +0 where it is 0, never
// -0. Every OBJ point a mesh holds went through this.
inline std::array<double, 3> objPointInScene(const std::array<double, 3>& p, ObjUp up) {
  if (up == ObjUp::kZ) return {p[0], p[2], p[1] + 0.0};
  return {p[0], p[1], 0.0 - p[2]};
}

struct Mesh {
  std::vector<MeshLayer> layers;  // file order; never empty after a successful read
  MeshFormat format = MeshFormat::kObj;
  int firstPointNumber = 1;  // the number the file gives a layer's first point: 1 for OBJ
                             // (vertex numbers), 0 for LWO (point indices)
};

// Bad input. what() is the whole one-line message, naming the file and the place:
// "FILE:LINE: what is wrong" for text formats, "FILE: byte OFFSET: what is wrong" for binary.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads an OBJ, LWOB or LWO2 file, recognised by content, its points in the scene's frame (OBJ
// points turned as objPointInScene says, `up` telling which way is up in an OBJ file). Throws
// InputError.
Mesh readMeshFile(const std::string& path, ObjUp up = ObjUp::kY);
// The same from an input opened once (program/readers/input_file.h), a stream too; at most
// 64 MiB either way.
class InputFile;
Mesh readMeshInput(InputFile& input, ObjUp up = ObjUp::kY);

// The same from bytes already in memory; `path` only names the file in messages.
Mesh readMeshBytes(std::string_view bytes, const std::string& path, ObjUp up = ObjUp::kY);

// The layer the modeler shows as layer `shownNumber`, that is the one whose number is
// shownNumber - 1. Throws InputError "PATH: no layer N; layers: 1, 2" when there is none.
const MeshLayer& layerForNumber(const Mesh& mesh, int shownNumber, const std::string& path);

// The layers as the modeler shows them, in file order: "1, 2"; after thirty, "... and 4 more".
std::string shownLayerNumbers(const Mesh& mesh);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_READERS_MESH_H
