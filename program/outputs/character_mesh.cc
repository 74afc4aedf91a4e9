#include "program/outputs/character_mesh.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <new>
#include <ostream>
#include <unordered_map>
#include <unordered_set>

#include "program/host/convert.h"
#include "program/readers/input_file.h"
#include "program/rig/vec3.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

using rig::cross;
using rig::operator-;
using rig::Vec3;

// `v` made unit length, or nothing when it has no direction.
std::optional<Vec3> unit(const Vec3& v) {
  // Scaled first, so that tiny and huge vectors keep their direction.
  if (!rig::finite(v)) return std::nullopt;
  const double big = std::max({std::abs(v[0]), std::abs(v[1]), std::abs(v[2])});
  if (!(big > 0)) return std::nullopt;
  const Vec3 s = {v[0] / big, v[1] / big, v[2] / big};
  const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  return Vec3{s[0] / length, s[1] / length, s[2] / length};
}

// Twice the signed area of the corner a-b-c in the plane: positive where it turns left.
double turn(const std::array<double, 2>& a, const std::array<double, 2>& b,
            const std::array<double, 2>& c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Whether `p` lies in the triangle a-b-c, which turns left, its edges included.
bool inTriangle(const std::array<double, 2>& p, const std::array<double, 2>& a,
                const std::array<double, 2>& b, const std::array<double, 2>& c) {
  return turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0;
}

// The name a part takes from its polygons' names: the last (OBJ's group before its object,
// LWO's part before its surface), or the file's own name.
std::string partName(const MeshSpan<std::string>& names, const std::string& file) {
  if (!names.empty()) return names[names.size() - 1];
  const std::string stem = std::filesystem::path(file).stem().string();
  return stem.empty() ? std::string("mesh") : stem;
}

}  // namespace

const OptionTable<MeshOptions>& meshOptions() {
  static const OptionTable<MeshOptions> table = [] {
    OptionTable<MeshOptions> t;
    t.section("Mesh options");
    t.value("--mesh",
            [](MeshOptions& o, const std::string& n, const std::string& v) {
              if (v.empty()) throw UsageError("option '" + n + "': empty mesh file name");
              o.file = v;
            })
        .describe("FILE",
                  "bind the mesh of FILE (OBJ, LWO) to the bones with automatic weights, for a "
                  "skinned glTF; --up applies to it too",
                  "INPUT itself, once --mesh-layer or --mesh-select is given");
    t.value("--mesh-layer", [](MeshOptions& o, const std::string& n, const std::string& v) {
       o.layer = parseLayer(n, v);
     }).describe("N", "the mesh is the layer shown as layer N", "the first layer of the file");
    t.value(
         "--mesh-select",
         [](MeshOptions& o, const std::string& n, const std::string& v) {
           if (v.empty()) throw UsageError("option '" + n + "': empty name");
           o.selectNames.push_back(v);
         },
         true)
        .describe("NAME",
                  "the mesh is the polygons of the OBJ object or group, or the LWO surface or "
                  "part, NAME",
                  "every face of 3 points or more");
    return t;
  }();
  return table;
}

