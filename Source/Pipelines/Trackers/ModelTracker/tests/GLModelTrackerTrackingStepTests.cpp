// The tracking step of the model-tracker pipeline on renders of the textured
// box (100 x 80 x 50 mm, written in millimetres) along the demo trajectory,
// with the demo tracker configuration: the tracked start and accuracy, the
// feature prediction carrying a frame whose edges fail, the SLAM-carried
// codes and their exhaustion, the loss out of view with its soft reset, and
// tracking with pose estimation switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <json/reader.h>

#include "ARE/AREDevice.h"
#include "ARE/opengl/GLDevice.h"
#include "ARE/opengl/GLEdgeRenderers.h"
#include "DemoPoses.h"
#include "DataBases/KRVImageFunctions.h"
#include "ModelTracker/KRVModelTrackerPipeline.h"
#include "ModelTracker/KRVTrackingFrame.h"
#include "ModelTracker/KRVTrackingStateJson.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;

/// The demo tracker's parameters, tracking the box of `objUri`, without its
/// workspace (learning it from renders takes too long for a test). Unless
/// `asShipped`, the feature-point prediction and the tracking edge search
/// are the tracker's defaults again (the demo searches every frame as an
/// initialisation), and most tests here are about what the step does with
/// them.
ModelTrackerConfig demoConfiguration(const std::string& objUri, bool asShipped = false) {
  Json::Value parameters = Testing::readDemoTrackerParameters(std::string(KW_DEMO_DATA_DIR) + "/boxTracker.json");
  parameters.removeMember("workSpaceDefinition");
  parameters.removeMember("autoInit");
  parameters["modelURI"] = objUri;
  if (!asShipped) {
    parameters.removeMember("useKLTPrediction");
    parameters.removeMember("maxReinitQuality");
  }
  return ModelTrackerConfig::parseModelTrackerConfig(parameters, ModelTrackerConfig()).first;
}

using Testing::rotationErrorDegrees;
using Testing::translationError;

class GLModelTrackerTrackingStep : public Testing::ScratchFolderTest {
 protected:
  GLModelTrackerTrackingStep() : ScratchFolderTest("kw-gl-mt-trackingstep") {}

  void SetUp() override {
    ScratchFolderTest::SetUp();
    Box::ModelFileOptions options;
    options.unitsPerMetre = 1000.0;
    options.textureCell = 128;
    objUri = Box::writeModelFiles(dir / "box", options);
    renderer = Box::Renderer::create(objUri, 2, 1000.0);
    if (!renderer) GTEST_SKIP() << "no OpenGL device";
    trajectory = Testing::readDemoPoses(std::string(KW_DEMO_DATA_DIR) + "/boxTrajectory.txt");
    ASSERT_GE(trajectory.size(), 16u);
    config = demoConfiguration(objUri);
    ASSERT_TRUE(config.synchronous);
    ASSERT_TRUE(config.initPose.has_value());
  }

  std::unique_ptr<ModelTrackerPipeline> makePipeline() {
    InitIssueList issues;
    return std::make_unique<ModelTrackerPipeline>(config, std::make_shared<ModelCache>(), issues);
  }

  /// The box at `pose` over the background, prepared for one step.
  std::vector<TrackingFrame> frameAt(const EuclideanTransform& pose) {
    CameraFrameReference reference = emptyReference();
    renderer->render(pose, *reference.colorImage, reference.greyImage.get());
    return prepareTrackingFrames({reference}, false);
  }

  /// The background alone: the box out of view.
  std::vector<TrackingFrame> emptyFrame() {
    CameraFrameReference reference = emptyReference();
    ImageFunctions::copyImage(Box::background(), *reference.colorImage);
    ImageFunctions::copyImage(Box::background(), *reference.greyImage);
    return prepareTrackingFrames({reference}, false);
  }

  ModelTrackerPipeline::PipelineResult step(ModelTrackerPipeline& pipeline, const std::vector<TrackingFrame>& frames,
                                            const EuclideanTransform& slamPose = EuclideanTransform::identity()) {
    return pipeline.trackFrame(config, frames, slamPose);
  }

