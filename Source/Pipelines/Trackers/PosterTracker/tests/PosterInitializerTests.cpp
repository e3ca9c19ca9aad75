#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "Base/KRVLog.h"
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
    EXPECT_EQ(debug->getWidth(), 640u + scene.model->getProcessingImage()->getWidth());
    // The same thread with seed -1 draws the same samples again.
    const EuclideanTransform again = initializer.initialize(*frame, intrinsics, nullptr, 0.8);
    EXPECT_EQ(again.getTranslation(), pose.getTranslation());
  }
}

TEST_F(PosterInitializerTest, TooFewMatchesLogAndGiveTheInvalidIdentity) {
  Testing::PosterScene scene(dir.string());
  const PosterInitializer initializer(scene.model, 500, 31, 3);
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

}  // namespace
}  // namespace KRV