std::vector<std::array<std::uint32_t, 3>> triangulatePolygon(const std::vector<Vec3>& positions) {
  const std::size_t n = positions.size();
  std::vector<std::array<std::uint32_t, 3>> triangles;
  if (n < 3) return triangles;
  triangles.reserve(n - 2);
  auto fan = [&](const std::vector<std::uint32_t>& corners) {
    for (std::size_t i = 1; i + 1 < corners.size(); ++i)
      triangles.push_back({corners[0], corners[i], corners[i + 1]});
  };
  std::vector<std::uint32_t> left(n);
  for (std::size_t i = 0; i < n; ++i) left[i] = static_cast<std::uint32_t>(i);
  if (n == 3) {
    fan(left);
    return triangles;
  }
  // The polygon's normal (Newell's sum), and the plane of the two other axes than its largest,
  // oriented so that the polygon turns left in it.
  Vec3 normal{0, 0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3& a = positions[i];
    const Vec3& b = positions[(i + 1) % n];
    normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
    normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
    normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k) {
    if (std::abs(normal[k]) > std::abs(normal[axis])) axis = k;
  }
  if (!(std::abs(normal[axis]) > 0) || !std::isfinite(normal[axis])) {
    fan(left);  // no area: any split is as good
    return triangles;
  }
  const int u = (axis + 1) % 3;
  const int v = (axis + 2) % 3;
  const double flip = normal[axis] > 0 ? 1 : -1;
  std::vector<std::array<double, 2>> flat(n);
  for (std::size_t i = 0; i < n; ++i) flat[i] = {positions[i][u] * flip, positions[i][v]};

  // Ear clipping: cut off a corner that turns left with no other corner in its triangle.
  // Only corners that turn right (reflex) can lie in an ear, so they alone are looked at, and
  // once none is left the rest is convex and split as a fan.
  auto reflex = [&](std::size_t at) {
    const std::size_t m = left.size();
    return turn(flat[left[(at + m - 1) % m]], flat[left[at]], flat[left[(at + 1) % m]]) <= 0;
  };
  std::vector<bool> isReflex(n);
  std::size_t reflexCount = 0;
  for (std::size_t i = 0; i < n; ++i) reflexCount += (isReflex[i] = reflex(i)) ? 1 : 0;
  std::size_t start = 0;
  while (left.size() > 3 && reflexCount > 0) {
    const std::size_t m = left.size();
    std::size_t ear = m;
    for (std::size_t k = 0; k < m && ear == m; ++k) {
      const std::size_t at = (start + k) % m;
      if (isReflex[left[at]]) continue;
      const std::uint32_t a = left[(at + m - 1) % m], b = left[at], c = left[(at + 1) % m];
      bool empty = true;
      for (std::size_t j = 0; j < m && empty; ++j) {
        const std::uint32_t p = left[j];
        if (p == a || p == b || p == c || !isReflex[p]) continue;
        // A corner at the place of one of the ear's own (where a polygon touches itself) does
        // not block it.
        const auto& q = flat[p];
        if (q == flat[a] || q == flat[b] || q == flat[c]) continue;
        empty = !inTriangle(q, flat[a], flat[b], flat[c]);
      }
      if (empty) ear = at;
    }
    if (ear == m) {
      // No ear (the polygon crosses itself, or rounding): cut the corner that turns left the
      // most, or the first, so that every corner is still covered.
      ear = 0;
      double best = -HUGE_VAL;
      for (std::size_t at = 0; at < m; ++at) {
        const double t =
            turn(flat[left[(at + m - 1) % m]], flat[left[at]], flat[left[(at + 1) % m]]);
        if (t > best) best = t, ear = at;
      }
    }
    triangles.push_back({left[(ear + m - 1) % m], left[ear], left[(ear + 1) % m]});
    if (isReflex[left[ear]]) --reflexCount;
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(ear));
    // The two neighbours may have turned convex.
    const std::size_t after = ear % left.size();
    const std::size_t before = (after + left.size() - 1) % left.size();
    for (const std::size_t at : {before, after}) {
      const bool now = reflex(at);
      if (isReflex[left[at]] != now) {
        reflexCount += now ? 1 : 0;
        reflexCount -= now ? 0 : 1;
        isReflex[left[at]] = now;
      }
    }
    start = before;
  }
  // What is left turns left at every corner: a fan from the first.
  fan(left);
  return triangles;
}

