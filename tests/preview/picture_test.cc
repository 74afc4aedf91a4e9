#include "preview/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#ifdef RIGMINT_PNG_MODULE
#include <cairo.h>
#endif

#include "headless/cli.h"
#include "headless/picture_output.h"
#include "preview/svg_writer.h"
#include "preview/views.h"
#include "rig_fixture.h"

namespace rigmint::preview {
namespace {

// Whether `text` holds `piece`; says which piece is missing without printing the picture.
::testing::AssertionResult holds(const std::string& text, const std::string& piece) {
  if (text.find(piece) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "no '" << piece << "' in the " << text.size() << " bytes of the picture";
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

// A chain of three joints in three colours, its second bone hidden, one warning at its end.
rig::Rig threeJoints() {
  rig::Rig r;
  r.file = "three.lws";
  const int a = testing::addControl(r, {0, 0, 0}, -1, 4);        // Red
  const int b = testing::addControl(r, {0, 1, -0.25}, a, 2);     // Green
  const int c = testing::addControl(r, {0.5, 1.5, -0.5}, b, 6);  // Orange
  testing::addTransform(r, a, b, 1);
  testing::addTransform(r, b, c, 5, false);
  return r;
}

TEST(PreviewSvg, MatchesTheGolden) {
  rig::Rig r = threeJoints();
  r.bones[2].name = "tip <&>\"'\x01\xe9";  // escaped, made UTF-8, its control character replaced
  const std::vector<WarningMark> warnings{{{0.5, 1.5, -0.5}, "dangling-transform: TRANS2 ends at no control bone", true}};
  const std::string svg = svgDocument(drawRig(r, warnings, {320, 240, true}));
  const std::string path = RIGMINT_PREVIEW_GOLDEN "/three_joints.svg";
  if (std::getenv("RIGMINT_UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << svg;
  std::ifstream file(path, std::ios::binary);
  const std::string golden{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(svg == golden) << "regenerate with RIGMINT_UPDATE_GOLDEN=1 after a deliberate change";
  EXPECT_TRUE(holds(svg, ">tip &lt;&amp;&gt;&quot;&apos;?\xc3\xa9</text>"));
}

TEST(PreviewSvg, HonoursTheSizeAndDrawsEmptyAndOnePointRigs) {
  rig::Rig empty;
  empty.file = "empty.lws";
  const std::string none = svgDocument(drawRig(empty, {}, {640, 400, std::nullopt}));
  EXPECT_TRUE(holds(none, "width=\"640\" height=\"400\" viewBox=\"0 0 640 400\""));
  EXPECT_EQ(count(none, ">no bones</text>"), 4u);
  EXPECT_TRUE(holds(none, "0 control bones, 0 transform bones, 0 roots, 0 warnings"));

  rig::Rig one;
  testing::addControl(one, {3, -2, 7});
  const std::string svg = svgDocument(drawRig(one, {}, {500, 500, std::nullopt}));
  EXPECT_TRUE(holds(svg, ">CONTROL1</text>"));  // small rigs are labelled by default
  EXPECT_TRUE(holds(svg, "1 control bone, 0 transform bones, 1 root, 0 warnings"));
  // The one joint stands in the middle of each view, below its title.
  for (std::size_t v = 0; v < 4; ++v) {
    const Point p = *pagePosition(one, {}, {500, 500, std::nullopt}, v, {3, -2, 7});
    const Rect area = pageLayout(500, 500).views[v];
    EXPECT_NEAR(p.x, area.x + area.width / 2, 1e-9);
    EXPECT_GT(p.y, area.y + area.height / 2);
    EXPECT_LT(p.y, area.y + area.height * 0.6);
  }
}

TEST(PreviewSvg, LabelsFollowTheRigsSizeUnlessAsked) {
  rig::Rig large;
  for (std::size_t i = 0; i <= kLabelLimit; ++i) {
    testing::addControl(large, {static_cast<double>(i), 0, 0}, static_cast<int>(i) - 1);
  }
  EXPECT_FALSE(holds(svgDocument(drawRig(large, {}, {})), ">CONTROL"));
  EXPECT_TRUE(holds(svgDocument(drawRig(large, {}, {400, 300, true})), ">CONTROL"));
  large.bones.pop_back();
  EXPECT_TRUE(holds(svgDocument(drawRig(large, {}, {})), ">CONTROL1</text>"));
  EXPECT_FALSE(holds(svgDocument(drawRig(large, {}, {400, 300, false})), ">CONTROL"));
}

// Marks that would cover one another are drawn once, so a crowded rig's picture stays the size
// of its views, not of its bones; the bones of a small rig are all drawn.
TEST(PreviewPicture, DrawsCoveredMarksOnce) {
  rig::Rig crowd;
  const int root = testing::addControl(crowd, {0, 0, 0});
  const int tip = testing::addControl(crowd, {1, 1, 1}, root);
  for (int i = 0; i < 20000; ++i) {
    testing::addControl(crowd, {1, 1, 1}, tip);
    testing::addTransform(crowd, root, tip);
  }
  EXPECT_LT(drawRig(crowd, {}, {}).shapes.size(), 200u);

  rig::Rig pair = threeJoints();
  const std::size_t shapes = drawRig(pair, {}, {600, 480, false}).shapes.size();
  testing::addControl(pair, {0.5, 1.5, -0.49}, 2);  // a hair from the last joint
  EXPECT_EQ(drawRig(pair, {}, {600, 480, false}).shapes.size(), shapes + 4);  // in every view
}

// A bound mesh: each vertex a dot where it projects, in the colour of its strongest bone, and
// that bone drawn in the same colour instead of its ShowBone colour.
TEST(PreviewPicture, MeshVerticesTakeTheColourOfTheirStrongestBone) {
  const rig::Rig r = threeJoints();  // bones 3 (a to b) and 4 (b to c)
  BoundMesh mesh;
  mesh.points = {{0.25, 0.5, 0}, {0.75, 1.25, -0.5}, {0.25, 0.5, 0}};
  mesh.strongestBone = {3, 4, 3};
  const PictureOptions options{600, 480, false};
  const Drawing d = drawRig(r, {}, options, &mesh);
  EXPECT_NE(weightColor(3), weightColor(4));
  for (std::size_t v = 0; v < 4; ++v) {
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(::testing::Message() << "view " << v << ", vertex " << i);
      const std::optional<Point> at = pagePosition(r, {}, options, v, mesh.points[i], &mesh);
      ASSERT_TRUE(at);
      const Color want = weightColor(mesh.strongestBone[i]);
      const std::size_t dots = std::count_if(d.shapes.begin(), d.shapes.end(), [&](const Shape& s) {
        return s.kind == ShapeKind::kCircle && s.style.fill.r == want.r &&
               s.style.fill.g == want.g && s.style.fill.b == want.b &&
               std::abs(s.points[0].x - at->x) < 1e-9 && std::abs(s.points[0].y - at->y) < 1e-9;
      });
      EXPECT_EQ(dots, 1u);  // the third vertex lies on the first: drawn once
    }
  }
  // A bone is a diamond stroked in its colour, or over a mesh filled with it.
  const auto bonesIn = [&](const Drawing& drawing, const Color& c) {
    return std::count_if(drawing.shapes.begin(), drawing.shapes.end(), [&](const Shape& s) {
      return s.kind == ShapeKind::kPolygon && (s.style.stroke == c || s.style.fill == c);
    });
  };
  EXPECT_EQ(bonesIn(d, weightColor(3)), 4);
  EXPECT_EQ(bonesIn(d, weightColor(4)), 4);
  // Beside the legend's two samples, the Blue bone is Blue only without the mesh.
  EXPECT_EQ(bonesIn(d, boneColor(1)), 2);
  EXPECT_EQ(bonesIn(drawRig(r, {}, options), boneColor(1)), 2 + 4);
}

TEST(PreviewSvg, NumbersHaveTwoDecimalsAndNoNegativeZero) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c : {Case{0, "0"}, Case{-0.0, "0"}, Case{-0.004, "0"}, Case{1.5, "1.5"},
                        Case{-2.125, "-2.13"}, Case{12.345678, "12.35"}, Case{0.07, "0.07"},
                        Case{1e300, "1000000000"}, Case{std::nan(""), "0"}}) {
    EXPECT_EQ(svgNumber(c.value), c.text) << c.value;
  }
}

TEST(PreviewText, IsValidUtf8WithoutControlCharacters) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : {Case{"CONTROL1", "CONTROL1"}, Case{"a\tb\r\n", "a?b??"},
                        Case{"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},     // UTF-8 stays
                        Case{"\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},             // Latin-1 becomes it
                        Case{"\x85\xed\xa0\x80", "?\xc3\xad\xc2\xa0?"}}) {  // C1, a surrogate
    EXPECT_EQ(pictureText(c.in), c.out);
  }
}

TEST(PreviewFormat, ComesFromTheExtension) {
  EXPECT_EQ(pictureFormat("a/b.SVG"), PictureFormat::kSvg);
  for (const char* bad : {"b.jpg", "b", "b.svg.txt", ""}) {
    EXPECT_THROW(pictureFormat(bad), UsageError) << bad;
  }
  if (buildHasPng()) {
    EXPECT_EQ(pictureFormat("b.Png"), PictureFormat::kPng);
  } else {
    EXPECT_THROW(pictureFormat("b.png"), UsageError);
  }
}

TEST(PreviewSize, IsWidthByHeightWithinLimits) {
  const PictureSize s = parsePictureSize("--size", "640x480");
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 480);
  EXPECT_EQ(parsePictureSize("--size", "64X8192").height, 8192);
  for (const char* bad :
       {"", "640", "640x", "x480", "640x480x2", "-640x480", "+640x480", "640.5x480", " 640x480",
        "63x480", "640x8193", "99999999999x480", "0x0"}) {
    try {
      parsePictureSize("--size", bad);
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const UsageError& e) {
      EXPECT_TRUE(holds(e.what(), "option '--size': ")) << e.what();
      EXPECT_TRUE(holds(e.what(), std::string("got '") + bad + "'")) << e.what();
    }
  }
}

#ifdef RIGMINT_PNG_MODULE

// A PNG read back through cairo.
class Png {
 public:
  explicit Png(const std::string& bytes) {
    Reader reader{bytes, 0};
    surface_ = cairo_image_surface_create_from_png_stream(read, &reader);
  }
  ~Png() { cairo_surface_destroy(surface_); }
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  Color at(const Point& p) const {
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) +
        static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
    const std::uint32_t argb = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
            static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)};
  }