  static constexpr int kDemoFrames = 16;

  struct DemoRun {
    int tracked = 0;
    double meanTranslation = 0.0, meanRotation = 0.0, maxTranslation = 0.0, maxRotation = 0.0;
    ModelTrackerPipeline::PipelineResult last;
  };

  /// The first demo frames through the pipeline, with the errors of the
  /// tracked ones (printed, for the record of the run).
  DemoRun runDemo(ModelTrackerPipeline& pipeline) {
    DemoRun run;
    double sumTranslation = 0.0, sumRotation = 0.0;
    for (int i = 0; i < kDemoFrames; ++i) {
      run.last = step(pipeline, frameAt(trajectory[i]));
      const ModelTrackerPipeline::PipelineResult& result = run.last;
      if (i == 0) {
        // The first step starts from the configured init pose in
        // initialisation mode and has nothing to predict from; the start is
        // reported critical until the next frame holds it.
        EXPECT_TRUE(result.trackingState.initialising);
        EXPECT_EQ(result.status, TrackingStatus::Predicted);
        EXPECT_EQ(result.trackingState.criticalReason, "start unconfirmed");
      }
      EXPECT_EQ(pipeline.getStateHistory().size(), std::size_t(i + 1));
      EXPECT_EQ(result.trackingState.trackingImageWidth, Box::kWidth);
      EXPECT_EQ(result.trackingState.trackingImageHeight, Box::kHeight);
      EXPECT_EQ(result.trackingState.state, result.status == TrackingStatus::Tracked     ? 0
                                            : result.status == TrackingStatus::Predicted ? 1
                                                                                         : 2)
          << "frame " << i;
      EXPECT_EQ(result.pose.isValid(), result.status != TrackingStatus::NoPose);
      if (result.status != TrackingStatus::Tracked) continue;
      ++run.tracked;
      const double t = translationError(result.pose, trajectory[i]);
      const double r = rotationErrorDegrees(result.pose, trajectory[i]);
      sumTranslation += t;
      sumRotation += r;
      run.maxTranslation = std::max(run.maxTranslation, t);
      run.maxRotation = std::max(run.maxRotation, r);
    }
    if (run.tracked) {
      run.meanTranslation = sumTranslation / run.tracked;
      run.meanRotation = sumRotation / run.tracked;
    }
    std::printf("demo frames 0-%d: tracked %d; mean error %.3f mm, %.3f deg; max %.3f mm, %.3f deg\n",
                kDemoFrames - 1, run.tracked, run.meanTranslation, run.meanRotation, run.maxTranslation,
                run.maxRotation);
    RecordProperty("tracked", run.tracked);
    RecordProperty("meanTranslationErrorMm", std::to_string(run.meanTranslation));
    RecordProperty("meanRotationErrorDeg", std::to_string(run.meanRotation));
    return run;
  }

  static CameraFrameReference emptyReference() {
    CameraFrameReference reference;
    reference.colorImage = std::make_shared<ImageRGB>();
    reference.greyImage = std::make_shared<ImageGREY>();
    reference.displayImage = std::make_shared<ImageRGBA>();
    reference.intrinsic = Box::intrinsics();
    reference.cameraPose = EuclideanTransform::identity();
    return reference;
  }

  std::string objUri;
  std::unique_ptr<Box::Renderer> renderer;
  std::vector<EuclideanTransform> trajectory;
  ModelTrackerConfig config;
};

