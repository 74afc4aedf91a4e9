/*
 * Builds small LWOB and LWO2 files byte by byte in memory, reads them with readMeshBytes and
 * compares the resulting Mesh, or the full text of the failure, with what is expected. The first
 * tests read well-formed input and check layers, points, polygons, names and texture coordinates.
 * The parameterized suites after them share one test body and differ in their bytes and message.
 * Several cases build on shared prefix strings, so changing the length of a prefix moves the byte
 * numbers those cases expect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <limits>
#include <string>

#include "program/readers/mesh.h"
#include "tests/readers/reader_test_support.h"

namespace rigmint {
namespace {

using namespace rigmint::test;
using ::testing::ElementsAre;

// An LWOB polygon carries its surface index inline, counted from 1 through the SRFS names, and the
// file has no layers, so the result is one layer numbered 0.
TEST(LwobReader, ReadsSurfacesAndDetailPolygonsInFileOrder) {
  // The surface word is signed: 0xFFFE is -2, which means surface 2 and says that a count of
  // detail polygons follows. The last polygon, [3], shows that the reader is back at the outer
  // level once the two details are read.
  const std::string polygons = be16(2) + be16(0) + be16(1) + be16(1) +  // [0 1], surface 1
                               be16(3) + be16(1) + be16(2) + be16(3) +
                               be16(0xFFFE) +                 // [1 2 3], surface 2, details:
                               be16(2) +                      //   two of them
                               be16(1) + be16(2) + be16(1) +  //   [2], surface 1
                               be16(2) + be16(3) + be16(0) + be16(2) +  //   [3 0], surface 2
                               be16(1) + be16(3) + be16(1);             // [3], surface 1
  const Mesh mesh = readMeshBytes(
      form("LWOB", pnts({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 2, 0}}) +
                       chunk("SRFS", s0("Bone") + s0("Tip")) +   // padded and unpadded names
                       chunk("SURF", s0("Bone") + "\x00\x01") +  // skipped
                       chunk("POLS", polygons)),
      "t.lwo");
  ASSERT_EQ(mesh.layers.size(), 1u);
  EXPECT_EQ(mesh.layers[0].number, 0);
  EXPECT_EQ(mesh.layers[0].points, (Points{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 2, 0}}));
  // Details come out as polygons of their own directly after their parent, so the order is that of
  // the bytes.
  EXPECT_THAT(polygonsText(mesh.layers[0]),
              ElementsAre("0 1 : Bone", "1 2 3 : Tip", "2 : Bone", "3 0 : Tip", "3 : Bone"));
}

TEST(Lwo2Reader, ReadsLayersPolygonsOfEveryTypeAndTheirSurfacesAndParts) {
  // Tags count from 0: Arm, Left, Staff. The first LAYR is spelled out to put one more word after
  // its name, which must not disturb the read. In 0xFC00 | 3 the low ten bits are the point count,
  // 3. The last PTAG names polygon 0 after the MBAL chunk, so it must reach that chunk's polygon
  // and not the BONE one before it.
  const std::string bytes = form(
      "LWO2",
      chunk("TAGS", s0("Arm") + s0("Left") + s0("Staff")) +
          chunk("LAYR", be16(0) + be16(0) + f32(0) + f32(0) + f32(0) + s0("Body") + be16(0xFFFF)) +
          pnts({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}) +
          rawChunk("BBOX", 3, "abc") +  // odd size: padded, skipped
          chunk("POLS", "FACE" + be16(0xFC00 | 3) + vx(0) + vx(1) + vx(2) +  // flag bits set
                            be16(2) + vx(2) + vx(1)) +
          chunk("PTAG", "SURF" + vx(0) + be16(0) + vx(1) + be16(0)) +
          chunk("PTAG", "PART" + vx(1) + be16(1)) +
          chunk("PTAG", "COLR" + vx(0) + be16(7)) +  // other kinds are skipped
          pols("CURV", {{vx(1), vx(0)}}) +           // no tags
          layr(4, "Prop") + pnts({{5, 5, 5}, {6, 6, 6}}) + pols("BONE", {{vx(1), vx(0)}}) +
          chunk("PTAG", "SURF" + vx(0) + be16(2)) + pols("MBAL", {{vx(0)}}) +
          chunk("PTAG", "PART" + vx(0) + be16(1)));
  const Mesh mesh = readMeshBytes(bytes, "t.lwo");
  ASSERT_EQ(mesh.layers.size(), 2u);
  EXPECT_EQ(mesh.layers[0].number, 0);
  EXPECT_EQ(mesh.layers[0].points, (Points{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
  // SURF gives both FACE polygons tag 0, Arm, and PART gives polygon 1 tag 1, Left, printed after
  // the surface. The CURV polygon has neither, so its text ends with its points.
  EXPECT_THAT(polygonsText(mesh.layers[0]), ElementsAre("0 1 2 : Arm", "2 1 : Arm Left", "1 0"));
  EXPECT_THAT(mesh.layers[0].faces, ElementsAre(0u, 1u));  // FACE polygons, not CURV
  EXPECT_THAT(mesh.layers[1].faces, ElementsAre());        // BONE, MBAL
  EXPECT_EQ(mesh.layers[1].number, 4);
  EXPECT_EQ(mesh.layers[1].points, (Points{{5, 5, 5}, {6, 6, 6}}));
  // PTAG polygon indices count from the layer's latest POLS chunk.
  EXPECT_THAT(polygonsText(mesh.layers[1]), ElementsAre("1 0 : Staff", "0 : Left"));
  // Numbers are shown to the user one higher than stored: layers 0 and 4 read as 1 and 5.
  EXPECT_EQ(shownLayerNumbers(mesh), "1, 5");
  // The lookup takes the shown number, so 5 finds stored layer 4. Comparing addresses proves that
  // it returns the mesh's own element and not a copy.
  EXPECT_EQ(&layerForNumber(mesh, 5, "t.lwo"), &mesh.layers[1]);
}

// An index whose first byte is 0xFF takes four bytes, so the two-byte form ends at 0xFEFF. With
// 65300 points the last index, 65299 (0xFF13), needs the long form. Index 3 and polygon 0 are
// written long as well, since small values are allowed there too.
TEST(Lwo2Reader, ReadsFourByteIndicesOfPointsAndPolygons) {
  constexpr uint32_t kPoints = 0xFF00 + 20;
  std::string points;
  // Each point's x is its own index, so a misplaced point shows. A float holds whole numbers this
  // small exactly.
  for (uint32_t i = 0; i < kPoints; ++i) points += f32(static_cast<float>(i)) + f32(0) + f32(0);
  const Mesh mesh =
      readMeshBytes(form("LWO2", chunk("TAGS", s0("Far")) + layr(0, "") + chunk("PNTS", points) +
                                     pols("FACE", {{vx4(kPoints - 1), vx(7), vx4(3)}}) +
                                     chunk("PTAG", "SURF" + vx4(0) + be16(0))),
                    "t.lwo");
  const MeshLayer& layer = mesh.layers.at(0);
  ASSERT_EQ(layer.points.size(), kPoints);
  EXPECT_EQ(layer.points[kPoints - 1][0], kPoints - 1.0);
  EXPECT_THAT(polygonsText(layer), ElementsAre(std::to_string(kPoints - 1) + " 7 3 : Far"));
}

// A second PNTS chunk adds to the layer's points, and polygon indices count from the start of the
// latest chunk: 0 and 1 become 2 and 3, after the first two points. The LAYR that follows still
// makes a layer, though it has no points.
TEST(Lwo2Reader, PointsBeforeAnyLayerFormLayerZeroAndPolygonsUseTheLatestPoints) {
  const Mesh mesh =
      readMeshBytes(form("LWO2", pnts({{0, 0, 0}, {1, 1, 1}}) + pnts({{2, 2, 2}, {3, 3, 3}}) +
                                     pols("FACE", {{vx(0), vx(1)}}) + layr(1, "Second")),
                    "t.lwo");
  ASSERT_EQ(mesh.layers.size(), 2u);
  EXPECT_EQ(mesh.layers[0].number, 0);
  EXPECT_EQ(mesh.layers[0].points.size(), 4u);
  EXPECT_THAT(polygonsText(mesh.layers[0]), ElementsAre("2 3"));
  EXPECT_EQ(mesh.layers[1].number, 1);
  EXPECT_TRUE(mesh.layers[1].points.empty());
}

TEST(Lwo2Reader, AFileWithoutLayersOrPointsHasOneEmptyLayer) {
  const Mesh mesh = readMeshBytes(form("LWO2", chunk("TAGS", s0("x"))), "t.lwo");
  ASSERT_EQ(mesh.layers.size(), 1u);
  EXPECT_EQ(mesh.layers[0].number, 0);
  EXPECT_TRUE(mesh.layers[0].points.empty());
}

// A layer's first TXUV map gives its corners their texture coordinates; a VMAD value for one
// polygon's corner comes before the point's VMAP value (a seam); other maps are passed over.
TEST(Lwo2Reader, TextureMapsGiveCornersTheirCoordinates) {
  // The 2 is the number of values per entry. The WGHT map below uses it too, so only its type
  // tells the reader to pass it over.
  const auto map = [](const std::string& id, const std::string& type, const std::string& name,
                      const std::string& entries) {
    return chunk(id, type + be16(2) + s0(name) + entries);
  };
  // Gives (0,0), (1,0) and (1,1) to points 0, 1 and 2. Point 3 is left out on purpose, to have a
  // corner without a value.
  const std::string uv = [] {
    std::string v;
    for (const auto& [p, u, w] :
         std::initializer_list<std::array<float, 3>>{{0, 0, 0}, {1, 1, 0}, {2, 1, 1}})
      v += vx(static_cast<unsigned>(p)) + f32(u) + f32(w);
    return v;
  }();
  // Two triangles share points 0 and 2. The VMAD entry names point 0, then polygon 1, so it
  // changes that point in the second triangle alone.
  const MeshLayer layer =
      readMeshBytes(
          form("LWO2", layr(0, "") + pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                           pols("FACE", {{vx(0), vx(1), vx(2)}, {vx(0), vx(2), vx(3)}}) +
                           map("VMAP", "WGHT", "weights", vx(0) + f32(9) + f32(9)) +
                           map("VMAP", "TXUV", "UVs", uv) +
                           map("VMAP", "TXUV", "other", vx(3) + f32(7) + f32(7)) +
                           map("VMAD", "TXUV", "UVs", vx(0) + vx(1) + f32(0.5f) + f32(0.25f))),
          "t.lwo")
          .layers.at(0);
  EXPECT_EQ(layer.uvs, (std::vector<std::array<double, 2>>{{0, 0}, {1, 0}, {1, 1}, {0.5, 0.25}}));
  constexpr uint32_t n = kNoCornerValue;
  // One entry per corner, polygon after polygon, each an index into uvs. Polygon 0 gets 0 1 2. In
  // polygon 1, point 0 takes the VMAD value at 3, point 2 shares entry 2, and point 3 has none:
  // the value in the second map, "other", must not fill the gap.
  EXPECT_THAT(layer.cornerUvs, ElementsAre(0, 1, 2, 3, 2, n));

  // The VMAP data starts at 40; type, dimension and padded name take 4 + 2 + 4 bytes, which puts
  // the point index at 50.
  EXPECT_EQ(messageOf([] {
              readMeshBytes(
                  form("LWO2", pnts({{0, 0, 0}}) + chunk("VMAP", "TXUV" + be16(2) + s0("UVs") +
                                                                     vx(1) + f32(0) + f32(0))),
                  "t.lwo");
            }),
            "t.lwo: byte 50: point index 1 out of range (1 point)");
}

TEST(LwoReaders, ConvertThe32BitFloatsExactlyToDoubles) {
  // Chosen for the edges of the conversion: a fraction that is inexact in binary, the smallest
  // subnormal, the largest finite value, negative zero, and 2^24 + 1, which a float already rounds
  // to 16777216.
  const float values[] = {0.1f,
                          -1.0f / 3,
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(),
                          -0.0f,
                          16777217.0f};
  const std::string p =
      pnts({{values[0], values[1], values[2]}, {values[3], values[4], values[5]}});
  for (const char* type : {"LWOB", "LWO2"}) {
    const MeshLayer layer = readMeshBytes(form(type, p), "t.lwo").layers.at(0);
    ASSERT_EQ(layer.points.size(), 2u) << type;
    for (size_t i = 0; i < 6; ++i) {
      const double d = layer.points[i / 3][i % 3];
      EXPECT_EQ(d, static_cast<double>(values[i])) << type << " " << i;
      // Needed beside the comparison above, because -0.0 == 0.0 would hide a lost sign.
      EXPECT_EQ(std::signbit(d), std::signbit(values[i])) << type << " " << i;
    }
    EXPECT_NE(layer.points[0][0], 0.1) << type;  // the float's value, not the decimal's
  }
}

using BadLwo = test::BadInput;

class LwoErrors : public ::testing::TestWithParam<BadLwo> {};

TEST_P(LwoErrors, NameTheFileByteAndFault) {
  // The whole message is compared, so rewording an error or reporting another byte fails the case.
  EXPECT_EQ(test::messageOf([this] { readMeshBytes(GetParam().bytes, "t.lwo"); }),
            GetParam().message);
}

// Offsets: the FORM header takes bytes 0 to 11, so the first chunk is at 12 and its data at 20.
const std::string kOnePoint = pnts({{0, 0, 0}});  // 12 to 31

// Sizes are checked against the bytes that remain: after the size field, "LWO2" and the point make
// 4 + 20 = 24. The sizes near 2^32 would wrap if added to an offset in 32 bits and then look small
// enough. rawChunk takes the size apart from the data, so a header can claim 7 bytes over 4.
// Strings with inner zeros give their length, as a plain literal would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Form, LwoErrors,
    ::testing::Values(
        BadLwo{"TruncatedHeader", std::string("FORM\0\0", 6),
               "t.lwo: byte 0: truncated FORM header (6 bytes)"},
        BadLwo{"OtherFormType", form("ILBM", ""),
               "t.lwo: byte 8: unknown format: FORM type 'ILBM' is neither LWOB nor LWO2"},
        BadLwo{"SizeTooSmall", "FORM" + be32(2) + "LWO2",
               "t.lwo: byte 4: FORM size 2 is too small"},
        BadLwo{"SizePastTheEnd", "FORM" + be32(100) + "LWO2" + kOnePoint,
               "t.lwo: byte 4: FORM size 100 runs past the end of the file (24 bytes follow)"},
        BadLwo{
            "HostileSize", "FORM" + be32(0xFFFFFFFF) + "LWOB",
            "t.lwo: byte 4: FORM size 4294967295 runs past the end of the file (4 bytes follow)"},
        BadLwo{"BytesAfterTheForm", form("LWO2", kOnePoint) + "xy",
               "t.lwo: byte 32: 2 bytes after the end of the FORM"},
        BadLwo{"TruncatedChunkHeader", form("LWO2", kOnePoint + std::string("PNTS\0\0", 6)),
               "t.lwo: byte 32: truncated chunk header (6 bytes left in the FORM)"},
        BadLwo{"OversizedChunk", form("LWO2", rawChunk("PNTS", 0xFFFFFFF0, "")),
               "t.lwo: byte 12: chunk 'PNTS' of 4294967280 bytes runs past the end of the FORM (0 "
               "bytes left)"},
        BadLwo{
            "OversizedLastChunk", form("LWOB", kOnePoint + rawChunk("POLS", 7, be16(1) + be16(0))),
            "t.lwo: byte 32: chunk 'POLS' of 7 bytes runs past the end of the FORM (4 bytes left)"},
        BadLwo{"UnprintableChunkId", form("LWO2", rawChunk(std::string("\x01\x02PT", 4), 9, "")),
               "t.lwo: byte 12: chunk '\\x01\\x02PT' of 9 bytes runs past the end of the FORM "
               "(0 bytes left)"}),
    test::badInputName);

// A bad size is reported at the chunk's header, 12, but a bad coordinate at its own float: y of
// the first point is at 20 + 4 = 24, and z in a second chunk, whose data starts at 40, is at 48.
INSTANTIATE_TEST_SUITE_P(
    Points, LwoErrors,
    ::testing::Values(
        BadLwo{"SizeNotThreeFloats", form("LWO2", chunk("PNTS", std::string(13, '\0'))),
               "t.lwo: byte 12: PNTS size 13 is not a multiple of 12"},
        BadLwo{"NotANumber", form("LWOB", pnts({{0, std::numeric_limits<float>::quiet_NaN(), 0}})),
               "t.lwo: byte 24: non-finite coordinate"},
        BadLwo{"Infinity",
               form("LWO2", kOnePoint + pnts({{0, 0, -std::numeric_limits<float>::infinity()}})),
               "t.lwo: byte 48: non-finite coordinate"}),
    test::badInputName);

// After kOnePoint, the POLS chunk is at 32, its data at 40; LWO2 polygons start at 44.
INSTANTIATE_TEST_SUITE_P(
    Lwo2Polygons, LwoErrors,
    ::testing::Values(
        BadLwo{"TruncatedType", form("LWO2", kOnePoint + chunk("POLS", "FA")),
               "t.lwo: byte 40: POLS chunk ends inside the polygon type"},
        BadLwo{"TruncatedCount",
               form("LWO2", kOnePoint + chunk("POLS", "FACE" + std::string(1, '\0'))),
               "t.lwo: byte 44: POLS chunk ends inside a vertex count"},
        BadLwo{"CountBeyondTheData",
               form("LWO2", kOnePoint + chunk("POLS", "FACE" + be16(0x03FF) + vx(0))),
               "t.lwo: byte 44: polygon of 1023 points runs past the end of POLS"},
        BadLwo{
            "TruncatedFourByteIndex",
            form("LWO2", kOnePoint + chunk("POLS", "FACE" + be16(1) + std::string("\xFF\x00", 2))),
            "t.lwo: byte 46: POLS chunk ends inside a point index"},
        BadLwo{"IndexOutOfRange", form("LWO2", kOnePoint + pols("FACE", {{vx(0), vx(1)}})),
               "t.lwo: byte 48: point index 1 out of range (1 point)"},
        BadLwo{"FourByteIndexOutOfRange",
               form("LWO2", kOnePoint + pols("FACE", {{vx4(0x00FFFFFF)}})),
               "t.lwo: byte 46: point index 16777215 out of range (1 point)"},
        BadLwo{"PolygonsBeforePoints", form("LWO2", pols("FACE", {{vx(0)}}) + kOnePoint),
               "t.lwo: byte 26: point index 0 out of range (0 points)"},
        BadLwo{"IndexIntoAnEarlierLayer",
               form("LWO2", kOnePoint + layr(1, "") + pols("SUBD", {{vx(0)}})),
               "t.lwo: byte 72: point index 0 out of range (0 points)"}),
    test::badInputName);

// TAGS "A" at 12 (10 bytes), the point at 22, POLS [0] at 42, PTAG at 58: data at 66, the
// polygon index at 70, the tag index at 72.
const std::string kTagged = chunk("TAGS", s0("A")) + kOnePoint + pols("FACE", {{vx(0)}});

// A truncated field is reported where it starts, a bad index at the index itself, and a repeated
// layer at its LAYR header: the first LAYR takes 8 + 16 + 2 bytes, so the second is at 38. Points
// before any LAYR already claim layer 0, so a later LAYR 0 counts as a repeat.
INSTANTIATE_TEST_SUITE_P(
    Lwo2Names, LwoErrors,
    ::testing::Values(
        BadLwo{"UnterminatedTag", form("LWO2", chunk("TAGS", "abc")),
               "t.lwo: byte 20: TAGS chunk ends inside a tag"},
        BadLwo{"PolygonIndexOutOfRange",
               form("LWO2", kTagged + chunk("PTAG", "SURF" + vx(1) + be16(0))),
               "t.lwo: byte 70: polygon index 1 out of range (1 polygon)"},
        BadLwo{"TagIndexOutOfRange",
               form("LWO2", kTagged + chunk("PTAG", "PART" + vx(0) + be16(1))),
               "t.lwo: byte 72: tag index 1 out of range (1 tag)"},
        BadLwo{"TruncatedTagIndex", form("LWO2", kTagged + chunk("PTAG", "SURF" + vx(0))),
               "t.lwo: byte 72: PTAG chunk ends inside a tag index"},
        BadLwo{"TruncatedTagType", form("LWO2", kTagged + chunk("PTAG", "SU")),
               "t.lwo: byte 66: PTAG chunk ends inside the tag type"},
        BadLwo{"PolygonTagsBeforePolygons", form("LWO2", chunk("PTAG", "SURF" + vx(0) + be16(0))),
               "t.lwo: byte 24: polygon index 0 out of range (0 polygons)"},
        BadLwo{"TruncatedLayer", form("LWO2", chunk("LAYR", be16(0))),
               "t.lwo: byte 22: LAYR chunk ends inside the layer flags"},
        BadLwo{"UnterminatedLayerName",
               form("LWO2", chunk("LAYR", be16(0) + be16(0) + std::string(12, '\0') + "ab")),
               "t.lwo: byte 36: LAYR chunk ends inside the layer name"},
        BadLwo{"LayerTwice", form("LWO2", layr(3, "a") + layr(3, "b")),
               "t.lwo: byte 38: layer number 3 appears twice"},
        BadLwo{"LayerZeroAfterPointsOfTheImplicitLayer", form("LWO2", kOnePoint + layr(0, "")),
               "t.lwo: byte 32: layer number 0 appears twice"}),
    test::badInputName);

// The point at 12, SRFS "S" at 32 (10 bytes), POLS at 42 with its polygons from 50.
const std::string kSurfaced = kOnePoint + chunk("SRFS", s0("S"));

// With one point and one surface, the only valid point index is 0 and the only valid surface index
// is 1 or, with details, -1.
std::string lwobPolygons(const std::string& body) {
  return form("LWOB", kSurfaced + chunk("POLS", body));
}

// Each word is two bytes: in NestedDetails the outer polygon fills 50 to 55, the detail count is
// at 56, and the detail's own surface word at 62 is negative, which is refused because details go
// one level deep. A negative surface is reported by its magnitude, 0xFFFE as 2, and before its
// detail count is looked at. SRFS must come before POLS, as names are looked up while polygons are
// read.
INSTANTIATE_TEST_SUITE_P(
    LwobPolygons, LwoErrors,
    ::testing::Values(
        BadLwo{"IndexOutOfRange", lwobPolygons(be16(2) + be16(0) + be16(1) + be16(1)),
               "t.lwo: byte 54: point index 1 out of range (1 point)"},
        BadLwo{"CountBeyondTheData", lwobPolygons(be16(500) + be16(0)),
               "t.lwo: byte 50: polygon of 500 points runs past the end of POLS"},
        BadLwo{"TruncatedSurface", lwobPolygons(be16(1) + be16(0)),
               "t.lwo: byte 54: POLS chunk ends inside a surface index"},
        BadLwo{"SurfaceZero", lwobPolygons(be16(1) + be16(0) + be16(0)),
               "t.lwo: byte 54: surface index 0 out of range (1 surface)"},
        BadLwo{"SurfacePastTheEnd",
               lwobPolygons(be16(1) + be16(0) + be16(1) + be16(1) + be16(0) + be16(2)),
               "t.lwo: byte 60: surface index 2 out of range (1 surface)"},
        BadLwo{"NegativeSurfacePastTheEnd",
               lwobPolygons(be16(1) + be16(0) + be16(0xFFFE) + be16(0)),
               "t.lwo: byte 54: surface index 2 out of range (1 surface)"},
        BadLwo{"SurfacesAfterPolygons",
               form("LWOB", kOnePoint + chunk("POLS", be16(1) + be16(0) + be16(1))),
               "t.lwo: byte 44: surface index 1 out of range (0 surfaces)"},
        BadLwo{"NegativeDetailCount", lwobPolygons(be16(1) + be16(0) + be16(0xFFFF) + be16(0xFFFF)),
               "t.lwo: byte 56: negative detail count -1"},
        BadLwo{"MissingDetails", lwobPolygons(be16(1) + be16(0) + be16(0xFFFF) + be16(1)),
               "t.lwo: byte 58: POLS chunk ends inside a vertex count"},
        BadLwo{"NestedDetails",
               lwobPolygons(be16(1) + be16(0) + be16(0xFFFF) + be16(1) + be16(1) + be16(0) +
                            be16(0xFFFF)),
               "t.lwo: byte 62: detail polygon with detail polygons of its own"},
        BadLwo{"UnterminatedSurfaceName", form("LWOB", chunk("SRFS", "Bone")),
               "t.lwo: byte 20: SRFS chunk ends inside a surface name"}),
    test::badInputName);

}  // namespace
}  // namespace rigmint
