#include "program/readers/lwo_reader.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "program/text/reader_text.h"

namespace rigmint {
namespace {

constexpr size_t kHeader = 8;  // ID4 and u32 size, of the FORM and of every chunk

// The unread part of one chunk's data.
struct Chunk {
  std::string_view id;
  size_t header;  // offset of the chunk's ID
  size_t pos;
  size_t end;
  size_t left() const { return end - pos; }
};

class LwoReader {
 public:
  LwoReader(std::string_view bytes, const std::string& path) : bytes_(bytes), path_(path) {}

  Mesh read() {
    if (bytes_.size() < 12)
      fail(0, "truncated FORM header (" + std::to_string(bytes_.size()) + " bytes)");
    const std::string_view type = bytes_.substr(8, 4);
    if (type != "LWOB" && type != "LWO2") {
      fail(8, "unknown format: FORM type " + quoted(type) + " is neither LWOB nor LWO2");
    }
    lwo2_ = type == "LWO2";
    const uint32_t size = be32(4);
    const size_t follow = bytes_.size() - kHeader;
    if (size < 4) fail(4, "FORM size " + std::to_string(size) + " is too small");
    if (size > follow) {
      fail(4, "FORM size " + std::to_string(size) + " runs past the end of the file (" +
                  std::to_string(follow) + " bytes follow)");
    }
    const size_t formEnd = kHeader + size;
    const size_t padded = formEnd + (size & 1);
    if (bytes_.size() > padded) {
      fail(padded, std::to_string(bytes_.size() - padded) + " bytes after the end of the FORM");
    }
    if (!lwo2_) mesh_.layers.push_back(MeshLayer{});

    for (size_t pos = 12; pos < formEnd;) {
      if (formEnd - pos < kHeader) {
        fail(pos, "truncated chunk header (" + std::to_string(formEnd - pos) +
                      " bytes left in the FORM)");
      }
      const uint32_t chunkSize = be32(pos + 4);
      const size_t left = formEnd - pos - kHeader;
      Chunk c{bytes_.substr(pos, 4), pos, pos + kHeader, pos + kHeader + chunkSize};
      if (chunkSize > left) {
        fail(pos, "chunk " + quoted(c.id) + " of " + std::to_string(chunkSize) +
                      " bytes runs past the end of the FORM (" + std::to_string(left) +
                      " bytes left)");
      }
      if (lwo2_) {
        lwo2Chunk(c);
      } else {
        lwobChunk(c);
      }
      pos = c.end + (chunkSize & 1);  // chunks are padded to even length
    }
    if (lwo2_) {
      if (mesh_.layers.empty()) mesh_.layers.push_back(MeshLayer{});
      nameLwo2Polygons();
      giveCornersTheirUvs();
    } else {
      nameLwobPolygons();
    }
    return std::move(mesh_);
  }

 private:
  // A name given to a polygon by index, checked once the whole file is read.
  struct NameRef {
    size_t layer;
    size_t polygon;
    size_t slot;  // 0 surface, 1 part
    uint32_t index;
    size_t offset;
  };

  [[noreturn]] void fail(size_t offset, const std::string& what) const {
    throw InputError(path_ + ": byte " + std::to_string(offset) + ": " + what);
  }

  uint32_t be32(size_t at) const {
    const auto b = [&](size_t i) {
      return static_cast<uint32_t>(static_cast<unsigned char>(bytes_[at + i]));
    };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
  }
  uint16_t be16(size_t at) const {
    const auto b = [&](size_t i) {
      return static_cast<uint16_t>(static_cast<unsigned char>(bytes_[at + i]));
    };
    return static_cast<uint16_t>(b(0) << 8 | b(1));
  }

  void need(const Chunk& c, size_t n, const char* what) const {
    if (c.left() < n) fail(c.pos, std::string(c.id) + " chunk ends inside " + what);
  }
  uint16_t u16(Chunk& c, const char* what) const {
    need(c, 2, what);
    c.pos += 2;
    return be16(c.pos - 2);
  }
  // A variable-length index: two bytes, or four when the first is 0xFF.
  uint32_t vx(Chunk& c, const char* what) const {
    need(c, 2, what);
    if (static_cast<unsigned char>(bytes_[c.pos]) != 0xFF) return u16(c, what);
    need(c, 4, what);
    c.pos += 4;
    return be32(c.pos - 4) & 0x00FFFFFF;
  }
  std::string_view id4(Chunk& c, const char* what) const {
    need(c, 4, what);
    c.pos += 4;
    return bytes_.substr(c.pos - 4, 4);
  }
  // A NUL-terminated string padded to even length.
  std::string s0(Chunk& c, const char* what) const {
    const size_t nul = bytes_.substr(0, c.end).find('\0', c.pos);
    if (nul == std::string_view::npos)
      fail(c.pos, std::string(c.id) + " chunk ends inside " + what);
    std::string s(bytes_.substr(c.pos, nul - c.pos));
    c.pos = std::min(c.end, nul + 1 + ((nul + 1 - c.pos) & 1));
    return s;
  }

