/*
 * Tests the helpers that adapt camera intrinsics to another image size, a centre crop or a
 * bounding box, and that judge whether they are plausible. Focal lengths and centres are
 * normalised by the image size, so most expected values are simple ratios of pixel counts.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVIntrinsicDataHelper.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVTestLogCapture.h"

namespace Helper = KRV::IntrinsicDataHelper;
using KRV::IntrinsicData;
using KRV::Resolution;

namespace {

using KRV::Testing::CapturedLog;

// Both focal lengths are 729.6 pixels (1.14 * 640 and 1.52 * 480), so the pixels are square.
IntrinsicData defaults() { return IntrinsicData(Resolution(640, 480), 1.14, 1.52, 0.5, 0.5, 0.0); }

}  // namespace

TEST(IntrinsicDataHelper, ScalingAndAspectWarning) {
  {
    CapturedLog log;
    const IntrinsicData scaled = Helper::getScaledIntrinsic(defaults(), Resolution(1280, 960));
    EXPECT_DOUBLE_EQ(scaled.getFx(), 1459.2);
    EXPECT_TRUE(log.lines.empty());
    // One pixel more on each side changes the ratio only from 1.3333 to 1.3326, which is tolerated
    // without a warning.
    Helper::checkAspectRatio(defaults(), Resolution(641, 481));
    EXPECT_TRUE(log.lines.empty());
  }
  {
    CapturedLog log;
    // A real mismatch, 4:3 against 16:9, is only a warning and does not stop the call.
    Helper::getScaledIntrinsic(defaults(), Resolution(1280, 720));
    EXPECT_NE(log.lines.find("Aspect ratio of intrinsic camera parameters (640:480) does not match aspect ratio of "
                             "image (1280:720)."),
              std::string::npos);
  }
  try {
    Helper::getScaledIntrinsic(defaults(), Resolution(0, 480));
    FAIL();
  } catch (const KRV::InternalError& e) {
    EXPECT_STREQ(e.what(), "getScaledIntrinsic: Input resolution has size 0");
  }
  // Large resolutions do not overflow the aspect check.
  CapturedLog log;
  // Both ratios are 3:2. Cross-multiplying gives 3.6 billion, beyond the range of a signed 32-bit
  // integer.
  Helper::checkAspectRatio(IntrinsicData(Resolution(60000, 40000), 1, 1, 0.5, 0.5, 0), Resolution(90000, 60000));
  EXPECT_TRUE(log.lines.empty());
}

TEST(IntrinsicDataHelper, CentreCropInOneDimension) {
  CapturedLog log;
  IntrinsicData input = defaults();
  input.setCyNorm(0.6);
  const IntrinsicData cropped = Helper::getCroppedInOneDimensionAndScaledIntrinsic(input, Resolution(1280, 720));
  // Scaled to a width of 1280 the image would be 960 high, and 720 of that is kept, a share of
  // 0.75. Vertical values are divided by it, cy around the centre: 0.1 / 0.75 + 0.5 = 0.6333.
  // Horizontal ones stay.
  EXPECT_DOUBLE_EQ(cropped.getFyNorm(), 1.52 / 0.75);
  EXPECT_DOUBLE_EQ(cropped.getCyNorm(), (0.6 - 0.5) / 0.75 + 0.5);
  EXPECT_EQ(cropped.getFxNorm(), 1.14);
  EXPECT_FALSE(log.lines.empty());
}

TEST(IntrinsicDataHelper, Plausibility) {
  IntrinsicData i = defaults();
  i.setCalibrationError(0.02);
  EXPECT_FALSE(Helper::isPlausible(i));
  i.setCalibrationError(0.5);
  EXPECT_TRUE(Helper::isPlausible(i));
  // The error was set back to an accepted value first, so the off-centre cx alone causes the next
  // refusal.
  i.setCxNorm(0.95);
  EXPECT_FALSE(Helper::isPlausible(i));
  EXPECT_FALSE(Helper::isPlausible(IntrinsicData()));
  EXPECT_TRUE(Helper::isPlausible(defaults()));
}

TEST(IntrinsicDataHelper, AdaptToBoundingBox) {
  const IntrinsicData input = defaults();
  const KRV::EuclideanTransform pose = KRV::EuclideanTransform::identity();
  // A flat box at the focal distance projects to 94 × 94 pixels, 100 × 100 with the margin.
  const KRV::FloatBox box{-47, -47, 729.6f, 47, 47, 729.6f};
  const IntrinsicData zoomed = Helper::tryAdaptIntrinsic(input, pose, box, 192, 192, 0.8f, FLT_MAX);
  EXPECT_EQ(zoomed.getWidth(), 192u);
  // The 100-pixel window becomes the whole image width, so the focal length is normalised by 100
  // instead of 640.
  EXPECT_NEAR(zoomed.getFxNorm(), 729.6 / 100.0, 1e-3);
  const IntrinsicData limited = Helper::tryAdaptIntrinsic(input, pose, box, 192, 192, 0.8f, 3.2f);
  // The last argument caps the zoom: at 3.2 the window may not get narrower than 640 / 3.2 = 200
  // pixels.
  EXPECT_NEAR(limited.getFxNorm(), 729.6 / 200.0, 1e-3);
  // The requested width of 100 grows to 112, which fits rounding up to a multiple of 16. 192 is
  // one already.
  EXPECT_EQ(Helper::tryAdaptIntrinsic(input, pose, box, 100, 192, 0.8f, FLT_MAX).getWidth(), 112u);

  // Behind the camera or invalid: the input comes back.
  const KRV::FloatBox behind{-1, -1, -5, 1, 1, -4};
  EXPECT_TRUE(Helper::tryAdaptIntrinsic(input, pose, behind, 192, 192, 0.8f, FLT_MAX) == input);
  // The lower x of 1 lies above the upper x of 0, which makes the box invalid.
  const KRV::FloatBox invalid{1, 0, 0, 0, 1, 1};
  EXPECT_TRUE(Helper::tryAdaptIntrinsic(input, pose, invalid, 192, 192, 0.8f, FLT_MAX) == input);

  KRV::Log::the().setListener([](const char*, int) {});
  KRV::Camera uncalibrated;
  uncalibrated.getIntrinsicData().calibrated(false);
  // For a whole camera, uncalibrated intrinsics raise an exception, unlike the unusable boxes
  // above, which just return the input.
  EXPECT_THROW(Helper::tryAdaptCamera(uncalibrated, box, 192, 192, 0.8f, FLT_MAX), KRV::InternalError);
  KRV::Log::the().removeListener();
}