 private:
  struct Reader {
    const std::string& bytes;
    std::size_t at;
  };
  static cairo_status_t read(void* closure, unsigned char* data, unsigned int length) {
    Reader& r = *static_cast<Reader*>(closure);
    if (r.bytes.size() - r.at < length) return CAIRO_STATUS_READ_ERROR;
    r.bytes.copy(reinterpret_cast<char*>(data), length, r.at);
    r.at += length;
    return CAIRO_STATUS_SUCCESS;
  }
  cairo_surface_t* surface_;
};

std::string png(const rig::Rig& r, const std::vector<WarningMark>& warnings,
                const PictureOptions& options) {
  return pictureBytes(drawRig(r, warnings, options), PictureFormat::kPng,
                      [] { return std::string(RIGMINT_PNG_MODULE); });
}

TEST(PreviewPng, JointsAreDrawnInTheirColoursWhereTheyProject) {
  const rig::Rig r = threeJoints();
  const std::vector<WarningMark> warnings{{{0.5, 1.5, -0.5}, "dangling-transform: TRANS2 ends at no control bone", true}};
  const PictureOptions options{1000, 900, true};
  const Png picture(png(r, warnings, options));
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.width(), 1000);
  EXPECT_EQ(picture.height(), 900);
  for (std::size_t v = 0; v < views().size(); ++v) {
    for (int joint = 0; joint < 3; ++joint) {
      const rig::Bone& b = r.bones[joint];
      const Point p = *pagePosition(r, warnings, options, v, b.worldStart);
      EXPECT_EQ(picture.at(p), boneColor(b.color)) << views()[v].title << " " << b.name;
    }
    // The warning's ring, in the signal colour, around the last joint.
    const Point tip = *pagePosition(r, warnings, options, v, r.bones[2].worldStart);
    const Rect area = pageLayout(1000, 900).views[v];
    bool signal = false;
    for (double dx = 4; dx < 20 && !signal; dx += 0.5) {
      if (tip.x + dx < area.x + area.width)
        signal = picture.at({tip.x + dx, tip.y}) == kSignalColor;
    }
    EXPECT_TRUE(signal) << views()[v].title;
  }
}

TEST(PreviewPng, EmptyAndOnePointRigsGiveAPictureOfTheAskedSize) {
  rig::Rig empty;
  const Png none(png(empty, {}, {300, 200, std::nullopt}));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.width(), 300);
  EXPECT_EQ(none.height(), 200);

  rig::Rig one;
  testing::addControl(one, {1, 1, 1}, -1, 3);
  const PictureOptions options{kMinSide, 2 * kMinSide, false};
  const Png picture(png(one, {}, options));
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.width(), kMinSide);
  EXPECT_EQ(picture.height(), 2 * kMinSide);
  for (std::size_t v = 0; v < views().size(); ++v) {
    EXPECT_EQ(picture.at(*pagePosition(one, {}, options, v, {1, 1, 1})), boneColor(3));
  }
}

TEST(PreviewPng, AMissingModuleIsAPictureError) {
  EXPECT_THROW(pictureBytes(drawRig({}, {}, {}), PictureFormat::kPng,
                            [] { return std::string("/nonexistent/rigmint-preview-png.so"); }),
               PictureError);
}

#endif

}  // namespace
}  // namespace rigmint::preview