TEST_F(GLModelTrackerTrackingStep, TracksTheDemoTrajectory) {
  config.learnTemplates = true;
  config.frameCounterThreshold = 3;
  std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();
  const DemoRun run = runDemo(*pipeline);
  EXPECT_GE(run.tracked, 15);

  // What the prediction step kept: features for the next frame and
  // templates learned from the steadily tracked frames.
  ASSERT_EQ(pipeline->getKLTModels().size(), 1u);
  EXPECT_FALSE(pipeline->getKLTModels()[0]->getLiveCorrespondences().empty());
  EXPECT_GT(pipeline->getReinitialization().getNumberOfLearnedTemplates(), 0);
  EXPECT_EQ(pipeline->getReinitialization().getNumberOfLearnedTemplates(),
            run.last.trackingState.numberOfTemplatesDynamic);
  EXPECT_GT(run.last.trackingState.numberOfLineModels, 0);
  EXPECT_FALSE(run.last.modelIds.empty());
  ASSERT_TRUE(pipeline->getLastTracking().has_value());
  EXPECT_LT(translationError(*pipeline->getLastTracking(), trajectory[kDemoFrames - 1]), 5.0);
}

// The accuracy the end-to-end scenario asks for, over the first frames.
// Between frames 2 and 3 the box's -x face turns from back-facing (-0.8 deg)
// to a sliver seen at 2 deg; the line model cached at frame 0 lacks its
// edges, and a single edge pass walks 6 mm / 2 deg off before a later frame
// renders a new one (17 mm at worst). The step then tracks once more with a
// line model rendered at the pose it found.
// The render device costs more than a frame to make: a started tracker that
// renders its own line models has made it, and its first frame uses that
// device. So are the edge renderers of its tracking and re-initialisation
// line models: the first frame makes none. Loading alone makes none of
// them, nor does starting a tracker whose host renders the line models or
// one without models.
TEST_F(GLModelTrackerTrackingStep, StartingMakesTheRenderDeviceAndRenderersTheFirstFrameUses) {
  // The frame's renderer keeps the device it was made with; dropping the
  // process's device makes the next user set a new one up.
  const std::vector<TrackingFrame> first = frameAt(trajectory[0]);
  ARE::Device::reset();
  const uint64_t beforeLoad = ARE::GLDevice::contextSetUps();
  const uint64_t renderersBeforeLoad = ARE::GLEdgeRendering::renderingsMade();
  std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();
  EXPECT_EQ(ARE::GLDevice::contextSetUps(), beforeLoad);
  EXPECT_EQ(ARE::GLEdgeRendering::renderingsMade(), renderersBeforeLoad);
  pipeline->prepareRendering();
  const uint64_t afterStart = ARE::GLDevice::contextSetUps();
  EXPECT_EQ(afterStart, beforeLoad + 1);
  const uint64_t renderersAfterStart = ARE::GLEdgeRendering::renderingsMade();
  EXPECT_EQ(renderersAfterStart, renderersBeforeLoad + 2);
  const ModelTrackerPipeline::PipelineResult result = step(*pipeline, first);
  EXPECT_EQ(result.status, TrackingStatus::Predicted) << "a start awaiting the next frame";
  EXPECT_TRUE(result.pose.isValid());
  EXPECT_GT(result.trackingState.numberOfLineModels, 0);
  EXPECT_EQ(ARE::GLDevice::contextSetUps(), afterStart);
  EXPECT_EQ(ARE::GLEdgeRendering::renderingsMade(), renderersAfterStart);

  ARE::Device::reset();
  const uint64_t beforeOthers = ARE::GLDevice::contextSetUps();
  const uint64_t renderersBeforeOthers = ARE::GLEdgeRendering::renderingsMade();
  ModelTrackerConfig withoutModels = config;
  withoutModels.models.clear();
  config.useExternalEdgeShader = true;
  makePipeline()->prepareRendering();
  config = withoutModels;
  makePipeline()->prepareRendering();
  EXPECT_EQ(ARE::GLDevice::contextSetUps(), beforeOthers);
  EXPECT_EQ(ARE::GLEdgeRendering::renderingsMade(), renderersBeforeOthers);
}

