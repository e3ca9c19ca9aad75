#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <vector>

#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTestImages.h"
#include "KLTTracker/KRVLKOpticalFlowProjective.h"

using namespace KRV;

namespace {

class ProjectiveFixture : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    source_ = new Testing::SupersampledTexture(640, 480, 24, 7);
    picture_ = new ImagePyramid(Testing::greyFromMat(source_->frame(0.0, 0.0)), 8, 5, 1);
  }
  static void TearDownTestSuite() {
    delete picture_;
    delete source_;
  }
  static Testing::SupersampledTexture* source_;
  static ImagePyramid* picture_;
};
Testing::SupersampledTexture* ProjectiveFixture::source_ = nullptr;
ImagePyramid* ProjectiveFixture::picture_ = nullptr;

cv::Point2d mapped(const cv::Matx33d& H, double u, double v) {
  const cv::Vec3d p = H * cv::Vec3d(u, v, 1.0);
  return {p[0] / p[2], p[1] / p[2]};
}

cv::Matx33d toMatx(const LKOpticalFlowProjective::Homography& H) {
  cv::Matx33d m;
  for (int i = 0; i < 9; ++i) m.val[i] = H.data()[i];
  return m;
}

LKOpticalFlowProjective::Homography fromMatx(const cv::Matx33d& m) {
  LKOpticalFlowProjective::Homography H;
  for (int i = 0; i < 9; ++i) H.data()[i] = m.val[i] / m.val[8];
  return H;
}

}  // namespace

// The whole picture at template level 1 against a camera image in which it
// is tilted 8° out of plane, at half size, with gain 1.2 and bias −15; the
// start is 1.8 px off. The alignment runs as the poster corner tracking runs
// it: one level, ten iterations.
TEST_F(ProjectiveFixture, TiltedPictureAlignsWithGainAndBias) {
  const cv::Matx33d K(600.0, 0.0, 319.5, 0.0, 600.0, 239.5, 0.0, 0.0, 1.0);
  cv::Matx33d R;
  cv::Rodrigues(cv::Vec3d(0.0, 8.0 * CV_PI / 180.0, 0.0), R);
  const double m = 0.001;  // metres per picture pixel; at 1.2 m half a camera pixel
  const cv::Vec3d t = cv::Vec3d(0.01, -0.005, 1.2) - R * cv::Vec3d(m * 319.5, m * 239.5, 0.0);
  const cv::Matx33d cameraFromPicture =
      K * cv::Matx33d(m * R(0, 0), m * R(0, 1), t[0], m * R(1, 0), m * R(1, 1), t[1], m * R(2, 0), m * R(2, 1), t[2]);
  const cv::Mat frame = Testing::renderThroughHomography(
      source_->texture(), cameraFromPicture * source_->textureFromFrame().inv(), cv::Size(640, 480), 0.0, 1.2, -15.0);
  const ImagePyramid images(Testing::greyFromMat(frame), 5, 5, 1);

  // Level-1 offset (u, v) about the centre 159.5, 119.5 is level-0 pixel (319 + 2u, 239 + 2v).
  const int hx = (640 / 2 - 1) / 2, hy = (480 / 2 - 1) / 2;
  KLTPatchPyramid templ;
  templ.setFromImagePyramid(*picture_, hx, hy, 0, 319.0f, 239.0f);
  const cv::Matx33d truth = cameraFromPicture * cv::Matx33d(2.0, 0.0, 319.0, 0.0, 2.0, 239.0, 0.0, 0.0, 1.0);
  const cv::Matx33d start = cv::Matx33d(1.004, 0.0, 1.5, 0.0, 1.0, -1.0, 0.0, 0.0, 1.0) * truth;

  LKOpticalFlowProjective tracker;
  tracker.maxLevels = 1;
  tracker.maxIterations = 10;
  LKOpticalFlowProjective::Homography H = fromMatx(start);
  double gain = 1.0, bias = 0.0;
  const int status = tracker.trackNormalized(templ, images, H, gain, bias, 1);
  EXPECT_TRUE(status == LK_CONVERGED || status == LK_RESIDUAL_GREW) << status;
  EXPECT_NEAR(H.data()[8], 1.0, 1e-12);
  const cv::Matx33d result = toMatx(H);
  for (const auto& corner : {cv::Point2d(-hx, -hy), cv::Point2d(hx, -hy), cv::Point2d(hx, hy), cv::Point2d(-hx, hy)}) {
    const cv::Point2d a = mapped(result, corner.x, corner.y), b = mapped(truth, corner.x, corner.y);
    EXPECT_LT(cv::norm(a - b), 0.1) << corner;
  }
  // The template is the camera image undone: about (I + 15) / 1.2, less where 1.2·I − 15 clipped.
  EXPECT_NEAR(gain, 1.0 / 1.2, 0.06);
  EXPECT_LT(tracker.residual, 5.0);
}

