#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTestImages.h"
#include "KLTTracker/KRVLKOpticalFlowBI.h"
#include "KLTTracker/KRVLKOpticalFlowRotationScale.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

class MotionFixture : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    texture_ = new Testing::SupersampledTexture(320, 240, 16, 9);
    imagesA_ = new ImagePyramid(Testing::greyFromMat(texture_->frame(0.0, 0.0)), 5, 5, 1);
  }
  static void TearDownTestSuite() {
    delete imagesA_;
    delete texture_;
  }

  // Frame A's point p seen at centre + shift + M·(p − centre), with the
  // values mapped to value · contrast + brightness.
  static ImagePyramid frameB(const cv::Matx22d& M, const cv::Point2d& centre, const cv::Point2d& shift,
                             double contrast = 1.0, double brightness = 0.0) {
    const cv::Vec2d t = cv::Vec2d(centre.x + shift.x, centre.y + shift.y) - M * cv::Vec2d(centre.x, centre.y);
    const cv::Matx33d BfromA(M(0, 0), M(0, 1), t[0], M(1, 0), M(1, 1), t[1], 0.0, 0.0, 1.0);
    const cv::Mat b = Testing::renderThroughHomography(texture_->texture(), BfromA * texture_->textureFromFrame().inv(),
                                                       cv::Size(320, 240), 128.0, contrast, brightness);
    return ImagePyramid(Testing::greyFromMat(b), 5, 5, 1);
  }

  static cv::Matx22d rotation(double degrees) {
    const double a = degrees * CV_PI / 180.0;
    return {std::cos(a), -std::sin(a), std::sin(a), std::cos(a)};
  }

  static Testing::SupersampledTexture* texture_;
  static ImagePyramid* imagesA_;
};
Testing::SupersampledTexture* MotionFixture::texture_ = nullptr;
ImagePyramid* MotionFixture::imagesA_ = nullptr;

}  // namespace

// A target darker by a factor and brighter by a constant: the translation
// converges and gain and bias move towards undoing the change.
TEST_F(MotionFixture, BrightnessInvariantTranslation) {
  const ImagePyramid images = frameB(cv::Matx22d::eye(), {160.0, 120.0}, {2.25, -1.5}, 0.8, 20.0);
  KLTPatchPyramid templ;
  templ.setFromImagePyramid(*imagesA_, 160.0f, 120.0f);
  LKOpticalFlowBI tracker;
  std::vector<double> params{160.0, 120.0, 1.0, 0.0};
  ASSERT_EQ(tracker.track(templ, images, params), LK_CONVERGED);
  EXPECT_NEAR(params[0], 162.25, 0.05);
  EXPECT_NEAR(params[1], 118.5, 0.05);
  EXPECT_NEAR(params[2], 1.25, 0.1);

  // The same over a mask of ones, which also hands back the inverse of the
  // translation block of its normal matrix.
  KLTPatchPyramid ones;
  ones.setFromImagePyramid(*imagesA_, 160.0f, 120.0f);
  for (int level = 0; level < ones.getNumOfLevels(); ++level) ones.getPatch(level)->fill(1.0f);
  double block[4] = {0.0, 0.0, 0.0, 0.0};
  params = {160.0, 120.0, 1.0, 0.0};
  ASSERT_EQ(tracker.trackWithMask(templ, images, params, ones, 4, block, 100), LK_CONVERGED);
  EXPECT_NEAR(params[0], 162.25, 0.05);
  EXPECT_NEAR(params[1], 118.5, 0.05);
  EXPECT_GT(block[0], 0.0);
  EXPECT_GT(block[3], 0.0);
  EXPECT_EQ(block[1], block[2]);

  // A mask of zeros never reaches the valid-pixel minimum: nothing converges
  // and the start is written back.
  KLTPatchPyramid zeros;
  zeros.setFromImagePyramid(*imagesA_, 160.0f, 120.0f);
  for (int level = 0; level < zeros.getNumOfLevels(); ++level) zeros.getPatch(level)->fill(0.0f);
  Log::the().setLogLevel(LOG_DEBUG);
  Testing::LogCapture log;
  params = {160.0, 120.0, 1.0, 0.0};
  EXPECT_EQ(tracker.trackWithMask(templ, images, params, zeros, 4, block, 1), LK_NOT_CONVERGED);
  Log::the().setLogLevel(LOG_WARNING);
  EXPECT_EQ(params, (std::vector<double>{160.0, 120.0, 1.0, 0.0}));
  int tooSmall = 0;
  for (const std::string& line : log.lines) tooSmall += line.find("Valid patch area too small: 0 valid pixels") != std::string::npos;
  EXPECT_EQ(tooSmall, 5);
}

