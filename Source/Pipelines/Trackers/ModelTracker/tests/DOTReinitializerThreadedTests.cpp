// Background learning while the worker thread matches the same containers.
#include <gtest/gtest.h>

#include <atomic>

#include "DOTReinitTestFrames.h"

namespace KRV {
namespace {

// Small frames keep the learning and matching short under the thread sanitizer.
std::shared_ptr<Image> smallImage() { return DOTReinitTest::shapesImage(320, 240); }

TEST(DOTReinitializerThreaded, LearningRunsWhileTheWorkerMatches) {
  DOTReinitializer reinit;
  // Two templates in each container, so that matching alternates between them.
  reinit.learn(DOTReinitTest::waitingSettings(), DOTReinitTest::framesAt({0.0, 0.03}, smallImage()),
               SimilarityTransform::identity(), nullptr);
  reinit.mergeLearnedTemplates();
  reinit.learn(DOTReinitTest::waitingSettings(), DOTReinitTest::framesAt({0.06, 0.09}, smallImage()),
               SimilarityTransform::identity(), nullptr);

  DOTLearningSettings background = DOTReinitTest::waitingSettings();
  background.wait = false;
  std::vector<double> offsets;
  for (int i = 0; i < 4; ++i) offsets.push_back(0.2 + 0.03 * i);
  reinit.learn(background, DOTReinitTest::framesAt(offsets, smallImage()), SimilarityTransform::identity(), nullptr);

  // One scale level keeps the matching short under the thread sanitizer; it
  // still reads both containers while the task writes the learned one.
  DOTTracker::DOTTrackerParameters parameters;
  parameters.scaleLevels = 1;
  const auto frames = DOTReinitTest::framesAt({0.0}, smallImage());
  std::size_t found = 0;
  for (int i = 0; i < 3; ++i) {
    found += reinit.detectPoses(frames, parameters).empty() ? 0 : 1;
    // Coverage tests lock learned then loaded while the task holds the learned one.
    reinit.isPoseCovered(DOTReinitTest::poseAt(0.5), DOTReinitTest::waitingSettings());
    // Non-waiting calls while the task runs return at once.
    reinit.learn(background, DOTReinitTest::framesAt({0.9}, smallImage()), SimilarityTransform::identity(), nullptr);
  }
  EXPECT_EQ(found, 3u);
  // Wait for whatever runs, then every background frame has its template.
  reinit.learn(DOTReinitTest::waitingSettings(), {}, SimilarityTransform::identity(), nullptr);
  const int learned = reinit.getNumberOfLearnedTemplates();
  EXPECT_GE(learned, 2 + 4);
  EXPECT_LE(learned, 2 + 4 + 1);
  reinit.mergeLearnedTemplates();
  EXPECT_EQ(reinit.getNumberOfLoadedTemplates(), 2 + learned);
}

TEST(DOTReinitializerThreaded, DestroyingWaitsForTheLearningTask) {
  std::shared_ptr<DOTTemplateContainer> learned;
  {
    DOTReinitializer reinit;
    learned = reinit.getLearnedTemplates();
    DOTLearningSettings background = DOTReinitTest::waitingSettings();
    background.wait = false;
    reinit.learn(background, DOTReinitTest::framesAt({0.0, 0.1}, smallImage()), SimilarityTransform::identity(), nullptr);
  }
  EXPECT_EQ(learned->getNumberOfTemplates(), 2u);
}

}  // namespace
}  // namespace KRV
