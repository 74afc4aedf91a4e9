#include "program/preview/picture.h"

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

#include "program/commands/cli.h"
#include "program/outputs/picture_output.h"
#include "program/preview/svg_writer.h"
#include "program/preview/views.h"
#include "program/preview/warning_marks.h"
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
  // Parents and bone ends are given as the indices that addControl returns. The controls come
  // first and get 0, 1 and 2, which is why tests name the last joint r.bones[2].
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
  r.setName(r.bones[2],
            "tip <&>\"'\x01\xe9");  // escaped, made UTF-8, its control character replaced
  const std::vector<WarningMark> warnings{{{0.5, 1.5, -0.5}, "dangling-transform: TRANS2", true}};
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
    // The title takes room at the top of a view, so the middle of what remains lies between 50%
    // and 60% of the view's height.
    EXPECT_NEAR(p.x, area.x + area.width / 2, 1e-9);
    EXPECT_GT(p.y, area.y + area.height / 2);
    EXPECT_LT(p.y, area.y + area.height * 0.6);
  }
}

TEST(PreviewSvg, LabelsFollowTheRigsSizeUnlessAsked) {
  rig::Rig large;
  // i <= kLabelLimit makes one control more than the limit, and the first gets parent 0 - 1 = -1,
  // a root. After pop_back exactly kLabelLimit remain and labels return, so the limit itself still
  // counts as small.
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
  // Adds 20000 joints at the tip's place and 20000 bones along one line, 40002 bones in all with
  // the first two. Fewer than 200 shapes for them shows that the count does not grow with the
  // bones.
  for (int i = 0; i < 20000; ++i) {
    testing::addControl(crowd, {1, 1, 1}, tip);
    testing::addTransform(crowd, root, tip);
  }
  EXPECT_LT(drawRig(crowd, {}, {}).shapes.size(), 200u);

  rig::Rig pair = threeJoints();
  const std::size_t shapes = drawRig(pair, {}, {600, 480, false}).shapes.size();
  // Lies 0.01 in z from the joint at -0.5. Labels are off, so the new joint adds its mark and no
  // text: one shape in each of the four views.
  testing::addControl(pair, {0.5, 1.5, -0.49}, 2);  // a hair from the last joint
  EXPECT_EQ(drawRig(pair, {}, {600, 480, false}).shapes.size(), shapes + 4);  // in every view
}

// The perspective view draws far joints before near ones, whatever their order in the file.
TEST(PreviewPicture, PerspectiveDrawsFarJointsFirst) {
  // Joints ever farther along the camera's direction of view (from above front-left), each a
  // step aside of the one before.
  rig::Rig line;
  const int order[] = {3, 0, 5, 1, 4, 2};
  const auto place = [](int k) { return rig::Vec3{0.5 * k, -0.24 * k, 0.1 * k}; };
  const int root = testing::addControl(line, place(order[0]));
  for (int i = 1; i < 6; ++i) testing::addControl(line, place(order[i]), root);
  const PictureOptions options{600, 480, false};
  const Drawing d = drawRig(line, {}, options);
  std::vector<std::size_t> drawnAt;  // the index of each joint's dot among the shapes, by place
  for (int k = 0; k < 6; ++k) {
    const std::optional<Point> p = pagePosition(line, {}, options, 3, place(k));
    ASSERT_TRUE(p);
    const auto dot = std::find_if(d.shapes.begin(), d.shapes.end(), [&](const Shape& s) {
      return s.kind == ShapeKind::kCircle && s.style.fill.a == 255 && s.points[0].x == p->x &&
             s.points[0].y == p->y;
    });
    ASSERT_NE(dot, d.shapes.end()) << "joint " << k;
    drawnAt.push_back(static_cast<std::size_t>(dot - d.shapes.begin()));
  }
  for (int k = 1; k < 6; ++k) EXPECT_LT(drawnAt[k], drawnAt[k - 1]) << "joint " << k;
}

