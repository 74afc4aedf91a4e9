#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "program/readers/mesh.h"
#include "program/readers/obj_reader.h"
#include "tests/readers/reader_test_support.h"

namespace rigmint {
namespace {

using test::Points;
using test::polygonsText;
using ::testing::ElementsAre;

// The reader itself: points as the file writes them (the turn into the scene's frame is
// read_mesh_test's).
MeshLayer readObjLayer(const std::string& text) {
  Mesh mesh = readObj(text, "t.obj");
  EXPECT_EQ(mesh.layers.size(), 1u);
  EXPECT_EQ(mesh.layers.at(0).number, 0);
  return mesh.layers.at(0);
}

TEST(ObjReader, ReadsEveryIndexFormAndIgnoresOtherStatements) {
  // The face uses the four ways to write an index: point, point/texture, point//normal and all
  // three. The point index is the one that reaches the mesh, counted from 0. Numbers after the
  // third on a v line are dropped.
  const MeshLayer layer = readObjLayer(
      "# a comment\n"
      "mtllib never_opened.mtl\n"
      "\n"
      "v 1 2 3\n"
      "v 4 5 6 1.0\n"             // w
      "v 7 8 9 0.5 0.25 0.125\n"  // extra numbers
      "v\t+1.5e2   -.5 5.\n"
      "vt 0 0\nvn 0 0 1\nvp 0.5\nusemtl red\ns off\ncstype bspline\n"
      "f 1 2/1 3//1 4/1/1\n"
      "l 4 3\n");
  EXPECT_EQ(layer.points, (Points{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {150, -0.5, 5}}));
  EXPECT_THAT(polygonsText(layer), ElementsAre("0 1 2 3", "3 2"));
}

// A mesh's faces name texture vertices and normals beside their points; the corner lists run
// beside every corner of the layer, lines and plain faces included, once any corner has a value.
TEST(ObjReader, KeepsEachCornersTextureVertexAndNormal) {
  const MeshLayer layer = readObjLayer(
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
      "l 1 2\n"                       // a skeleton's line: no values
      "vt 0 0\nvt 1 0\nvt 1 1 0.5\n"  // w is dropped
      "vn 0 0 1\n"
      "f 1/1/1 2/2/1 3/3/1\n"
      "f 1 3 4\n"           // the plain fast form
      "f 3/-1 4//-1 1/9\n"  // relative; and a texture vertex the file lacks
      "vt 0.5\n"            // v defaults to 0
      "f 1/4 2/4 3/4\n");
  EXPECT_EQ(layer.uvs, (std::vector<std::array<double, 2>>{{0, 0}, {1, 0}, {1, 1}, {0.5, 0}}));
  EXPECT_EQ(layer.normals, (std::vector<std::array<double, 3>>{{0, 0, 1}}));
  constexpr uint32_t n = kNoCornerValue;
  EXPECT_THAT(layer.cornerUvs, ElementsAre(n, n, 0, 1, 2, n, n, n, 2, n, n, 3, 3, 3));
  EXPECT_THAT(layer.cornerNormals, ElementsAre(n, n, 0, 0, 0, n, n, n, n, 0, n, n, n, n));
  EXPECT_EQ(layer.polygons.firstCorner(4), 11u);
}

TEST(ObjReader, FilesWithoutCornerValuesHaveNoCornerLists) {
  const MeshLayer layer = readObjLayer("v 0 0 0\nv 1 0 0\nvt 0 0\nf 1 2 1\nl 1 2\n");
  EXPECT_TRUE(layer.cornerUvs.empty());
  EXPECT_TRUE(layer.cornerNormals.empty());
}

TEST(ObjReader, CoordinatesAreTheNearestDoubles) {
  // Covers a value near each end of the range: 4e-320 is subnormal and must not become zero, and
  // 1.7976931348623157e308 is the largest double and must not be refused as an overflow.
  const MeshLayer layer =
      readObjLayer("v 0.1 -1e-300 123456789.123456789\nv 4e-320 1.7976931348623157e308 -0\n");
  ASSERT_EQ(layer.points.size(), 2u);
  EXPECT_EQ(layer.points[0], (std::array<double, 3>{0.1, -1e-300, 123456789.123456789}));
  EXPECT_EQ(layer.points[1][0], 4e-320);
  EXPECT_EQ(layer.points[1][1], 1.7976931348623157e308);
  // The sign needs its own check, since -0 equals 0 in a plain comparison.
  EXPECT_TRUE(std::signbit(layer.points[1][2]));
}

// Plain decimals of up to 17 digits, the point anywhere, as written by hand or by exporters:
// every one must read as the nearest double, as strtod reads it, also where a short route is
// taken for the common forms.
TEST(ObjReader, PlainDecimalsOfEveryLengthAreTheNearestDoubles) {
  // The seed is fixed and the engine's sequence is set by the C++ standard, so a failing number
  // comes up again in the next run.
  std::mt19937_64 random(5);
  std::string text;
  std::vector<std::string> written;
  for (int i = 0; i < 3000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 17);
    std::string number = random() % 2 ? "-" : "";
    // Gives -1 up to and including digits. For two digits, -1 writes 12, 0 writes .12, 1 writes
    // 1.2 and 2 writes 12. with the point at the end.
    const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: no point
    for (int d = 0; d < digits; ++d) {
      if (d == point) number += '.';
      number += static_cast<char>('0' + random() % 10);
    }
    // The loop puts the point in front of a digit, so a point after the last one has to be added
    // here.
    if (point == digits) number += '.';
    written.push_back(number);
    // Three numbers make one v line. The loop count of 3000 is a multiple of three, so no number
    // is left over and written[i] is coordinate i % 3 of point i / 3.
    if (written.size() % 3 == 0) {
      const size_t n = written.size();
      text += "v " + written[n - 3] + " " + written[n - 2] + " " + written[n - 1] + "\n";
    }
  }
  const MeshLayer layer = readObjLayer(text);
  ASSERT_EQ(layer.points.size(), written.size() / 3);
  for (size_t i = 0; i < written.size(); ++i) {
    const double expected = std::strtod(written[i].c_str(), nullptr);
    const double read = layer.points[i / 3][i % 3];
    // Comparing bits catches a difference in the last place and also tells -0 from 0, which random
    // digits such as "-0" can produce.
    EXPECT_EQ(std::bit_cast<uint64_t>(read), std::bit_cast<uint64_t>(expected)) << written[i];
  }
}

TEST(ObjReader, KeepsFileOrderAcrossElementKindsWithOnePolygonPerPointOfP) {
  const MeshLayer layer = readObjLayer(
      "v 0 0 0\nv 1 0 0\nv 2 0 0\n"
      "p 3\nl 1 2\np 1 2 3\nf 3 2 1\n");
  EXPECT_THAT(polygonsText(layer), ElementsAre("2", "0 1", "0", "1", "2", "2 1 0"));
  EXPECT_THAT(layer.faces, ElementsAre(5u));  // f, not l or p
}

TEST(ObjReader, RelativeIndicesCountBackFromThePointsReadSoFar) {
  // A relative index is resolved when its line is read: -1 is point 2 while three points exist and
  // point 3 after the fourth. Resolving at the end of the file would turn the first line into 1 3.
  // The texture and normal numbers have no vt or vn behind them and are accepted all the same.
  const MeshLayer layer = readObjLayer(
      "v 0 0 0\nv 1 0 0\nv 2 0 0\n"
      "l -3 -1\n"  // first and third
      "v 3 0 0\n"
      "f -1 -4/1 -2//1\n"  // now -1 is the fourth
      "p -4\n");
  EXPECT_THAT(polygonsText(layer), ElementsAre("0 2", "3 0 2", "0"));
}

TEST(ObjReader, PositiveIndicesMayReferToPointsDefinedLater) {
  // Positive indices can be checked only once the file has been read, because the points may
  // follow the element.
  const MeshLayer layer = readObjLayer("l 1 3\nv 0 0 0\nv 1 0 0\nv 2 0 0\n");
  EXPECT_THAT(polygonsText(layer), ElementsAre("0 2"));
  EXPECT_EQ(layer.points.size(), 3u);
}

TEST(ObjReader, CrLfAndContinuationLinesReadAsTheSameStatements) {
  const std::string plain = "o Arm\nv 1 2 3\nv 4 5 6\nv 7 8 9\nl 1 2 3\ng a b\np 2\n";
  // A backslash at the end of a line joins the next one like a blank does: 5 and 6 stay two
  // numbers and do not become 56.
  const std::string crlf =
      "o Arm\r\n"
      "v 1 \\\r\n"
      "  2 3\r\n"
      "v 4 5\\\n"  // attached to a number, and LF among CR LF
      "6\r\n"
      "v 7 8 9\r\n"
      "l 1 \\  \r\n"  // blanks after the backslash
      "\\\r\n"        // a line of only a backslash continues too
      "2 3\r\n"
      "g a \\\r\n"
      "b\r\n"
      "p 2";  // no line end at the end of the file
  const MeshLayer a = readObjLayer(plain);
  const MeshLayer b = readObjLayer(crlf);
  EXPECT_EQ(a.points, b.points);
  EXPECT_EQ(polygonsText(a), polygonsText(b));
  // Equality alone would also hold if both texts were misread in the same way, so the result is
  // spelled out once.
  EXPECT_THAT(polygonsText(b), ElementsAre("0 1 2 : Arm", "1 : Arm a b"));
}

TEST(ObjReader, PolygonsCarryTheCurrentObjectAndGroups) {
  // The object and the groups are kept apart: a new o leaves the groups alone and a new g replaces
  // them all. A bare g clears the groups and a bare o clears the object, which is why Left Hand is
  // gone from the last polygon. Group names split at blanks, while an object name keeps them.
  const MeshLayer layer = readObjLayer(
      "v 0 0 0\nv 1 0 0\n"
      "l 1 2\n"  // no names yet
      "g Arm Left\nl 1 2\n"
      "o Biped\np 1\n"        // the object comes first, the groups stay
      "g Biped Leg\nl 2 1\n"  // a group named like the object counts once
      "g\nl 1 2\n"            // no groups
      "o Left Hand\nl 1 2\n"  // an object name of several words
      "o\ng Spine\nl 1 2\n");
  EXPECT_THAT(polygonsText(layer),
              ElementsAre("0 1", "0 1 : Arm Left", "0 : Biped Arm Left", "1 0 : Biped Leg",
                          "0 1 : Biped", "0 1 : Left Hand", "0 1 : Spine"));
}

TEST(ObjReader, AByteOrderMarkIsSkipped) {
  // The mark stands directly before the v, so leaving it in would hide the statement.
  EXPECT_EQ(readObjLayer("\xEF\xBB\xBFv 1 2 3\n").points, (Points{{1, 2, 3}}));
}

// What reading `text` gives: the points' bits and the polygons, or the error message.
std::string outcome(const std::string& text) {
  std::string result;
  try {
    const Mesh mesh = readObj(text, "t.obj");
    for (const auto& point : mesh.layers.at(0).points) {
      for (const double c : point) result += std::to_string(std::bit_cast<uint64_t>(c)) + ' ';
    }
    for (const std::string& polygon : polygonsText(mesh.layers.at(0))) result += '|' + polygon;
    result += " faces";
    for (const uint32_t face : mesh.layers.at(0).faces) result += ' ' + std::to_string(face);
  } catch (const InputError& e) {
    result = e.what();
  }
  return result;
}

// Plain v, l and f lines take a shorter way than the rest. A blank before a line sends it the
// general way without changing what it says, so every text must come out the same both ways:
// the same points, polygons and names, or the same first error.
TEST(ObjReader, PlainLinesReadAsTheGeneralWayReadsThem) {
  // The fixed seed makes the 3000 files the same in every run.
  std::mt19937_64 random(17);
  const auto pick = [&](const std::vector<std::string>& words) {
    return words[random() % words.size()];
  };
  // clang-format off
  const std::vector<std::string> numbers = {
      "0", "-0", "-0.0", "1", "-1", "12.5", "-12.25", ".5", "5.", "-.5", "00012.34", "-0.",
      "123456789", "1234567890", "-123456789.5", "3.14159265358979", "98765.4321",  // lengths
      "1e5", "+1", "1.2.3", "-", ".", "0x10", "1..2", "--1", "7\\", "inf"};  // not plain
  // The repeated single blank makes the usual separator more frequent than the rare ones.
  const std::vector<std::string> blanks = {" ", " ", " ", "\t", "  ", "\v", "\f", "\r"};
  const std::vector<std::string> odd = {
      "# a comment", "o Body", "g Left Arm", "g", "vt 1 2", "p 1 2", "", "usemtl x",
      "v 1 2 \\", "v 1 2 3 # c", "v 1 \x01 3", "l 1 2\x7f", "v 1 2", "v 1 2 3 4", "l",
      "f 1/2 2//1", "l 1 -1", "v\t1\t2\t3"};
  // clang-format on
  for (int file = 0; file < 3000; ++file) {
    std::vector<std::string> lines;
    // Counts the v lines generated above, whether or not their numbers are well formed; it only
    // steers the choice of indices.
    int points = 0;
    for (int n = static_cast<int>(random() % 12) + 1; n > 0; --n) {
      std::string line;
      const uint64_t kind = random() % 10;
      if (kind < 5) {
        line = "v";
        for (int i = 0; i < 3; ++i) line += pick(blanks) + pick(numbers);
        ++points;
      } else if (kind < 8) {
        line = random() % 2 ? "l" : "f";
        for (int i = static_cast<int>(random() % 6); i >= 0; --i) {
          // One index in twenty is 0, which is an error. The others run from 1 to points + 3, so
          // some refer to points that come later or not at all.
          const uint64_t index = random() % 20 == 0 ? 0 : random() % (points + 3) + 1;
          // Now and then an index of eleven digits, too large for 32 bits, takes the place of the
          // chosen one.
          line += pick(blanks) + (random() % 30 == 0 ? "12345678901" : std::to_string(index));
        }
      } else {
        line = pick(odd);
      }
      if (random() % 8 == 0) line += pick(blanks);
      lines.push_back(line);
    }
    std::string text;
    std::string general;
    for (const std::string& line : lines) {
      text += line + "\n";
      // The blank adds no line, so line numbers in error messages agree between the two texts.
      general += " " + line + "\n";
    }
    // Stops at the first file that differs and prints it, as later ones would mostly repeat the
    // fault.
    ASSERT_EQ(outcome(text), outcome(general)) << text;
  }
}

using BadObj = test::BadInput;

// One case per broken text, supplied by the four tables below.
class ObjErrors : public ::testing::TestWithParam<BadObj> {};

TEST_P(ObjErrors, NameTheFileLineAndFault) {
  EXPECT_EQ(test::messageOf([this] { readMeshBytes(GetParam().bytes, "t.obj"); }),
            GetParam().message);
}

const std::string kPoint = "v 0 0 0\n";

INSTANTIATE_TEST_SUITE_P(
    Coordinates, ObjErrors,
    ::testing::Values(
        BadObj{"NoCoordinates", "v\n", "t.obj:1: v needs 3 coordinates, has 0"},
        BadObj{"TwoCoordinates", kPoint + "v 1 2\n", "t.obj:2: v needs 3 coordinates, has 2"},
        BadObj{"Word", "v 1 2 x\n", "t.obj:1: malformed number 'x'"},
        BadObj{"TrailingJunk", "v 1 2 3x\n", "t.obj:1: malformed number '3x'"},
        BadObj{"HalfExponent", "v 1e 2 3\n", "t.obj:1: malformed number '1e'"},
        BadObj{"Hexadecimal", "v 0x10 2 3\n", "t.obj:1: malformed number '0x10'"},
        BadObj{"TwoSigns", "v +-1 2 3\n", "t.obj:1: malformed number '+-1'"},
        BadObj{"Comma", "v 1,5 2 3\n", "t.obj:1: malformed number '1,5'"},
        BadObj{"Infinity", "v 1 inf 3\n", "t.obj:1: non-finite number 'inf'"},
        BadObj{"NotANumber", "v 1 2 -nan\n", "t.obj:1: non-finite number '-nan'"},
        BadObj{"Overflow", "v 1e999 2 3\n", "t.obj:1: number out of range '1e999'"},
        BadObj{"TextureWithoutCoordinates", "vt\n", "t.obj:1: vt needs 1 to 3 coordinates, has 0"},
        BadObj{"NormalOfTwo", "vn 0 1\n", "t.obj:1: vn needs 3 coordinates, has 2"},
        BadObj{"TextureWord", "vt 0 x\n", "t.obj:1: malformed number 'x'"},
        BadObj{"LongTokenIsShortened", "v 1 2 " + std::string(50, 'y') + "\n",
               "t.obj:1: malformed number '" + std::string(40, 'y') + "...'"}),
    test::badInputName);

// Positive indices are held against the whole file's points, relative ones against the points so
// far, and the messages say which. The large values must not wrap: 4294967296 is 2^32 and would be
// 0 in 32 bits. They are quoted as written, even beyond 64 bits. A fault in the texture or normal
// part makes the whole word malformed.
INSTANTIATE_TEST_SUITE_P(
    Indices, ObjErrors,
    ::testing::Values(
        BadObj{"Zero", kPoint + "l 1 0\n", "t.obj:2: point index 0 (indices start at 1)"},
        BadObj{"PastTheEnd", kPoint + "f 1 2\n", "t.obj:2: point index 2 out of range (1 point)"},
        BadObj{"NeverDefined", "l 1 3\n" + kPoint + kPoint,
               "t.obj:1: point index 3 out of range (2 points)"},
        BadObj{"RelativeBeforeAnyPoint", "p -1\n" + kPoint,
               "t.obj:1: point index -1 out of range (0 points so far)"},
        BadObj{"RelativeTooFarBack", kPoint + kPoint + "l -3 1\n",
               "t.obj:3: point index -3 out of range (2 points so far)"},
        BadObj{"BeyondAnyInteger", kPoint + "l 1 99999999999999999999\n",
               "t.obj:2: point index 99999999999999999999 out of range (1 point)"},
        BadObj{"Beyond32Bits", kPoint + "l 1 4294967296\n",
               "t.obj:2: point index 4294967296 out of range (1 point)"},
        BadObj{"Fraction", kPoint + "l 1.5\n", "t.obj:2: malformed index '1.5'"},
        BadObj{"Word", kPoint + "p one\n", "t.obj:2: malformed index 'one'"},
        BadObj{"NoPoint", kPoint + "f /1\n", "t.obj:2: malformed index '/1'"},
        BadObj{"EmptyTexture", kPoint + "f 1/\n", "t.obj:2: malformed index '1/'"},
        BadObj{"EmptyNormal", kPoint + "f 1//\n", "t.obj:2: malformed index '1//'"},
        BadObj{"FourFields", kPoint + "f 1/1/1/1\n", "t.obj:2: malformed index '1/1/1/1'"},
        BadObj{"BadTexture", kPoint + "f 1/x\n", "t.obj:2: malformed index '1/x'"},
        BadObj{"ZeroNormal", kPoint + "f 1//0\n", "t.obj:2: malformed index '1//0'"}),
    test::badInputName);

INSTANTIATE_TEST_SUITE_P(
    Statements, ObjErrors,
    ::testing::Values(
        BadObj{"EmptyFace", kPoint + "f\n", "t.obj:2: f element without points"},
        BadObj{"EmptyLine", kPoint + "l # nothing\n", "t.obj:2: l element without points"},
        BadObj{"EmptyPoints", kPoint + "p \\\n\n", "t.obj:2: p element without points"},
        // Lines are counted as they stand in the file, continued or not, CR LF or LF.
        BadObj{"LineAfterContinuation", "v 0 \\\r\n0 0\r\nl 1 \\\r\n 2\r\n",
               "t.obj:4: point index 2 out of range (1 point)"},
        BadObj{"StatementStartsBeforeContinuation", "v 1 \\\n2\n",
               "t.obj:1: v needs 3 coordinates, has 2"},
        BadObj{"ControlByteAfterGeometry", kPoint + "v 0 \x01 0\n",
               "t.obj:2: control byte 0x01 in text"}),
    test::badInputName);

// These faults concern the file as a whole and carry no line number. The name t.obj is not enough
// to make a text an OBJ file, and a v inside a comment does not count as geometry. The binary text
// is built with an explicit length because it contains zero bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, ObjErrors,
    ::testing::Values(BadObj{"Empty", "", "t.obj: empty file"},
                      BadObj{"Binary", std::string("\x89PNG\r\n\x1A\n\0\0", 10),
                             "t.obj: unknown format (not OBJ, LWOB or LWO2)"},
                      BadObj{"TextWithoutGeometry", "Hello.\nThis is not a skeleton.\n",
                             "t.obj: unknown format (not OBJ, LWOB or LWO2)"},
                      BadObj{"OnlyComments", "# v 1 2 3\n\n",
                             "t.obj: unknown format (not OBJ, LWOB or LWO2)"}),
    test::badInputName);

}  // namespace
}  // namespace rigmint
