// The CPU surface raster and the corners it admits as KLT features: a
// 100 x 80 x 50 box 0.45 units in front of a 320 x 240 camera (f = 364.8,
// principal point (159.5, 119.5)), turned so that three faces show; an
// occluding plate and a disabled model; and the corner choice on an image
// that has strong corners on the object's outline and in the background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "ARE/AREModel.h"
#include "KLTTracker/KRVKLTSurfaceCorners.h"
#include "KLTTracker/KRVSurfaceRaster.h"
#include "Math/KRVRotationFunctions.h"
#include "TestSupport/KRVTestBoxMesh.h"
#include "TrackingFramework/Base/KRVModelMap.h"

using namespace KRV;
using Vector3 = OXM::Math::VectorF<double, 3>;

namespace {

constexpr double kHalf[3] = {50.0, 40.0, 25.0};

ModelMap boxScene() {
  ModelMap scene;
  scene.addEntry("box").second.model.addChild(Testing::boxMesh(float(kHalf[0]), float(kHalf[1]), float(kHalf[2])));
  return scene;
}

// The box with a thin plate as an occluder in front of it.
ModelMap boxBehindPlateScene() {
  ModelMap scene = boxScene();
  ModelEntry& plate = scene.addEntry("plate").second;
  plate.model.addChild(Testing::boxMesh(30.0f, 20.0f, 1.0f));
  plate.model.translation = Eigen::Vector3f(0.0f, 0.0f, -60.0f);
  plate.occluder = true;
  return scene;
}

// A render of the raster tests: the scene, the camera's turn and distance,
// the grid, and the depth step of the smooth-surface test.
struct RasterCase {
  const char* what;
  const ModelMap* scene;
  double rx, ry, distance;
  uint32_t width, height;
  float step = 0.02f;
};

Camera camera(double rx = 0.35, double ry = 0.5, double rz = 0.1, double distance = 450.0) {
  const IntrinsicData K(Resolution(320, 240),
                        IntrinsicData::Matrix3(364.8, 0.0, 159.5, 0.0, 364.8, 119.5, 0.0, 0.0, 1.0));
  const EuclideanTransform pose(Vector3(0.0, 0.0, distance), rotationVectorToQuaternion(Vector3(rx, ry, rz)), true);
  return Camera(K, pose);
}

/// Whether the model point lies on the surface of a box of these half
/// sizes (the raster keeps depths in single precision).
bool onTheBox(const std::array<double, 3>& p, const double (&half)[3] = kHalf) {
  constexpr double kTolerance = 1e-3;
  bool onAFace = false;
  for (int a = 0; a < 3; ++a) {
    if (std::fabs(p[a]) > half[a] + kTolerance) return false;
    onAFace = onAFace || std::fabs(std::fabs(p[a]) - half[a]) < kTolerance;
  }
  return onAFace;
}

/// Whether the face the surface point lies on turns its outside to the camera.
bool facesTheCamera(const std::array<double, 3>& p, const Camera& view) {
  const Vector3 c = view.getCamPosWorld();
  for (int a = 0; a < 3; ++a)
    if (std::fabs(std::fabs(p[a]) - kHalf[a]) < 1e-3) return (p[a] > 0 ? 1.0 : -1.0) * (c[a] - p[a]) > 0.0;
  return false;
}

}  // namespace

