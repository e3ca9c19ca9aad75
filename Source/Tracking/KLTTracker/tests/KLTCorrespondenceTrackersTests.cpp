#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTestImages.h"
#include "KLTTracker/KRVKLTCorrespondenceTrackers.h"
#include "KLTTracker/KRVLKOpticalFlowAffine.h"

using namespace KRV;

namespace {

class KLTFramePair : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const Testing::SupersampledTexture texture(320, 240, 16, 5);
    const cv::Mat a = texture.frame(0.0, 0.0);
    cv::Mat b;
    texture.frame(2.25, -1.5).convertTo(b, CV_8U, 1.2, -15.0);  // moved, with gain and bias
    imagesA_ = new ImagePyramid(Testing::greyFromMat(a), 5, 5, 1);
    imagesB_ = new ImagePyramid(Testing::greyFromMat(b), 5, 5, 1);
    plainB_ = new ImagePyramid(Testing::greyFromMat(texture.frame(2.25, -1.5)), 5, 5, 1);
  }
  static void TearDownTestSuite() {
    delete imagesA_;
    delete imagesB_;
    delete plainB_;
  }

  static KLTCorrespondency featureAt(double x, double y) {
    KLTCorrespondency c;
    c.set2DPoint(x, y, 1.0);
    c.currentPatches.setFromImagePyramid(*imagesA_, static_cast<float>(x), static_cast<float>(y));
    c.initialPatches = c.currentPatches;
    return c;
  }

  static ImagePyramid* imagesA_;
  static ImagePyramid* imagesB_;
  static ImagePyramid* plainB_;
};
ImagePyramid* KLTFramePair::imagesA_ = nullptr;
ImagePyramid* KLTFramePair::imagesB_ = nullptr;
ImagePyramid* KLTFramePair::plainB_ = nullptr;

}  // namespace

TEST_F(KLTFramePair, AffineTranslationTrackerUsesTheGivenPhotometry) {
  // Contrast and brightness take frame B back to frame A's grey values.
  const std::vector<double> start{160.0, 120.0, 1.0, 0.0, 0.0, 1.0, 1.0 / 1.2, 15.0 / 1.2};
  for (bool inside : {false, true}) {
    KLTPatchPyramid templ;
    templ.setFromImagePyramid(*imagesA_, 160.0f, 120.0f);
    LKOpticalFlowAffineBI_Trans tracker(8, 100, 0.03f);
    std::vector<double> params = start;
    const int status = inside ? tracker.trackInsideImage(templ, *imagesB_, params) : tracker.track(templ, *imagesB_, params);
    EXPECT_EQ(status, LK_CONVERGED) << inside;
    EXPECT_NEAR(params[0], 162.25, 0.05) << inside;
    EXPECT_NEAR(params[1], 118.5, 0.05) << inside;
    for (int i = 2; i < 8; ++i) EXPECT_EQ(params[i], start[i]) << i;
  }
}

TEST_F(KLTFramePair, AffineTranslationTrackerWarpScales) {
  KLTPatchPyramid templ;  // 5 levels
  templ.setFromImagePyramid(*imagesA_, 160.0f, 120.0f);
  LKOpticalFlowAffineBI_Trans tracker(8, 1, 0.03f);
  struct Case {
    double scale;
    int status;
    uint32_t doublings;
  };
  // 0.8 is kept; 0.79 and 0.15 are doubled; 0.03 needs five doublings, as
  // many as the template has levels; a mirrored warp and scales above 10000
  // are unusable.
  const Case cases[] = {{0.8, -1, 0}, {0.79, -1, 1}, {0.15, -1, 3}, {0.03, LK_BAD_WARP, 5}, {10001.0, LK_BAD_WARP, 0}};
  for (const Case& c : cases) {
    std::vector<double> params{160.0, 120.0, c.scale, 0.0, 0.0, c.scale, 1.0, 0.0};
    const int status = tracker.track(templ, *plainB_, params);
    if (c.status >= 0) {
      EXPECT_EQ(status, c.status) << c.scale;
      EXPECT_EQ(params[0], 160.0) << c.scale;
    }
    EXPECT_EQ(tracker.scaleLevelOffset, c.doublings) << c.scale;
    EXPECT_EQ(params[2], c.scale);
  }
  // Template levels without gradients are passed over: nothing is tracked.
  KLTPatchPyramid bare;
  std::vector<double> untouched{160.0, 120.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0};
  EXPECT_EQ(tracker.track(bare, *plainB_, untouched), LK_NOT_CONVERGED);
  EXPECT_EQ(untouched[0], 160.0);
  LKOpticalFlowAffineBI affine(8, 1, 0.03f);
  EXPECT_EQ(affine.track(bare, *plainB_, untouched), LK_NOT_CONVERGED);
  EXPECT_EQ(untouched[0], 160.0);
  std::vector<double> mirrored{160.0, 120.0, -1.0, 0.0, 0.0, 1.0, 1.0, 0.0};
  EXPECT_EQ(tracker.track(templ, *plainB_, mirrored), LK_BAD_WARP);
  EXPECT_EQ(mirrored[0], 160.0);
}

TEST_F(KLTFramePair, TranslationTrackerJudgesTheResidual) {
  KLTTranslationTracker tracker(25.0);
  KLTCorrespondency c = featureAt(160.0, 120.0);
  tracker.trackCorrespondence(*plainB_, c);
  EXPECT_EQ(c.kltState, KLTCorrespondency::TRACKED);
  EXPECT_NEAR(c.get2DPoint().x(), 162.25, 0.05);
  EXPECT_NEAR(c.get2DPoint().y(), 118.5, 0.05);

  // Nothing is below a limit of 0 (strict): the feature keeps its position.
  KLTTranslationTracker strict(0.0);
  KLTCorrespondency d = featureAt(160.0, 120.0);
  strict.trackCorrespondence(*plainB_, d);
  EXPECT_EQ(d.kltState, KLTCorrespondency::LOST);
  EXPECT_EQ(d.get2DPoint().x(), 160.0);
}

