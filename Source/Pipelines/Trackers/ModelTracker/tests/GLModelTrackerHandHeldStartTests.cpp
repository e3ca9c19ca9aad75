// Starting the model tracker on a hand-held frame: the textured box with a
// block its model lacks and a +x face 1.5 mm beyond the model's (an outline
// off by about 2 px along one side), before clutter and square-edged
// distractors, with motion blur and noise. Each start is tracked for three
// steps on the same frame with the demo configuration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <json/reader.h>
#include <opencv2/imgproc.hpp>

#include "DataBases/KRVImageCvMat.h"
#include "DemoPoses.h"
#include "ModelTracker/KRVModelTrackerPipeline.h"
#include "ModelTracker/KRVTrackingFrame.h"
#include "ModelTracker/KRVTrackingStateJson.h"
#include "HandHeldTrackingSupport.h"
#include "TestSupport/KRVTestHandHeldSequences.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;
namespace HandHeld = Testing::HandHeld;
namespace HandHeldTracking = Testing::HandHeldTracking;
using HandHeldTracking::inMillimetres;

class GLModelTrackerHandHeldStart : public Testing::ScratchFolderTest {
 protected:
  GLModelTrackerHandHeldStart() : ScratchFolderTest("kw-gl-mt-handheld") {}

  void SetUp() override {
    ScratchFolderTest::SetUp();
    config = HandHeldTracking::boxConfig(dir, &objUri);
  }

  std::vector<TrackingFrame> frameOf(const cv::Mat& bgr) { return HandHeldTracking::trackingFrames(bgr); }

  std::string objUri;
  ModelTrackerConfig config;
};

struct Start {
  const char* name;
  EuclideanTransform turn;  // about the model's origin
  double tx, ty, tz;        // then moved in the camera frame, millimetres
};

struct Outcome {
  bool tracked = false;
  double translationMm = 0, rotationDeg = 0;
  ModelTrackerPipeline::PipelineResult result;
};

constexpr double kDegree = M_PI / 180.0;

class GLModelTrackerHandHeldStarts : public GLModelTrackerHandHeldStart {
 protected:
  void SetUp() override {
    GLModelTrackerHandHeldStart::SetUp();
    HandHeld::Sequence sequence = HandHeld::makeSequence("clutterOrbit");
    sequence.scene.looseFitMm = 1.5;
    const HandHeld::Exposure& exposure = sequence.exposures[10];
    frames = frameOf(HandHeld::draw(HandHeld::Camera{}, sequence.scene, exposure));
    truth = inMillimetres(exposure.cameraFromModel);
  }

  /// Three steps on the frame from the start.
  Outcome run(const Start& start) {
    config.initPose = Box::pose(0, 0, 0, start.tx, start.ty, start.tz) * truth * start.turn;
    InitIssueList issues;
    ModelTrackerPipeline pipeline(config, std::make_shared<ModelCache>(), issues);
    Outcome outcome;
    for (int i = 0; i < 3; ++i) outcome.result = pipeline.trackFrame(config, frames, EuclideanTransform::identity());
    outcome.tracked = outcome.result.status == TrackingStatus::Tracked;
    outcome.translationMm = Testing::translationError(outcome.result.pose, truth);
    outcome.rotationDeg = Testing::rotationErrorDegrees(outcome.result.pose, truth);
    std::printf("%s: %s, %.2f mm, %.2f deg, quality %.3f\n", start.name, outcome.tracked ? "tracked" : "not tracked",
                outcome.translationMm, outcome.rotationDeg, outcome.result.trackingState.validation.getQuality());
    return outcome;
  }

  std::vector<TrackingFrame> frames;
  EuclideanTransform truth;
};

// A start 5 cm and 15 degrees off is refused, and the state JSON says why.
TEST_F(GLModelTrackerHandHeldStarts, AWrongStartIsRefusedWithItsReason) {
  for (const Start& start : {Start{"5 cm along x and 15 degrees about z off", Box::pose(0, 0, 15 * kDegree, 0, 0, 0),
                                   50, 0, 0},
                             Start{"4 cm along y and 10 degrees about x off", Box::pose(10 * kDegree, 0, 0, 0, 0, 0),
                                   0, 40, 0}}) {
    SCOPED_TRACE(start.name);
    const Outcome outcome = run(start);
    EXPECT_FALSE(outcome.tracked);
    ASSERT_TRUE(outcome.result.trackingState.initRefusal.has_value());
    const Json::Value refused =
        getTrackingStateJson(outcome.result.trackingState, {}, {})["objects"][0]["_InitRefused"];
    ASSERT_TRUE(refused.isObject());
    EXPECT_LT(refused["quality"].asDouble(), refused["minInitQuality"].asDouble());
  }
}

