/*
 * Checks how normalised camera intrinsics turn into pixel values and back. Focal length and
 * principal point are held relative to the image size; pixel values, K and its inverse follow from
 * them once the object is calibrated. The tests change values through constructors and setters,
 * then read the effect through the pixel getters, the projection calls, comparison and the text
 * output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVTestLogCapture.h"

using KRV::IntrinsicData;
using KRV::Resolution;

namespace {

using KRV::Testing::CapturedLog;

}  // namespace

// A default object already holds normalised focal lengths, but its pixel values and K stay 0 until
// calibrated(true) fills them. Then fx is 1.14 * 640 = 729.6.
TEST(IntrinsicData, CachesRefreshOnlyWhileCalibrated) {
  IntrinsicData intrinsics;
  EXPECT_EQ(intrinsics.getFxNorm(), 1.14);
  EXPECT_EQ(intrinsics.getFyNorm(), 1.52);
  EXPECT_EQ(intrinsics.getFx(), 0.0);
  EXPECT_EQ(intrinsics.getK()(0, 0), 0.0);
  intrinsics.calibrated(true);
  EXPECT_DOUBLE_EQ(intrinsics.getFx(), 729.6);
  // Half the image width is 0.5 in normalised units, so the half angle is atan(0.5 / 1.14), about
  // 0.4134 rad.
  EXPECT_NEAR(intrinsics.getFovX(), 2.0 * std::atan(0.5 / 1.14), 1e-15);
  EXPECT_NEAR(intrinsics.getFovX(), 0.8267, 1e-4);
}

TEST(IntrinsicData, PixelValuesScaleWithResolution) {
  IntrinsicData intrinsics(Resolution(640, 480), 1.14, 1.52, 0.5, 0.5, 0.0);
  EXPECT_DOUBLE_EQ(intrinsics.getFx(), 729.6);
  EXPECT_DOUBLE_EQ(intrinsics.getFy(), 729.6);
  EXPECT_EQ(intrinsics.getCx(), 320.0);
  EXPECT_EQ(intrinsics.getCy(), 240.0);
  // The normalised values stay put, so doubling both sides doubles the pixel values: 1.14 * 1280 =
  // 1459.2 and 0.5 * 1280 = 640.
  intrinsics.setResolution(Resolution(1280, 960));
  EXPECT_DOUBLE_EQ(intrinsics.getFx(), 1459.2);
  EXPECT_EQ(intrinsics.getCx(), 640.0);
  EXPECT_EQ(intrinsics.getCy(), 480.0);
  // K⁻¹·K is the identity.
  const auto& K = intrinsics.getK();
  const auto& Ki = intrinsics.getInverseK();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += Ki(r, k) * K(k, c);
      EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-12);
    }
}

TEST(IntrinsicData, RejectsEmptyResolutionAndZeroFocalLength) {
  IntrinsicData intrinsics;
  // A refused setter must leave the old value in place, hence the second look at 1.14.
  EXPECT_THROW(intrinsics.setFxNorm(0.0), KRV::InternalError);
  EXPECT_EQ(intrinsics.getFxNorm(), 1.14);
  try {
    intrinsics.setResolution(Resolution(0, 480));
    FAIL();
  } catch (const KRV::RuntimeException& e) {
    EXPECT_STREQ(e.what(), "IntrinsicData with empty resolution is not allowed. Height and width must not be zero.");
  }
  try {
    IntrinsicData(Resolution(640, 480), 0.0, 1.0, 0.5, 0.5, 0.0);
    FAIL();
  } catch (const KRV::InternalError& e) {
    EXPECT_STREQ(e.what(), "IntrinsicData with focal lenght zero is not allowed.");
  }
  EXPECT_THROW(IntrinsicData::makeGuessed(Resolution(0, 1)), std::runtime_error);
}

TEST(IntrinsicData, GuessedAndCameraMatrix) {
  const IntrinsicData guessed = IntrinsicData::makeGuessed(Resolution(640, 480));
  // Both guessed focal lengths are 3840 / 7, about 548.57 pixels: 6/7 of the width and 8/7 of the
  // height.
  EXPECT_NEAR(guessed.getFx(), 3840.0 / 7.0, 1e-9);
  EXPECT_NEAR(guessed.getFy(), 3840.0 / 7.0, 1e-9);
  EXPECT_EQ(guessed.getCx(), 320.0);
  EXPECT_TRUE(guessed.getCalibrated());
  const IntrinsicData fromK(Resolution(640, 480), guessed.getK());
  EXPECT_TRUE(fromK == guessed);
}

TEST(IntrinsicData, ProjectionAndBackProjection) {
  IntrinsicData intrinsics(Resolution(640, 480), 1.14, 1.52, 0.5, 0.5, 0.0);
  const auto centre = intrinsics.projectCameraPoint2Pixel({0.0, 0.0, 1.0}, true);
  EXPECT_EQ(centre.x(), 320.0);
  EXPECT_EQ(centre.y(), 240.0);
  EXPECT_EQ(centre.w(), 1.0);
  {
    CapturedLog log;
    // A point with z = 0 has no finite image. The call reports this through w = 0 and a log line,
    // not an exception, so callers must look at w before using x and y.
    const auto onPlane = intrinsics.projectCameraPoint2Pixel({1.0, 1.0, 0.0}, false);
    EXPECT_EQ(onPlane.w(), 0.0);
    EXPECT_NE(log.lines.find("IntrinsicData::projectCameraPoint2Pixel:z = 0!"), std::string::npos);
  }
  const auto point = intrinsics.unprojectPixel2CameraPoint(KRV::HomgPoint2T<double>(320, 240, 1), 2.0, false);
  EXPECT_NEAR(point[0], 0.0, 1e-15);
  EXPECT_NEAR(point[1], 0.0, 1e-15);
  EXPECT_NEAR(point[2], 2.0, 1e-15);

  // With distortion: projecting then back-projecting returns the camera ray.
  intrinsics.setDistortionParameters({-0.2, 0.05, 0.001, -0.002, 0.0, 0.0, 0.0, 0.0});
  // The depth passed to the back-projection equals p's z of 2.0, so the whole point comes back and
  // not just its direction.
  const OXM::Math::VectorF<double, 3> p(0.3, -0.2, 2.0);
  const auto pixel = intrinsics.projectCameraPoint2Pixel(p, false);
  const auto back = intrinsics.unprojectPixel2CameraPoint(pixel, 2.0, false);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 1e-7);
  KRV::HomgPoint2T<double> distorted(400, 300, 1);
  intrinsics.undistortPixel(distorted);
  intrinsics.distortPixel(distorted);
  EXPECT_NEAR(distorted.x(), 400, 1e-6);
  EXPECT_NEAR(distorted.y(), 300, 1e-6);
}

TEST(IntrinsicData, CropComparisonAndText) {
  IntrinsicData intrinsics;
  EXPECT_THROW(intrinsics.getCroppedIntrinsic({100, 50, 320, 240}), KRV::InternalError);
  intrinsics.calibrated(true);
  // Cropping needs a calibrated object. The crop starts at (100, 50), so the principal point moves
  // to 320 - 100 = 220 and 240 - 50 = 190, while the focal length in pixels stays.
  const IntrinsicData cropped = intrinsics.getCroppedIntrinsic({100, 50, 320, 240});
  EXPECT_DOUBLE_EQ(cropped.getFx(), 729.6);
  EXPECT_DOUBLE_EQ(cropped.getCx(), 220.0);
  EXPECT_DOUBLE_EQ(cropped.getCy(), 190.0);

  // Equality disregards skew, calibration error and time stamp, whereas a principal point shift of
  // 0.01 breaks it.
  IntrinsicData other = intrinsics;
  other.setSkewNorm(0.01);
  other.setCalibrationError(0.3);
  other.setTimeStamp(5.0);
  EXPECT_TRUE(other == intrinsics);
  other.setCxNorm(0.51);
  EXPECT_FALSE(other == intrinsics);

  std::ostringstream text;
  text << intrinsics;
  EXPECT_EQ(text.str(),
            " w = 640 h = 480 cx = 3.2000000000e+02 cy = 2.4000000000e+02\n"
            " fx = 7.2960000000e+02 fy = 7.2960000000e+02 s = 0.0000000000e+00\n"
            " k1 = 0.0000000000e+00 k2 = 0.0000000000e+00 k3 = 0.0000000000e+00 k4 = 0.0000000000e+00 k5 = "
            "0.0000000000e+00 k6 = 0.0000000000e+00 k7 = 0.0000000000e+00 k8 = 0.0000000000e+00");
}
