/*
 * Measures how exactly the translation tracker finds known shifts and which status it returns when
 * it cannot. One shared texture is rendered unshifted as frame A and shifted as frame B; templates
 * cut from A's pyramid are tracked in B's, starting at the unshifted position. The accuracy test
 * summarises the distances to the true position for this tracker and for OpenCV, then compares the
 * two summaries. The other tests cover tracking under a brightness change, the early exits with
 * what they leave in the parameter vector, and bitwise agreement between the two row kernels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <vector>

#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTestImages.h"
#include "KLTTracker/KRVKLTWarpRows.h"
#include "KLTTracker/KRVLKOpticalFlow.h"

using namespace KRV;

namespace {

// Errors are pixel distances and cover converged points, so median and p95 say nothing about lost
// ones; read them together with failures.
struct ErrorTable {
  double median = 0.0, p95 = 0.0;
  int within = 0, failures = 0;
};

// Expects one error per successful point and derives the failures from the difference to total.
// The vector is taken by value because it is sorted here. With 500 errors the median is element
// 250 and p95 element 475. With no errors both stay 0.0, which looks perfect unless failures is
// checked too.
ErrorTable tableOf(std::vector<double> errors, int total) {
  ErrorTable table;
  table.failures = total - static_cast<int>(errors.size());
  table.within = static_cast<int>(std::count_if(errors.begin(), errors.end(), [](double e) { return e <= 0.1; }));
  if (errors.empty()) return table;
  std::sort(errors.begin(), errors.end());
  table.median = errors[errors.size() / 2];
  table.p95 = errors[std::min(errors.size() - 1, static_cast<std::size_t>(0.95 * errors.size()))];
  return table;
}

// The texture is built once for the suite. frame(dx, dy) moves the content by (+dx, +dy), so a
// point at x in frame(0, 0) is expected at x + dx.
class LKTrackingFixture : public testing::Test {
 protected:
  static void SetUpTestSuite() { texture_ = new Testing::SupersampledTexture(640, 480, 24, 11); }
  static void TearDownTestSuite() {
    delete texture_;
    texture_ = nullptr;
  }
  static Testing::SupersampledTexture* texture_;
};
Testing::SupersampledTexture* LKTrackingFixture::texture_ = nullptr;

}  // namespace

// Exact sub-pixel shifts of one texture, tracked from OpenCV's own feature
// list by both trackers with the same window, levels and stop rule.
TEST_F(LKTrackingFixture, TranslationAccuracyMatchesOpenCV) {
  const cv::Mat frameA = texture_->frame(0.0, 0.0);
  std::vector<cv::Point2f> corners;
  cv::goodFeaturesToTrack(frameA, corners, 500, 0.01, 10, cv::noArray(), 9);
  // The failure counts further down use 500 as the total, so a shorter corner list has to stop the
  // test here.
  ASSERT_EQ(corners.size(), 500u);

  const auto imageA = Testing::greyFromMat(frameA);
  const ImagePyramid imagesA(imageA, 5, 5, 1);
  std::vector<KLTPatchPyramid> templates(corners.size());
  for (std::size_t i = 0; i < corners.size(); ++i) templates[i].setFromImagePyramid(imagesA, corners[i].x, corners[i].y);

  // The first three shifts are at most 4.45 px long and must meet the absolute limits below. The
  // last is about 14.6 px long and is judged only against OpenCV.
  const double shifts[][2] = {{0.25, 0.0}, {1.75, -1.0}, {3.5, -2.75}, {12.5, 7.5}};
  for (const auto& shift : shifts) {
    const cv::Mat frameB = texture_->frame(shift[0], shift[1]);
    const ImagePyramid imagesB(Testing::greyFromMat(frameB), 5, 5, 1);

    LKOpticalFlow tracker(8, 0.03f);
    std::vector<double> ours;
    std::vector<double> params(2);
    for (std::size_t i = 0; i < corners.size(); ++i) {
      // Each run starts at the old corner, so the tracker has to recover the whole shift itself.
      params = {corners[i].x, corners[i].y};
      if (tracker.track(templates[i], imagesB, params) != LK_CONVERGED) continue;
      ours.push_back(std::hypot(params[0] - (corners[i].x + shift[0]), params[1] - (corners[i].y + shift[1])));
    }

    std::vector<cv::Point2f> moved;
    std::vector<uchar> status;
    std::vector<float> error;
    // Set to match the tracker above: maxLevel counts from zero, so 4 means five levels, and
    // OpenCV squares epsilon before comparing it with the squared step, so 0.173 acts as 0.03.
    cv::calcOpticalFlowPyrLK(frameA, frameB, corners, moved, status, error, cv::Size(21, 21), 4,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 8, 0.173), 0, 1e-4);
    std::vector<double> reference;
    for (std::size_t i = 0; i < corners.size(); ++i)
      if (status[i])
        reference.push_back(std::hypot(moved[i].x - (corners[i].x + shift[0]), moved[i].y - (corners[i].y + shift[1])));

    const ErrorTable a = tableOf(ours, 500), b = tableOf(reference, 500);
    std::printf("shift (%.2f, %.2f)  ours: median %.4f p95 %.4f within %d failures %d | OpenCV: median %.4f p95 %.4f "
                "within %d failures %d\n",
                shift[0], shift[1], a.median, a.p95, a.within, a.failures, b.median, b.p95, b.within, b.failures);
    if (std::hypot(shift[0], shift[1]) <= 4.5) {
      EXPECT_LE(a.median, 0.015) << shift[0] << ", " << shift[1];
      EXPECT_LE(a.p95, 0.04) << shift[0] << ", " << shift[1];
    }
    // Counts points within 0.1 px, so lost points weigh against either tracker. Up to five fewer
    // than OpenCV is accepted.
    EXPECT_GE(a.within, b.within - 5) << shift[0] << ", " << shift[1];
  }
}

TEST_F(LKTrackingFixture, NormalizedTrackingUndoesGainAndBias) {
  const cv::Mat frameA = texture_->frame(0.0, 0.0);
  cv::Mat frameB;
  // Maps v to 1.2 · v − 15 and saturates to 8 bits: values above 225 clip at 255 and values below
  // 12.5 at 0, so the change is linear only in between.
  texture_->frame(1.75, -1.0).convertTo(frameB, CV_8U, 1.2, -15.0);
  const ImagePyramid imagesA(Testing::greyFromMat(frameA), 5, 5, 1);
  const ImagePyramid imagesB(Testing::greyFromMat(frameB), 5, 5, 1);
  std::vector<cv::Point2f> corners;
  cv::goodFeaturesToTrack(frameA, corners, 60, 0.01, 30, cv::noArray(), 9);
  LKOpticalFlow tracker(8, 0.03f);
  std::vector<double> errors;
  for (const cv::Point2f& corner : corners) {
    KLTPatchPyramid templ;
    templ.setFromImagePyramid(imagesA, corner.x, corner.y);
    std::vector<double> params{corner.x, corner.y};
    if (tracker.trackNormalized(templ, imagesB, params) != LK_CONVERGED) continue;
    // The true shift is (1.75, −1.0), hence the plus sign in y.
    errors.push_back(std::hypot(params[0] - corner.x - 1.75, params[1] - corner.y + 1.0));
  }
  // The detector may return fewer than 60 corners, so the total is the size of the list.
  const ErrorTable table = tableOf(errors, static_cast<int>(corners.size()));
  EXPECT_LE(table.failures, 3);
  EXPECT_LE(table.median, 0.03);
}

TEST_F(LKTrackingFixture, Statuses) {
  const cv::Mat frameA = texture_->frame(0.0, 0.0);
  const ImagePyramid imagesA(Testing::greyFromMat(frameA), 5, 5, 1);
  const ImagePyramid imagesB(Testing::greyFromMat(texture_->frame(1.0, 0.5)), 5, 5, 1);
  KLTPatchPyramid templ;
  templ.setFromImagePyramid(imagesA, 200.0f, 150.0f);
  LKOpticalFlow tracker(8, 0.03f);

  std::vector<double> params{200.0, 150.0};
  EXPECT_EQ(tracker.track(templ, imagesB, params), LK_CONVERGED);
  EXPECT_NEAR(params[0], 201.0, 0.05);
  EXPECT_NEAR(params[1], 150.5, 0.05);

  // No level to run: the start point, rounded to float.
  KLTPatchPyramid empty(0, 10, 10);
  // 200.1 and 150.3 have no exact float form, so the comparisons below can tell a value rounded to
  // float from an untouched double.
  params = {200.1, 150.3};
  EXPECT_EQ(tracker.track(empty, imagesB, params), LK_NOT_CONVERGED);
  EXPECT_EQ(params[0], double(200.1f));
  EXPECT_EQ(params[1], double(150.3f));

  // No iteration: every level fails back to the start point.
  LKOpticalFlow idle(0, 0.03f);
  params = {200.0, 150.0};
  EXPECT_EQ(idle.track(templ, imagesB, params), LK_NOT_CONVERGED);
  EXPECT_EQ(params[0], 200.0);

  // Window wholly outside at every level: 4, and the start point stays.
  params = {-200.0, 150.0};
  EXPECT_EQ(tracker.track(templ, imagesB, params), LK_OUTSIDE);
  EXPECT_EQ(params[0], -200.0);
  EXPECT_EQ(params[1], 150.0);
  // A NaN coordinate has to end as an outside window as well.
  params = {std::nan(""), 150.0};
  EXPECT_EQ(tracker.track(templ, imagesB, params), LK_OUTSIDE);

  // A uniform template has a singular gradient matrix at every level.
  const ImagePyramid flat(Testing::uniformGrey(640, 480, 90), 5, 5, 1);
  KLTPatchPyramid uniform;
  uniform.setFromImagePyramid(flat, 200.0f, 150.0f);
  params = {200.0, 150.0};
  EXPECT_EQ(tracker.track(uniform, imagesB, params), LK_SINGULAR);
  EXPECT_EQ(params[0], 200.0);

  // A template without gradients ends the run; the vector is untouched.
  KLTPatchPyramid bare;
  // 200.3 is not exact in float either, so equality with the double proves that nothing was
  // written back, unlike the run with no levels.
  params = {200.3, 150.0};
  EXPECT_EQ(tracker.track(bare, imagesB, params), LK_NOT_CONVERGED);
  EXPECT_EQ(params[0], 200.3);
  EXPECT_EQ(tracker.trackNormalized(bare, imagesB, params), LK_NOT_CONVERGED);
  EXPECT_EQ(params[0], 200.3);

  // The normalised form gives up on a sample without variance.
  params = {200.0, 150.0};
  // Here the target image is flat and the template textured, the reverse of the singular case
  // above.
  EXPECT_EQ(tracker.trackNormalized(templ, flat, params), LK_OUTSIDE);

  // From images: a start window outside the template image gives 4 at once.
  params = {-40.0, 150.0};
  EXPECT_EQ(tracker.trackFromImages(imagesA, imagesB, params, 10, 10), LK_OUTSIDE);
  EXPECT_EQ(params[0], -40.0);
  params = {200.0, 150.0};
  EXPECT_EQ(tracker.trackFromImages(imagesA, imagesB, params, 10, 10), LK_CONVERGED);
  EXPECT_NEAR(params[0], 201.0, 0.05);
}

// The eight-lane kernel and the baseline sums give the same tracked position
// bit for bit: windows from 3 to 24 columns wide (every tail length of the
// eight-column blocks, and rows shorter than one block) and starts near the
// image's left, right and lower edges, where the regions are clipped.
TEST_F(LKTrackingFixture, TranslationSumsAreTheSameWithEveryKernel) {
  if (!KLTDetail::rowKernelsSupported(KLTDetail::RowKernels::AVX2)) GTEST_SKIP() << "no AVX2 on this processor";
  // The kernel choice outlives a single tracker, so the destructor puts the initial one back, also
  // when an ASSERT leaves the test early.
  struct KernelsRestored {
    KLTDetail::RowKernels initial = KLTDetail::rowKernelsInUse();
    ~KernelsRestored() { KLTDetail::useRowKernels(initial); }
  } restored;
  const ImagePyramid imagesA(Testing::greyFromMat(texture_->frame(0.0, 0.0)), 5, 5, 1);
  const ImagePyramid imagesB(Testing::greyFromMat(texture_->frame(1.3, -0.7)), 5, 5, 1);
  const double starts[][2] = {{200.4, 150.2}, {3.6, 240.1}, {636.2, 100.7}, {320.5, 476.3}};
  int compared = 0;
  for (int halfWidth = 1; halfWidth <= 12; ++halfWidth)
    for (const auto& start : starts) {
      KLTPatchPyramid templ;
      templ.setFromImagePyramid(imagesA, static_cast<uint32_t>(halfWidth), 7, 0, static_cast<float>(start[0]),
                                static_cast<float>(start[1]));
      std::vector<double> results[2];
      int statuses[2] = {};
      for (int k = 0; k < 2; ++k) {
        // If a switch were refused, both runs could use the same kernel and the comparison would
        // prove nothing.
        ASSERT_TRUE(KLTDetail::useRowKernels(k == 0 ? KLTDetail::RowKernels::Baseline : KLTDetail::RowKernels::AVX2));
        // The threshold is far below the 0.03 used elsewhere, so runs take more steps and a small
        // difference in the sums has more chances to show.
        LKOpticalFlow tracker(10, 0.0001f);
        results[k] = {start[0], start[1]};
        statuses[k] = tracker.track(templ, imagesB, results[k]);
      }
      SCOPED_TRACE(testing::Message() << "half width " << halfWidth << " at " << start[0] << ", " << start[1]);
      EXPECT_EQ(statuses[0], statuses[1]);
      EXPECT_EQ(results[0], results[1]);
      // Twelve half widths at four starts make 48 runs; the limit below asks for more than half of
      // them to converge.
      compared += statuses[0] == LK_CONVERGED;
    }
  // Most runs converge, so the sums were used, not only the early exits.
  EXPECT_GT(compared, 24);
}