CharacterMesh readCharacter(const std::string& skeletonFile, const MeshOptions& options, ObjUp up) {
  CharacterMesh character;
  character.file = options.file.value_or(skeletonFile);
  const std::string& file = character.file;
  const Mesh mesh = readMeshFile(file, up);
  const MeshLayer& layer = chooseLayer(mesh, options.layer, file);
  character.layer = layer.number + 1;
  const std::string where = shown(file) + ": layer " + std::to_string(character.layer);

  // Every name asked for must name polygons: a mesh that quietly lacks a part is worse than
  // none.
  if (!options.selectNames.empty()) {
    std::unordered_set<std::string_view> present;
    for (std::size_t list = 0; list < layer.polygons.nameListCount(); ++list) {
      for (const std::string& name : layer.polygons.nameList(static_cast<uint32_t>(list)))
        present.insert(name);
    }
    for (const std::string& name : options.selectNames) {
      if (!present.contains(name))
        throw InputError(where + " has no polygon named " + shown(name) + " (--mesh-select)");
    }
  }
  const std::vector<bool> chosen = initialSelection(layer, options.selectNames);
  // Faces only: OBJ's lines and points, and LWO2's curves and bones, are no surface.
  std::vector<bool> face(layer.polygons.size());
  for (const uint32_t f : layer.faces) face[f] = true;

  constexpr std::uint32_t kUnused = UINT32_MAX;
  std::vector<std::uint32_t> meshPoint(layer.points.size(), kUnused);
  std::map<std::string, std::size_t> partOf;
  std::vector<Vec3> corners;
  for (std::size_t i = 0; i < layer.polygons.size(); ++i) {
    const MeshPolygon polygon = layer.polygons[i];
    if (!chosen[i] || !face[i] || polygon.points.size() < 3) continue;
    ++character.polygons;
    const std::string name = partName(polygon.names, file);
    const auto [at, added] = partOf.try_emplace(name, character.parts.size());
    if (added) character.parts.push_back({name, {}});
    CharacterPart& part = character.parts[at->second];
    corners.clear();
    for (const uint32_t p : polygon.points) corners.push_back(layer.points[p]);
    const std::size_t first = layer.polygons.firstCorner(i);
    auto corner = [&](std::uint32_t k) {
      const uint32_t p = polygon.points[k];
      if (meshPoint[p] == kUnused) {
        meshPoint[p] = static_cast<std::uint32_t>(character.points.size());
        character.points.push_back(layer.points[p]);
        character.filePoints.push_back(p);
      }
      CharacterCorner c;
      c.point = meshPoint[p];
      if (!layer.cornerNormals.empty()) c.normal = layer.cornerNormals[first + k];
      if (!layer.cornerUvs.empty()) c.uv = layer.cornerUvs[first + k];
      return c;
    };
    for (const auto& t : triangulatePolygon(corners))
      part.triangles.push_back({corner(t[0]), corner(t[1]), corner(t[2])});
  }
  if (character.polygons == 0) {
    throw InputError(where + " has no face of 3 or more points" +
                     (options.selectNames.empty() ? std::string() : " of the names given") +
                     " to make the mesh of");
  }
  // glTF holds single floats: a point beyond them would be written as no number at all.
  for (std::size_t p = 0; p < character.points.size(); ++p) {
    const Vec3& at = character.points[p];
    if (std::any_of(at.begin(), at.end(),
                    [](double c) { return std::abs(c) > std::numeric_limits<float>::max(); })) {
      throw InputError(where + ": point " +
                       std::to_string(character.filePoints[p] + mesh.firstPointNumber) +
                       " of the mesh lies beyond the single-precision numbers glTF holds");
    }
  }
  character.normals = layer.normals;
  character.uvs = layer.uvs;
  return character;
}