TEST_F(GLModelTrackerTrackingStep, TracksTheDemoTrajectoryWithinTheScenarioLimits) {
  for (const bool asShipped : {false, true}) {
    SCOPED_TRACE(asShipped ? "the demo configuration" : "the default prediction and search");
    config = demoConfiguration(objUri, asShipped);
    std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();
    const DemoRun run = runDemo(*pipeline);
    EXPECT_GE(run.tracked, 15);
    EXPECT_LT(run.meanTranslation, 2.0);
    EXPECT_LT(run.meanRotation, 2.0);
    EXPECT_LT(run.maxTranslation, 5.0);
    EXPECT_LT(run.maxRotation, 5.0);
  }
}

// Around frame 30 the box's -x face turns out of view, around frame 35 its
// +x face turns into view. A line model rendered before such a turn (cached
// within 20 degrees) has the wrong set of edges; the step then tracks again
// with a model rendered at the pose it found.
TEST_F(GLModelTrackerTrackingStep, AFaceTurningOutOfViewKeepsThePose) {
  constexpr int kFirst = 25;
  config.initPose = trajectory[kFirst];
  std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();
  double maxTranslation = 0.0, maxRotation = 0.0;
  for (int i = kFirst; i <= 34; ++i) {
    const ModelTrackerPipeline::PipelineResult result = step(*pipeline, frameAt(trajectory[i]));
    ASSERT_EQ(result.status, i == kFirst ? TrackingStatus::Predicted : TrackingStatus::Tracked) << "frame " << i;
    maxTranslation = std::max(maxTranslation, translationError(result.pose, trajectory[i]));
    maxRotation = std::max(maxRotation, rotationErrorDegrees(result.pose, trajectory[i]));
  }
  std::printf("frames %d-34: max error %.3f mm, %.3f deg\n", kFirst, maxTranslation, maxRotation);
  EXPECT_LT(maxTranslation, 2.0);
  EXPECT_LT(maxRotation, 5.0);
}

// A soft reset forgets the pose and the features, not the line models the
// frames rendered: the next frame starts from the configured pose again and
// finds them cached.
TEST_F(GLModelTrackerTrackingStep, ResetSoftRightAfterAFrameKeepsTheLineModels) {
  std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(step(*pipeline, frameAt(trajectory[i])).status,
              i == 0 ? TrackingStatus::Predicted : TrackingStatus::Tracked);
  const int32_t lineModels = pipeline->getEdgeTracker().getCacheSize();
  ASSERT_GT(lineModels, 0);

  pipeline->resetSoft();
  EXPECT_FALSE(pipeline->getLastTracking().has_value());
  EXPECT_EQ(pipeline->getStateHistory().size(), 0u);
  EXPECT_TRUE(pipeline->getKLTModels()[0]->getLiveCorrespondences().empty());
  EXPECT_EQ(pipeline->getEdgeTracker().getCacheSize(), lineModels);

  // Found again with the features forgotten: critical (with the edges'
  // pose) until the next frame confirms it.
  const ModelTrackerPipeline::PipelineResult result = step(*pipeline, frameAt(trajectory[0]));
  EXPECT_EQ(result.status, TrackingStatus::Predicted);
  EXPECT_TRUE(result.pose.isValid());
  EXPECT_TRUE(result.trackingState.initialising);
  EXPECT_LT(result.trackingState.frameDistance, 1.0) << "a cached line model served the frame";
  EXPECT_EQ(pipeline->getEdgeTracker().getCacheSize(), lineModels);
}

