// The per-frame road of the per-anchor tracking object without a real
// tracking step: the default result of the first asynchronous frame, the
// pose published without a tracked one, the refused frames and the recorded
// input frames. The pipelines here hold no model.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVPoseHelpers.h"
#include "ModelTracker/KRVAlignUpVectorAction.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "PipelineStepTestSupport.h"
#include "TestSupport/KRVTestScratchFolder.h"

namespace KRV {
namespace {

namespace fs = std::filesystem;
using View = ModelTrackerPipelineAsync::CameraFrameReference;

View makeView(uint32_t width, uint32_t height, double timeStamp) {
  return Testing::makeBlankView(width, height, timeStamp);
}

// With the identity as SLAM pose, camera space and SLAM world coincide, so a pose reads the same
// in both.
EuclideanTransform noSlam() { return EuclideanTransform::identity(); }

void expectSamePose(const SimilarityTransform& actual, const SimilarityTransform& expected) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual.getTranslation()[i], expected.getTranslation()[i], 1e-9) << i;
  const auto& a = actual.getRotation();
  const auto& b = expected.getRotation();
  // q and -q are the same rotation, hence the absolute value. For unit quaternions the dot product
  // is the cosine of half the angle between them, so 1e-12 allows a difference of about 2.8e-6
  // radians.
  EXPECT_NEAR(std::abs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z), 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(actual.getScale(), expected.getScale());
  // Validity is part of the comparison because a fallback pose differs from the pose it was made
  // from in just this flag.
  EXPECT_EQ(actual.isValid(), expected.isValid());
}

class ModelTrackerPipelineStep : public Testing::ScratchFolderTest {
 protected:
  ModelTrackerPipelineStep() : ScratchFolderTest("kw-mt-step") {}

  // Builds from config as it stands at the call, so a test has to set its fields first. The same
  // config is passed again with each frame.
  std::unique_ptr<ModelTrackerPipelineAsync> makeTracker() {
    return std::make_unique<ModelTrackerPipelineAsync>(config, cache, issues);
  }

  ModelTrackerConfig config;
  std::shared_ptr<ModelCache> cache = std::make_shared<ModelCache>();
  InitIssueList issues;
};

TEST_F(ModelTrackerPipelineStep, FirstAsynchronousFrameGivesTheDefaultResult) {
  struct Case {
    int32_t debugLevel;
    size_t views;
  };
  // The pairs are debug level and number of views. Levels 1 and 2 expect the same debug output,
  // and the last pair adds a second camera.
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 2}}) {
    SCOPED_TRACE(testing::Message() << "debugLevel " << c.debugLevel << ", views " << c.views);
    config.debugLevel = c.debugLevel;
    std::vector<View> views{makeView(640, 480, 12.5)};
    // Size and time stamp differ from the first view on purpose: the checks for 640 x 480 and 12.5
    // then prove that the result describes the first view.
    if (c.views == 2) views.push_back(makeView(320, 240, 99.0));
    auto tracker = makeTracker();

    const auto result = tracker->performTracking(views, noSlam(), config);
    EXPECT_EQ(result.status, TrackingStatus::NoPose);
    EXPECT_EQ(result.trackingState.state, 2);
    EXPECT_EQ(result.trackingState.trackingImageWidth, 640u);
    EXPECT_EQ(result.trackingState.trackingImageHeight, 480u);
    EXPECT_DOUBLE_EQ(result.trackingState.timeStamp, 12.5);
    EXPECT_FALSE(result.trackingState.autoInit.has_value());  // no step has finished
    EXPECT_FALSE(result.pose.isValid());
    EXPECT_FALSE(result.correspondenceSets.has_value());
    EXPECT_TRUE(result.modelIds.empty());
    EXPECT_EQ(result.mappedTexture, nullptr);
    if (c.debugLevel == 0) {
      EXPECT_FALSE(result.debugImages.debugImagesEnabled);
      EXPECT_TRUE(result.debugImages.images.empty());
    } else {
      EXPECT_TRUE(result.debugImages.debugImagesEnabled);
      // There is one image even with two views. This is an ASSERT because element 0 is read next.
      ASSERT_EQ(result.debugImages.images.size(), 1u);
      const auto grey = std::dynamic_pointer_cast<ImageGREY>(result.debugImages.images[0]);
      ASSERT_NE(grey, nullptr);
      // The image object exists but has no pixels, so code that handles debug images has to cope
      // with a width of 0.
      EXPECT_EQ(grey->getWidth(), 0u);
    }

    // The published form of the same default result: no line model drawn,
    // the empty debug image scaled to nothing, the fallback pose.
    const auto published = tracker->processFrame(views, noSlam(), config);
    EXPECT_EQ(published.status, TrackingStatus::NoPose);
    EXPECT_FALSE(published.pose.isValid());
    // There is one entry per view, null when nothing was drawn, so an index into the images still
    // matches the index of the view.
    ASSERT_EQ(published.lineModelImages.size(), c.views);
    for (const auto& image : published.lineModelImages) EXPECT_EQ(image, nullptr);
    EXPECT_EQ(published.debugImages.debugImagesEnabled, c.debugLevel != 0);
    EXPECT_EQ(published.debugImages.images.size(), c.debugLevel != 0 ? 1u : 0u);
  }
}