BoundCharacter bindCharacter(const CharacterMesh& mesh, const exporter::Armature& armature) {
  BoundCharacter bound;
  bind::Mesh heatMesh;
  heatMesh.positions.reserve(mesh.points.size());
  for (const Vec3& p : mesh.points) heatMesh.positions.push_back(exporter::toRightHanded(p));
  for (const CharacterPart& part : mesh.parts) {
    for (const auto& t : part.triangles)
      heatMesh.triangles.push_back({t[0].point, t[1].point, t[2].point});
  }
  std::vector<bind::Bone> bones;
  bones.reserve(armature.bones.size());
  for (const exporter::ArmatureBone& b : armature.bones) bones.push_back({b.start, b.end});
  bound.binding = bind::bindByBoneHeat(heatMesh, bones);

  // Smooth normals: each triangle's area-weighted normal summed at its points, and the sums of
  // the points at one position shared, so that a seam shades as one surface.
  std::vector<Vec3> pointSum(mesh.points.size(), Vec3{0, 0, 0});
  for (const auto& t : heatMesh.triangles) {
    const Vec3& a = heatMesh.positions[t[0]];
    const Vec3 n = cross(heatMesh.positions[t[1]] - a, heatMesh.positions[t[2]] - a);
    for (const std::uint32_t p : t) {
      for (int k = 0; k < 3; ++k) pointSum[p][k] += n[k];
    }
  }
  std::map<Vec3, Vec3> atPosition;
  for (std::size_t p = 0; p < pointSum.size(); ++p) {
    Vec3& sum = atPosition.try_emplace(heatMesh.positions[p], Vec3{0, 0, 0}).first->second;
    for (int k = 0; k < 3; ++k) sum[k] += pointSum[p][k];
  }
  std::vector<Vec3> smooth(mesh.points.size());
  for (std::size_t p = 0; p < smooth.size(); ++p)
    smooth[p] = unit(atPosition[heatMesh.positions[p]]).value_or(Vec3{0, 1, 0});
  std::vector<std::optional<Vec3>> fileNormals;
  for (const Vec3& n : mesh.normals) fileNormals.push_back(unit(exporter::toRightHanded(n)));

  for (const CharacterPart& part : mesh.parts) {
    exporter::SkinnedPart& out = bound.skinned.parts.emplace_back();
    out.name = part.name;
    const bool hasUvs =
        std::any_of(part.triangles.begin(), part.triangles.end(), [](const auto& t) {
          return std::any_of(t.begin(), t.end(),
                             [](const CharacterCorner& c) { return c.uv != kNoCornerValue; });
        });
    // A vertex of glTF for each point with each normal and texture coordinates it has.
    std::map<std::array<std::uint32_t, 3>, std::uint32_t> vertexOf;
    for (const auto& t : part.triangles) {
      std::array<std::uint32_t, 3> triangle{};
      for (int k = 0; k < 3; ++k) {
        const CharacterCorner& c = t[k];
        const bool fileNormal = c.normal != kNoCornerValue && fileNormals[c.normal];
        const std::array<std::uint32_t, 3> key = {c.point, fileNormal ? c.normal : kNoCornerValue,
                                                  c.uv};
        const auto [at, added] =
            vertexOf.try_emplace(key, static_cast<std::uint32_t>(out.positions.size()));
        if (added) {
          out.positions.push_back(heatMesh.positions[c.point]);
          out.normals.push_back(fileNormal ? *fileNormals[c.normal] : smooth[c.point]);
          if (hasUvs) {
            out.uvs.push_back(c.uv != kNoCornerValue ? mesh.uvs[c.uv] : exporter::Vec2{0, 0});
          }
          const bind::Influences& w = bound.binding.weights[c.point];
          exporter::VertexWeights vw;
          for (int i = 0; i < exporter::kMaxVertexBones && i < bind::kMaxInfluences; ++i) {
            vw.bone[i] = w.bone[i];
            vw.weight[i] = w.weight[i];
          }
          out.weights.push_back(vw);
        }
        triangle[k] = at->second;
      }
      out.triangles.push_back(triangle);
    }
  }
  return bound;
}

bool meshReadable(const std::string& input, const MeshOptions& options, const char* command,
                  const Invocation& call) {
  // The mesh comes from INPUT itself, without --mesh or with --mesh naming it again.
  if (!options.given() || (options.file && *options.file != input)) return true;
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(input, ec);
  if (input != InputFile::kStandardInput &&
      (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)))
    return true;
  call.err << usageMessage(
                  shown(InputFile::nameOf(input)) +
                      (options.file ? " is read once, for INPUT: --mesh can not read it again"
                                    : " is read once, for the skeleton: give the mesh "
                                      "with --mesh FILE"),
                  command)
           << '\n';
  return false;
}

int readCharacterFor(const std::string& input, bool inputIsScene, const MeshOptions& options,
                     ObjUp up, const char* command, const Invocation& call,
                     std::optional<CharacterMesh>& character) {
  if (!options.given()) return kExitOk;
  if (inputIsScene && !options.file) {
    call.err << usageMessage(shown(input) +
                                 " is a scene, which holds no mesh: give the mesh with --mesh FILE",
                             command)
             << '\n';
    return kExitUsage;
  }
  try {
    character = readCharacter(input, options, up);
  } catch (const InputError& e) {
    call.err << inputMessage(e.what()) << '\n';
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    call.err << "rigmint: not enough memory to read " << shown(options.file.value_or(input))
             << '\n';
    return kExitFailed;
  }
  return kExitOk;
}

std::string vertexCount(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " vertex" : " vertices");
}

void warnOfFallbacks(const CharacterMesh& mesh, const bind::BindingReport& report,
                     std::ostream& err) {
  for (const bind::Fallback& f : report.fallbacks) {
    err << "rigmint: warning: " << shown(mesh.file) << ": connected part " << f.part + 1 << " of "
        << report.parts << " (" << vertexCount(f.vertices)
        << ") took the nearest bones' weights: " << shown(f.reason) << '\n';
  }
}

}  // namespace rigmint