TEST_F(MotionFixture, RotationOfTheAffineMatrix) {
  const ImagePyramid images = frameB(rotation(6.0), {160.0, 120.0}, {1.0, 0.5}, 1.1, -10.0);
  KLTPatchPyramid templ;
  templ.setFromImagePyramid(*imagesA_, 160.0f, 120.0f);
  LKOpticalFlowRotBI tracker(30, 1, 0.001f);
  std::vector<double> params{160.5, 120.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0};
  ASSERT_EQ(tracker.track(templ, images, params), LK_CONVERGED);
  EXPECT_NEAR(params[0], 161.0, 0.05);
  EXPECT_NEAR(params[1], 120.5, 0.05);
  EXPECT_NEAR(std::atan2(params[4], params[2]) * 180.0 / CV_PI, 6.0, 0.3);
  EXPECT_NEAR(params[2] * params[5] - params[3] * params[4], 1.0, 1e-12);  // turned, not scaled
  EXPECT_NEAR(params[6], 1.0 / 1.1, 0.03);

  // A warp of scale 0.3 is doubled twice and written back on its own scale.
  LKOpticalFlowRotBI idle(0, 100, 0.03f);
  params = {160.0, 120.0, 0.3, 0.0, 0.0, 0.3, 1.0, 0.0};
  EXPECT_EQ(idle.track(templ, images, params), LK_NOT_CONVERGED);
  EXPECT_EQ(idle.scaleLevelOffset, 2u);
  EXPECT_EQ(params[2], 0.3);
  EXPECT_EQ(params[5], 0.3);
}

TEST_F(MotionFixture, ScalePerAxis) {
  const ImagePyramid images = frameB(cv::Matx22d(1.08, 0.0, 0.0, 0.94), {160.0, 120.0}, {1.25, -0.5});
  KLTPatchPyramid templ;
  templ.setFromImagePyramid(*imagesA_, 160.0f, 120.0f);
  LKOpticalFlowScale tracker(30, 1, 0.001f);
  std::vector<double> params{160.5, 119.75, 1.0, 1.0};
  ASSERT_EQ(tracker.track(templ, images, params), LK_CONVERGED);
  EXPECT_NEAR(params[0], 161.25, 0.05);
  EXPECT_NEAR(params[1], 119.5, 0.05);
  EXPECT_NEAR(params[2], 1.08, 0.01);
  EXPECT_NEAR(params[3], 0.94, 0.01);

  // Part of the window outside the image: those samples are left out.
  KLTPatchPyramid border;
  border.setFromImagePyramid(*imagesA_, 314.0f, 120.0f);
  const ImagePyramid shifted = frameB(cv::Matx22d::eye(), {314.0, 120.0}, {1.5, 0.5});
  params = {314.0, 120.0, 1.0, 1.0};
  EXPECT_EQ(tracker.track(border, shifted, params), LK_CONVERGED);
  EXPECT_NEAR(params[0], 315.5, 0.1);
  EXPECT_NEAR(params[1], 120.5, 0.1);

  // minLevel 1 still writes level-0 coordinates.
  LKOpticalFlowScale coarse(30, 100, 0.001f);
  coarse.minLevel = 1;
  params = {160.0, 120.0, 1.0, 1.0};
  coarse.track(templ, frameB(cv::Matx22d::eye(), {160.0, 120.0}, {2.0, 1.0}), params);
  EXPECT_NEAR(params[0], 162.0, 0.3);
  EXPECT_NEAR(params[1], 121.0, 0.3);
}

TEST_F(MotionFixture, StatusesWithoutWriteBack) {
  const ImagePyramid flat(Testing::uniformGrey(320, 240, 90), 5, 5, 1);
  KLTPatchPyramid uniform, templ;
  uniform.setFromImagePyramid(flat, 160.0f, 120.0f);
  templ.setFromImagePyramid(*imagesA_, 160.0f, 120.0f);

  // A uniform template: every normal matrix is singular.
  std::vector<double> bi{160.0, 120.0, 1.0, 0.0};
  EXPECT_EQ(LKOpticalFlowBI().track(uniform, *imagesA_, bi), LK_SINGULAR);
  EXPECT_EQ(bi, (std::vector<double>{160.0, 120.0, 1.0, 0.0}));
  const std::vector<double> rotStart{160.0, 120.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0};
  std::vector<double> rot = rotStart;
  EXPECT_EQ(LKOpticalFlowRotBI().track(uniform, *imagesA_, rot), LK_SINGULAR);
  EXPECT_EQ(rot, rotStart);
  std::vector<double> scale{160.0, 120.0, 1.0, 1.0};
  EXPECT_EQ(LKOpticalFlowScale().track(uniform, *imagesA_, scale), LK_SINGULAR);
  EXPECT_EQ(scale, (std::vector<double>{160.0, 120.0, 1.0, 1.0}));

  // Unusable warps: a mirrored matrix, a non-positive scale product.
  rot = {160.0, 120.0, -1.0, 0.0, 0.0, 1.0, 1.0, 0.0};
  EXPECT_EQ(LKOpticalFlowRotBI().track(templ, *imagesA_, rot), LK_BAD_WARP);
  EXPECT_EQ(rot[2], -1.0);
  scale = {160.0, 120.0, -1.0, 1.0};
  EXPECT_EQ(LKOpticalFlowScale().track(templ, *imagesA_, scale), LK_BAD_WARP);
  EXPECT_EQ(scale[2], -1.0);
  // Without scale adaptation the mirrored matrix is tracked.
  rot = {160.0, 120.0, -1.0, 0.0, 0.0, 1.0, 1.0, 0.0};
  EXPECT_NE(LKOpticalFlowRotBI().track(templ, *imagesA_, rot, false), LK_BAD_WARP);

  // A window that touches the border fails the whole-patch sampler.
  rot = {315.0, 120.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0};
  LKOpticalFlowRotBI single(20, 1, 0.03f);
  EXPECT_EQ(single.track(templ, *imagesA_, rot), LK_OUTSIDE);
}
