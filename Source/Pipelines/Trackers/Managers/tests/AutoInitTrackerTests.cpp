#include <gtest/gtest.h>

#include <thread>

#include "DOTTestData.h"
#include "DOTTracker/KRVDOTTracker.h"
#include "Managers/KRVAutoInitTracker.h"
#include "Managers/KRVAutoInitTrackerAsync.h"
#include "TestSupport/KRVTestExceptionText.h"

namespace KRV {
namespace {

using Vector3 = OXM::Math::VectorF<double, 3>;
using Frame = AutoInitTracker::Frame;

// Templates cut out of a shapes image around the given centres, each with its
// own learned camera pose (x = centre x / 100).
std::unique_ptr<DOTTemplateContainer> learnContainer(const ImageGREY& image,
                                                     const std::vector<std::pair<int, int>>& centres) {
  auto container = std::make_unique<DOTTemplateContainer>();
  const IntrinsicData viewIntrinsics(Resolution(163, 163), 1.0, 1.0, 0.5, 0.5, 0.0);
  for (const auto& [x, y] : centres) {
    const ImageGREY view = DOTTest::crop(image, x - 81, y - 81, 163, 163);
    const GradientImages g = DOTTest::gradientsOf(view, 14);
    const EuclideanTransform pose(Vector3(0.01 * x, 0.0, 1.0), OXM::Math::QuaternionT<double>(), true);
    auto t = std::make_shared<DOTemplate>(22, 22, 7, 8);
    if (t->computeTemplate(g.magnitude, g.direction, Point(81, 81, 0, 1), 0, Camera(viewIntrinsics, pose), true,
                           14.0f / 255.0f))
      container->addTemplate(t, true);
  }
  container->cluster(4);
  return container;
}

Frame makeFrame(const ImageGREY& image) {
  Frame frame;
  frame.image = std::make_shared<ImageGREY>(image);
  frame.intrinsic = IntrinsicData(image.getResolution(), 1.14, 1.52, 0.5, 0.5, 0.0);
  frame.transform = EuclideanTransform(Vector3(1.0, 2.0, 3.0), OXM::Math::QuaternionT<double>(), true);
  return frame;
}

AutoInitConfiguration configurationWith(int maxImageSize) {
  AutoInitConfiguration configuration;
  configuration.maxImageSize = maxImageSize;
  configuration.matching.scaleLevels = 1;
  return configuration;
}

void expectSameHypotheses(const std::vector<ScoredPose>& a, const std::vector<ScoredPose>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].frameIndex, b[i].frameIndex) << i;
    EXPECT_EQ(a[i].score, b[i].score) << i;
    EXPECT_EQ(a[i].pose.getTranslation(), b[i].pose.getTranslation()) << i;
  }
}

struct Scene {
  ImageGREY image = DOTTest::makeShapesImage(640, 480, 17);
  ImageGREY other = DOTTest::makeShapesImage(640, 480, 5);
};

TEST(AutoInitTrackerAsync, AnswersNothingUntilAContainerWithTemplatesIsSet) {
  Scene scene;
  AutoInitTrackerAsync tracker(configurationWith(640));
  EXPECT_EQ(tracker.getFramesPerSecond(), -1.0);
  EXPECT_FALSE(tracker.getTemplateContainer());
  // No container: even an empty frame list gives an empty answer.
  EXPECT_TRUE(tracker.autoInit({}, 0).empty());
  EXPECT_TRUE(tracker.autoInit({makeFrame(scene.image)}, 0).empty());
  // A container without templates: likewise, and nothing is reduced or matched.
  tracker.setTemplateContainer(std::make_unique<DOTTemplateContainer>());
  ASSERT_TRUE(tracker.getTemplateContainer());
  EXPECT_TRUE(tracker.autoInit({makeFrame(scene.image)}, 0).empty());
  EXPECT_TRUE(tracker.getWorkFrames().empty());
  EXPECT_EQ(tracker.getFramesPerSecond(), -1.0);

  // With templates, an empty frame list is the caller's error; the rate keeps its value.
  tracker.setTemplateContainer(learnContainer(scene.image, {{200, 150}, {420, 300}}));
  EXPECT_EQ(Testing::messageOf([&] { tracker.autoInit({}, 0); }),
            "AutoInitTracker::autoInit: No frame has been added");
  EXPECT_EQ(tracker.getFramesPerSecond(), -1.0);
  // A frame without image and a rotation the DOT tracker refuses are errors, too.
  EXPECT_THROW(tracker.autoInit({Frame{}}, 0), InternalError);
  EXPECT_EQ(Testing::messageOf([&] { tracker.autoInit({makeFrame(scene.image)}, 4); }),
            "DOTTracker: rotation must be 0 to 3 quarter turns");
  EXPECT_EQ(tracker.getFramesPerSecond(), -1.0);

  EXPECT_FALSE(tracker.autoInit({makeFrame(scene.image)}, 0).empty());
  EXPECT_GT(tracker.getFramesPerSecond(), 0.0);

  // An empty owner removes the container.
  tracker.setTemplateContainer(nullptr);
  EXPECT_FALSE(tracker.getTemplateContainer());
  EXPECT_TRUE(tracker.autoInit({makeFrame(scene.image)}, 0).empty());
}