TEST_F(GLModelTrackerTrackingStep, FeaturePredictionCarriesFailingEdgesForALimitedRun) {
  // Where the trajectory slows down, starting from its pose there.
  constexpr int kFirst = 8;
  config.initPose = trajectory[kFirst];
  config.maxFramesFeaturePrediction = 2;
  std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();
  ASSERT_EQ(step(*pipeline, frameAt(trajectory[kFirst])).status, TrackingStatus::Predicted);
  ASSERT_EQ(step(*pipeline, frameAt(trajectory[kFirst + 1])).status, TrackingStatus::Tracked);

  // No frame can have this many correspondences: every edge validation fails.
  config.minNumOfCorrespondences = 100000;
  for (int i = kFirst + 2; i < kFirst + 4; ++i) {
    const ModelTrackerPipeline::PipelineResult result = step(*pipeline, frameAt(trajectory[i]));
    EXPECT_EQ(result.status, TrackingStatus::Predicted) << "frame " << i;
    EXPECT_EQ(result.trackingState.state, 1);
    EXPECT_TRUE(result.pose.isValid());
    EXPECT_LT(translationError(result.pose, trajectory[i]), 5.0);
    EXPECT_LT(rotationErrorDegrees(result.pose, trajectory[i]), 3.0);
  }
  // Two predicted frames in a row are the limit; the features are dropped.
  const ModelTrackerPipeline::PipelineResult lost = step(*pipeline, frameAt(trajectory[kFirst + 4]));
  EXPECT_EQ(lost.status, TrackingStatus::NoPose);
  EXPECT_EQ(lost.trackingState.state, 2);
  EXPECT_FALSE(lost.pose.isValid());
  EXPECT_TRUE(pipeline->getKLTModels()[0]->getLiveCorrespondences().empty());
}

TEST_F(GLModelTrackerTrackingStep, SlamPoseCarriesTheObjectUntilItsAllowanceIsUsed) {
  config.useKLTPrediction = false;
  config.slam.extendibleTracking = true;
  config.slam.simulateExternalSLAM = true;
  config.slam.allowedNumberOfFramesSLAMPrediction = 2;
  std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();
  // The camera stands still in a SLAM world that is not the camera frame.
  const EuclideanTransform slam = Box::pose(0.1, -0.2, 0.05, 30.0, -20.0, 100.0);

  for (int i = 0; i < 2; ++i) {
    const ModelTrackerPipeline::PipelineResult result = step(*pipeline, frameAt(trajectory[0]), slam);
    ASSERT_EQ(result.status, i == 0 ? TrackingStatus::Predicted : TrackingStatus::Tracked);
    // The published pose is the object's pose in the SLAM world.
    const EuclideanTransform inWorld = slam.inverse() * trajectory[0];
    EXPECT_LT(translationError(result.pose, inWorld), 3.0);
    EXPECT_LT(rotationErrorDegrees(result.pose, inWorld), 2.0);
  }
  ASSERT_TRUE(pipeline->getWorldScaleTransform().isValid());
  EXPECT_LT(translationError(pipeline->getWorldScaleTransform(), slam.inverse() * trajectory[0]), 3.0);

  // The edges fail with enough correspondences (quality never reaches 1):
  // carried in view; then with too few: carried out of view.
  config.minTrackingQuality = 1.0;
  config.minInitQuality = 1.0;
  const ModelTrackerPipeline::PipelineResult inView = step(*pipeline, frameAt(trajectory[0]), slam);
  EXPECT_EQ(inView.status, TrackingStatus::SlamPredictedInView);
  EXPECT_EQ(inView.trackingState.state, 1);
  EXPECT_TRUE(inView.pose.isValid());
  EXPECT_LT(translationError(inView.pose, slam.inverse() * trajectory[0]), 3.0);

  config.minNumOfCorrespondences = 100000;
  EXPECT_EQ(step(*pipeline, frameAt(trajectory[0]), slam).status, TrackingStatus::SlamPredictedOutOfView);
  EXPECT_EQ(step(*pipeline, frameAt(trajectory[0]), slam).status, TrackingStatus::SlamPredictedOutOfView);
  // Three SLAM-carried frames exceed the allowance of two: the next step
  // starts from a soft reset, without the world anchor.
  const ModelTrackerPipeline::PipelineResult exhausted = step(*pipeline, frameAt(trajectory[0]), slam);
  EXPECT_EQ(exhausted.status, TrackingStatus::NoPose);
  EXPECT_EQ(pipeline->getStateHistory().size(), 1u);
  EXPECT_FALSE(pipeline->getWorldScaleTransform().isValid());

  // Tracked again, then a frame without SLAM pose drops the scale estimation.
  config.minTrackingQuality = 0.55;
  config.minInitQuality = 0.6;
  config.minNumOfCorrespondences = 50;
  ASSERT_EQ(step(*pipeline, frameAt(trajectory[0]), slam).status, TrackingStatus::Predicted) << "the start";
  ASSERT_EQ(step(*pipeline, frameAt(trajectory[0]), slam).status, TrackingStatus::Tracked);
  ASSERT_TRUE(pipeline->getWorldScaleTransform().isValid());
  EuclideanTransform noSlam = slam;
  noSlam.setValid(false);
  step(*pipeline, frameAt(trajectory[0]), noSlam);
  EXPECT_FALSE(pipeline->getWorldScaleTransform().isValid());
}

