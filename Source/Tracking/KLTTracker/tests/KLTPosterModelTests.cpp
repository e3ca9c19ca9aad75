/*
 * Builds poster models from pictures written to a scratch folder and checks the working size, the
 * metric scale, the virtual camera, the plane matrix and the features that come out. The fixture
 * renders each picture and returns its path, which goes to the model's constructor; problems come
 * back through an issue list or, when the picture can't be read, as an exception. In the sanitizer
 * build the leak check is moved to the end of the test run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Base/KRVException.h"
#include "KLTTracker/KRVKLTPosterModel.h"
#include "TestSupport/KRVTestScratchFolder.h"

#if defined(KW_TEST_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

using namespace KRV;

namespace {

class KLTPosterModelTest : public Testing::ScratchFolderTest {
 protected:
  KLTPosterModelTest() : ScratchFolderTest("kw_klt_poster_") {}

  // A blurred-noise picture (rich in corners) or a uniform one.
  std::string picture(int width, int height, bool textured) {
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(90, 120, 150));
    if (textured) {
      // The fixed generator state gives the same noise, and so the same corners, on each run.
      cv::theRNG().state = 17;
      cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(256));
      cv::GaussianBlur(image, image, cv::Size(0, 0), 3.0);
      // Blurring pulls the noise towards its mean, so the contrast is stretched back to 0..255.
      cv::normalize(image, image, 0, 255, cv::NORM_MINMAX);
    }
    // The name holds the size alone: a textured and a uniform picture of equal size would
    // overwrite each other within one folder.
    const std::string path = (dir / (std::to_string(width) + "x" + std::to_string(height) + ".png")).string();
    cv::imwrite(path, image);
    return path;
  }
};

}  // namespace

#if defined(KW_TEST_ASAN)
// The leak check runs when the tests are done, before the process's static
// objects and the image codec libraries' thread-local data are torn down: at
// exit, after the large picture's encoding, the leak checker's scan of the
// dynamic thread-local blocks of those libraries crashes (LeakSanitizer of
// GCC 12 with glibc 2.36).
class LeakCheckBeforeExit : public ::testing::Environment {
 public:
  void TearDown() override { __lsan_do_leak_check(); }
};
// GoogleTest takes ownership of the environment. The namespace-scope initialiser registers it
// before main starts the tests.
const auto* const leakCheckBeforeExit = ::testing::AddGlobalTestEnvironment(new LeakCheckBeforeExit);
#endif

TEST_F(KLTPosterModelTest, WorkingSizeScaleCameraAndFeatures) {
  InitIssueList issues;
  const KLTPosterModel model(picture(2000, 1000, true), 500, 5, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, issues, 0.42f);
  ASSERT_EQ(model.getProcessingImage()->getWidth(), 1000u);
  EXPECT_EQ(model.getProcessingImage()->getHeight(), 500u);
  EXPECT_EQ(model.getGreyImage()->getWidth(), 1000u);
  // The expected value is divided in float and then widened; a division in double would differ in
  // the last bits and fail the exact comparison.
  EXPECT_EQ(model.getMetricScale(), static_cast<double>(0.42f / 1000.0f));
  EXPECT_EQ(model.getPyramid()->getNumberOfLevels(), 8);
  EXPECT_TRUE(issues.empty());

  // With pixel centres at integers, 1000 columns span −0.5 to 999.5, so the middle is 499.5 and
  // not 500.
  const auto centre = model.getModelPoint(500 - 0.5, 250 - 0.5);
  for (double v : centre) EXPECT_NEAR(v, 0.0, 1e-12);
  const auto position = model.getVirtualCamera().getCamPosWorld();
  EXPECT_NEAR(position[2], -1000.0 * model.getMetricScale(), 1e-9);

  const auto M = model.getPlaneToModelMatrix();
  EXPECT_NEAR(M[3], -500.0 * model.getMetricScale(), 1e-12);  // (0, 0) is the top-left corner
  EXPECT_NEAR(M[0], model.getMetricScale(), 1e-15);

  const KLTModel& klt = *model.getKLTModel();
  ASSERT_GT(klt.getLiveCorrespondences().size(), 30u);
  for (const KLTCorrespondency* c : klt.getLiveCorrespondences()) {
    EXPECT_TRUE(c->persistent);
    EXPECT_TRUE(c->checkScale);
    EXPECT_NEAR(c->get3DPoint().z(), 0.0, 1e-12);
  }
}

TEST_F(KLTPosterModelTest, NoEnlargementAndPoorPictures) {
  InitIssueList issues;
  // A limit above the picture's size leaves it at 600 pixels, and a width of 0 gives a scale of 1
  // per pixel.
  const KLTPosterModel large(picture(600, 300, true), 2000, 5, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, issues, 0.0f);
  EXPECT_EQ(large.getProcessingImage()->getWidth(), 600u);
  EXPECT_EQ(large.getMetricScale(), 1.0);

  const KLTPosterModel poor(picture(400, 300, false), 0, 5, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, issues, 0.0f);
  // Both models share the list, so a size of 1 also shows that the textured picture added no
  // issue.
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 351);
  EXPECT_EQ(issues.issues()[0].getInfo(), "0.000000");
  EXPECT_EQ(issues.issues()[0].getMessage(), "Poster quality is low (0.000000); please use a different poster.");
}

TEST_F(KLTPosterModelTest, UnreadablePictureThrowsIssue350) {
  InitIssueList issues;
  const std::string uri = (dir / "missing.png").string();
  try {
    KLTPosterModel model(uri, 500, 5, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, issues, 0.0f);
    FAIL() << "no exception";
  } catch (const IssueException& e) {
    EXPECT_EQ(e.code, 350);
    EXPECT_EQ(e.message, "");
    EXPECT_EQ(e.info, uri);
  }
}