// A crowded rig's views are drawn in pieces; run in any order (as threads might), they make the
// same picture as drawn one after the other.
TEST(PreviewPicture, PiecesDrawnInAnyOrderMakeOnePicture) {
  rig::Rig crowd;
  const int root = testing::addControl(crowd, {0, 0, 0});
  for (int i = 0; i < 3000; ++i) {
    const double a = 0.37 * i;
    const int c = testing::addControl(
        crowd, {std::cos(a) * (1 + i % 7), 0.1 * (i % 11), std::sin(a) * (1 + i % 5)}, root,
        1 + i % 7);
    testing::addTransform(crowd, root, c, 1 + i % 7, i % 3 != 0);
  }
  const std::vector<WarningMark> warnings = {{{0.5, 0.5, 0.5}, "a warning", true}};
  const rig::RunEach backwards = [](std::size_t n, const std::function<void(std::size_t)>& piece) {
    for (std::size_t p = n; p-- > 0;) piece(p);
  };
  for (const bool labels : {false, true}) {
    const PictureOptions options{800, 600, labels};
    EXPECT_EQ(svgDocument(drawRig(crowd, warnings, options, nullptr, backwards)),
              svgDocument(drawRig(crowd, warnings, options)))
        << (labels ? "with" : "without") << " names";
  }
}

// The texts of a drawing in view `v` of `page` below its title (names when not bold, numbers
// when bold), and in its legend.
std::vector<const Shape*> textsIn(const Drawing& d, const Rect& r, double u, bool bold) {
  std::vector<const Shape*> out;
  for (const Shape& s : d.shapes) {
    if (s.kind != ShapeKind::kText || s.bold != bold) continue;
    const Point p = s.points[0];
    if (p.x >= r.x && p.x < r.x + r.width && p.y > r.y + 26 * u && p.y < r.y + r.height &&
        s.fontSize < 11.5 * u) {
      out.push_back(&s);
    }
  }
  return out;
}

double unit(const PictureOptions& o) {
  return std::max(std::min(o.width, o.height) / 900.0, 0.3);
}

// At least the box a text covers: every letter and digit of the names here is wider than 0.55
// em, and the capitals reach 0.7 em above the baseline.
Rect leastBox(const Shape& s) {
  return {s.points[0].x, s.points[0].y - 0.7 * s.fontSize,
          0.55 * s.fontSize * static_cast<double>(s.text.size()), 0.7 * s.fontSize};
}

bool meet(const Rect& a, const Rect& b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height &&
         b.y <= a.y + a.height;
}

// A fan of chains from one root in the xy plane, so that the side view stacks their joints, two
// of them named alike.
rig::Rig fan() {
  rig::Rig r;
  const int root = testing::addControl(r, {0, 0, 0});
  for (int i = 0; i < 8; ++i) {
    const double a = i * 0.4;
    const int mid = testing::addControl(r, {std::cos(a) * 0.5, std::sin(a) * 0.5, 0}, root);
    const int tip = testing::addControl(r, {std::cos(a), std::sin(a), 0}, mid);
    testing::addTransform(r, root, mid);
    testing::addTransform(r, mid, tip);
  }
  r.setName(r.bones[3], "twin");
  r.setName(r.bones[5], "twin");
  return r;
}

// Names never run into each other or over a joint, each is written once in a view, and the
// names of bones at one place share a label; what finds no room is counted in the legend.
TEST(PreviewLabels, KeepClearOfEachOtherAndOfTheJoints) {
  const rig::Rig r = fan();
  for (const PictureOptions& options :
       {PictureOptions{900, 720, true}, PictureOptions{320, 240, true}}) {
    const Drawing d = drawRig(r, {}, options);
    const double u = unit(options);
    const PageLayout page = pageLayout(options.width, options.height);
    for (std::size_t v = 0; v < 4; ++v) {
      SCOPED_TRACE(::testing::Message() << options.width << " " << views()[v].title);
      const std::vector<const Shape*> labels = textsIn(d, page.views[v], u, false);
      std::size_t twins = 0;
      for (std::size_t i = 0; i < labels.size(); ++i) {
        twins += count(labels[i]->text, "twin");
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
          EXPECT_FALSE(meet(leastBox(*labels[i]), leastBox(*labels[j])))
              << labels[i]->text << " / " << labels[j]->text;
          EXPECT_NE(labels[i]->text, labels[j]->text);
        }
        for (const Shape& s : d.shapes) {
          if (s.kind != ShapeKind::kCircle || s.style.fill != boneColor(2)) continue;
          const Rect joint{s.points[0].x - s.radius, s.points[0].y - s.radius, 2 * s.radius,
                           2 * s.radius};
          EXPECT_FALSE(meet(leastBox(*labels[i]), joint)) << labels[i]->text;
        }
      }
      EXPECT_LE(twins, 1u);
    }
    if (options.width == 900) {
      // The side view stacks the fan's joints of one height: their names share a label.
      const std::vector<const Shape*> side = textsIn(d, page.views[1], u, false);
      EXPECT_TRUE(std::any_of(side.begin(), side.end(), [](const Shape* s) {
        return s->text.find(", ") != std::string::npos;
      }));
    }
  }
  const std::string small = svgDocument(drawRig(r, {}, {320, 240, true}));
  EXPECT_TRUE(holds(small, "; labels left out for room: "));
  EXPECT_FALSE(holds(svgDocument(drawRig(threeJoints(), {}, {900, 720, true})), "left out"));
}