TEST_F(GLModelTrackerTrackingStep, OutOfViewIsLostAndSoftResetAfterMaxInvalidFrames) {
  config.maxInvalidFrames = 2;
  std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();
  ASSERT_EQ(step(*pipeline, frameAt(trajectory[0])).status, TrackingStatus::Predicted);
  ASSERT_EQ(step(*pipeline, frameAt(trajectory[1])).status, TrackingStatus::Tracked);

  const SimilarityTransform initPose(*config.initPose, 1.0);
  for (int i = 0; i < 2; ++i) {
    const ModelTrackerPipeline::PipelineResult result = step(*pipeline, emptyFrame());
    EXPECT_EQ(result.status, TrackingStatus::NoPose);
    EXPECT_EQ(result.trackingState.state, 2);
    // The configured init pose, not valid, and the next step's prior.
    EXPECT_FALSE(result.pose.isValid());
    EXPECT_LT(translationError(result.pose, *config.initPose), 1e-9);
    ASSERT_TRUE(pipeline->getLastTracking().has_value());
    EXPECT_LT(translationError(*pipeline->getLastTracking(), *config.initPose), 1e-9);
    // The features survive until the soft reset.
    EXPECT_FALSE(pipeline->getKLTModels()[0]->getLiveCorrespondences().empty());
  }
  EXPECT_EQ(pipeline->getStateHistory().size(), 4u);
  // Two lost frames in a row: this step starts from a soft reset.
  EXPECT_EQ(step(*pipeline, emptyFrame()).status, TrackingStatus::NoPose);
  EXPECT_EQ(pipeline->getStateHistory().size(), 1u);
  EXPECT_TRUE(pipeline->getKLTModels()[0]->getLiveCorrespondences().empty());

  // Without an init pose a lost frame publishes the distant pose.
  const std::optional<EuclideanTransform> configured = config.initPose;
  config.initPose.reset();
  const ModelTrackerPipeline::PipelineResult distant = step(*pipeline, emptyFrame());
  EXPECT_EQ(distant.status, TrackingStatus::NoPose);
  EXPECT_FALSE(distant.pose.isValid());
  EXPECT_DOUBLE_EQ(distant.pose.getTranslation()[2], 1e9);
  EXPECT_FALSE(pipeline->getLastTracking().has_value());

  // Back in view near the init pose: found again, critical until the next
  // frame confirms it (the look remembered before the loss is still there);
  // the texture and the line-model correspondences come along when asked
  // for.
  config.initPose = configured;
  config.textureMappingEnabled = true;
  config.debugDrawing.setEnabled(true);
  const ModelTrackerPipeline::PipelineResult found = step(*pipeline, frameAt(trajectory[0]));
  EXPECT_EQ(found.status, TrackingStatus::Predicted);
  EXPECT_TRUE(found.pose.isValid());
  ASSERT_NE(found.mappedTexture, nullptr);
  EXPECT_EQ(found.mappedTexture->getWidth(), TextureMapping::kTextureSize);
  ASSERT_TRUE(found.correspondenceSets.has_value());
  EXPECT_EQ(found.correspondenceSets->size(), 1u);

  // A good prediction still initialises while the last quality is below
  // maxReinitQuality.
  config.textureMappingEnabled = false;
  config.debugDrawing.setEnabled(false);
  config.maxReinitQuality = 1.0;
  const ModelTrackerPipeline::PipelineResult reinit = step(*pipeline, frameAt(trajectory[0]));
  EXPECT_EQ(reinit.status, TrackingStatus::Tracked) << "the next frame confirms the found pose";
  EXPECT_TRUE(reinit.trackingState.initialising);
  EXPECT_FALSE(reinit.correspondenceSets.has_value());
  EXPECT_EQ(reinit.mappedTexture, nullptr);
  config.maxReinitQuality = -1.0;
  EXPECT_FALSE(step(*pipeline, frameAt(trajectory[0])).trackingState.initialising);
}