TEST(AutoInitTrackerAsync, ReducesFramesToTheMaximumSizeBeforeMatching) {
  const ImageGREY large = DOTTest::makeShapesImage(1280, 720, 3);
  const ImageGREY small = DOTTest::makeShapesImage(300, 200, 3);
  AutoInitTrackerAsync tracker(configurationWith(320));
  tracker.setTemplateContainer(learnContainer(DOTTest::makeShapesImage(640, 480, 17), {{200, 150}}));

  const Frame frame = makeFrame(large);
  tracker.autoInit({frame, makeFrame(small)}, 0);
  const std::vector<Frame>& work = tracker.getWorkFrames();
  ASSERT_EQ(work.size(), 2u);
  EXPECT_EQ(work[0].image->getResolution(), Resolution(320, 180));
  EXPECT_EQ(work[0].intrinsic.getResolution(), Resolution(320, 180));
  // Normalised intrinsics: the pixel values follow the size.
  EXPECT_DOUBLE_EQ(work[0].intrinsic.getFx(), frame.intrinsic.getFx() / 4.0);
  EXPECT_DOUBLE_EQ(work[0].intrinsic.getCy(), frame.intrinsic.getCy() / 4.0);
  EXPECT_EQ(work[0].transform.getTranslation(), frame.transform.getTranslation());
  EXPECT_EQ(work[1].image->getResolution(), Resolution(300, 200));
  EXPECT_EQ(work[1].intrinsic.getResolution(), Resolution(300, 200));
  // Nearest neighbour: a quarter of the size is a plain decimation.
  const auto* reduced = static_cast<const uint8_t*>(static_cast<const ImageGREY&>(*work[0].image).getData());
  const auto* original = static_cast<const uint8_t*>(large.getData());
  EXPECT_EQ(reduced[10 * 320 + 7], original[40 * 1280 + 28]);

  // The work images are kept, and so is their class: a frame of another
  // pixel type at the same position is refused by the resizer.
  const Image* kept = work[0].image.get();
  tracker.autoInit({frame}, 0);
  EXPECT_EQ(tracker.getWorkFrames().size(), 1u);
  EXPECT_EQ(tracker.getWorkFrames()[0].image.get(), kept);
  Frame colour = frame;
  auto rgb = std::make_shared<ImageRGB>();
  rgb->allocate(1280, 720);
  colour.image = rgb;
  EXPECT_THROW(tracker.autoInit({colour}, 0), InternalError);
}

TEST(AutoInitTracker, MergesTheFramesHypothesesInFrameOrder) {
  Scene scene;
  const auto container = learnContainer(scene.image, {{200, 150}, {420, 300}, {330, 220}});
  ASSERT_GE(container->getNumberOfTemplates(), 2u);
  DOTTracker::DOTTrackerParameters parameters;
  parameters.scaleLevels = 1;
  const std::vector<Frame> frames{makeFrame(scene.image), makeFrame(scene.image)};

  // Each frame alone, through its own DOT tracker.
  std::vector<ScoredPose> expected;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    DOTTracker single;
    for (ScoredPose p : DOTHelper::collectCandidates(
             {single.track(*frames[i].image, frames[i].intrinsic, *container, parameters)})) {
      p.frameIndex = static_cast<int>(i);
      expected.push_back(p);
    }
  }

  AutoInitTracker tracker(AutoInitConfiguration{});
  EXPECT_GE(tracker.getNumThreads(), 1u);
  const std::vector<ScoredPose> merged = tracker.autoInit(frames, *container, parameters);
  EXPECT_EQ(tracker.getTrackerCount(), 2u);
  ASSERT_FALSE(merged.empty());
  EXPECT_EQ(merged.front().frameIndex, 0);
  EXPECT_EQ(merged.back().frameIndex, 1);
  expectSameHypotheses(merged, expected);

  // A call with fewer frames drops the surplus tracker.
  const std::vector<ScoredPose> one = tracker.autoInit({frames[1]}, *container, parameters);
  EXPECT_EQ(tracker.getTrackerCount(), 1u);
  for (const ScoredPose& p : one) EXPECT_EQ(p.frameIndex, 0);
}

TEST(AutoInitTrackerAsync, AContainerReplacedDuringMatchingServesTheRunningCall) {
  Scene scene;
  const std::vector<Frame> frames{makeFrame(scene.image)};
  const std::vector<std::pair<int, int>> oldCentres{{200, 150}, {420, 300}};
  const std::vector<std::pair<int, int>> newCentres{{330, 220}};

  // What each container alone gives.
  AutoInitTrackerAsync reference(configurationWith(640));
  reference.setTemplateContainer(learnContainer(scene.image, oldCentres));
  const std::vector<ScoredPose> withOld = reference.autoInit(frames, 0);
  reference.setTemplateContainer(learnContainer(scene.image, newCentres));
  const std::vector<ScoredPose> withNew = reference.autoInit(frames, 0);
  ASSERT_FALSE(withOld.empty());
  ASSERT_FALSE(withNew.empty());
  ASSERT_NE(withOld.size(), withNew.size());

  AutoInitTrackerAsync tracker(configurationWith(640));
  tracker.setTemplateContainer(learnContainer(scene.image, oldCentres));
  std::shared_ptr<DOTTemplateContainer> old = tracker.getTemplateContainer();
  std::weak_ptr<DOTTemplateContainer> watch = old;
  std::vector<ScoredPose> during;
  {
    // Holding the container's lock keeps the call inside its matching.
    DataBase::ScopedWriteLock lock(*old);
    std::thread matching([&] { during = tracker.autoInit(frames, 0); });
    // The call has taken its copy when a third owner appears (this test, the tracker, the call).
    while (old.use_count() < 3) std::this_thread::yield();
    tracker.setTemplateContainer(learnContainer(scene.image, newCentres));
    EXPECT_NE(tracker.getTemplateContainer(), old);
    lock.unlock();
    matching.join();
  }
  expectSameHypotheses(during, withOld);
  old.reset();
  EXPECT_TRUE(watch.expired());
  expectSameHypotheses(tracker.autoInit(frames, 0), withNew);
}

}  // namespace
}  // namespace KRV
