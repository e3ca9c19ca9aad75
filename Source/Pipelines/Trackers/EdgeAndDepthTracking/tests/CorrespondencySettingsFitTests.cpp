// The render size of a line model fitted to the object's projected size.
#include <gtest/gtest.h>

#include <vector>

#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorConfiguration.h"

using namespace KRV;
using namespace KRV::EdgeAndDepthTracking;

namespace {

// 640 x 480 with a focal length of 500 pixels, looking along +z from
// (0, 0, -distance) at a cube of side 0.1 around the origin: its front face
// is 50 / (distance - 0.05) pixels wide.
Camera fitCameraAt(double distance) {
  const IntrinsicData intrinsic(Resolution(640, 480), 500.0 / 640.0, 500.0 / 480.0, 0.5, 0.5, 0.0);
  EuclideanTransform pose = EuclideanTransform::identity();
  pose.setInverseTranslation(OXM::Math::VectorF<double, 3>(0.0, 0.0, -distance));
  return Camera(intrinsic, pose);
}

constexpr FloatBox kCube{-0.05f, -0.05f, -0.05f, 0.05f, 0.05f, 0.05f};

CorrespondencyCreator::Configuration fitting(int64_t largest) {
  CorrespondencyCreator::Configuration c;
  c.lineModelRenderSize = largest;
  c.sampleDensity = 8;
  c.fitRenderSizeToObject = true;
  c.sampleDensityFromRenderSize = true;
  return c;
}

}  // namespace

TEST(CorrespondencySettingsFit, RenderSizeFollowsTheProjectedObject) {
  struct Case {
    const char* name;
    double distance;
    int64_t largest;
    int64_t size;
    int32_t density;
  };
  const std::vector<Case> cases{
      // (200 + 6) * 3.5 = 721, to a multiple of 16.
      {"200-pixel object", 0.3, 1024, 736, 5},
      // (227.3 + 6) * 3.5 = 816.5.
      {"227-pixel object", 0.27, 1024, 832, 6},
      {"small object: the smallest size", 1.0, 1024, 256, 5},
      {"large object: the configured size", 0.12, 1024, 1024, 8},
      {"configured size below the smallest", 1.0, 200, 200, 5},
      // A box reaching behind the camera projects without bound.
      {"camera inside the box", 0.0, 1024, 1024, 8},
  };
  for (const Case& c : cases) {
    const auto fitted = fitSettingsToView(fitCameraAt(c.distance), kCube, fitting(c.largest));
    EXPECT_EQ(fitted.lineModelRenderSize, c.size) << c.name;
    EXPECT_EQ(fitted.sampleDensity, c.density) << c.name;
    // The render camera gets that size.
    const Camera render = makeRenderCamera(fitCameraAt(c.distance), kCube, fitted);
    EXPECT_EQ(render.getIntrinsicData().getHeight(), uint64_t(c.size)) << c.name;
  }
}

TEST(CorrespondencySettingsFit, SettingsStayWhenNotFittingOrNothingToFit) {
  CorrespondencyCreator::Configuration given = fitting(1024);
  given.fitRenderSizeToObject = false;
  auto same = fitSettingsToView(fitCameraAt(0.3), kCube, given);
  EXPECT_EQ(same.lineModelRenderSize, 1024);
  EXPECT_EQ(same.sampleDensity, 8);

  // No model (an inverted box) and a model wholly behind the camera.
  const FloatBox none{1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f};
  same = fitSettingsToView(fitCameraAt(0.3), none, fitting(1024));
  EXPECT_EQ(same.lineModelRenderSize, 1024);
  same = fitSettingsToView(fitCameraAt(-1.0), kCube, fitting(1024));
  EXPECT_EQ(same.lineModelRenderSize, 1024);
  EXPECT_EQ(same.sampleDensity, 8);

  // A given sample density stays while the size is fitted.
  CorrespondencyCreator::Configuration density = fitting(1024);
  density.sampleDensityFromRenderSize = false;
  density.sampleDensity = 3;
  const auto fitted = fitSettingsToView(fitCameraAt(0.3), kCube, density);
  EXPECT_EQ(fitted.lineModelRenderSize, 736);
  EXPECT_EQ(fitted.sampleDensity, 3);
}