TEST_F(GLModelTrackerTrackingStep, DisabledPoseEstimationValidatesThePriorAndCountsTheGrid) {
  config.disablePoseEstimation = true;
  config.learnTemplates = true;
  config.frameCounterThreshold = 0;
  config.initPose = trajectory[0];
  QualityGridParameters grid;
  grid.origin = {-60.0, -50.0, -30.0};
  grid.voxelSize = {20.0, 20.0, 20.0};
  grid.voxelCount = {6, 5, 3};
  config.qualityGrid = grid;
  std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();

  for (int i = 0; i < 2; ++i) {
    const ModelTrackerPipeline::PipelineResult result = step(*pipeline, frameAt(trajectory[0]));
    EXPECT_TRUE(result.trackingState.initialising);
    EXPECT_EQ(pipeline->getStateHistory().size(), 1u);
  }
  // No prediction step: nothing learned, no features.
  EXPECT_EQ(pipeline->getReinitialization().getNumberOfLearnedTemplates(), 0);
  EXPECT_TRUE(pipeline->getKLTModels()[0]->getLiveCorrespondences().empty());

  ASSERT_TRUE(pipeline->getQualityGrid().isValid());
  std::vector<float> values(2 * pipeline->getQualityGrid().cellCount());
  pipeline->getQualityGrid().computeCellValues(values.data());
  float observed = 0.0f;
  for (std::size_t i = 1; i < values.size(); i += 2) observed = std::max(observed, values[i]);
  EXPECT_GT(observed, 0.0f);
}

}  // namespace
}  // namespace KRV

