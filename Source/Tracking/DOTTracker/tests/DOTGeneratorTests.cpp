// The generator without renders: its learning camera, its progress before a
// run and a run without poses.
#include <gtest/gtest.h>

#include "DOTTracker/KRVDOTGenerator.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace KRV {
namespace {

// The view is square, but its field of view comes from the real camera.
TEST(DOTGenerator, LearningCameraHasTheRealFieldOfViewAndSquarePixels) {
  struct Case {
    IntrinsicData real;
    double fx, fy;  // expected normalised focal lengths of the 163 × 163 view
  };
  const IntrinsicData wide(Resolution(640, 480), 729.6 / 640, 729.6 / 480, 0.5, 0.5, 0.0);
  const IntrinsicData square(Resolution(320, 320), 1.2, 1.2, 0.5, 0.5, 0.0);
  const IntrinsicData tall(Resolution(480, 640), 729.6 / 480, 800.0 / 640, 0.5, 0.5, 0.0);
  // Both focal lengths in pixels are divided by the real width. The wide camera gives 729.6 / 640
  // = 1.14 on both axes, although its own vertical value is 729.6 / 480 = 1.52. The tall one gives
  // 1.52 and 800 / 480 = 1.667, so its unequal focal lengths stay unequal.
  for (const Case& c : {Case{wide, 729.6 / 640, 729.6 / 640}, Case{square, 1.2, 1.2}, Case{tall, 729.6 / 480, 800.0 / 480}}) {
    const IntrinsicData view = DOTGenerator::makeTemplateIntrinsics(c.real, 163, 163);
    EXPECT_EQ(view.getWidth(), 163u);
    EXPECT_EQ(view.getHeight(), 163u);
    EXPECT_NEAR(view.getFxNorm(), c.fx, 1e-12);
    EXPECT_NEAR(view.getFyNorm(), c.fy, 1e-12);
    EXPECT_DOUBLE_EQ(view.getCxNorm(), IntrinsicData::makeGuessed(Resolution(163, 163)).getCxNorm());
  }
}

TEST(DOTGenerator, ARunWithoutPosesGivesAnEmptyContainerWithoutWarning) {
  DOTGenerator generator(DOTGenerator::Configuration{});
  // The progress already reads 0.95 before a run, so only isFinished() tells that nothing has been
  // done yet.
  EXPECT_DOUBLE_EQ(generator.getProgress(), 0.95);
  EXPECT_FALSE(generator.isFinished());
  Testing::CapturedLog log;
  const ModelMap models;
  const auto container = generator.generate(models, {}, IntrinsicData(Resolution(640, 480), 1.1, 1.5, 0.5, 0.5, 0.0));
  // An empty pose list gives an empty container, not a null pointer, and the container still has
  // its cell layout.
  ASSERT_TRUE(container);
  EXPECT_EQ(container->getNumberOfTemplates(), 0u);
  EXPECT_FALSE(container->isClustered());
  EXPECT_EQ(container->getTemplateWidth(), 22u);
  EXPECT_EQ(container->getCellSize(), 7u);
  EXPECT_EQ(log.lines.find("AutoInit: Only"), std::string::npos) << log.lines;
  EXPECT_DOUBLE_EQ(generator.getProgress(), 1.0);
}

}  // namespace
}  // namespace KRV
