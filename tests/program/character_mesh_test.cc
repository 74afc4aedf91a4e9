#include "program/outputs/character_mesh.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_rigmint.h"

namespace rigmint {
namespace {

using Vec3 = std::array<double, 3>;
using ::testing::HasSubstr;

Vec3 minus(const Vec3& a, const Vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A polygon drawn in the plane, then set in space: (x, y) becomes origin + x * u + y * v.
std::vector<Vec3> inSpace(const std::vector<std::array<double, 2>>& flat, const Vec3& u,
                          const Vec3& v) {
  std::vector<Vec3> out;
  for (const auto& p : flat) {
    out.push_back({0.5 + p[0] * u[0] + p[1] * v[0], -2 + p[0] * u[1] + p[1] * v[1],
                   3 + p[0] * u[2] + p[1] * v[2]});
  }
  return out;
}

// Every polygon comes out as n - 2 triangles that each turn the polygon's way (none flipped)
// and together cover its area exactly (none missing, none twice), convex or not, in any plane.
TEST(Triangulation, SplitsPolygonsWithoutFlippedOrMissingTriangles) {
  const struct {
    const char* name;
    std::vector<std::array<double, 2>> flat;  // counter-clockwise
    double area;
  } shapes[] = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1},
      {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3},
      {"arrow", {{0, 0}, {2, 1}, {0, 2}, {1, 1}}, 1},
      {"comb",
       {{0, 0},
        {5, 0},
        {5, 2},
        {4, 2},
        {4, 1},
        {3, 1},
        {3, 2},
        {2, 2},
        {2, 1},
        {1, 1},
        {1, 2},
        {0, 2}},
       8},
      {"star",
       {{0, 3},
        {-1, 1},
        {-3, 1},
        {-1.5, -0.5},
        {-2, -3},
        {0, -1.5},
        {2, -3},
        {1.5, -0.5},
        {3, 1},
        {1, 1}},
       0},  // area measured below
      {"straight run", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}}, 2},
      {"octagon", {{2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}, {1, 0}}, 7},
  };
  const Vec3 planes[][2] = {{{1, 0, 0}, {0, 1, 0}},       // z up
                            {{0, 1, 0}, {1, 0, 0}},       // the same turned over: clockwise
                            {{0.6, 0.8, 0}, {0, 0, 1}}};  // upright, turned about y
  for (const auto& shape : shapes) {
    double area = 0;  // the shoelace sum
    for (std::size_t i = 0; i < shape.flat.size(); ++i) {
      const auto& a = shape.flat[i];
      const auto& b = shape.flat[(i + 1) % shape.flat.size()];
      area += (a[0] * b[1] - b[0] * a[1]) / 2;
    }
    ASSERT_GT(area, 0) << shape.name;
    if (shape.area != 0) {
      ASSERT_DOUBLE_EQ(area, shape.area) << shape.name;
    }
    for (const auto& plane : planes) {
      SCOPED_TRACE(::testing::Message() << shape.name << " in plane " << plane[0][0]);
      const std::vector<Vec3> polygon = inSpace(shape.flat, plane[0], plane[1]);
      const Vec3 facing = cross(plane[0], plane[1]);  // the way the polygon turns
      const auto triangles = triangulatePolygon(polygon);
      ASSERT_EQ(triangles.size(), polygon.size() - 2);
      double covered = 0;
      for (const auto& t : triangles) {
        ASSERT_TRUE(t[0] < polygon.size() && t[1] < polygon.size() && t[2] < polygon.size());
        const double twice =
            dot(cross(minus(polygon[t[1]], polygon[t[0]]), minus(polygon[t[2]], polygon[t[0]])),
                facing);
        EXPECT_GE(twice, -1e-12) << "flipped " << t[0] << " " << t[1] << " " << t[2];
        covered += std::abs(twice) / 2;
      }
      EXPECT_NEAR(covered, area, 1e-9);
    }
  }
  EXPECT_TRUE(triangulatePolygon({{0, 0, 0}, {1, 0, 0}}).empty());
  // No area at all: still n - 2 triangles, so that no corner goes missing.
  EXPECT_EQ(triangulatePolygon({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}).size(), 2u);
}

class CharacterFiles : public testing::WorkDir {
 protected:
  // A skeleton of two chains and a mesh of two parts: a quad with texture coordinates and a
  // triangle with its own normals, a line among them that is no face.
  void SetUp() override {
    testing::writeFile(dir_ / "figure.obj",
                       "v 0 0 0\nv 0 1 0\nv 0 2 0\nv 1 1 0\n"
                       "v -1 0 1\nv 1 0 1\nv 1 2 1\nv -1 2 1\nv 0 3 1\n"
                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                       "o Bones\nl 1 2 3\nl 2 4\n"
                       "o Body\ng Torso\nf 5/1 6/2 7/3 8/4\nl 5 7\n"
                       "g Head\nf 8//1 7//1 9//1\n");
  }
};

