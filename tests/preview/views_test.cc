#include "program/preview/views.h"

#include <cmath>

#include <gtest/gtest.h>

#include "program/preview/picture.h"
#include "rig_fixture.h"

namespace rigmint::preview {
namespace {

TEST(PreviewViews, OrthographicViewsShowTheAxesTheyName) {
  const Vec3 p{1, 2, 3};
  struct Case {
    ViewKind kind;
    Point expected;
  };
  for (const Case& c : {Case{ViewKind::kFront, {1, 2}}, Case{ViewKind::kSide, {3, 2}},
                        Case{ViewKind::kTop, {1, 3}}}) {
    const Point got = orthographic(c.kind, p);
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
    // The axis names each view prints agree with what it shows.
    const ViewInfo& info = views()[static_cast<std::size_t>(c.kind)];
    const auto axes = orthographicAxes(c.kind);
    EXPECT_EQ(axes[0][info.right - 'X'], 1) << info.title;
    EXPECT_EQ(axes[1][info.up - 'X'], 1) << info.title;
  }
}

TEST(PreviewViews, PerspectiveLooksFromAboveFrontLeftInALeftHandedFrame) {
  const Vec3 centre{1, 2, 3};
  const Camera c = perspectiveCamera(centre, 2);
  EXPECT_LT(c.eye[0], centre[0]);  // left
  EXPECT_GT(c.eye[1], centre[1]);  // above
  EXPECT_LT(c.eye[2], centre[2]);  // in front: the scene's camera stands at -z
  // right x up = forward, as x x y = z in the scene's frame.
  const Vec3& r = c.right;
  const Vec3& u = c.up;
  const Vec3 cross{r[1] * u[2] - r[2] * u[1], r[2] * u[0] - r[0] * u[2], r[0] * u[1] - r[1] * u[0]};
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(cross[a], c.forward[a], 1e-12);

  const Point middle = *perspective(c, centre);
  EXPECT_NEAR(middle.x, 0, 1e-12);
  EXPECT_NEAR(middle.y, 0, 1e-12);
  EXPECT_GT(perspective(c, {centre[0], centre[1] + 1, centre[2]})->y, 0);  // up is up
  EXPECT_FALSE(perspective(c, c.eye));
}

TEST(PreviewViews, OneScaleFitsEveryViewAndIgnoresFlatExtents) {
  Bounds wide, flat, point;
  wide.add({0, 0});
  wide.add({4, 1});
  flat.add({0, 0});
  flat.add({0, 2});  // no width
  point.add({5, 5});
  const Rect area{0, 0, 100, 100};
  // 4 units in 80 pixels, 2 in 80: the wide one limits.
  EXPECT_EQ(commonScale({wide, flat, point}, {area, area, area}, 10, 7), 20);
  EXPECT_EQ(commonScale({point, Bounds{}}, {area, area}, 10, 7), 7);
}

// The picture's views fit the rig with one scale, equal on both axes, and keep it inside.
TEST(PreviewViews, PicturePlacesJointsWithOneEqualScaleInsideTheViews) {
  rig::Rig r;
  const int a = testing::addControl(r, {0, 0, 0});
  const int b = testing::addControl(r, {2, 0, 0}, a);
  const int c = testing::addControl(r, {2, 1, 0.5}, b);
  testing::addTransform(r, a, b);
  testing::addTransform(r, b, c);
  const PictureOptions options{900, 700, std::nullopt};
  const PageLayout page = pageLayout(options.width, options.height);
  auto at = [&](std::size_t view, const Vec3& p) { return *pagePosition(r, {}, options, view, p); };
  const double frontX = at(0, {2, 0, 0}).x - at(0, {0, 0, 0}).x;
  const double frontY = at(0, {0, 0, 0}).y - at(0, {2, 1, 0.5}).y;  // page y runs down
  const double sideX = at(1, {2, 1, 0.5}).x - at(1, {2, 0, 0}).x;
  const double topX = at(2, {2, 0, 0}).x - at(2, {0, 0, 0}).x;
  EXPECT_GT(frontX, 0);
  EXPECT_DOUBLE_EQ(frontX / 2, frontY);     // equal on both axes
  EXPECT_DOUBLE_EQ(frontX / 2, sideX * 2);  // one scale for the three
  EXPECT_DOUBLE_EQ(frontX, topX);
  for (std::size_t v = 0; v < 4; ++v) {
    const Rect& area = page.views[v];
    for (const rig::Bone& bone : r.bones) {
      const Point p = at(v, bone.worldStart);
      EXPECT_GT(p.x, area.x + 10) << v;
      EXPECT_LT(p.x, area.x + area.width - 10) << v;
      EXPECT_GT(p.y, area.y + 10) << v;
      EXPECT_LT(p.y, area.y + area.height - 10) << v;
    }
  }
}

}  // namespace
}  // namespace rigmint::preview