  void points(Chunk& c, MeshLayer& layer) {
    if (c.left() % 12 != 0) {
      fail(c.header, "PNTS size " + std::to_string(c.left()) + " is not a multiple of 12");
    }
    layer.points.reserve(layer.points.size() + c.left() / 12);
    for (; c.pos < c.end; c.pos += 12) {
      std::array<double, 3> p;
      for (size_t i = 0; i < 3; ++i) {
        const float f = std::bit_cast<float>(be32(c.pos + 4 * i));
        if (!std::isfinite(f)) fail(c.pos + 4 * i, "non-finite coordinate");
        p[i] = static_cast<double>(f);
      }
      layer.points.push_back(p);
    }
  }

  // Adds a polygon of `count` point indices to `layer`, read after its count at `at`: two
  // bytes each, or variable-length ones, counted from `base` among `available` points. The
  // count is checked against the bytes left (an index takes two bytes at least) first.
  void polygonPoints(Chunk& c, size_t at, uint32_t count, bool variable, size_t base,
                     size_t available, bool face, MeshLayer& layer) const {
    if (c.left() / 2 < count) {
      fail(at, "polygon of " + std::to_string(count) + " points runs past the end of " +
                   std::string(c.id));
    }
    if (face) layer.faces.push_back(static_cast<uint32_t>(layer.polygons.size()));
    layer.polygons.add(PolygonList::kNoNames);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t indexAt = c.pos;
      const uint32_t index = variable ? vx(c, "a point index") : u16(c, "a point index");
      if (index >= available) {
        fail(indexAt, "point index " + std::to_string(index) + " out of range (" +
                          counted(available, "point") + ")");
      }
      layer.polygons.addPoint(static_cast<uint32_t>(base + index));
    }
  }

  // ---- LWOB ----------------------------------------------------------------------------------

  void lwobChunk(Chunk& c) {
    MeshLayer& layer = mesh_.layers.front();
    if (c.id == "PNTS") {
      points(c, layer);
    } else if (c.id == "SRFS") {
      while (c.pos < c.end) names_.push_back(s0(c, "a surface name"));
    } else if (c.id == "POLS") {
      while (c.pos < c.end) lwobPolygon(c, layer, false);
    }
  }

  // numvert, the points, the surface index; a negative surface index means detail polygons
  // follow: a count, then that many polygons.
  void lwobPolygon(Chunk& c, MeshLayer& layer, bool detail) {
    const size_t at = c.pos;
    const uint16_t count = u16(c, "a vertex count");
    polygonPoints(c, at, count, false, 0, layer.points.size(), true, layer);
    const size_t surfaceAt = c.pos;
    const auto surface = static_cast<int16_t>(u16(c, "a surface index"));
    refs_.push_back(
        {0, layer.polygons.size() - 1, 0, static_cast<uint32_t>(std::abs(surface)), surfaceAt});
    if (surface >= 0) return;
    if (detail) fail(surfaceAt, "detail polygon with detail polygons of its own");
    const size_t detailsAt = c.pos;
    const auto details = static_cast<int16_t>(u16(c, "a detail count"));
    if (details < 0) fail(detailsAt, "negative detail count " + std::to_string(details));
    for (int16_t i = 0; i < details; ++i) lwobPolygon(c, layer, true);
  }

  // Each polygon is named by its surface; the polygons of one surface share its name list.
  void nameLwobPolygons() {
    PolygonList& polygons = mesh_.layers.front().polygons;
    constexpr uint32_t kUnlisted = UINT32_MAX;
    std::vector<uint32_t> lists(names_.size(), kUnlisted);
    for (const NameRef& r : refs_) {
      if (r.index < 1 || r.index > names_.size()) {
        fail(r.offset, "surface index " + std::to_string(r.index) + " out of range (" +
                           counted(names_.size(), "surface") + ")");
      }
      uint32_t& list = lists[r.index - 1];
      if (list == kUnlisted) list = nameListOf({names_[r.index - 1]}, polygons);
      polygons.setNames(r.polygon, list);
    }
  }