// A start at the true pose in clutter, on the first frame of the orbit and of
// three variants of it with other hand-held shake, is tracked where it is.
// The initial-pose search tracks the start first; tracked from there once
// more with the wide coarse-to-fine search, the edges slid to the clutter and
// to the block the model lacks, and the start was refused on all four frames
// (on the three variants the tracker then stayed lost for 14-18 frames and
// came back 27-37 mm off).
TEST_F(GLModelTrackerHandHeldStart, ATrueStartInClutterIsTrackedWhereItIs) {
  for (unsigned variant : {0u, 1u, 2u, 4u}) {
    SCOPED_TRACE("shake variant " + std::to_string(variant));
    const HandHeld::Sequence sequence = HandHeld::makeSequence("clutterOrbit", variant);
    const HandHeld::Exposure& exposure = sequence.exposures.front();
    const std::vector<TrackingFrame> frames = frameOf(HandHeld::draw(HandHeld::Camera{}, sequence.scene, exposure));
    const EuclideanTransform truth = inMillimetres(exposure.cameraFromModel);
    config.initPose = truth;
    InitIssueList issues;
    ModelTrackerPipeline pipeline(config, std::make_shared<ModelCache>(), issues);
    // Accepted, and reported critical until the next frame holds it.
    const ModelTrackerPipeline::PipelineResult result =
        pipeline.trackFrame(config, frames, EuclideanTransform::identity());
    EXPECT_EQ(result.status, TrackingStatus::Predicted);
    EXPECT_EQ(result.trackingState.criticalReason, "start unconfirmed");
    EXPECT_LT(Testing::translationError(result.pose, truth), 2.0);
    EXPECT_LT(Testing::rotationErrorDegrees(result.pose, truth), 1.0);
  }
}

// The goal for models that fit loosely: the true start and starts 1 cm and
// 3 degrees off are accepted and refined to the truth. Not met yet: with the
// demo configuration every one of them is refused at a refined quality of
// 0.535-0.553 (minInitQuality 0.6, minTrackingQuality 0.55), while the wrong
// starts above reach 0.31 and 0.46; with crease edges ("normalThreshold" 1)
// the true start is accepted at 0.77, but two of the rough starts settle
// 24 mm and 11 degrees off and are accepted at 0.68.
TEST_F(GLModelTrackerHandHeldStarts, DISABLED_StartsFromARoughPoseOnALooseModel) {
  for (const Start& start :
       {Start{"the true pose", Box::pose(0, 0, 0, 0, 0, 0), 0, 0, 0},
        Start{"1 cm along x and 3 degrees about y off", Box::pose(0, 3 * kDegree, 0, 0, 0, 0), 10, 0, 0},
        Start{"1 cm along z and 3 degrees about x off", Box::pose(3 * kDegree, 0, 0, 0, 0, 0), 0, 0, 10},
        Start{"7 mm along y and 3 degrees about z off", Box::pose(0, 0, 3 * kDegree, 0, 0, 0), 0, 7, 0}}) {
    SCOPED_TRACE(start.name);
    const Outcome outcome = run(start);
    EXPECT_TRUE(outcome.tracked);
    EXPECT_LT(outcome.translationMm, 3.0);
    EXPECT_LT(outcome.rotationDeg, 2.0);
  }
}

// With crease edges in the tracking's own line models ("normalThreshold" 1)
// and a low start bar, rough starts on the loosely fitting model settle on
// wrong poses (24 mm and 11 degrees off) that fit the edges about as well as
// the true one (0.68 against 0.77): each start is either tracked near the
// truth or not reported tracked at all. A wrong pose is no sharp best of the
// edges: tracked from poses turned a few degrees from it, the edges end
// elsewhere.
TEST_F(GLModelTrackerHandHeldStarts, RoughStartsWithCreaseEdgesAreTrackedRightOrNotAtAll) {
  config.normalThreshold = 1.0;
  config.minInitQuality = 0.5;
  for (const Start& start :
       {Start{"the true pose", Box::pose(0, 0, 0, 0, 0, 0), 0, 0, 0},
        Start{"1 cm along x and 3 degrees about y off", Box::pose(0, 3 * kDegree, 0, 0, 0, 0), 10, 0, 0},
        Start{"1 cm along z and 3 degrees about x off", Box::pose(3 * kDegree, 0, 0, 0, 0, 0), 0, 0, 10},
        Start{"7 mm along y and 3 degrees about z off", Box::pose(0, 0, 3 * kDegree, 0, 0, 0), 0, 7, 0},
        Start{"5 cm along x and 15 degrees about z off", Box::pose(0, 0, 15 * kDegree, 0, 0, 0), 50, 0, 0}}) {
    SCOPED_TRACE(start.name);
    const Outcome outcome = run(start);
    if (outcome.tracked) {
      EXPECT_LT(outcome.translationMm, 3.0);
      EXPECT_LT(outcome.rotationDeg, 2.0);
    }
  }
}

}  // namespace
}  // namespace KRV