// Each warning's ring is numbered in every view, and the legend lists it under its number; a
// warning about the whole file is listed without a ring; beyond what the legend lists,
// warnings are ringed and counted.
TEST(PreviewWarnings, AreNumberedAndListed) {
  const rig::Rig r = threeJoints();
  const std::vector<WarningMark> warnings{{r.bones[1].worldStart, "first (--weld)", true},
                                          {r.bones[2].worldStart, "second", true},
                                          {{}, "no-bones: the whole file", false}};
  const PictureOptions options{900, 720, false};
  const double u = unit(options);
  const Drawing d = drawRig(r, warnings, options);
  const PageLayout page = pageLayout(options.width, options.height, 3);
  const auto signal = [&](const Shape& s) {
    return s.kind == ShapeKind::kText && s.style.fill == kSignalColor;
  };
  for (std::size_t v = 0; v < 4; ++v) {
    SCOPED_TRACE(views()[v].title);
    std::vector<std::string> numbers;
    for (const Shape* s : textsIn(d, page.views[v], u, true)) {
      if (!signal(*s)) continue;
      numbers.push_back(s->text);
      const std::size_t w = s->text == "1" ? 0 : 1;
      const Point ring = *pagePosition(r, warnings, options, v, warnings[w].position);
      EXPECT_LT(std::hypot(s->points[0].x - ring.x, s->points[0].y - ring.y), 40 * u);
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2"}));
  }
  std::vector<std::string> legend;
  for (const Shape& s : d.shapes) {
    if (s.kind == ShapeKind::kText && s.points[0].y > page.legend.y) legend.push_back(s.text);
  }
  for (const char* line : {"first (--weld)", "second",
                           "no-bones: the whole file (the whole "
                           "file: no ring)"}) {
    EXPECT_NE(std::find(legend.begin(), legend.end(), line), legend.end()) << line;
  }

  std::vector<WarningMark> many;
  for (int i = 0; i < 11; ++i) {
    const double at = i;
    many.push_back({{at, at / 10, at / 5}, "w" + std::to_string(i + 1), true});
  }
  const Drawing crowd = drawRig(r, many, options);
  const std::string svg = svgDocument(crowd);
  EXPECT_TRUE(holds(svg, ">w8</text>"));
  EXPECT_FALSE(holds(svg, ">w9</text>"));
  EXPECT_TRUE(holds(svg, ">and 3 more warnings, ringed but not numbered"));
  EXPECT_FALSE(holds(svg, ">9</text>"));
  many.resize(9);  // as many as the legend has lines for: each listed
  const std::string nine = svgDocument(drawRig(r, many, options));
  EXPECT_TRUE(holds(nine, ">w9</text>"));
  EXPECT_FALSE(holds(nine, "more warning"));
  EXPECT_EQ(std::count_if(crowd.shapes.begin(), crowd.shapes.end(),
                          [](const Shape& s) {
                            return s.kind == ShapeKind::kCircle && s.style.stroke == kSignalColor;
                          }),
            4 * 11 + 1);  // every view rings each, and the legend's key shows one
}

// The legend's line of each kind of warning: its cause or kind, its points or bones, and the
// option that mends it.
TEST(PreviewWarnings, SayWhatIsWrongAndWhatMendsIt) {
  const rig::Rig r = threeJoints();
  const auto warning = [](rig::WarningKind kind, std::vector<int> bones, std::string cause,
                          std::vector<long long> points, std::string message, std::string mend) {
    rig::Warning w;
    w.kind = kind;
    w.bones = std::move(bones);
    w.cause = std::move(cause);
    w.points = std::move(points);
    w.message = std::move(message);
    w.mend = std::move(mend);
    return w;
  };
  using K = rig::WarningKind;
  struct Case {
    rig::Warning w;
    const char* line;
  };
  const Case cases[] = {
      {warning(K::kCoincidentControlBones, {0, 1}, "unmerged", {1, 3, 5}, "", "--weld"),
       "unmerged: points 1, 3, 5 at one place (--weld)"},
      {warning(K::kCoincidentControlBones, {0, 1}, "repeated", {4}, "", ""),
       "repeated: point 4 more than once in one polygon"},
      {warning(K::kCoincidentControlBones, {0, 1}, "", {}, "", ""),
       "coincident-control-bones: CONTROL1, CONTROL2 at one place"},
      {warning(K::kDanglingTransform, {3}, "", {2}, "", ""),
       "dangling-transform: TRANS1 ends at no control bone (point 2)"},
      {warning(K::kZeroLengthSegment, {3}, "", {2, 7, 8, 9, 10, 11, 12}, "", ""),
       "zero-length-segment: TRANS1 (points 2, 7, 8, 9, 10, 11 and 1 more)"},
      // The skeleton's own sentence, up to where it explains (not inside brackets).
      {warning(K::kSplitHierarchy, {0}, "opposed-segments", {1, 5},
               "one connected drawing gives 2 hierarchies, from points 1, 5: its segments point "
               "toward each other (--tree makes one)",
               "--tree"),
       "split-hierarchy: one connected drawing gives 2 hierarchies, from points 1, 5 (--tree)"},
      {warning(K::kClosedPolygons, {}, "faces", {1, 2, 3},
               "1 of the 2 polygons selected is a face (the first: points 1, 2, 3); their "
               "closing edges are not bones",
               ""),
       "closed-polygons: 1 of the 2 polygons selected is a face (the first: points 1, 2, 3)"},
  };
  for (const Case& c : cases) EXPECT_EQ(warningLine(r, c.w), c.line);
}

// Each hierarchy is numbered at its root; with several, each one's bones are outlined in a
// colour of its own, and roots at one place share one label.
TEST(PreviewHierarchies, AreNumberedAtTheirRootsAndOutlinedWhenSeveral) {
  const auto outlines = [](const Drawing& d) {
    std::vector<Color> colors;
    for (const Shape& s : d.shapes) {
      if (s.kind == ShapeKind::kPolygon && s.style.fill.a == 0 && s.style.dash == 0 &&
          s.style.stroke.a != 0 && s.style.stroke.a < 255 &&
          std::find(colors.begin(), colors.end(), s.style.stroke) == colors.end()) {
        colors.push_back(s.style.stroke);
      }
    }
    return colors;
  };
  const PictureOptions options{900, 720, false};
  rig::Rig r = threeJoints();
  Drawing d = drawRig(r, {}, options);
  std::string svg = svgDocument(d);
  EXPECT_EQ(count(svg, ">H1</text>"), 4u + 1);  // each view, and the legend's key
  EXPECT_TRUE(outlines(d).empty());

  const int apart = testing::addControl(r, {2, 0, 1});
  testing::addTransform(r, apart, testing::addControl(r, {2, 1, 1}, apart));
  const int together = testing::addControl(r, {2, 0, 1});  // a third root where the second is
  testing::addTransform(r, together, testing::addControl(r, {3, 0, 1}, together));
  d = drawRig(r, {}, options);
  svg = svgDocument(d);
  EXPECT_EQ(outlines(d).size(), 3u);
  EXPECT_EQ(count(svg, ">H1</text>"), 4u + 1);
  EXPECT_EQ(count(svg, ">H2 </text>"), 4u);  // followed in one label by H3
  EXPECT_EQ(count(svg, ">H3</text>"), 4u);
  for (const Shape& s : d.shapes) {
    if (s.kind != ShapeKind::kText || s.text != "H2 ") continue;
    const auto h3 = std::find_if(d.shapes.begin(), d.shapes.end(), [&](const Shape& t) {
      return t.kind == ShapeKind::kText && t.text == "H3" && t.points[0].y == s.points[0].y &&
             std::abs(t.points[0].x - s.points[0].x) < 40;
    });
    EXPECT_NE(h3, d.shapes.end());
    EXPECT_NE(h3->style.fill, s.style.fill);
  }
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
  // -0.004 rounds to zero and must lose its sign. -2.125 is exact in binary, a true tie, and goes
  // away from zero to -2.13. 1e300 is held at 1000000000 and NaN becomes 0, so the SVG gets a
  // plain number even then.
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
  // Bytes that do not form UTF-8 are read one by one as Latin-1. In the last case \x85 is a
  // control character and gives ?. \xed\xa0\x80 would encode a surrogate, which UTF-8 forbids, so
  // \xed becomes \xc3\xad, \xa0 becomes \xc2\xa0, and \x80, again a control character, gives ?.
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
  // 63 and 8193 sit just outside the range whose ends, 64 and 8192, pass above. 99999999999 does
  // not fit a 32-bit int, so parsing must catch overflow as well.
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
  // reader refers to bytes and lives on the stack; that is enough, since cairo reads the whole
  // image before the call returns.
  explicit Png(const std::string& bytes) {
    Reader reader{bytes, 0};
    surface_ = cairo_image_surface_create_from_png_stream(read, &reader);
  }
  ~Png() { cairo_surface_destroy(surface_); }
  // On failure cairo returns a surface in an error state, not null, so tests check the status
  // before the size or the pixels.
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  Color at(const Point& p) const {
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    // Stride counts bytes and may include padding, so the row is found on the byte pointer before
    // it is viewed as 32-bit pixels. Alpha is in the top byte, then red, green and blue, in native
    // byte order; the shifts therefore need no swap.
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
  const std::vector<WarningMark> warnings{{{0.5, 1.5, -0.5}, "dangling-transform: TRANS2", true}};
  const PictureOptions options{1000, 900, true};
  const Png picture(png(r, warnings, options));
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.width(), 1000);
  EXPECT_EQ(picture.height(), 900);
  for (std::size_t v = 0; v < views().size(); ++v) {
    for (int joint = 0; joint < 3; ++joint) {
      const rig::Bone& b = r.bones[joint];
      const Point p = *pagePosition(r, warnings, options, v, b.worldStart);
      EXPECT_EQ(picture.at(p), boneColor(b.color)) << views()[v].title << " " << r.name(b);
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

// Every pixel comes back as painted: rows that repeat the row above, rows that repeat it in part,
// runs of one colour and columns that change at every pixel, across the bands the rows are
// compressed in; opaque pictures and transparent ones, and rows too long to be matched against
// the row above.
TEST(PreviewPng, EveryPixelComesBackAsPainted) {
  const Color red{200, 30, 40, 255}, blue{20, 60, 220, 255};
  struct Case {
    int width, height;
    Color background;
  };
  const Case cases[] = {{300, 400, {250, 250, 240, 255}}, {kMaxSide, 40, kNoColor}};
  for (const Case& c : cases) {
    Drawing d;
    d.width = c.width;
    d.height = c.height;
    d.background = c.background;
    // A block of red over most rows, its right part striped one column red, one blue, on the
    // middle rows; the last pixel of three rows below it blue.
    const int x0 = c.width / 10, x1 = c.width / 2, y0 = 5, y1 = c.height - 10;
    const int s0 = y0 + 5, s1 = y1 - 5, xs = (x0 + x1) / 2;
    d.rect({double(x0), double(y0), double(x1 - x0), double(y1 - y0)}, {kNoColor, red});
    for (int x = xs; x < x1; x += 2)
      d.rect({double(x), double(s0), 1, double(s1 - s0)}, {kNoColor, blue});
    d.rect({c.width - 1.0, y1 + 3.0, 1, 3}, {kNoColor, blue});
    const auto expected = [&](int x, int y) {
      if (x == c.width - 1 && y >= y1 + 3 && y < y1 + 6) return blue;
      if (x < x0 || x >= x1 || y < y0 || y >= y1) return c.background;
      if (y >= s0 && y < s1 && x >= xs && (x - xs) % 2 == 0) return blue;
      return red;
    };
    const Png picture(
        pictureBytes(d, PictureFormat::kPng, [] { return std::string(RIGMINT_PNG_MODULE); }));
    ASSERT_TRUE(picture.ok()) << c.width;
    ASSERT_EQ(picture.width(), c.width);
    ASSERT_EQ(picture.height(), c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        if (!(picture.at({x + 0.5, y + 0.5}) == expected(x, y)) && ++wrong <= 3) {
          ADD_FAILURE() << c.width << " x " << c.height << ": pixel " << x << ", " << y;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << c.width;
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