  // The list of `names` without empty and repeated ones, added to `polygons`.
  static uint32_t nameListOf(std::initializer_list<std::string> names, PolygonList& polygons) {
    std::vector<std::string> list;
    for (const std::string& name : names) addName(list, name);
    return polygons.addNameList(list);
  }

  // ---- LWO2 ----------------------------------------------------------------------------------

  // Points and polygons before the first LAYR belong to an implicit layer 0.
  MeshLayer& currentLayer() {
    if (mesh_.layers.empty()) {
      mesh_.layers.push_back(MeshLayer{});
      layerNumbers_[0] = true;
    }
    return mesh_.layers.back();
  }

  void lwo2Chunk(Chunk& c) {
    if (c.id == "LAYR") {
      const uint16_t number = u16(c, "the layer number");
      if (layerNumbers_[number])
        fail(c.header, "layer number " + std::to_string(number) + " appears twice");
      layerNumbers_[number] = true;
      u16(c, "the layer flags");
      need(c, 12, "the layer pivot");
      c.pos += 12;
      s0(c, "the layer name");
      // An optional parent layer follows; it does not matter here.
      mesh_.layers.emplace_back();
      mesh_.layers.back().number = number;
      pointBase_ = pointCount_ = polygonBase_ = polygonCount_ = 0;
    } else if (c.id == "PNTS") {
      // Polygons refer to the points of the PNTS chunk before them.
      MeshLayer& layer = currentLayer();
      pointBase_ = layer.points.size();
      points(c, layer);
      pointCount_ = layer.points.size() - pointBase_;
    } else if (c.id == "POLS") {
      MeshLayer& layer = currentLayer();
      // FACE polygons close; curves, patches and the rest are open.
      const bool faces = id4(c, "the polygon type") == "FACE";
      polygonBase_ = layer.polygons.size();
      while (c.pos < c.end) {
        const size_t at = c.pos;
        const uint32_t count = u16(c, "a vertex count") & 0x03FFu;  // the top six bits are flags
        polygonPoints(c, at, count, true, pointBase_, pointCount_, faces, layer);
      }
      polygonCount_ = layer.polygons.size() - polygonBase_;
    } else if (c.id == "VMAP" || c.id == "VMAD") {
      textureMap(c);
    } else if (c.id == "TAGS") {
      while (c.pos < c.end) names_.push_back(s0(c, "a tag"));
    } else if (c.id == "PTAG") {
      const std::string_view type = id4(c, "the tag type");
      const size_t slot = type == "SURF" ? 0 : type == "PART" ? 1 : 2;
      if (slot == 2) return;
      currentLayer();
      while (c.pos < c.end) {
        const size_t at = c.pos;
        const uint32_t polygon = vx(c, "a polygon index");
        if (polygon >= polygonCount_) {
          fail(at, "polygon index " + std::to_string(polygon) + " out of range (" +
                       counted(polygonCount_, "polygon") + ")");
        }
        const size_t tagAt = c.pos;
        const uint16_t tag = u16(c, "a tag index");
        refs_.push_back({mesh_.layers.size() - 1, polygonBase_ + polygon, slot, tag, tagAt});
      }
    }
  }

  // A vertex map (VMAP: a value for each point it lists) or a discontinuous one (VMAD: for a
  // point of one polygon). A layer's first texture map (type TXUV) gives its corners their
  // texture coordinates, VMAD before VMAP; other maps, and other texture maps, are passed over.
  void textureMap(Chunk& c) {
    const std::string_view type = id4(c, "the map type");
    const uint16_t dimension = u16(c, "the map dimension");
    const std::string name = s0(c, "the map name");
    if (type != "TXUV") return;
    MeshLayer& layer = currentLayer();
    TextureMaps& maps = textureMaps_.emplace(mesh_.layers.size() - 1, TextureMaps{}).first->second;
    if (!maps.name) maps.name = name;
    if (*maps.name != name) return;
    const bool discontinuous = c.id == "VMAD";
    while (c.pos < c.end) {
      const size_t at = c.pos;
      const uint32_t point = vx(c, "a point index");
      if (point >= pointCount_) {
        fail(at, "point index " + std::to_string(point) + " out of range (" +
                     counted(pointCount_, "point") + ")");
      }
      uint32_t polygon = 0;
      if (discontinuous) {
        const size_t polygonAt = c.pos;
        polygon = vx(c, "a polygon index");
        if (polygon >= polygonCount_) {
          fail(polygonAt, "polygon index " + std::to_string(polygon) + " out of range (" +
                              counted(polygonCount_, "polygon") + ")");
        }
      }
      need(c, 4 * size_t{dimension}, "a map value");
      std::array<double, 2> uv{0, 0};
      for (uint16_t k = 0; k < dimension; ++k) {
        const float f = std::bit_cast<float>(be32(c.pos));
        if (!std::isfinite(f)) fail(c.pos, "non-finite map value");
        if (k < 2) uv[k] = static_cast<double>(f);
        c.pos += 4;
      }
      const auto index = static_cast<uint32_t>(layer.uvs.size());
      layer.uvs.push_back(uv);
      const auto p = static_cast<uint32_t>(pointBase_ + point);
      if (discontinuous) {
        maps.corners[{static_cast<uint32_t>(polygonBase_ + polygon), p}] = index;
      } else {
        maps.points[p] = index;
      }
    }
  }