namespace KRV {
namespace {

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A start 40 mm and 20 degrees off is refused on every frame: the state
// JSON names the measured quality and count beside their thresholds, and
// the log gets one warning for the run of refused frames. A good start
// tracks without a refusal; losing the box and refusing again is a new run
// with its own warning.
TEST_F(GLModelTrackerTrackingStep, RefusedStartsAreReportedOncePerRun) {
  config.initPose = Box::pose(0, 0, 0.35, 40, 0, 0) * trajectory[0];
  std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();
  for (int i = 0; i < 3; ++i) {
    const ModelTrackerPipeline::PipelineResult result = step(*pipeline, frameAt(trajectory[0]));
    EXPECT_EQ(result.status, TrackingStatus::NoPose) << i;
    ASSERT_TRUE(result.trackingState.initRefusal.has_value()) << i;
    const Json::Value json = getTrackingStateJson(result.trackingState, {}, {});
    const Json::Value& refused = json["objects"][0]["_InitRefused"];
    ASSERT_TRUE(refused.isObject()) << json.toStyledString();
    EXPECT_DOUBLE_EQ(refused["minInitQuality"].asDouble(), config.minInitQuality);
    EXPECT_EQ(refused["minNumOfCorrespondences"].asInt(), config.minNumOfCorrespondences);
    const std::string reason = refused["reason"].asString();
    if (reason == "quality") {
      EXPECT_LT(refused["quality"].asDouble(), config.minInitQuality);
    } else {
      EXPECT_EQ(reason, "correspondences");
      EXPECT_LT(refused["numOfCorresp"].asInt(), config.minNumOfCorrespondences);
    }
    EXPECT_DOUBLE_EQ(refused["quality"].asDouble(), result.trackingState.validation.getQuality());
  }
  EXPECT_EQ(occurrences(logText(), "Initial pose refused"), 1u) << logText();

  config.initPose = trajectory[0];
  pipeline = makePipeline();
  ModelTrackerPipeline::PipelineResult result = step(*pipeline, frameAt(trajectory[0]));
  EXPECT_EQ(result.status, TrackingStatus::Predicted);
  EXPECT_FALSE(result.trackingState.initRefusal.has_value());
  EXPECT_FALSE(getTrackingStateJson(result.trackingState, {}, {})["objects"][0].isMember("_InitRefused"));
  result = step(*pipeline, frameAt(trajectory[1]));
  EXPECT_EQ(result.status, TrackingStatus::Tracked);
  EXPECT_EQ(occurrences(logText(), "Initial pose refused"), 1u);

  // The box leaves the view: the search from the start pose is refused again.
  for (int i = 0; i < 3; ++i) result = step(*pipeline, emptyFrame());
  EXPECT_EQ(result.status, TrackingStatus::NoPose);
  EXPECT_TRUE(result.trackingState.initRefusal.has_value());
  EXPECT_EQ(occurrences(logText(), "Initial pose refused"), 2u) << logText();
}

// The SDK puts pixel (i, j)'s centre at (i + 0.5, j + 0.5); the box is
// rendered so. A calibration from a tool that puts centres at integers gives
// cx and cy half a pixel smaller: taken as it is, the edge step finds the
// box shifted by half a pixel's depth in x and y; converted by adding 0.5
// (cxNorm = (cx + 0.5) / width), it finds the pose of the SDK's numbers.
TEST_F(GLModelTrackerTrackingStep, PixelCentresAtHalvesAndTheConversionFromIntegerCentres) {
  const EuclideanTransform truth = trajectory[0];
  const IntrinsicData sdk = Box::intrinsics();
  const double integerCx = sdk.getCx() - 0.5, integerCy = sdk.getCy() - 0.5;
  const Resolution resolution(Box::kWidth, Box::kHeight);
  const IntrinsicData unconverted(resolution, sdk.getFxNorm(), sdk.getFyNorm(), integerCx / Box::kWidth,
                                  integerCy / Box::kHeight, 0.0);
  const IntrinsicData converted(resolution, sdk.getFxNorm(), sdk.getFyNorm(), (integerCx + 0.5) / Box::kWidth,
                                (integerCy + 0.5) / Box::kHeight, 0.0);
  const auto track = [&](const IntrinsicData& intrinsics) {
    config.initPose = truth;
    std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();
    CameraFrameReference reference = emptyReference();
    reference.intrinsic = intrinsics;
    reference.displayIntrinsic = intrinsics;
    renderer->render(truth, *reference.colorImage, reference.greyImage.get());
    ModelTrackerPipeline::PipelineResult result;
    for (int i = 0; i < 3; ++i) result = step(*pipeline, prepareTrackingFrames({reference}, false));
    EXPECT_EQ(result.status, TrackingStatus::Tracked);
    return result.pose;
  };
  const SimilarityTransform a = track(sdk), b = track(unconverted), c = track(converted);
  const auto ta = a.getTranslation(), tb = b.getTranslation(), tc = c.getTranslation();
  // Half a pixel at the box's depth, millimetres.
  const double halfPixel = 0.5 * truth.getTranslation()[2] / sdk.getFx();
  EXPECT_NEAR(tb[0] - ta[0], halfPixel, 0.3 * halfPixel);
  EXPECT_NEAR(tb[1] - ta[1], halfPixel, 0.3 * halfPixel);
  EXPECT_LT(translationError(a, truth), translationError(b, truth));
  EXPECT_LT(translationError(a, truth), 0.3);
  EXPECT_LT(translationError(c, a.getEuclideanTransform()), 0.02);
}

}  // namespace
}  // namespace KRV