TEST(SurfaceRaster, DepthOwnerAndModelPointFollowTheVisibleSurface) {
  ModelMap scene = boxScene();
  Camera view = camera();
  SurfaceRaster raster;
  raster.render(scene, view, 320, 240);
  ASSERT_EQ(raster.getWidth(), 320u);

  // The image centre sees the box, the corners of the image see nothing.
  EXPECT_EQ(raster.ownerAt(160, 120), SurfaceRaster::Tracked);
  EXPECT_EQ(raster.ownerAt(0, 0), SurfaceRaster::Nothing);
  EXPECT_TRUE(std::isinf(raster.depthAt(0, 0)));
  EXPECT_FALSE(raster.modelPointAt(0, 0).has_value());
  EXPECT_FALSE(raster.modelPointAt(320, 0).has_value());

  // Every covered pixel's model point is on the box's surface, facing the
  // camera, and projects back onto the pixel.
  int covered = 0;
  for (uint32_t y = 0; y < 240; y += 3)
    for (uint32_t x = 0; x < 320; x += 3) {
      const auto point = raster.modelPointAt(x, y);
      if (!point) continue;
      ++covered;
      ASSERT_TRUE(onTheBox(*point)) << x << ", " << y;
      const Camera::Vector2 back = view.project(Camera::Vector3((*point)[0], (*point)[1], (*point)[2]), false);
      ASSERT_NEAR(back[0], double(x), 1e-3);
      ASSERT_NEAR(back[1], double(y), 1e-3);
      ASSERT_TRUE(facesTheCamera(*point, view)) << x << ", " << y;
    }
  EXPECT_GT(covered, 400);

  // The smooth surface's bounds hold every pixel whose own window (radius
  // 0) is smooth, and touch such pixels on all four sides.
  raster.markSmoothSurface(0.02f);
  ASSERT_TRUE(raster.getSmoothBounds().has_value());
  const SurfaceRaster::Bounds b = *raster.getSmoothBounds();
  bool left = false, right = false, top = false, bottom = false;
  for (uint32_t y = 0; y < 240; ++y)
    for (uint32_t x = 0; x < 320; ++x)
      if (raster.windowOnSmoothSurface(x, y, 0)) {
        ASSERT_TRUE(b.x0 <= x && x <= b.x1 && b.y0 <= y && y <= b.y1) << x << ", " << y;
        left = left || x == b.x0;
        right = right || x == b.x1;
        top = top || y == b.y0;
        bottom = bottom || y == b.y1;
      }
  EXPECT_TRUE(left && right && top && bottom);

  // An occluder plate in front hides the middle; a disabled model draws nothing.
  ModelEntry& plate = scene.addEntry("plate").second;
  plate.model.addChild(Testing::boxMesh(10.0f, 10.0f, 1.0f));
  plate.model.translation = Eigen::Vector3f(0.0f, 0.0f, 0.0f);
  plate.occluder = true;
  // Placed in the camera's view 150 units in front of the camera.
  const EuclideanTransform toCamera = view.getExtrinsicData();
  const Vector3 inFront = toCamera.inverse() * Vector3(0.0, 0.0, 150.0);
  plate.model.translation = Eigen::Vector3f(float(inFront[0]), float(inFront[1]), float(inFront[2]));
  ModelEntry& hidden = scene.addEntry("disabled").second;
  hidden.model.addChild(Testing::boxMesh(200.0f, 200.0f, 1.0f));
  hidden.model.translation = plate.model.translation;
  hidden.enabled = false;
  raster.render(scene, view, 320, 240);
  EXPECT_EQ(raster.ownerAt(160, 120), SurfaceRaster::Occluder);
  EXPECT_FALSE(raster.modelPointAt(160, 120).has_value());
  EXPECT_EQ(raster.ownerAt(0, 0), SurfaceRaster::Nothing);
}

TEST(SurfaceRaster, UnusableInputs) {
  ModelMap scene = boxScene();
  SurfaceRaster raster;
  // A camera without a valid pose is refused.
  Camera invalid = camera();
  invalid.setValid(false);
  EXPECT_ANY_THROW(raster.render(scene, invalid, 320, 240));

  // Round the camera: the triangles that reach behind it and one with an
  // index past the vertices are left out; what is drawn is still the box.
  ModelMap around;
  auto mesh = Testing::boxMesh(1000.0f, 1000.0f, 1000.0f);
  std::vector<uint32_t> indices = mesh->shape->getTriangleIndices();
  indices.insert(indices.end(), {0, 1, 99});
  mesh->shape->setTriangleIndices(indices);
  around.addEntry("around").second.model.addChild(mesh);
  Camera view = camera();
  raster.render(around, view, 320, 240);
  const double aroundHalf[3] = {1000.0, 1000.0, 1000.0};
  for (uint32_t y = 0; y < 240; y += 7)
    for (uint32_t x = 0; x < 320; x += 7)
      if (const auto point = raster.modelPointAt(x, y)) {
        ASSERT_TRUE(onTheBox(*point, aroundHalf)) << x << ", " << y;
      }

  // An empty grid holds nothing.
  raster.render(scene, view, 0, 0);
  raster.markSmoothSurface(0.02f);
  EXPECT_FALSE(raster.windowOnSmoothSurface(0, 0, 0));
  EXPECT_FALSE(raster.getSmoothBounds().has_value());
}