TEST_F(CharacterFiles, ReadsTheChosenPolygonsAsTrianglesByPart) {
  MeshOptions options;
  options.selectNames = {"Body"};
  const CharacterMesh mesh = readCharacter((dir_ / "figure.obj").string(), options, ObjUp::kY);
  EXPECT_EQ(mesh.layer, 1);
  EXPECT_EQ(mesh.polygons, 2u);
  ASSERT_EQ(mesh.parts.size(), 2u);
  EXPECT_EQ(mesh.parts[0].name, "Torso");
  EXPECT_EQ(mesh.parts[1].name, "Head");
  EXPECT_EQ(mesh.parts[0].triangles.size(), 2u);
  EXPECT_EQ(mesh.parts[1].triangles.size(), 1u);
  // Only the points the triangles use, in the scene's frame (z turned).
  ASSERT_EQ(mesh.points.size(), 5u);
  EXPECT_EQ(mesh.points[0], (Vec3{-1, 0, -1}));
  EXPECT_THAT(mesh.filePoints, ::testing::ElementsAre(4, 5, 6, 7, 8));
  std::set<std::uint32_t> uvs, normals;
  for (const auto& t : mesh.parts[0].triangles) {
    for (const CharacterCorner& c : t) {
      uvs.insert(c.uv);
      EXPECT_EQ(c.normal, kNoCornerValue);
    }
  }
  for (const CharacterCorner& c : mesh.parts[1].triangles[0]) normals.insert(c.normal);
  EXPECT_THAT(uvs, ::testing::ElementsAre(0, 1, 2, 3));
  EXPECT_THAT(normals, ::testing::ElementsAre(0));
  EXPECT_EQ(mesh.normals.at(0), (Vec3{0, 0, -1}));
}

