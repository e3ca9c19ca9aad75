/*
 * Checks the affine trackers against images whose warp is known. The fixture renders frame A once
 * and makes each frame B by warping the same texture, so the estimated parameters can be compared
 * with the planted ones. The parameter vector holds the position, the four matrix entries row by
 * row and, for the normalised form, gain and bias; it is both the start value and the result. The
 * remaining tests cover windows that cross the border and the statuses of inputs that can't be
 * tracked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTestImages.h"
#include "KLTTracker/KRVLKOpticalFlowAffine.h"

using namespace KRV;

namespace {

// Scale, rotation and shear of the matrix, then the photometric change of
// the frame (value · contrast + brightness).
struct PlantedWarp {
  double scale, degrees, shear, contrast, brightness;

  cv::Matx22d matrix() const {
    const double a = degrees * CV_PI / 180.0;
    // The shear acts on a point first, then the rotation, then the scale.
    return scale * cv::Matx22d(std::cos(a), -std::sin(a), std::sin(a), std::cos(a)) * cv::Matx22d(1.0, shear, 0.0, 1.0);
  }
};

class AffineFixture : public testing::Test {
 protected:
  // The texture and the pyramid of frame A are shared by the suite's tests and must stay unchanged
  // by them.
  static void SetUpTestSuite() {
    texture_ = new Testing::SupersampledTexture(320, 240, 16, 5);
    imagesA_ = new ImagePyramid(Testing::greyFromMat(texture_->frame(0.0, 0.0)), 5, 5, 1);
  }
  static void TearDownTestSuite() {
    delete imagesA_;
    delete texture_;
  }

  // Frame B: frame A's point p seen at centre + shift + A·(p − centre).
  static ImagePyramid frameB(const PlantedWarp& warp, const cv::Point2d& centre, const cv::Point2d& shift) {
    const cv::Matx22d A = warp.matrix();
    // The translation is solved so that the centre itself lands on centre + shift, whatever the
    // matrix is.
    const cv::Vec2d t = cv::Vec2d(centre.x + shift.x, centre.y + shift.y) - A * cv::Vec2d(centre.x, centre.y);
    const cv::Matx33d BfromA(A(0, 0), A(0, 1), t[0], A(1, 0), A(1, 1), t[1], 0.0, 0.0, 1.0);
    // Read from the right: texture pixels go to frame A, then to frame B. Rendering from the
    // texture instead of from frame A avoids resampling an image that is already reduced.
    const cv::Mat b = Testing::renderThroughHomography(texture_->texture(), BfromA * texture_->textureFromFrame().inv(),
                                                       cv::Size(320, 240), 128.0, warp.contrast, warp.brightness);
    return ImagePyramid(Testing::greyFromMat(b), 5, 5, 1);
  }

  static Testing::SupersampledTexture* texture_;
  static ImagePyramid* imagesA_;
};
Testing::SupersampledTexture* AffineFixture::texture_ = nullptr;
ImagePyramid* AffineFixture::imagesA_ = nullptr;

}  // namespace

// Planted warps: both six-parameter estimators recover the matrix and the
// position from a start 0.7 px off; the normalised form also undoes the
// photometric change.
TEST_F(AffineFixture, PlantedWarpsAreRecovered) {
  const PlantedWarp warps[] = {{1.0, 0.0, 0.0, 1.0, 0.0},    {1.1, 5.0, 0.0, 0.8, 20.0},
                               {0.9, -10.0, 0.05, 1.25, -20.0}, {1.2, 8.0, 0.05, 1.0, 10.0}};
  const cv::Point2d centre(160.0, 120.0), shift(1.5, -0.75);
  KLTPatchPyramid templ;
  templ.setFromImagePyramid(*imagesA_, 15, 15, 0, 160.0f, 120.0f);
  for (const PlantedWarp& warp : warps) {
    const ImagePyramid images = frameB(warp, centre, shift);
    const cv::Matx22d A = warp.matrix();
    // The offset of (0.5, −0.5) is about 0.7 pixels long; matrix, gain and bias start as if
    // nothing had changed.
    const std::vector<double> start{centre.x + shift.x + 0.5, centre.y + shift.y - 0.5, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0};

    LKOpticalFlowAffineBI normalized(30, 1, 0.001f);
    std::vector<double> params = start;
    EXPECT_EQ(normalized.trackNormalized(templ, images, params), LK_CONVERGED) << warp.degrees;
    EXPECT_NEAR(params[0], centre.x + shift.x, 0.05) << warp.degrees;
    EXPECT_NEAR(params[1], centre.y + shift.y, 0.05) << warp.degrees;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(params[2 + i], A.val[i], 0.01) << warp.degrees << " entry " << i;
    // The sample is mapped back onto the template: 1 / contrast and −brightness / contrast.
    EXPECT_NEAR(params[6], 1.0 / warp.contrast, 0.02) << warp.degrees;
    // With contrast 0.8 and brightness 20 the expected gain is 1.25 and the expected bias −25.
    EXPECT_NEAR(params[7], -warp.brightness / warp.contrast, 2.0) << warp.degrees;

    // The plain form has no gain or bias to absorb a photometric change, so it runs on the first
    // warp alone; the last one keeps its contrast but adds 10 to the brightness.
    if (warp.contrast != 1.0 || warp.brightness != 0.0) continue;
    LKOpticalFlowAffine plain(30, 1, 0.001f);
    params = start;
    params.resize(6);
    EXPECT_EQ(plain.track(templ, images, params), LK_CONVERGED) << warp.degrees;
    EXPECT_NEAR(params[0], centre.x + shift.x, 0.05) << warp.degrees;
    EXPECT_NEAR(params[1], centre.y + shift.y, 0.05) << warp.degrees;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(params[2 + i], A.val[i], 0.01) << warp.degrees << " entry " << i;
  }
}

// The window half outside the image: samples beyond the border are left
// out of the sums instead of counting as dark pixels.
TEST_F(AffineFixture, PixelsOutsideTheImageAreLeftOut) {
  // A half window of 15 around column 312 reaches 327, while the image ends at 319, so 8 of the
  // template's 31 columns lie outside.
  const cv::Point2d centre(312.0, 120.0), shift(1.5, -0.75);
  KLTPatchPyramid templ;
  templ.setFromImagePyramid(*imagesA_, 15, 15, 0, 312.0f, 120.0f);
  const ImagePyramid images = frameB({1.05, 4.0, 0.0, 1.0, 0.0}, centre, shift);
  LKOpticalFlowAffine tracker(30, 1, 0.001f);
  std::vector<double> params{centre.x + shift.x, centre.y + shift.y + 0.4, 1.0, 0.0, 0.0, 1.0};
  EXPECT_EQ(tracker.track(templ, images, params), LK_CONVERGED);
  EXPECT_NEAR(params[0], centre.x + shift.x, 0.1);
  EXPECT_NEAR(params[1], centre.y + shift.y, 0.1);
}

TEST_F(AffineFixture, Statuses) {
  KLTPatchPyramid templ;
  templ.setFromImagePyramid(*imagesA_, 160.0f, 120.0f);
  const ImagePyramid flat(Testing::uniformGrey(320, 240, 90), 5, 5, 1);
  KLTPatchPyramid uniform;
  uniform.setFromImagePyramid(flat, 160.0f, 120.0f);
  struct Case {
    const char* name;
    KLTPatchPyramid* templ;
    const ImagePyramid* images;
    std::vector<double> params;
    int plain, normalized;
  };
  const std::vector<double> identity{160.0, 120.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0};
  std::vector<double> mirrored = identity, tiny = identity;
  // Negating one diagonal entry makes the determinant −1, a reflection that the trackers refuse as
  // a warp.
  mirrored[2] = -1.0;
  // A scale of 0.001 takes ten doublings to get back to about 1, as 0.001 · 1024 = 1.024.
  tiny[2] = tiny[5] = 1e-3;  // ten doublings, more than the template's levels
  const Case cases[] = {
      {"uniform template", &uniform, imagesA_, identity, LK_SINGULAR, LK_SINGULAR},
      {"uniform sample", &templ, &flat, identity, LK_CONVERGED, LK_OUTSIDE},
      {"mirrored warp", &templ, imagesA_, mirrored, LK_BAD_WARP, LK_BAD_WARP},
      {"more doublings than levels", &templ, imagesA_, tiny, LK_BAD_WARP, LK_BAD_WARP},
  };
  for (const Case& c : cases) {
    LKOpticalFlowAffine plain;
    std::vector<double> params = c.params;
    params.resize(6);
    const int plainStatus = plain.track(*c.templ, *c.images, params);
    // LK_CONVERGED in the plain column marks a row whose plain result isn't compared; for the
    // other rows the status must match and the matrix entry must stay as passed in.
    if (c.plain != LK_CONVERGED) {
      EXPECT_EQ(plainStatus, c.plain) << c.name;
      EXPECT_EQ(params[2], c.params[2]) << c.name;
    }
    LKOpticalFlowAffineBI normalized;
    params = c.params;
    // Each row makes the normalised form stop with an error status, and the parameters must then
    // equal the start exactly. A uniform sample reports LK_OUTSIDE although its window lies inside
    // the image.
    EXPECT_EQ(normalized.trackNormalized(*c.templ, *c.images, params), c.normalized) << c.name;
    EXPECT_EQ(params, c.params) << c.name;
  }
}
