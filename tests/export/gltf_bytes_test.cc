// The glTF writer's bytes against the reference's (the same model written through tinygltf's
// document), on random rigs and meshes: text and binary, with and without tips, names of any
// UTF-8, numbers of every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gltf_check.h"
#include "gltf_reference.h"
#include "program/export/armature.h"
#include "program/export/export_error.h"
#include "program/export/gltf_writer.h"
#include "program/export/skinned_mesh.h"
#include "rig_maker.h"

namespace rigmint::exporter {
namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}

  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
  double uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(engine_);
  }

  // A double of any magnitude and sign, now and then one of the awkward ones.
  double anyNumber() {
    static const double kOdd[] = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.1,
                                  1e-300,
                                  5e-324,
                                  1e21,
                                  1e-7,
                                  123456789012345680.0,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  HUGE_VAL};
    if (chance(0.1)) return kOdd[below(std::size(kOdd))];
    return std::ldexp(uniform(-1, 1), static_cast<int>(below(200)) - 100);
  }

  // Valid UTF-8 with the characters JSON escapes and some that take several bytes.
  std::string name() {
    static const char* const kPieces[] = {"a",
                                          "Z",
                                          "_",
                                          "7",
                                          "\"",
                                          "\\",
                                          "/",
                                          "\n",
                                          "\t",
                                          "\x01",
                                          "\x1f",
                                          "\x7f",
                                          "\xc3\xa9",
                                          "\xe6\x97\xa5",
                                          "\xf0\x9f\x98\x80",
                                          " ",
                                          "bone"};
    std::string s;
    for (std::size_t n = below(6); n > 0; --n) s += kPieces[below(std::size(kPieces))];
    return s;
  }

 private:
  std::mt19937_64 engine_;
};

// A skeleton of random chains, each from a point an earlier one passes or from one of its own.
rig::Rig randomRig(Random& r) {
  testing::RigMaker m;
  std::vector<std::vector<int>> chains;
  int next = 0;
  auto point = [&] {
    m.points[next] = {std::round(r.uniform(-50, 50)) / 10, std::round(r.uniform(-50, 50)) / 10,
                      std::round(r.uniform(-50, 50)) / 10};
    return next++;
  };
  for (std::size_t c = 1 + r.below(6); c > 0; --c) {
    std::vector<int> chain = {next > 0 && r.chance(0.7) ? static_cast<int>(r.below(next))
                                                        : point()};
    for (std::size_t k = 1 + r.below(5); k > 0; --k) chain.push_back(point());
    chains.push_back(chain);
  }
  m.rate = r.chance(0.3) ? 0.5 : 1;
  return m.make(chains);
}

// Parts of up to `most` vertices; `wild`: none too, and coordinates of any size.
SkinnedMesh randomMesh(Random& r, std::size_t bones, std::size_t most, bool wild) {
  SkinnedMesh mesh;
  for (std::size_t p = 1 + r.below(3); p > 0; --p) {
    SkinnedPart& part = mesh.parts.emplace_back();
    part.name = r.chance(0.3) ? "Null" : r.name();
    const std::size_t vertices = wild ? r.below(most + 1) : 3 + r.below(most - 2);
    const bool uvs = r.chance(0.5);
    for (std::size_t v = 0; v < vertices; ++v) {
      part.positions.push_back(
          {wild ? r.anyNumber() : r.uniform(-2, 2), r.uniform(-2, 2), r.uniform(-2, 2)});
      part.normals.push_back({r.uniform(-1, 1), r.uniform(-1, 1), wild ? r.anyNumber() : 0.5});
      if (uvs) part.uvs.push_back({r.uniform(0, 1), r.uniform(0, 1)});
      VertexWeights w;
      double left = 1;
      for (int k = 0; k < kMaxVertexBones && left > 0; ++k) {
        w.bone[k] = static_cast<std::uint32_t>(r.below(bones));
        w.weight[k] = k + 1 == kMaxVertexBones ? left : r.uniform(0, left);
        left -= w.weight[k];
      }
      part.weights.push_back(w);
    }
    for (std::size_t t = vertices == 0 ? 0 : r.below(2 * vertices); t > 0; --t) {
      part.triangles.push_back({static_cast<std::uint32_t>(r.below(vertices)),
                                static_cast<std::uint32_t>(r.below(vertices)),
                                static_cast<std::uint32_t>(r.below(vertices))});
    }
  }
  return mesh;
}

// Whether a part of `mesh` has no vertices or no triangles, which glTF can not hold.
bool hasEmptyPart(const SkinnedMesh* mesh) {
  return mesh != nullptr && std::any_of(mesh->parts.begin(), mesh->parts.end(), [](const auto& p) {
           return p.positions.empty() || p.triangles.empty();
         });
}