TEST_F(KLTFramePair, ReacquiringTrackerStates) {
  KLTReacquiringTracker tracker;
  // A lost feature is re-acquired on its initial template through its photometry.
  KLTCorrespondency lost = featureAt(100.0, 80.0);
  lost.kltState = KLTCorrespondency::LOST;
  lost.contrast = 1.0 / 1.2;
  lost.brightness = 15.0 / 1.2;
  tracker.trackCorrespondence(*imagesB_, lost);
  EXPECT_EQ(lost.kltState, KLTCorrespondency::TRACKED);
  EXPECT_NEAR(lost.get2DPoint().x(), 102.25, 0.05);
  EXPECT_NEAR(lost.get2DPoint().y(), 78.5, 0.05);

  // A planar-target feature whose warp scale left its range is not tracked.
  KLTCorrespondency scaled = featureAt(100.0, 80.0);
  scaled.kltState = KLTCorrespondency::LOST;
  scaled.checkScale = true;
  scaled.affine = {2.0, 0.0, 0.0, 2.0};
  tracker.trackCorrespondence(*plainB_, scaled);
  EXPECT_EQ(scaled.kltState, KLTCorrespondency::LOST);
  EXPECT_EQ(scaled.get2DPoint().x(), 100.0);
  scaled.set2DPoint(-0.001, 80.0, 1.0);
  tracker.trackCorrespondence(*plainB_, scaled);
  EXPECT_EQ(scaled.kltState, KLTCorrespondency::OUT_OF_VIEW);
  scaled.set2DPoint(319.0, 80.0, 1.0);  // the last column is inside
  tracker.trackCorrespondence(*plainB_, scaled);
  EXPECT_EQ(scaled.kltState, KLTCorrespondency::LOST);

  // New and tracked features follow their current template.
  KLTCorrespondency fresh = featureAt(200.0, 150.0);
  tracker.trackCorrespondence(*plainB_, fresh);
  EXPECT_EQ(fresh.kltState, KLTCorrespondency::TRACKED);
  EXPECT_NEAR(fresh.get2DPoint().x(), 202.25, 0.05);
}

TEST_F(KLTFramePair, AffineTrackerEstimatesPositionAndPhotometry) {
  KLTAffineTracker tracker(20, 40.0);
  KLTCorrespondency c = featureAt(160.0, 120.0);
  tracker.trackCorrespondence(*imagesB_, c);
  ASSERT_EQ(c.kltState, KLTCorrespondency::TRACKED);
  EXPECT_NEAR(c.get2DPoint().x(), 162.25, 0.05);
  EXPECT_NEAR(c.get2DPoint().y(), 118.5, 0.05);
  // Frame B is 1.2 · A − 15: the sample is mapped back by 1/1.2 and 15/1.2.
  EXPECT_NEAR(c.contrast, 1.0 / 1.2, 0.02);
  EXPECT_NEAR(c.brightness, 12.5, 2.0);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.affine[i], i == 0 || i == 3 ? 1.0 : 0.0, 0.01) << i;

  // A limit below every residual fails and keeps the position.
  KLTAffineTracker strict(20, 0.0);
  KLTCorrespondency d = featureAt(160.0, 120.0);
  strict.trackCorrespondence(*imagesB_, d);
  EXPECT_EQ(d.kltState, KLTCorrespondency::LOST);
  EXPECT_EQ(d.get2DPoint().x(), 160.0);
}

TEST_F(KLTFramePair, AffineTrackerStatuses) {
  LKOpticalFlowAffineBI tracker(20, 1, 0.03f);
  // A uniform template has a singular Hessian: 5, nothing written.
  const ImagePyramid flat(Testing::uniformGrey(320, 240, 90), 5, 5, 1);
  KLTPatchPyramid uniform;
  uniform.setFromImagePyramid(flat, 160.0f, 120.0f);
  std::vector<double> params{160.0, 120.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0};
  EXPECT_EQ(tracker.track(uniform, *plainB_, params), LK_SINGULAR);
  EXPECT_EQ(params[0], 160.0);
  EXPECT_TRUE(uniform.getPatch(0)->isCacheEntryDirty(KLTPatchMatrixCache::Scale));
  EXPECT_FALSE(uniform.getPatch(0)->isCacheEntryDirty(KLTPatchMatrixCache::AffineBI));

  // A mirrored warp is refused unless the scale is not adapted.
  KLTPatchPyramid templ;
  templ.setFromImagePyramid(*imagesA_, 160.0f, 120.0f);
  params = {160.0, 120.0, -1.0, 0.0, 0.0, 1.0, 1.0, 0.0};
  EXPECT_EQ(tracker.track(templ, *plainB_, params), LK_BAD_WARP);
  EXPECT_EQ(params[2], -1.0);
  // A scale of 0.3 is doubled twice and written back on the caller's scale.
  params = {160.0, 120.0, 0.3, 0.0, 0.0, 0.3, 1.0, 0.0};
  LKOpticalFlowAffineBI idle(0, 1, 0.03f);
  EXPECT_EQ(idle.track(templ, *plainB_, params), LK_NOT_CONVERGED);
  EXPECT_EQ(idle.scaleLevelOffset, 2u);
  EXPECT_EQ(params[2], 0.3);
  // The whole warped window must lie inside the image.
  params = {2.0, 120.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0};
  EXPECT_EQ(tracker.track(templ, *plainB_, params), LK_OUTSIDE);
}