// One raster drawn again and again (as the trackers keep theirs between
// frames) holds after each render what a new raster holds: nothing stays of
// an earlier, larger or differently shaped drawing.
TEST(SurfaceRaster, ReusedRasterMatchesAFreshOne) {
  ModelMap box = boxScene();
  ModelMap occluded = boxBehindPlateScene();
  const RasterCase renders[] = {
      {"close, filling most of the grid", &box, 0.35, 0.5, 160.0, 320, 240},
      {"far, a small part of it", &box, 0.35, 0.5, 900.0, 320, 240},
      {"with an occluder in front", &occluded, 0.1, 0.2, 300.0, 320, 240},
      {"as many pixels, other sides", &box, 0.35, 0.5, 160.0, 240, 320},
      {"smaller grid", &box, 0.6, -0.3, 450.0, 160, 120},
      {"the box behind the camera", &box, 0.35, 0.5, -450.0, 160, 120},
      {"the box again", &box, 0.2, 0.4, 600.0, 160, 120},
  };
  SurfaceRaster reused;
  for (const RasterCase& r : renders) {
    SCOPED_TRACE(r.what);
    Camera view = camera(r.rx, r.ry, 0.1, r.distance);
    reused.render(*r.scene, view, r.width, r.height);
    SurfaceRaster fresh;
    fresh.render(*r.scene, view, r.width, r.height);
    ASSERT_EQ(reused.getWidth(), r.width);
    ASSERT_EQ(reused.getHeight(), r.height);
    for (uint32_t y = 0; y < r.height; ++y)
      for (uint32_t x = 0; x < r.width; ++x) {
        ASSERT_EQ(reused.ownerAt(x, y), fresh.ownerAt(x, y)) << x << ", " << y;
        ASSERT_EQ(reused.depthAt(x, y), fresh.depthAt(x, y)) << x << ", " << y;
      }
    reused.markSmoothSurface(0.02f);
    fresh.markSmoothSurface(0.02f);
    ASSERT_EQ(reused.getSmoothBounds().has_value(), fresh.getSmoothBounds().has_value());
    if (const auto& b = fresh.getSmoothBounds()) {
      const SurfaceRaster::Bounds& a = *reused.getSmoothBounds();
      EXPECT_EQ(a.x0, b->x0);
      EXPECT_EQ(a.y0, b->y0);
      EXPECT_EQ(a.x1, b->x1);
      EXPECT_EQ(a.y1, b->y1);
    }
  }
}