// The writer's bytes and the reference's, for every way of writing `armature`; a mesh with an
// empty part is refused.
void expectSameBytes(const Armature& armature, const SkinnedMesh* mesh) {
  if (hasEmptyPart(mesh)) {
    std::ostringstream written;
    EXPECT_THROW(writeGltf(armature, written, true, mesh), ExportError);
    return;
  }
  for (const bool binary : {false, true}) {
    for (const bool tips : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << (binary ? "binary" : "text") << (tips ? ", tips" : ", no tips"));
      std::ostringstream written, reference;
      writeGltf(armature, written, binary, mesh, tips);
      testing::writeGltfReference(armature, reference, binary, mesh, tips);
      const std::string ours = written.str(), theirs = reference.str();
      if (ours == theirs) continue;
      const std::size_t at = static_cast<std::size_t>(
          std::mismatch(ours.begin(), ours.begin() + std::min(ours.size(), theirs.size()),
                        theirs.begin())
              .first -
          ours.begin());
      const std::size_t from = at < 60 ? 0 : at - 60;
      FAIL() << "the bytes differ from byte " << at << " on (of " << ours.size() << " and "
             << theirs.size() << "):\n"
             << ours.substr(from, 120) << "\nwhere the reference has\n"
             << theirs.substr(from, 120);
    }
  }
}

TEST(GltfBytes, AsTheReferenceWritesThemOnRandomRigsAndMeshes) {
  Random r(20270102);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Armature a = buildArmature(randomRig(r));
    if (a.bones.empty()) continue;
    const bool wild = round % 3 == 0;
    if (wild) {
      // Names of any UTF-8, and numbers of every size where the rig's would be plain.
      a.rootName = r.name();
      a.drawingName = r.name();
      a.sceneName = r.name();
      for (std::size_t n = 0; n < a.bones.size(); ++n) {
        ArmatureBone& b = a.bones[n];
        a.setName(n, r.name());
        a.setTipName(n, r.name());
        if (r.chance(0.5)) {
          for (double& c : b.start) c = r.anyNumber();
          for (double& c : b.end) c = r.anyNumber();
        }
      }
      for (Vec3& p : a.points) p = {r.anyNumber(), r.anyNumber(), r.anyNumber()};
    }
    const SkinnedMesh mesh = randomMesh(r, a.bones.size(), 40, wild);
    expectSameBytes(a, nullptr);
    expectSameBytes(a, &mesh);
    // The fuzz target's validity check holds for what plain rigs give.
    if (!wild && !hasEmptyPart(&mesh)) {
      std::ostringstream out;
      writeGltf(a, out, true, &mesh);
      EXPECT_EQ(testing::gltfProblem(out.str(), true), "");
    }
  }
}

// More than 65535 vertices: the drawing's lines and a part's triangles take 32-bit indices.
TEST(GltfBytes, AsTheReferenceWritesThemWithWideIndices) {
  Random r(7);
  Armature a = buildArmature(randomRig(r));
  ASSERT_FALSE(a.bones.empty());
  a.lines.clear();
  for (int p = static_cast<int>(a.points.size()); p < 70000; ++p) {
    a.points.push_back({r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)});
    a.pointBone.push_back(static_cast<int>(r.below(a.bones.size())));
    a.lines.push_back({p - 1, p});
  }
  expectSameBytes(a, nullptr);
  SkinnedMesh mesh = randomMesh(r, a.bones.size(), 10, false);
  SkinnedPart& big = mesh.parts.emplace_back();
  big.name = "Big";
  for (std::uint32_t v = 0; v < 65536; ++v) {
    big.positions.push_back({r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)});
    big.normals.push_back({0, 0, 1});
    big.weights.push_back({{static_cast<std::uint32_t>(r.below(a.bones.size()))}, {1}});
    if (v >= 2) big.triangles.push_back({v - 2, v - 1, v});
  }
  expectSameBytes(a, &mesh);
}

// Thousands of bones and a buffer of megabytes: the joints' nodes and matrices and the text's
// base64 are made in several parts, which give the reference's bytes whatever order they are
// made in.
TEST(GltfBytes, AsTheReferenceWritesThemWhenMadeInPartsInAnyOrder) {
  Random r(2048);
  testing::RigMaker m;
  std::vector<std::vector<int>> chains;
  int next = 0;
  auto point = [&] {
    m.points[next] = {r.uniform(-50, 50), r.uniform(-50, 50), r.uniform(-50, 50)};
    return next++;
  };
  for (int c = 0; c < 3500; ++c) {
    std::vector<int> chain = {next > 0 && r.chance(0.8) ? static_cast<int>(r.below(next))
                                                        : point()};
    for (std::size_t k = 1 + r.below(3); k > 0; --k) chain.push_back(point());
    chains.push_back(chain);
  }
  const Armature a = buildArmature(m.make(chains));
  ASSERT_GT(a.bones.size(), 3 * 2048u);
  expectSameBytes(a, nullptr);
  const rig::RunEach backwards = [](std::size_t count,
                                    const std::function<void(std::size_t)>& work) {
    for (std::size_t k = count; k > 0; --k) work(k - 1);
  };
  for (const bool binary : {false, true}) {
    std::string joined;
    for (const std::string& piece : gltfPieces(a, binary, nullptr, true, backwards))
      joined += piece;
    EXPECT_EQ(joined, gltfBytes(a, binary)) << (binary ? "binary" : "text");
  }
}

}  // namespace
}  // namespace rigmint::exporter