// A 31 × 31 feature at the right border, partly outside the image: the
// whole-window form gives up, the masked form tracks on the pixels inside.
TEST_F(ProjectiveFixture, MaskedFormTracksAcrossTheBorder) {
  const ImagePyramid images(Testing::greyFromMat(source_->frame(1.5, 0.5)), 5, 5, 1);
  KLTPatchPyramid templ;
  templ.setFromImagePyramid(*picture_, 15, 15, 0, 630.0f, 200.0f);

  LKOpticalFlowProjective tracker;
  tracker.maxLevels = 1;
  std::vector<double> params{1.0, 0.0, 630.0, 0.0, 1.0, 200.0, 0.0, 0.0, 1.0, 0.0};
  EXPECT_EQ(tracker.trackNormalized(templ, images, params, 0), LK_OUTSIDE);

  params = {1.0, 0.0, 630.0, 0.0, 1.0, 200.0, 0.0, 0.0, 1.0, 0.0};
  ASSERT_EQ(tracker.trackNormalizedMasked(templ, images, params), LK_CONVERGED);
  EXPECT_NEAR(params[2], 631.5, 0.1);
  EXPECT_NEAR(params[5], 200.5, 0.1);
  // The smooth texture leaves the linear block of a window this small weakly
  // determined; the position and the gain are what the test asks.
  EXPECT_NEAR(params[8], 1.0, 0.1);
}

TEST_F(ProjectiveFixture, StatusesAndWriteBack) {
  KLTPatchPyramid templ;
  templ.setFromImagePyramid(*picture_, 320.0f, 240.0f);
  KLTPatchPyramid uniformTempl;
  const ImagePyramid uniform(Testing::uniformGrey(640, 480, 90), 5, 5, 1);
  uniformTempl.setFromImagePyramid(uniform, 320.0f, 240.0f);
  const std::vector<double> identity{1.0, 0.0, 320.0, 0.0, 1.0, 240.0, 0.0, 0.0};

  struct Case {
    const char* name;
    KLTPatchPyramid* templ;
    const ImagePyramid* images;
    double x;
    uint32_t maxIterations;
    uint8_t minLevel;
    int status;
    double expectX, expectY;
  };
  const Case cases[] = {
      {"no iterations", &templ, picture_, 320.0, 0, 0, LK_NOT_CONVERGED, 320.0, 240.0},
      {"minLevel 1 halves the translation", &templ, picture_, 320.0, 20, 1, LK_NOT_CONVERGED, 160.0, 120.0},
      {"sample equal to the template", &templ, picture_, 320.0, 20, 0, LK_CONVERGED, 320.0, 240.0},
      {"corner outside", &templ, picture_, 5.0, 20, 0, LK_OUTSIDE, 5.0, 240.0},
      {"uniform template", &uniformTempl, picture_, 320.0, 20, 0, LK_SINGULAR, 320.0, 240.0},
  };
  for (const Case& c : cases) {
    LKOpticalFlowProjective tracker;
    tracker.maxIterations = c.maxIterations;
    tracker.minLevel = c.minLevel;
    std::vector<double> params = identity;
    params[2] = c.x;
    EXPECT_EQ(tracker.track(*c.templ, *c.images, params), c.status) << c.name;
    EXPECT_EQ(params[2], c.expectX) << c.name;
    EXPECT_EQ(params[5], c.expectY) << c.name;
    EXPECT_EQ(params[0], 1.0) << c.name;
    EXPECT_EQ(params[6], 0.0) << c.name;
    if (c.status == LK_CONVERGED) {
      EXPECT_EQ(tracker.residual, 0.0);
    }
  }

  // trackNormalized: no level runs when maxLevels' low byte is 0 or the
  // start level is past the template; a uniform sample ends with 4 and the
  // vector form still writes all ten entries (gain and bias as passed in).
  LKOpticalFlowProjective tracker;
  tracker.maxLevels = 256;
  LKOpticalFlowProjective::Homography H = fromMatx(cv::Matx33d(1.0, 0.0, 320.0, 0.0, 1.0, 240.0, 0.0, 0.0, 1.0));
  const LKOpticalFlowProjective::Homography before = H;
  double gain = 3.0, bias = 4.0;
  EXPECT_EQ(tracker.trackNormalized(templ, *picture_, H, gain, bias, 0), LK_NOT_CONVERGED);
  tracker.maxLevels = 100;
  EXPECT_EQ(tracker.trackNormalized(templ, *picture_, H, gain, bias, templ.getNumOfLevels()), LK_NOT_CONVERGED);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(H.data()[i], before.data()[i]);
  EXPECT_EQ(gain, 3.0);

  std::vector<double> params{1.0, 0.0, 320.0, 0.0, 1.0, 240.0, 0.0, 0.0, 0.7, 3.0};
  params.push_back(-5.0);  // one entry more than the form reads
  EXPECT_EQ(tracker.trackNormalized(templ, uniform, params, 0), LK_OUTSIDE);
  EXPECT_EQ(params[8], 0.7);
  EXPECT_EQ(params[9], 3.0);
  EXPECT_EQ(params[2], 320.0);
  EXPECT_EQ(params[10], -5.0);
  EXPECT_EQ(tracker.trackNormalizedMasked(templ, uniform, params), LK_OUTSIDE);

  // A singular template writes nothing, in every form.
  params = {1.0, 0.0, 320.0, 0.0, 1.0, 240.0, 0.0, 0.0, 0.7, 3.0};
  const std::vector<double> kept = params;
  EXPECT_EQ(tracker.trackNormalized(uniformTempl, *picture_, params, 0), LK_SINGULAR);
  EXPECT_EQ(params, kept);
  EXPECT_EQ(tracker.trackNormalizedMasked(uniformTempl, *picture_, params), LK_SINGULAR);
  EXPECT_EQ(params, kept);
}