TEST(SurfaceRaster, SmoothPixelsFollowTheirDefinitionUpToTheGridBorder) {
  ModelMap box = boxScene();
  ModelMap occluded = boxBehindPlateScene();
  const RasterCase renders[] = {
      {"beyond every side of the grid", &box, 0.35, 0.5, 110.0, 320, 240, 0.02f},
      {"beyond the grid, odd sizes", &box, 0.6, -0.3, 120.0, 157, 117, 0.02f},
      {"with an occluder in front", &occluded, 0.1, 0.2, 300.0, 320, 240, 0.02f},
      {"the faces' own depth change above the step", &box, 0.35, 0.5, 160.0, 203, 151, 0.001f},
  };
  for (const RasterCase& r : renders) {
    SCOPED_TRACE(r.what);
    Camera view = camera(r.rx, r.ry, 0.1, r.distance);
    SurfaceRaster raster;
    raster.render(*r.scene, view, r.width, r.height);
    raster.markSmoothSurface(r.step);
    auto smooth = [&](uint32_t x, uint32_t y) {
      if (raster.ownerAt(x, y) != SurfaceRaster::Tracked) return false;
      const float d = raster.depthAt(x, y);
      const int offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
      for (const auto& o : offsets) {
        const int64_t nx = int64_t(x) + o[0], ny = int64_t(y) + o[1];
        if (nx < 0 || ny < 0 || nx >= r.width || ny >= r.height) continue;
        if (raster.ownerAt(uint32_t(nx), uint32_t(ny)) != SurfaceRaster::Tracked ||
            !(std::fabs(raster.depthAt(uint32_t(nx), uint32_t(ny)) - d) <= r.step * d))
          return false;
      }
      return true;
    };
    uint32_t count = 0, x0 = r.width, y0 = r.height, x1 = 0, y1 = 0;
    for (uint32_t y = 0; y < r.height; ++y)
      for (uint32_t x = 0; x < r.width; ++x) {
        const bool expected = smooth(x, y);
        ASSERT_EQ(raster.windowOnSmoothSurface(x, y, 0), expected) << x << ", " << y;
        if (!expected) continue;
        ++count;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    ASSERT_EQ(raster.getSmoothBounds().has_value(), count > 0);
    if (count == 0) continue;
    const SurfaceRaster::Bounds& b = *raster.getSmoothBounds();
    EXPECT_EQ(b.x0, x0);
    EXPECT_EQ(b.y0, y0);
    EXPECT_EQ(b.x1, x1);
    EXPECT_EQ(b.y1, y1);
  }
}

TEST(SurfaceCorners, OnlyCornersWhosePatchLiesOnTheObject) {
  ModelMap scene = boxScene();
  Camera view = camera();
  SurfaceRaster raster;
  raster.render(scene, view, 320, 240);

  // Random blocks everywhere (strong corners inside, on the outline and in
  // the background), the box brighter than the background so that its own
  // outline is the strongest edge of all.
  ImageGREY image;
  image.allocate(320, 240);
  std::mt19937 random(11);
  std::uniform_int_distribution<int> value(0, 120);
  std::vector<int> blocks(40 * 30);
  for (int& b : blocks) b = value(random);
  for (uint32_t y = 0; y < 240; ++y)
    for (uint32_t x = 0; x < 320; ++x)
      image.getPixels()[y * 320 + x].value =
          uint8_t(blocks[(y / 8) * 40 + x / 8] + (raster.ownerAt(x, y) == SurfaceRaster::Tracked ? 135 : 0));

  struct Case {
    const char* name;
    SurfaceCornerSettings settings;
  };
  SurfaceCornerSettings wide;
  wide.windowRadius = 9;
  wide.minDistance = 12;
  SurfaceCornerSettings few;
  few.maxCorners = 5;
  const Case cases[] = {{"defaults", SurfaceCornerSettings()}, {"a wider window, sparser", wide}, {"five", few}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SurfaceCorner> corners = findSurfaceCorners(image, raster, c.settings);
    ASSERT_GE(corners.size(), std::min<std::size_t>(c.settings.maxCorners, 12));
    EXPECT_LE(corners.size(), c.settings.maxCorners);
    const int r = int(c.settings.windowRadius);
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const SurfaceCorner& corner = corners[i];
      const int x = int(corner.pixel[0]), y = int(corner.pixel[1]);
      // The whole window is on the box: no outline pixel, no background.
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          ASSERT_EQ(raster.ownerAt(uint32_t(x + dx), uint32_t(y + dy)), SurfaceRaster::Tracked) << x << ", " << y;
      EXPECT_TRUE(onTheBox(corner.point));
      const Camera::Vector2 back = view.project(Camera::Vector3(corner.point[0], corner.point[1], corner.point[2]), false);
      EXPECT_NEAR(back[0], corner.pixel[0], 1e-3);
      EXPECT_NEAR(back[1], corner.pixel[1], 1e-3);
      if (i > 0) {
        EXPECT_LE(corner.response, corners[i - 1].response);
      }
      for (std::size_t j = 0; j < i; ++j)
        EXPECT_GE(std::hypot(corner.pixel[0] - corners[j].pixel[0], corner.pixel[1] - corners[j].pixel[1]),
                  double(c.settings.minDistance));
    }
  }

  // An image of another size than the raster, and a zero budget, give none.
  ImageGREY other;
  other.allocate(160, 120);
  EXPECT_TRUE(findSurfaceCorners(other, raster, SurfaceCornerSettings()).empty());
  SurfaceCornerSettings none;
  none.maxCorners = 0;
  EXPECT_TRUE(findSurfaceCorners(image, raster, none).empty());
}