  // Once every chunk is read: each corner of a layer with a texture map gets its point's value
  // in that map, where the point has one.
  void giveCornersTheirUvs() {
    for (const auto& [l, maps] : textureMaps_) {
      MeshLayer& layer = mesh_.layers[l];
      if (layer.uvs.empty()) continue;
      layer.cornerUvs.assign(layer.polygons.pointReferences(), kNoCornerValue);
      for (size_t i = 0; i < layer.polygons.size(); ++i) {
        const MeshPolygon polygon = layer.polygons[i];
        const size_t first = layer.polygons.firstCorner(i);
        for (size_t k = 0; k < polygon.points.size(); ++k) {
          const uint32_t p = polygon.points[k];
          if (const auto found = maps.corners.find({static_cast<uint32_t>(i), p});
              found != maps.corners.end()) {
            layer.cornerUvs[first + k] = found->second;
          } else if (const auto at = maps.points.find(p); at != maps.points.end()) {
            layer.cornerUvs[first + k] = at->second;
          }
        }
      }
    }
  }

  // Each polygon's names are its surface, then its part; a later tag of a kind replaces an
  // earlier one.
  void nameLwo2Polygons() {
    std::vector<std::vector<std::array<uint32_t, 2>>> tags(mesh_.layers.size());
    constexpr uint32_t kNone = UINT32_MAX;
    for (size_t l = 0; l < tags.size(); ++l)
      tags[l].assign(mesh_.layers[l].polygons.size(), {kNone, kNone});
    for (const NameRef& r : refs_) {
      if (r.index >= names_.size()) {
        fail(r.offset, "tag index " + std::to_string(r.index) + " out of range (" +
                           counted(names_.size(), "tag") + ")");
      }
      tags[r.layer][r.polygon][r.slot] = r.index;
    }
    // The polygons of one surface and part share a name list.
    std::map<std::array<uint32_t, 2>, uint32_t> lists;
    for (size_t l = 0; l < tags.size(); ++l) {
      PolygonList& polygons = mesh_.layers[l].polygons;
      lists.clear();
      for (size_t p = 0; p < tags[l].size(); ++p) {
        const std::array<uint32_t, 2> t = tags[l][p];
        if (t[0] == kNone && t[1] == kNone) continue;
        const auto [it, added] = lists.try_emplace(t, PolygonList::kNoNames);
        if (added) {
          const std::string none;
          it->second = nameListOf(
              {t[0] != kNone ? names_[t[0]] : none, t[1] != kNone ? names_[t[1]] : none}, polygons);
        }
        polygons.setNames(p, it->second);
      }
    }
  }

  std::string_view bytes_;
  const std::string& path_;
  bool lwo2_ = false;
  Mesh mesh_;
  std::vector<std::string> names_;  // LWOB surfaces or LWO2 tags, in file order
  std::vector<NameRef> refs_;
  // The texture map of each layer that has one: its name, its values by point and by corner
  // (polygon, point), as indices into the layer's uvs.
  struct TextureMaps {
    std::optional<std::string> name;
    std::map<uint32_t, uint32_t> points;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> corners;
  };
  std::map<size_t, TextureMaps> textureMaps_;
  std::vector<bool> layerNumbers_ = std::vector<bool>(size_t{1} << 16);  // the numbers taken
  // The current LWO2 layer's latest PNTS and POLS chunks.
  size_t pointBase_ = 0, pointCount_ = 0, polygonBase_ = 0, polygonCount_ = 0;
};

}  // namespace

Mesh readLwo(std::string_view bytes, const std::string& path) {
  return LwoReader(bytes, path).read();
}

}  // namespace rigmint
