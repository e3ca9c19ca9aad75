/*
 * Checks how the line control point container samples model line segments as seen by a camera.
 * Each test fills a ModelMap through addLineModel(), builds the container from the map and
 * testCamera(), and compares the points in 3D and in the image. With this camera a length of 0.01
 * at depth 1 covers one pixel, which ties the vertex values to the expected pixel lengths. The
 * tests cover the position of the points, the segments that give none, and the choice of models.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataBases/Camera/KRVCamera.h"
#include "TrackingFramework/Base/KRVModelMap.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

using namespace KRV;

namespace {

// Identity pose, fx = fy = 100, principal point (50, 50) on 100 x 100 pixels:
// a point (x, y, 1) projects to (100 x + 50, 100 y + 50).
Camera testCamera() {
  // The intrinsics are relative to the image size: 1.0 times 100 pixels gives the focal length and
  // 0.5 times 100 the principal point.
  const IntrinsicData k(Resolution(100, 100), 1.0, 1.0, 0.5, 0.5, 0.0);
  return Camera(k, EuclideanTransform::identity());
}

/// A mesh of line segments; the vertices are given at z = 0 and the node
/// moves them to depth 1, so the node transform takes part.
std::shared_ptr<ARE::Mesh> lineMesh(const std::vector<float>& vertices, const std::vector<uint32_t>& indices) {
  auto shape = std::make_shared<ARE::Shape>();
  shape->setVertices(vertices);
  shape->setLineIndices(indices);
  auto mesh = std::make_shared<ARE::Mesh>();
  mesh->shape = shape;
  return mesh;
}

// Returns a reference into the map, so the map must outlive it. The last test still reads such a
// reference after adding another entry, so it depends on entries keeping their place.
ModelEntry& addLineModel(ModelMap& models, const std::string& name, std::shared_ptr<ARE::Mesh> mesh) {
  ModelEntry& entry = models.addEntry(name).second;
  entry.useLines = true;
  // The camera looks from the origin, so without this shift the vertices at z = 0 would lie on the
  // camera plane.
  entry.model.translation = Eigen::Vector3f(0.0f, 0.0f, 1.0f);
  entry.model.addChild(std::move(mesh));
  return entry;
}

void expectNear(const LineControlPointCorrespondency::Vector3& v, double x, double y, double z) {
  EXPECT_NEAR(v[0], x, 1e-6);
  EXPECT_NEAR(v[1], y, 1e-6);
  EXPECT_NEAR(v[2], z, 1e-6);
}

}  // namespace

TEST(ModelLineControlPoints, TenPixelSegmentGetsTwoPointsWithHalfwayDrawingSegments) {
  ModelMap models;
  const ModelEntry& entry = addLineModel(models, "plate", lineMesh({0, 0, 0, 0.1f, 0, 0}, {0, 1}));
  const LineControlPointCorrespondencyContainer points(models, testCamera());

  // The segment runs from pixel 50 to pixel 60. Its two points divide it into thirds, at t = 1/3
  // and 2/3, and neither end gets a point.
  ASSERT_EQ(points.size(), 2u);
  const double third = 0.1 / 3.0;
  for (std::size_t i = 0; i < 2; ++i) {
    const LineControlPointCorrespondency& p = points[i];
    expectNear(p.controlPoint(), third * double(i + 1), 0.0, 1.0);
    // The direction is the whole segment from start to end and is not normalized: 0.1 in space and
    // 10 pixels in the image.
    expectNear(p.direction3D(), 0.1, 0.0, 0.0);
    EXPECT_NEAR(p.imagePoint()[0], 50.0 + 10.0 * double(i + 1) / 3.0, 1e-4);
    EXPECT_NEAR(p.imagePoint()[1], 50.0, 1e-9);
    EXPECT_NEAR(p.direction2D()[0], 10.0, 1e-4);
    EXPECT_NEAR(p.direction2D()[1], 0.0, 1e-9);
    EXPECT_EQ(p.modelIDs(), ModelIDs(entry.id.getID()));
    EXPECT_TRUE(p.hypotheses().empty());
  }
  // The drawing segments cover the line without a gap. They meet at 0.05, halfway between the two
  // points, and the outer ones reach the ends of the segment.
  expectNear(points[0].drawingPoint1(), 0.0, 0.0, 1.0);
  expectNear(points[0].drawingPoint2(), 0.05, 0.0, 1.0);
  expectNear(points[1].drawingPoint1(), 0.05, 0.0, 1.0);
  expectNear(points[1].drawingPoint2(), 0.1, 0.0, 1.0);
  EXPECT_NE(points[0].getID(), points[1].getID());
}

TEST(ModelLineControlPoints, SegmentRules) {
  struct Case {
    const char* name;
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    std::vector<double> controlX;  // x of the expected control points
  };
  // A 20-pixel segment gets four points, a 10-pixel one two and a 1.5-pixel one its middle. In the
  // border case the points fall on x = 94, 98, 102 and 106, and the last two are outside the
  // 100-pixel image. A segment with an end on or behind the camera plane is dropped whole, even
  // though its start is visible.
  const std::vector<Case> cases = {
      {"0.8 px is too short", {0, 0, 0, 0.008f, 0, 0}, {0, 1}, {}},
      {"1.5 px gets its middle", {0, 0, 0, 0.015f, 0, 0}, {0, 1}, {0.0075}},
      // 20 px from x = 90 to 110: t = 0.2 .. 0.8, of which x 94 and 98 lie
      // in the image; they keep the t of the whole segment.
      {"crossing the border", {0.4f, 0, 0, 0.6f, 0, 0}, {0, 1}, {0.44, 0.48}},
      {"odd index count drops the last index", {0, 0, 0, 0.015f, 0, 0}, {0, 1, 0}, {0.0075}},
      {"index beyond the vertices", {0, 0, 0, 0.015f, 0, 0}, {0, 7}, {}},
      // The end at z = 1 - 2 lies behind the camera.
      {"end behind the camera", {0, 0, 0, 0.1f, 0, -2.0f}, {0, 1}, {}},
      {"end on the camera plane", {0, 0, 0, 0.1f, 0, -1.0f}, {0, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelMap models;
    addLineModel(models, "m", lineMesh(c.vertices, c.indices));
    const LineControlPointCorrespondencyContainer points(models, testCamera());
    // This has to stop the case on a wrong count, as the loop below indexes the points by the
    // expected number.
    ASSERT_EQ(points.size(), c.controlX.size());
    for (std::size_t i = 0; i < c.controlX.size(); ++i) EXPECT_NEAR(points[i].controlPoint()[0], c.controlX[i], 1e-6);
  }
}

TEST(ModelLineControlPoints, OnlyEnabledLineModelsThatAreNotOccludersCount) {
  ModelMap models;
  const std::vector<float> segment = {0, 0, 0, 0.015f, 0, 0};
  // Each of the first three models breaks exactly one condition and has the same valid segment as
  // the used one, so any point from them would raise the count.
  addLineModel(models, "a_disabled", lineMesh(segment, {0, 1})).enabled = false;
  addLineModel(models, "b_occluder", lineMesh(segment, {0, 1})).occluder = true;
  addLineModel(models, "c_no_lines", lineMesh(segment, {0, 1})).useLines = false;
  const ModelEntry& used = addLineModel(models, "d_used", lineMesh(segment, {0, 1}));
  // This model passes all the conditions but holds a null child and a mesh without a shape. Both
  // must be passed over without adding a point.
  ModelEntry& empty = addLineModel(models, "e_empty", nullptr);
  empty.model.addChild(std::make_shared<ARE::Mesh>());

  const LineControlPointCorrespondencyContainer points(models, testCamera());
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].modelIDs(), ModelIDs(used.id.getID()));
  EXPECT_EQ(points.getAttributes().getAttributeS("Size"), "1");

  const LineControlPointCorrespondencyContainer none(ModelMap(), testCamera());
  EXPECT_EQ(none.size(), 0u);
}
