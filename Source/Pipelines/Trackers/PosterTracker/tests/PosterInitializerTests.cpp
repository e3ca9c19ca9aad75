/*
 * Checks the way from a grey camera frame to a first poster pose, and the RANSAC stage behind it
 * on its own. The first two tests render or fill a 640 x 480 frame and pass it to a
 * PosterInitializer built on the scene's model; the last one skips the image and hands synthetic
 * plane correspondences to poseFromMatches with the initializer's parameters. Failures are
 * recognised by an invalid identity pose together with a message in the shared log, so two tests
 * raise the log level for their duration.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "Base/KRVLog.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "PlanarPoseScene.h"
#include "PosterScene.h"
#include "PosterTracker/KRVPosterInitializer.h"
#include "TestSupport/KRVTestScratchFolder.h"

namespace KRV {
namespace {

class PosterInitializerTest : public Testing::ScratchFolderTest {
 protected:
  PosterInitializerTest() : ScratchFolderTest("kw_poster_init_") {}
};

TEST_F(PosterInitializerTest, FindsThePosterFromScratchAndDrawsItsMatches) {
  Testing::PosterScene scene(dir.string());
  const PosterInitializer initializer(scene.model, 500, 31, -1);
  EXPECT_EQ(initializer.getParameters().iterations, 50);
  EXPECT_EQ(initializer.getParameters().minCorrespondences, 14);
  const IntrinsicData intrinsics = Testing::vgaIntrinsics();
  struct Row {
    double distance, tilt, roll;
  };
  for (const Row& row : {Row{0.45, 0.0, 0.0}, Row{0.6, 25.0, 15.0}, Row{0.7, -30.0, -20.0}}) {
    const EuclideanTransform truth = Testing::planePose(row.distance, row.tilt, row.roll);
    const auto frame = Testing::greyFromMat(scene.render(truth, intrinsics, 3.0, 1));
    auto debug = std::make_shared<ImageRGB>();
    const EuclideanTransform pose = initializer.initialize(*frame, intrinsics, debug, 0.8);
    ASSERT_TRUE(pose.isValid()) << row.distance;
    const double error = scene.cornerError(pose, truth, intrinsics);
    std::printf("distance %.2f tilt %.0f: corner error %.2f px, %.2f deg\n", row.distance, row.tilt, error,
                Testing::rotationErrorDeg(pose, truth));
    // A start pose from one 4-point sample (the tracking refines it).
    EXPECT_LT(error, 15.0);
    // The debug image is as wide as the frame and the model's processing image together, here 640
    // plus the latter's width.
    EXPECT_EQ(debug->getWidth(), 640u + scene.model->getProcessingImage()->getWidth());
    // The same thread with seed -1 draws the same samples again.
    const EuclideanTransform again = initializer.initialize(*frame, intrinsics, nullptr, 0.8);
    // Exact equality is intended: the samples repeat, and passing no debug image must not change
    // the result.
    EXPECT_EQ(again.getTranslation(), pose.getTranslation());
  }
}

TEST_F(PosterInitializerTest, TooFewMatchesLogAndGiveTheInvalidIdentity) {
  Testing::PosterScene scene(dir.string());
  const PosterInitializer initializer(scene.model, 500, 31, 3);
  // The log is shared by the whole process, so its level is saved here and put back before the
  // expectations run.
  const int level = Log::the().getLogLevel();
  Log::the().setLogLevel(LOG_DEBUG);
  auto debug = std::make_shared<ImageRGB>();
  const EuclideanTransform pose =
      initializer.initialize(*Testing::uniformGrey(640, 480, 90), Testing::vgaIntrinsics(), debug, 0.8);
  Log::the().setLogLevel(level);
  EXPECT_FALSE(pose.isValid());
  EXPECT_EQ(pose.getTranslation(), (OXM::Math::VectorF<double, 3>(0.0, 0.0, 0.0)));
  EXPECT_NE(logText().find("Not enough correspondences found: (0)\n"), std::string::npos);
  // The matches are drawn before the count check.
  EXPECT_GT(debug->getWidth(), 0u);
}

// The count check in front of the RANSAC, on exact matches of a tilted
// poster: one match short of the minimum logs the count and gives the
// invalid identity with no match touched; at the minimum the RANSAC runs,
// flags every exact match as inlier and finds the pose.
TEST_F(PosterInitializerTest, TheRansacRunsFromFourteenMatchesOnAndFewerAreLoggedWithTheirCount) {
  Testing::PosterScene scene(dir.string());
  const PosterInitializer initializer(scene.model, 500, 31, -1);
  const IntrinsicData intrinsics = Testing::vgaIntrinsics();
  const EuclideanTransform truth = Testing::planePose(0.6, 20.0, 10.0);
  struct Row {
    int count;
    bool runsRansac;
  };
  const int level = Log::the().getLogLevel();
  Log::the().setLogLevel(LOG_DEBUG);
  // The two rows straddle minCorrespondences, which the first test pins at 14.
  for (const Row& row : {Row{13, false}, Row{14, true}}) {
    SCOPED_TRACE(row.count);
    const Testing::PlanarScene planar = Testing::PlanarScene::make(truth, intrinsics, row.count, 0.0, 0.0, 5);
    CorrespondencyContainerT<HomgPointsCorrespondency> matches;
    // The container gets copies, so the inlier flags have to be read from matches below; those in
    // planar do not change.
    for (const HomgPointsCorrespondency* c : planar.correspondences) matches.push_back(*c);
    // Log text accumulates, so the search starts at the length reached before this call and sees
    // only what the call adds.
    const size_t logged = logText().size();
    const EuclideanTransform pose = poseFromMatches(matches, intrinsics, initializer.getParameters());
    const std::string message = "Not enough correspondences found: (" + std::to_string(row.count) + ")\n";
    EXPECT_EQ(logText().find(message, logged) != std::string::npos, !row.runsRansac);
    int inliers = 0;
    for (const HomgPointsCorrespondency& c : matches) inliers += c.isInlier() ? 1 : 0;
    EXPECT_EQ(inliers, row.runsRansac ? row.count : 0);
    EXPECT_EQ(pose.isValid(), row.runsRansac);
    if (row.runsRansac) {
      // Such tight limits hold because sigma and outlier share are 0; the rendered frames above
      // allow 15 px.
      EXPECT_LT(Testing::translationError(pose, truth), 1e-6);
      EXPECT_LT(Testing::rotationErrorDeg(pose, truth), 1e-4);
    } else {
      EXPECT_EQ(pose.getTranslation(), (OXM::Math::VectorF<double, 3>(0.0, 0.0, 0.0)));
    }
  }
  // Reached even when a row fails, because the loop uses only EXPECT checks; an ASSERT there would
  // return early and leave the debug level set.
  Log::the().setLogLevel(level);
}

}  // namespace
}  // namespace KRV