TEST_F(ModelTrackerPipelineStep, DefaultResultPoseIsTheFallbackInTheSlamWorld) {
  config.initPose = EuclideanTransform(OXM::Math::Vector3d(0.1, -0.2, 0.5), OXM::Math::QuaternionT<double>(), true);
  // A turn of 0.5 radians about y, written with the half angle, plus an offset. With a pose other
  // than the identity, a missing or misplaced inverse would change the result.
  const EuclideanTransform slam(OXM::Math::Vector3d(1.0, 2.0, 3.0),
                                OXM::Math::QuaternionT<double>(std::cos(0.25), 0.0, std::sin(0.25), 0.0), true);
  auto tracker = makeTracker();
  const auto result = tracker->performTracking({makeView(640, 480, 1.0)}, slam, config);
  // The fallback is a pose relative to the camera. The SLAM pose takes the world to the camera, so
  // its inverse on the left carries the fallback into the SLAM world.
  expectSamePose(result.pose, slam.inverse() * ModelTrackerPipelineAsync::fallbackPose(slam, config));
}

TEST_F(ModelTrackerPipelineStep, FallbackPoseIsTheAlignedInitPoseOrTheDistantPoseAndNeverValid) {
  // Tilted by 0.4 radians about x, so aligning the z axes below has something to correct and the
  // aligned case differs from the plain one.
  const EuclideanTransform initPose(OXM::Math::Vector3d(0.01, 0.02, 0.4),
                                    OXM::Math::QuaternionT<double>(std::cos(0.2), std::sin(0.2), 0.0, 0.0), true);
  OneDRotationConstraint upright;
  upright.upModel = OXM::Math::Vector3d(0.0, 0.0, 1.0);
  upright.upWorld = OXM::Math::Vector3d(0.0, 0.0, 1.0);
  const EuclideanTransform cameraFromWorld = EuclideanTransform::identity();

  struct Case {
    const char* name;
    // When this is empty, the distant pose is expected in place of an init pose.
    std::optional<EuclideanTransform> initPose;
    ModelTrackerConstraint constraint;
    float metric;
    SimilarityTransform expected;
  };
  // The distant pose depends on the metric, so each unit needs an expected value of its own.
  SimilarityTransform distantMetres(makeDistantPose(1000.0f), 1.0);
  SimilarityTransform distantMillimetres(makeDistantPose(1.0f), 1.0);
  const std::vector<Case> cases{
      {"distant pose in metres", std::nullopt, NoConstraint{}, 1000.0f, distantMetres},
      {"distant pose in millimetres", std::nullopt, NoConstraint{}, 1.0f, distantMillimetres},
      {"init pose", initPose, NoConstraint{}, 1.0f, SimilarityTransform(initPose, 1.0)},
      {"init pose aligned upright", initPose, upright, 1.0f,
       AlignUpVectorAction::rotateToAlignUpVector(SimilarityTransform(initPose, 1.0), cameraFromWorld, upright)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config.initPose = c.initPose;
    config.constraint = c.constraint;
    config.metric = c.metric;
    SimilarityTransform expected = c.expected;
    // The init pose is constructed as valid, yet the fallback made from it must not be: it is a
    // placeholder and no tracking result.
    expected.setValid(false);
    expectSamePose(ModelTrackerPipelineAsync::fallbackPose(cameraFromWorld, config), expected);
  }
  // The cases above compare with makeDistantPose itself; this line pins a real number, an x
  // translation of 1e6 at a metric of 1000.
  EXPECT_NEAR(distantMetres.getTranslation()[0], 1e6, 1e-3);
}

TEST_F(ModelTrackerPipelineStep, FramesThatCannotBeTrackedAreRefusedBeforeAnythingRuns) {
  auto tracker = makeTracker();
  std::vector<View> views{makeView(640, 480, 1.0), makeView(640, 480, 1.0)};
  // Only the second camera loses its calibration, so a check that looks at the first view alone
  // would not be enough.
  views[1].intrinsic.calibrated(false);
  try {
    tracker->processFrame(views, noSlam(), config);
    FAIL() << "an uncalibrated second camera was tracked";
  } catch (const NoCameraIntrinsicException& e) {
    EXPECT_STREQ(e.what(),
                 "No camera calibration parameters found in your tracking configuration. Please make sure to include "
                 "valid parameters.");
  }
  // An empty list of views is refused with an exception of a different type from that for missing
  // calibration.
  EXPECT_THROW(tracker->processFrame({}, noSlam(), config), InternalError);

  // Nothing of the refused frames was kept: the next frame makes its own
  // default result.
  const auto result = tracker->performTracking({makeView(320, 240, 2.0)}, noSlam(), config);
  // A result kept from the refused frames would show time stamp 1.0 and width 640 here.
  EXPECT_DOUBLE_EQ(result.trackingState.timeStamp, 2.0);
  EXPECT_EQ(result.trackingState.trackingImageWidth, 320u);
}

TEST_F(ModelTrackerPipelineStep, RecordedFramesCarryThePosesTheSettingsAskFor) {
  struct Case {
    const char* name;
    bool extendibleTracking;
    bool recordAdditional;
    size_t views;
  };
  const std::vector<Case> cases{
      {"plain", false, false, 1},
      {"slam pose", true, false, 1},
      {"published pose", false, true, 1},
      {"two cameras: images only", true, true, 2},
  };
  // Gives each case a folder of its own (rec0, rec1 and so on), so files written by an earlier
  // case cannot satisfy or upset the checks of a later one.
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir / ("rec" + std::to_string(folder++));
    config.imageRecorder.recordOnStartup = true;
    // Records straight into the named folder. With true, a numbered folder would be chosen and the
    // paths checked below would not exist.
    config.imageRecorder.recordToNewDir = false;
    config.imageRecorder.recordFolder = "file:" + target.string();
    config.imageRecorder.recordImageType = "png";
    // This setting decides whether a SLAM pose file is written, while recordAdditional decides the
    // same for the camera pose file.
    config.slam.extendibleTracking = c.extendibleTracking;
    config.imageRecorder.recordAdditional = c.recordAdditional;
    {
      auto tracker = makeTracker();
      // The recorder exists only because recordOnStartup is set; it is null otherwise, and it is
      // dereferenced below.
      ASSERT_NE(tracker->getRecorder(), nullptr);
      std::vector<View> views(c.views, makeView(8, 6, 1.0));
      tracker->recordFrame(config, views, noSlam(), SimilarityTransform());
      // The files need not be complete when recordFrame returns, so the wait has to come before
      // looking for them.
      tracker->getRecorder()->waitUntilWritten();
    }
    // A single view is written directly into the target folder, with its calibration file and the
    // pose files asked for.
    if (c.views == 1) {
      EXPECT_TRUE(fs::exists(target / "image_00000.png"));
      EXPECT_TRUE(fs::exists(target / "image_00000_intrDisp.xml"));
      EXPECT_EQ(fs::exists(target / "image_00000_slamPose.xml"), c.extendibleTracking);
      EXPECT_EQ(fs::exists(target / "image_00000_cameraPose.xml"), c.recordAdditional);
    } else {
      // Several views get one subfolder each. Neither calibration nor poses are written there,
      // although this case turns both pose settings on.
      for (const char* cam : {"cam0", "cam1"}) {
        EXPECT_TRUE(fs::exists(target / cam / "image_00000.png")) << cam;
        EXPECT_FALSE(fs::exists(target / cam / "image_00000_intrDisp.xml")) << cam;
        EXPECT_FALSE(fs::exists(target / cam / "image_00000_slamPose.xml")) << cam;
        EXPECT_FALSE(fs::exists(target / cam / "image_00000_cameraPose.xml")) << cam;
      }
    }
  }
}

TEST_F(ModelTrackerPipelineStep, ProcessFrameRecordsEveryInputFrame) {
  config.imageRecorder.recordOnStartup = true;
  config.imageRecorder.recordToNewDir = false;
  config.imageRecorder.recordFolder = "file:" + (dir / "rec").string();
  config.imageRecorder.recordImageType = "png";
  {
    auto tracker = makeTracker();
    tracker->processFrame({makeView(640, 480, 1.0)}, noSlam(), config);
    tracker->processFrame({makeView(640, 480, 2.0)}, noSlam(), config);
    tracker->getRecorder()->waitUntilWritten();
    // Two calls give two frames even though no model is loaded, so recording does not depend on
    // finding a pose.
    EXPECT_EQ(tracker->getRecorder()->getFramesWritten(), 2u);
  }
  // Numbering starts at 0, so the second frame is 00001.
  EXPECT_TRUE(fs::exists(dir / "rec" / "image_00001.png"));
}

}  // namespace
}  // namespace KRV
