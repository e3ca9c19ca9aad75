/*
 * Tests the part of the tracker that finds a first pose, in the cases that need no real tracking:
 * a start without an auto-init manager, a search without frames or without candidates, and the
 * status taken from the manager. It also checks the functions around the search, which pick an
 * image per frame for matching and tracking and turn the configuration into learning settings.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Base/KRVException.h"
#include "ModelTracker/KRVModelTrackerInitialization.h"
#include "TestSupport/KRVTestExceptionText.h"

using namespace KRV;

namespace {

TEST(ModelTrackerInitialization, WithoutAutoInitManagerRefusesToStartAndReportsNoStatus) {
  // Both constructor arguments may be null. The missing manager is reported by
  // hasAutoInitManager() and an empty status, and becomes an error only when auto-init is started.
  ModelTrackerInitialization initialization(nullptr, nullptr);
  EXPECT_FALSE(initialization.hasAutoInitManager());
  EXPECT_FALSE(initialization.getAutoInitStatus().has_value());
  EXPECT_THROW(initialization.startAutoInit({}), LoadingException);
  EXPECT_EQ(Testing::messageOf([&] { initialization.startAutoInit({}); }),
            "Tracker has been started without autoInit configuration");
  // Resetting the init data without a manager only empties the template containers.
  initialization.resetInitData();
  EXPECT_EQ(initialization.getNumberOfLearnedTemplates(), 0);
  EXPECT_EQ(initialization.getNumberOfLoadedTemplates(), 0);
}

TEST(ModelTrackerInitialization, AutoInitStatusComesFromTheManager) {
  auto manager = std::make_unique<AutoInitManager>(std::make_shared<const ModelMap>(), AutoInitManager::Configuration());
  // The manager is moved in, so the initialization owns it from here and the local pointer is
  // empty.
  ModelTrackerInitialization initialization(nullptr, std::move(manager));
  ASSERT_TRUE(initialization.hasAutoInitManager());
  const std::optional<AutoInitStatus> status = initialization.getAutoInitStatus();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->state, AutoInitManager::INACTIVE);
  // Before a start the progress is 0, while the two -1.0 values below stand for results that do
  // not exist yet.
  EXPECT_EQ(status->progress, 0.0);
  EXPECT_EQ(status->templateRatio, -1.0);
  EXPECT_EQ(status->trackerValue, -1.0);
}

TEST(ModelTrackerInitialization, SearchWithoutFramesIsRefused) {
  ModelTrackerInitialization initialization(nullptr, nullptr);
  // An empty frame list is an error of the caller and throws, while a search that has frames but
  // no candidate returns an empty result.
  EXPECT_THROW(initialization.findInitPose({}, EuclideanTransform::identity(), NoConstraint{},
                                           EuclideanTransform(), ModelMap(), InitPoseSearchSettings(), std::nullopt,
                                           std::nullopt),
               InternalError);
}

// Without init poses, proposals, auto-init manager or two templates in a
// container nothing is tracked (no line-model creator is even set) and the
// search answers nothing. Invalid init and caller poses are not tried either.
TEST(ModelTrackerInitialization, SearchWithNothingToTryAnswersNothing) {
  ModelTrackerInitialization initialization(nullptr, nullptr);
  TrackingFrame frame;
  InitPoseSearchSettings settings;
  // A default-constructed transform is not valid, so the list has an entry but nothing to try.
  settings.initPoses = {EuclideanTransform()};  // not valid
  SimilarityTransform invalidCaller = SimilarityTransform::identity();
  // Even an identity pose is left out once it is marked as not valid; the flag decides, not the
  // numbers.
  invalidCaller.setValid(false);
  // A world pose that is not valid keeps the world-anchored pose out.
  const std::optional<SimilarityTransform> found =
      initialization.findInitPose({frame}, EuclideanTransform::identity(), NoConstraint{}, EuclideanTransform(),
                                  ModelMap(), settings, invalidCaller, SimilarityTransform::identity());
  EXPECT_FALSE(found.has_value());
}

TEST(ModelTrackerInitialization, FrameConversionsPickTheirImage) {
  // The images are empty but distinct objects. The checks compare pointers, so they show which
  // image was picked and that it is shared, not copied.
  TrackingFrame a, b;
  a.view.image = std::make_shared<ImageGREY>();
  a.smallImage = std::make_shared<ImageGREY>();
  // Just the first frame gets a pose that can be recognised, with 1 as its x translation, to show
  // that the extrinsic travels along with either image.
  a.view.extrinsic = EuclideanTransform({1.0, 0.0, 0.0}, OXM::Math::QuaternionT<double>(1.0, 0.0, 0.0, 0.0), true);
  b.view.image = std::make_shared<ImageGREY>();
  b.smallImage = std::make_shared<ImageGREY>();
  const std::vector<TrackingFrame> frames{a, b};

  const std::vector<SearchFrame> matching = toMatchingFrames(frames);
  const std::vector<SearchFrame> tracking = toTrackingImageFrames(frames);
  const std::vector<EdgeAndDepthTracking::CameraView> views = toCameraViews(frames);
  ASSERT_EQ(matching.size(), 2u);
  ASSERT_EQ(tracking.size(), 2u);
  ASSERT_EQ(views.size(), 2u);
  // Matching works on the small image, while tracking and the camera views use the full one. The
  // frame order is kept.
  EXPECT_EQ(matching[0].image, a.smallImage);
  EXPECT_EQ(matching[1].image, b.smallImage);
  EXPECT_EQ(tracking[0].image, a.view.image);
  EXPECT_EQ(tracking[1].image, b.view.image);
  EXPECT_EQ(matching[0].transform.getTranslation()[0], 1.0);
  EXPECT_EQ(tracking[0].transform.getTranslation()[0], 1.0);
  EXPECT_EQ(views[0].image, a.view.image);
}

TEST(ModelTrackerInitialization, LearningSettingsFromTheConfiguration) {
  struct Case {
    bool synchronous, staticScene, extendibleTracking, wait;
  };
  // The rows expect waiting when synchronous is set, or when staticScene and extendibleTracking
  // are both set. Either of those two alone is not enough.
  const Case cases[] = {
      {false, false, false, false}, {true, false, false, true},  {false, true, false, false},
      {false, false, true, false},  {false, true, true, true},   {true, true, true, true},
  };
  for (const Case& c : cases) {
    ModelTrackerConfig config;
    config.keyFrameDistance = 0.05;
    config.keyFrameRotation = 15.0;
    config.metric = 1.0f;
    config.synchronous = c.synchronous;
    config.staticScene = c.staticScene;
    config.slam.extendibleTracking = c.extendibleTracking;
    const DOTLearningSettings settings = makeDOTLearningSettings(config);
    // The learning distance is twice the key-frame distance, 2 * 0.05 = 0.1, while the angle is
    // taken over unchanged.
    EXPECT_DOUBLE_EQ(settings.distance, 0.1);
    EXPECT_EQ(settings.angle, 15.0);
    EXPECT_EQ(settings.distanceDivisor, 1.0f);
    EXPECT_EQ(settings.wait, c.wait) << c.synchronous << c.staticScene << c.extendibleTracking;
  }
  ModelTrackerConfig metres;
  metres.metric = 1000.0f;
  // The metric becomes the divisor and is not applied to the distance itself, which stays in
  // millimetres.
  EXPECT_EQ(makeDOTLearningSettings(metres).distanceDivisor, 1000.0f);
  EXPECT_EQ(makeDOTLearningSettings(metres).distance, 200.0);  // twice the default 100 mm
}

}  // namespace