TEST_F(CharacterFiles, MeshOptionsThatNameNoTrianglesAreInputErrors) {
  const std::string file = (dir_ / "figure.obj").string();
  const struct {
    MeshOptions options;
    std::string message;
  } cases[] = {
      {{std::nullopt, std::nullopt, {"Body", "Tail"}},
       file + ": layer 1 has no polygon named Tail (--mesh-select)"},
      {{std::nullopt, std::nullopt, {"Bones"}},
       file + ": layer 1 has no face of 3 or more points of the names given to make the mesh of"},
      {{std::nullopt, 2, {}}, file + ": no layer 2; layers: 1"},
      {{(dir_ / "missing.obj").string(), std::nullopt, {}}, (dir_ / "missing.obj").string()},
  };
  for (const auto& c : cases) {
    try {
      readCharacter(file, c.options, ObjUp::kY);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const InputError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

// glTF's numbers are single floats: a point beyond them is refused, not written as infinity.
TEST_F(CharacterFiles, APointBeyondSinglePrecisionIsAnInputError) {
  testing::writeFile(dir_ / "far.obj", "v 0 0 0\nv 1 0 0\nv 0 1e39 0\nf 1 2 3\n");
  MeshOptions options;
  options.file = (dir_ / "far.obj").string();
  EXPECT_THROW(
      try { readCharacter("", options, ObjUp::kY); } catch (const InputError& e) {
        EXPECT_THAT(e.what(), HasSubstr("far.obj: layer 1: point 3 of the mesh lies beyond the "
                                        "single-precision numbers glTF holds"));
        throw;
      },
      InputError);
}

tinygltf::Model loadGlb(const std::string& bytes) {
  tinygltf::Model model;
  tinygltf::TinyGLTF loader;
  std::string err, warn;
  EXPECT_TRUE(loader.LoadBinaryFromMemory(&model, &err, &warn,
                                          reinterpret_cast<const unsigned char*>(bytes.data()),
                                          static_cast<unsigned>(bytes.size())))
      << err;
  return model;
}

template <typename T>
std::vector<T> accessorData(const tinygltf::Model& m, int index) {
  const tinygltf::Accessor& a = m.accessors[index];
  const tinygltf::BufferView& v = m.bufferViews[a.bufferView];
  std::vector<T> out(v.byteLength / sizeof(T));
  std::memcpy(out.data(), m.buffers[v.buffer].data.data() + v.byteOffset, v.byteLength);
  return out;
}

// One command: the skeleton's glTF with the mesh skinned to its bones, the mesh where the OBJ
// file has it, every vertex moved by at most four bones whose stored weights sum to exactly 1.
TEST_F(CharacterFiles, ConvertWritesTheMeshSkinnedToTheBones) {
  const testing::Result r =
      testing::run(dir_, {"convert", "figure.obj", "--select", "Bones", "--mesh-select", "Body",
                          "-o", "figure.glb", "--plugin", RIGMINT_MODULE});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("wrote figure.glb: 3 bones, a mesh of 5 vertices and 3 triangles"));
  const tinygltf::Model m = loadGlb(testing::readFile(dir_ / "figure.glb"));
  ASSERT_EQ(m.meshes.size(), 2u);
  ASSERT_EQ(m.skins.size(), 1u);
  std::set<std::array<float, 3>> positions;
  for (const tinygltf::Mesh& mesh : m.meshes) {
    const tinygltf::Primitive& p = mesh.primitives.at(0);
    ASSERT_EQ(p.mode, TINYGLTF_MODE_TRIANGLES);
    const auto xyz = accessorData<float>(m, p.attributes.at("POSITION"));
    for (std::size_t i = 0; i < xyz.size(); i += 3)
      positions.insert({xyz[i], xyz[i + 1], xyz[i + 2]});
    const auto weights = accessorData<std::uint16_t>(m, p.attributes.at("WEIGHTS_0"));
    const auto joints = accessorData<std::uint16_t>(m, p.attributes.at("JOINTS_0"));
    for (std::size_t v = 0; v < weights.size(); v += 4) {
      EXPECT_EQ(weights[v] + weights[v + 1] + weights[v + 2] + weights[v + 3], 65535);
      for (int k = 0; k < 4; ++k) EXPECT_LT(joints[v + k], 3);  // bones only, no tips
    }
  }
  // OBJ to scene to glTF is the identity.
  EXPECT_EQ(positions, (std::set<std::array<float, 3>>{
                           {-1, 0, 1}, {1, 0, 1}, {1, 2, 1}, {-1, 2, 1}, {0, 3, 1}}));
  // The skin has the bones and their two tips; with --no-tips the bones alone.
  EXPECT_EQ(m.skins[0].joints.size(), 5u);
  const testing::Result bare =
      testing::run(dir_, {"convert", "figure.obj", "--select", "Bones", "--mesh-select", "Body",
                          "--no-tips", "-o", "bare.glb", "--plugin", RIGMINT_MODULE});
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_EQ(loadGlb(testing::readFile(dir_ / "bare.glb")).skins.at(0).joints.size(), 3u);
}

// With a mesh, outputs that can not hold one and meshes that can not be read are usage errors
// that name the file and write nothing.
TEST_F(CharacterFiles, MeshErrorsWriteNothing) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-o", "out.lws", "--mesh-select", "Body"},
       "a mesh (--mesh, --mesh-layer, --mesh-select) is bound into glTF only"},
      {{"-o", "out.bvh", "--mesh-layer", "1"}, "bound into glTF only"},
      {{"-o", "out.glb", "--mesh-select", "Tail"}, "figure.obj: layer 1 has no polygon named Tail"},
      {{"-o", "out.glb", "--mesh", "nothing.obj"}, "nothing.obj"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"convert", "figure.obj", "--select",
                                     "Bones",   "--plugin",   RIGMINT_MODULE};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing::Result r = testing::run(dir_, args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(testing::listing(dir_), (std::set<std::string>{"figure.obj"}));
  }
}

// inspect tells what binding gives; a scene holds no mesh, so the mesh must come with --mesh.
TEST_F(CharacterFiles, InspectAddsTheBindingSection) {
  const testing::Result text =
      testing::run(dir_, {"inspect", "figure.obj", "--select", "Bones", "--mesh-select", "Body",
                          "--plugin", RIGMINT_MODULE});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("binding: figure.obj layer 1: 5 vertices, 3 triangles, "));
  EXPECT_THAT(text.out, HasSubstr("  idle bones: "));
  const testing::Result json =
      testing::run(dir_, {"inspect", "figure.obj", "--select", "Bones", "--mesh-select", "Body",
                          "--json", "--plugin", RIGMINT_MODULE});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_THAT(json.out,
              HasSubstr("\"binding\": {\n    \"file\": \"figure.obj\",\n    \"layer\": 1,\n"
                        "    \"vertices\": 5,\n    \"triangles\": 3,"));
  ASSERT_EQ(testing::run(dir_, {"convert", "figure.obj", "--select", "Bones", "-o", "figure.lws",
                                "--plugin", RIGMINT_MODULE})
                .status,
            0);
  const testing::Result scene = testing::run(
      dir_, {"inspect", "figure.lws", "--mesh", "figure.obj", "--mesh-select", "Head"});
  ASSERT_EQ(scene.status, 0) << scene.err;
  EXPECT_THAT(scene.out, HasSubstr("binding: figure.obj layer 1: 3 vertices, 1 triangle, "));
  const testing::Result noMesh =
      testing::run(dir_, {"inspect", "figure.lws", "--mesh-select", "Head"});
  EXPECT_EQ(noMesh.status, 2);
  EXPECT_THAT(noMesh.err, HasSubstr("figure.lws is a scene, which holds no mesh"));
}

}  // namespace
}  // namespace rigmint