// The forward additive form needs the template's projective Jacobian; with
// it, a small shift is recovered at level 0.
TEST_F(ProjectiveFixture, AdditiveFormWithTheTemplateJacobian) {
  const ImagePyramid images(Testing::greyFromMat(source_->frame(0.5, 0.25)), 5, 5, 1);
  KLTPatchPyramid templ;
  templ.setFromImagePyramid(*picture_, 320.0f, 240.0f);
  LKOpticalFlowProjective tracker;
  const std::vector<double> start{1.0, 0.0, 320.0, 0.0, 1.0, 240.0, 0.0, 0.0};
  std::vector<double> params = start;
  EXPECT_EQ(tracker.trackAdditive(templ, images, params), LK_NOT_CONVERGED);
  EXPECT_EQ(params, start);

  templ.getPatch(0)->computeProjectiveJacobian();
  ASSERT_EQ(templ.getPatch(0)->jacobian.rows, 21 * 21);
  EXPECT_EQ(templ.getPatch(0)->normalMatrix.rows, 9);
  tracker.convergenceThreshold = 0.001f;
  tracker.maxIterations = 50;
  const int status = tracker.trackAdditive(templ, images, params);
  EXPECT_EQ(status, LK_CONVERGED);
  EXPECT_NEAR(params[2], 320.5, 0.05);
  EXPECT_NEAR(params[5], 240.25, 0.05);
}

// The composition with the inverse increment: a singular increment, or one
// whose product has no h22 to scale by, leaves H as it was instead of
// dividing zero by zero.
TEST(ProjectiveIncrement, SingularStepsKeepTheHomography) {
  const double start[9] = {1.0, 0.0, 5.0, 0.0, 1.0, 7.0, 0.0, 0.0, 1.0};
  struct Case {
    const char* name;
    double d[8];
    bool composed;
  };
  const Case cases[] = {
      {"zero step", {0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"translation", {0.5, -0.25, 0, 0, 0, 0, 0, 0}, true},
      {"singular increment", {0, 0, -1, 0, 0, -1, 0, 0}, false},
      {"no bottom-right entry", {1, 0, -1, 0, 1, 0, 0, 1}, false},
  };
  for (const Case& c : cases) {
    double H[9];
    std::copy_n(start, 9, H);
    EXPECT_EQ(LKDetail::composeInverseIncrement(H, c.d), c.composed) << c.name;
    if (!c.composed)
      for (int i = 0; i < 9; ++i) EXPECT_EQ(H[i], start[i]) << c.name;
    else
      EXPECT_EQ(H[8], 1.0) << c.name;
  }
  // The inverse increment of a translation moves the centre back.
  double H[9];
  std::copy_n(start, 9, H);
  const double d[8] = {0.5, -0.25, 0, 0, 0, 0, 0, 0};
  LKDetail::composeInverseIncrement(H, d);
  EXPECT_DOUBLE_EQ(H[2], 4.5);
  EXPECT_DOUBLE_EQ(H[5], 7.25);
}

