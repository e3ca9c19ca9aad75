// The per-frame road of the per-anchor tracking object on renders of the
// textured box (written in millimetres): inline steps while tracked, the
// background task after the first frame that is not, the smoothing of the
// published pose and the line-model images, and the smoother's reset when
// extendible tracking loses its SLAM pose; a failing background step.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/KRVImageFunctions.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "PipelineStepTestSupport.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;
using View = ModelTrackerPipelineAsync::CameraFrameReference;

/// The box pose in millimetres.
EuclideanTransform stepInMillimetres(const EuclideanTransform& metres) {
  return EuclideanTransform(metres.getTranslation() * 1000.0, metres.getRotation(), true);
}

double distance(const SimilarityTransform& pose, const EuclideanTransform& truth) {
  const OXM::Math::Vector3d d = pose.getTranslation() - truth.getTranslation();
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

class GLModelTrackerPipelineStep : public Testing::ScratchFolderTest {
 protected:
  GLModelTrackerPipelineStep() : ScratchFolderTest("kw-gl-mt-step") {}

  void SetUp() override {
    ScratchFolderTest::SetUp();
    Box::ModelFileOptions options;
    options.unitsPerMetre = 1000.0;
    options.textureCell = 64;
    const std::string objUri = Box::writeModelFiles(dir / "box", options);
    renderer = Box::Renderer::create(objUri, 1, 1000.0);
    if (!renderer) GTEST_SKIP() << "no OpenGL device";
    NamedModelPropertiesUpdate box;
    box.name = "box";
    box.uri = objUri;
    config.models = {box};
    config.metric = 1.0f;
    poseA = stepInMillimetres(Box::typicalPose());
    poseB = EuclideanTransform(poseA.getTranslation() + OXM::Math::Vector3d(12.0, 0.0, 0.0), poseA.getRotation(),
                               true);
    config.initPose = poseA;
  }

  /// A view of the box at `pose` (or of the background alone), stamped `t`.
  View frame(const EuclideanTransform* pose, double t) {
    View view;
    view.colorImage = std::make_shared<ImageRGB>();
    view.greyImage = std::make_shared<ImageGREY>();
    view.displayImage = std::make_shared<ImageRGBA>();
    if (pose) {
      renderer->render(*pose, *view.colorImage, view.greyImage.get());
    } else {
      ImageFunctions::copyImage(Box::background(), *view.colorImage);
      ImageFunctions::copyImage(Box::background(), *view.greyImage);
    }
    view.greyImage->setTimeStamp(t);
    view.colorImage->setTimeStamp(t);
    view.intrinsic = Box::intrinsics();
    view.depthIntrinsic = Box::intrinsics();
    view.displayIntrinsic = Box::intrinsics();
    view.cameraPose = EuclideanTransform::identity();
    return view;
  }

  std::unique_ptr<ModelTrackerPipelineAsync> makeTracker() {
    return std::make_unique<ModelTrackerPipelineAsync>(config, std::make_shared<ModelCache>(), issues);
  }

  std::unique_ptr<Box::Renderer> renderer;
  ModelTrackerConfig config;
  InitIssueList issues;
  EuclideanTransform poseA, poseB;
  const EuclideanTransform slam = EuclideanTransform::identity();
};

TEST_F(GLModelTrackerPipelineStep, SynchronousStepsBelongToTheirFrameAndTheSmoothnessDecidesTheJump) {
  config.synchronous = true;
  config.debugDrawing.setEnabled(true);
  const View a = frame(&poseA, 1.0);
  const View b = frame(&poseB, 2.0);
  struct Case {
    double smoothness;
    bool jumps;
  };
  for (const Case& c : {Case{0.0, true}, Case{100.0, false}}) {
    SCOPED_TRACE(testing::Message() << "poseFilteringSmoothness " << c.smoothness);
    config.poseFilteringSmoothness = c.smoothness;
    auto tracker = makeTracker();
    // The start is reported critical until the next frame holds it.
    ASSERT_EQ(tracker->processFrame({frame(&poseA, 0.5)}, slam, config).trackingState.state, 1);
    const auto first = tracker->processFrame({a}, slam, config);
    ASSERT_EQ(first.trackingState.state, 0);
    EXPECT_EQ(first.status, TrackingStatus::Tracked);
    EXPECT_DOUBLE_EQ(first.trackingState.timeStamp, 1.0);
    EXPECT_TRUE(first.pose.isValid());
    EXPECT_LT(distance(first.pose, poseA), 3.0);

    // The line model drawn in the tracked colour at display resolution.
    ASSERT_EQ(first.lineModelImages.size(), 1u);
    const auto& lineModel = first.lineModelImages[0];
    ASSERT_NE(lineModel, nullptr);
    EXPECT_EQ(lineModel->getWidth(), Box::kWidth);
    EXPECT_EQ(lineModel->getHeight(), Box::kHeight);
    size_t green = 0;
    const PixelRGBA* pixels = lineModel->getPixels();
    for (size_t i = 0; i < Box::kWidth * Box::kHeight; ++i)
      if (pixels[i].g == 255 && pixels[i].r == 0) ++green;
    EXPECT_GT(green, 100u);

    const auto second = tracker->processFrame({b}, slam, config);
    ASSERT_EQ(second.trackingState.state, 0);
    EXPECT_DOUBLE_EQ(second.trackingState.timeStamp, 2.0);
    if (c.jumps)
      EXPECT_LT(distance(second.pose, poseB), 3.0);
    else
      EXPECT_GT(distance(second.pose, poseB), 6.0);  // still gliding from A
  }
}

TEST_F(GLModelTrackerPipelineStep, DebugImagesAreScaledToTheDisplayAndTheLineModelIsDrawnOverThem) {
  config.synchronous = true;
  config.debugLevel = 1;
  config.debugDrawing.setEnabled(true);
  auto tracker = makeTracker();
  ASSERT_EQ(tracker->processFrame({frame(&poseA, 0.5)}, slam, config).trackingState.state, 1);
  const auto published = tracker->processFrame({frame(&poseA, 1.0)}, slam, config);
  ASSERT_EQ(published.trackingState.state, 0);
  ASSERT_TRUE(published.debugImages.debugImagesEnabled);
  ASSERT_EQ(published.debugImages.images.size(), 1u);
  const auto debug = std::dynamic_pointer_cast<ImageRGBA>(published.debugImages.images[0]);
  ASSERT_NE(debug, nullptr);
  ASSERT_EQ(debug->getWidth(), Box::kWidth);
  ASSERT_EQ(debug->getHeight(), Box::kHeight);
  ASSERT_EQ(published.lineModelImages.size(), 1u);
  const auto& lineModel = published.lineModelImages[0];
  ASSERT_NE(lineModel, nullptr);
  ASSERT_EQ(lineModel->getWidth(), Box::kWidth);

  // The debug image is grey and opaque; the line-model image is that image
  // with the line model in the tracked colour on top.
  size_t colouredDebug = 0, transparentDebug = 0, green = 0, differing = 0;
  const PixelRGBA* d = debug->getPixels();
  const PixelRGBA* l = lineModel->getPixels();
  for (size_t i = 0; i < Box::kWidth * Box::kHeight; ++i) {
    if (d[i].r != d[i].g || d[i].g != d[i].b) ++colouredDebug;
    if (d[i].a != 255) ++transparentDebug;
    if (l[i].r == 0 && l[i].g == 255 && l[i].b == 0) ++green;
    if (l[i].r != d[i].r || l[i].g != d[i].g || l[i].b != d[i].b) ++differing;
  }
  EXPECT_EQ(colouredDebug, 0u);
  EXPECT_EQ(transparentDebug, 0u);
  EXPECT_GT(green, 100u);
  EXPECT_EQ(differing, green);  // elsewhere the debug image shows through
}

TEST_F(GLModelTrackerPipelineStep, TrackedResultsRunInlineAndTheFirstOtherOneSendsTheNextFrameToATask) {
  ASSERT_FALSE(config.synchronous);
  auto tracker = makeTracker();
  const View a = frame(&poseA, 0.0);
  const View empty = frame(nullptr, 0.0);
  auto at = [](const View& view, double t) {
    View stamped = view.clone();
    stamped.greyImage->setTimeStamp(t);
    stamped.colorImage->setTimeStamp(t);
    return std::vector<View>{stamped};
  };

  // The tracker's first frame runs inline (its result is that frame's, the
  // start reported critical until the next frame confirms it); the frames
  // after it get the last result while their task runs; the frame that
  // collects a "tracked" result runs inline at once.
  double t = 1.0;
  auto result = tracker->performTracking(at(a, t), slam, config);
  EXPECT_DOUBLE_EQ(result.trackingState.timeStamp, t);
  EXPECT_TRUE(result.trackingState.autoInit.has_value());
  EXPECT_NE(result.trackingState.state, 2);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (result.trackingState.state != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    t += 1.0;
    result = tracker->performTracking(at(a, t), slam, config);
  }
  ASSERT_EQ(result.trackingState.state, 0);
  EXPECT_DOUBLE_EQ(result.trackingState.timeStamp, t);

  // Tracked: the next frames run inline, the box gone included.
  t += 1.0;
  result = tracker->performTracking(at(a, t), slam, config);
  EXPECT_EQ(result.trackingState.state, 0);
  EXPECT_DOUBLE_EQ(result.trackingState.timeStamp, t);
  t += 1.0;
  result = tracker->performTracking(at(empty, t), slam, config);
  EXPECT_NE(result.trackingState.state, 0);
  EXPECT_DOUBLE_EQ(result.trackingState.timeStamp, t);

  // Not tracked: the next frame goes to a task and gets the last result.
  const double lastInline = t;
  t += 1.0;
  result = tracker->performTracking(at(a, t), slam, config);
  EXPECT_DOUBLE_EQ(result.trackingState.timeStamp, lastInline);
}

TEST_F(GLModelTrackerPipelineStep, ExtendibleTrackingWithoutSlamPoseResetsTheSmoother) {
  // Static-scene extendible tracking runs every step in the background, so a
  // frame can meet a running task while the last result is "tracked".
  config.slam.extendibleTracking = true;
  config.staticScene = true;
  auto tracker = makeTracker();
  const View a = frame(&poseA, 0.0);
  auto at = [&a](double t) {
    View stamped = a.clone();
    stamped.greyImage->setTimeStamp(t);
    return std::vector<View>{stamped};
  };

  // Poll until a frame collects a "tracked" result; the task it launches
  // then waits for the held mutex.
  std::unique_ptr<Testing::MutexHolder> holder;
  AnchorTrackingResult published(config);
  double t = 0.0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    holder.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    holder = std::make_unique<Testing::MutexHolder>(tracker->getMutex());
    t += 1.0;
    published = tracker->processFrame(at(t), slam, config);
  } while (published.trackingState.state != 0 && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(published.trackingState.state, 0);
  EXPECT_TRUE(published.pose.isValid());

  // The SLAM pose is lost: the same "tracked" result, but no smoothed pose
  // any more, so the fallback pose is published.
  const EuclideanTransform lostSlam;  // not valid
  published = tracker->processFrame(at(t + 1.0), lostSlam, config);
  EXPECT_EQ(published.trackingState.state, 0);
  EXPECT_FALSE(published.pose.isValid());
  EuclideanTransform rigid = lostSlam;
  rigid.setValid(true);
  const SimilarityTransform fallback = ModelTrackerPipelineAsync::fallbackPose(rigid, config);
  EXPECT_LT(distance(published.pose, fallback.getEuclideanTransform()), 1e-9);
  holder.reset();
  tracker.reset();
}

TEST_F(GLModelTrackerPipelineStep, AFailedBackgroundStepSurfacesOnceAndThenTheFutureIsNotValid) {
  // The world-scale estimate refuses several cameras once a pose was found;
  // that happens on the task thread.
  config.slam.extendibleTracking = true;
  config.slam.estimateWorldScale = true;
  auto tracker = makeTracker();
  const View a = frame(&poseA, 0.0);
  auto at = [](const View& view, double t) {
    View stamped = view.clone();
    stamped.greyImage->setTimeStamp(t);
    return std::vector<View>{stamped, stamped};
  };

  // The tracker's first frame runs inline; without the box it finds nothing,
  // so the next frames go to the task.
  double t = 1.0;
  EXPECT_NE(tracker->performTracking(at(frame(nullptr, 0.0), t), slam, config).trackingState.state, 0);
  std::string failure;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (failure.empty() && std::chrono::steady_clock::now() < deadline) {
    t += 1.0;
    try {
      const auto result = tracker->performTracking(at(a, t), slam, config);
      EXPECT_NE(result.trackingState.state, 0);  // nothing was tracked before the failure
    } catch (const InternalError& e) {
      failure = e.what();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(failure, "MultiView tracking with scaling estimation is not supported.");
  for (int i = 0; i < 2; ++i) {
    try {
      tracker->performTracking(at(a, t + 1.0 + i), slam, config);
      ADD_FAILURE() << "the failed task was not kept";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), "Future is not valid.");
    }
  }
}

}  // namespace
}  // namespace KRV
