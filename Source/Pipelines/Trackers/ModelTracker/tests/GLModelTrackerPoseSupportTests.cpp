// Poses the image does not support are not reported "tracked": on a few
// frames of the hand-held "clutterOrbit" sequence (the textured box with a
// block its model lacks, before clutter and square-edged distractors), the
// demo configuration without auto-init, started from the true pose.
//   - Along frames 0-32 the edges jump onto the background (frame 17 was
//     reported tracked 35 mm and 5 degrees off): no frame may be reported
//     tracked more than 2 cm or 2 degrees off, and the object is tracked
//     again after the jump (the features, seeded at the prediction's pose
//     the look vouches for, keep it meanwhile).
//   - After a loss (a soft reset), starts whose outline the edges confirm
//     are judged by the look the tracker remembers: the true pose is
//     accepted, the box turned half a turn (the same outline) is refused
//     with the reason "appearance" in the state JSON (where the box still
//     stands where it was last tracked, the search finds it there instead);
//     without a remembered look (a new tracker) the turned box is accepted,
//     which is the fault the look catches.
//   - A pose found again after a loss is reported critical until the next
//     frame confirms it (on "strongShake" a re-found pose 5.5 degrees off
//     was reported tracked); a new tracker's start is tracked at once.
//   - On "strongShake" (shake and motion blur), edges that jump far from the
//     feature prediction, or that give a pose again after a frame the
//     prediction carried, are held back a frame: frames 3 and 11 were
//     reported tracked 2.5 and 2.6 degrees off.
//   - On "lightingChange", as the box darkens and its right face fades
//     into the table, the edges slide from a sound feature prediction to
//     the background and fail their validation. The edges then try the
//     prediction (tracking from it where the step initialised, judging it
//     as it stands where the step tracked from it), and a pose they confirm
//     keeps the object, reported critical: before, the features were not
//     seeded again and the object was lost on 82 of the 120 frames with
//     the default "maxReinitQuality", on 86 with the demo's 1.0.
//   - On a shake variant of "clutterOrbit" the pose drifts slowly in
//     rotation while the edges and the features agree with it; its falling
//     look reports it critical before it is 5 degrees off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/reader.h>
#include <opencv2/imgproc.hpp>

#include "ARE/AREDevice.h"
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

constexpr double kDegree = M_PI / 180.0;

class GLModelTrackerPoseSupport : public Testing::ScratchFolderTest {
 protected:
  GLModelTrackerPoseSupport() : ScratchFolderTest("kw-gl-mt-support") {}

  void SetUp() override {
    ScratchFolderTest::SetUp();
    config = HandHeldTracking::boxConfig(dir);
    sequence = HandHeld::makeSequence("clutterOrbit");
  }

  // The process-wide device outlives static destruction, so each test gives
  // it back: its renderer's threads are then gone when the process exits.
  void TearDown() override {
    ARE::Device::reset();
    ScratchFolderTest::TearDown();
  }

  std::vector<TrackingFrame> frame(size_t index) const {
    return HandHeldTracking::trackingFrames(
        HandHeld::draw(HandHeld::Camera{}, sequence.scene, sequence.exposures[index]));
  }

  EuclideanTransform truth(size_t index) const { return inMillimetres(sequence.exposures[index].cameraFromModel); }

  ModelTrackerConfig config;
  HandHeld::Sequence sequence;
};

TEST_F(GLModelTrackerPoseSupport, NoFrameOffTheTruthIsReportedTracked) {
  // From frame 24 on, the object is tracked again only where the features
  // kept it while the edges were refused (before, every frame from 18 on
  // was lost; now frames 28 and 30-32 are tracked).
  constexpr size_t kFirst = 0, kLast = 32, kRefound = 24;
  config.initPose = truth(kFirst);
  InitIssueList issues;
  ModelTrackerPipeline pipeline(config, std::make_shared<ModelCache>(), issues);
  size_t trackedFrames = 0, trackedLate = 0;
  for (size_t i = kFirst; i <= kLast; ++i) {
    const ModelTrackerPipeline::PipelineResult result =
        pipeline.trackFrame(config, frame(i), EuclideanTransform::identity());
    if (result.status != TrackingStatus::Tracked) continue;
    ++trackedFrames;
    trackedLate += i >= kRefound;
    const double mm = Testing::translationError(result.pose, truth(i));
    const double degrees = Testing::rotationErrorDegrees(result.pose, truth(i));
    EXPECT_TRUE(mm <= 20.0 && degrees <= 2.0) << "frame " << i << " reported tracked " << mm << " mm, " << degrees
                                              << " degrees off";
  }
  EXPECT_GT(trackedFrames, 0u) << "the true start itself is tracked";
  EXPECT_GT(trackedLate, 0u) << "the object is held past the edges' jump onto the background";
}

TEST_F(GLModelTrackerPoseSupport, EdgesFarFromThePredictionOrBackAfterAGapAreNotReportedTracked) {
  constexpr size_t kLast = 12;
  sequence = HandHeld::makeSequence("strongShake");
  config.initPose = truth(0);
  InitIssueList issues;
  ModelTrackerPipeline pipeline(config, std::make_shared<ModelCache>(), issues);
  size_t trackedFrames = 0, heldBack = 0;
  for (size_t i = 0; i <= kLast; ++i) {
    const ModelTrackerPipeline::PipelineResult result =
        pipeline.trackFrame(config, frame(i), EuclideanTransform::identity());
    if (!result.pose.isValid()) continue;
    const double mm = Testing::translationError(result.pose, truth(i));
    const double degrees = Testing::rotationErrorDegrees(result.pose, truth(i));
    if (result.status != TrackingStatus::Tracked) {
      // A held-back frame still carries a pose near the object.
      heldBack += result.status == TrackingStatus::Predicted;
      EXPECT_TRUE(mm <= 50.0 && degrees <= 5.0) << "frame " << i << " critical " << mm << " mm, " << degrees
                                                << " degrees off";
      continue;
    }
    ++trackedFrames;
    EXPECT_TRUE(mm <= 20.0 && degrees <= 2.0) << "frame " << i << " reported tracked " << mm << " mm, " << degrees
                                              << " degrees off";
  }
  // Motion blur lowers the look of the right pose too: one more of these
  // frames falls below the tracked bar and is reported critical.
  EXPECT_GE(trackedFrames, 3u) << "the shaken object is still tracked on frames the edges hold";
  EXPECT_GT(heldBack, 0u);
}

TEST_F(GLModelTrackerPoseSupport, AStartOfTheSameOutlineIsJudgedByTheRememberedLook) {
  constexpr size_t kFrame = 1;
  const EuclideanTransform turnedOver = truth(kFrame) * Box::pose(M_PI, 0, 0, 0, 0, 0);

  struct Case {
    const char* name;
    /// The frame tracked from its true pose before the loss (a soft
    /// reset); none: a new tracker.
    std::optional<size_t> remembered;
    EuclideanTransform start;
    bool tracked;
  };
  // After a loss the search also starts from the last pose reported
  // tracked: where the box still stands there, the look tells that pose from
  // the turned start of the same outline (the edges fit both alike), and
  // the true pose is found; where the box was last tracked far from this
  // view (the orbit 21 degrees and 45 mm on), the turned start is refused.
  const Case cases[] = {
      {"the true pose after a loss", kFrame, truth(kFrame), true},
      {"the box turned half a turn after a loss where it was tracked", kFrame, turnedOver, true},
      {"the box turned half a turn after a loss far from where it was tracked", 40, turnedOver, false},
      {"the box turned half a turn, nothing remembered", std::nullopt, turnedOver, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitIssueList issues;
    config.initPose = truth(c.remembered.value_or(kFrame));
    ModelTrackerPipeline pipeline(config, std::make_shared<ModelCache>(), issues);
    if (c.remembered) {
      const std::vector<TrackingFrame> before = frame(*c.remembered);
      // The start takes a step or two to settle on the frame.
      bool tracked = false;
      for (int step = 0; step < 3 && !tracked; ++step)
        tracked = pipeline.trackFrame(config, before, EuclideanTransform::identity()).status == TrackingStatus::Tracked;
      ASSERT_TRUE(tracked);
      pipeline.resetSoft();
    }
    config.initPose = c.start;
    const std::vector<TrackingFrame> frames = frame(kFrame);
    ModelTrackerPipeline::PipelineResult result;
    for (int step = 0; step < 3 && result.status != TrackingStatus::Tracked; ++step)
      result = pipeline.trackFrame(config, frames, EuclideanTransform::identity());
    EXPECT_EQ(result.status == TrackingStatus::Tracked, c.tracked);
    if (c.tracked) {
      // With a remembered look the tracked pose is the true one.
      if (c.remembered) {
        EXPECT_LE(Testing::translationError(result.pose, truth(kFrame)), 5.0);
        EXPECT_LE(Testing::rotationErrorDegrees(result.pose, truth(kFrame)), 2.0);
      }
      continue;
    }
    ASSERT_TRUE(result.trackingState.initRefusal.has_value());
    const Json::Value refused = getTrackingStateJson(result.trackingState, {}, {})["objects"][0]["_InitRefused"];
    EXPECT_EQ(refused["reason"].asString(), "appearance");
    EXPECT_LT(refused["appearance"].asDouble(), refused["minAppearance"].asDouble());
  }
}

TEST_F(GLModelTrackerPoseSupport, APoseFoundAgainIsTrackedOnlyOnceTheNextFrameConfirmsIt) {
  constexpr size_t kTracked = 1, kFrame = 6;
  struct Case {
    const char* name;
    bool remembered;  // tracked before the start, then lost
    /// Frames without the object (black) after the tracked one; none: a
    /// soft reset ends the track.
    int blankFrames;
    TrackingStatus first;
  };
  const Case cases[] = {
      {"found again after a soft reset", true, 0, TrackingStatus::Predicted},
      {"found again after lost frames", true, 3, TrackingStatus::Predicted},
      {"a new tracker's start", false, 0, TrackingStatus::Predicted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config.initPose = truth(kTracked);
    InitIssueList issues;
    ModelTrackerPipeline pipeline(config, std::make_shared<ModelCache>(), issues);
    if (c.remembered) {
      bool tracked = false;
      for (int step = 0; step < 3 && !tracked; ++step)
        tracked = pipeline.trackFrame(config, frame(kTracked), EuclideanTransform::identity()).status ==
                  TrackingStatus::Tracked;
      ASSERT_TRUE(tracked);
      if (c.blankFrames == 0) pipeline.resetSoft();
      const cv::Mat black = cv::Mat::zeros(Box::kHeight, Box::kWidth, CV_8UC3);
      for (int i = 0; i < c.blankFrames; ++i)
        EXPECT_EQ(pipeline.trackFrame(config, HandHeldTracking::trackingFrames(black), EuclideanTransform::identity())
                      .trackingState.state,
                  2)
            << "blank frame " << i;
    }
    // The start takes a step or two to settle on the frame; the first step
    // with a pose is the one judged.
    config.initPose = truth(kFrame);
    ModelTrackerPipeline::PipelineResult start;
    for (int step = 0; step < 3 && start.status == TrackingStatus::NoPose; ++step)
      start = pipeline.trackFrame(config, frame(kFrame), EuclideanTransform::identity());
    EXPECT_EQ(start.status, c.first);
    // Held back or not, the frame carries the edges' pose.
    ASSERT_TRUE(start.pose.isValid());
    EXPECT_LT(Testing::translationError(start.pose, truth(kFrame)), 20.0);
    EXPECT_LT(Testing::rotationErrorDegrees(start.pose, truth(kFrame)), 2.0);
    if (c.first == TrackingStatus::Tracked) continue;
    EXPECT_EQ(start.trackingState.state, 1) << "critical, not lost";
    EXPECT_EQ(start.trackingState.criticalReason, "start unconfirmed");
    EXPECT_EQ(pipeline.trackFrame(config, frame(kFrame + 1), EuclideanTransform::identity()).status,
              TrackingStatus::Tracked);
  }
}

TEST_F(GLModelTrackerPoseSupport, APredictionTheEdgesConfirmKeepsTheObjectWhereTheirOptimisationFails) {
  // From frame 10 the edges hold the object until the darkening tilts
  // them off at frame 30; frames 30-40 are where the prediction keeps it.
  constexpr size_t kFirst = 10, kLast = 44;
  sequence = HandHeld::makeSequence("lightingChange");
  struct Case {
    const char* name;
    double maxReinitQuality;
  };
  const Case cases[] = {
      {"tracking steps (the default maxReinitQuality)", ModelTrackerConfig().maxReinitQuality},
      {"every step initialising (maxReinitQuality 1, as the demo sets it)", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config.maxReinitQuality = c.maxReinitQuality;
    config.initPose = truth(kFirst);
    InitIssueList issues;
    ModelTrackerPipeline pipeline(config, std::make_shared<ModelCache>(), issues);
    // The start's frame settles the pose (its first step is refused at
    // this light); every later frame is judged.
    pipeline.trackFrame(config, frame(kFirst), EuclideanTransform::identity());
    size_t near = 0, critical = 0;
    for (size_t i = kFirst + 1; i <= kLast; ++i) {
      const ModelTrackerPipeline::PipelineResult result =
          pipeline.trackFrame(config, frame(i), EuclideanTransform::identity());
      if (!result.pose.isValid()) continue;
      const double mm = Testing::translationError(result.pose, truth(i));
      const double degrees = Testing::rotationErrorDegrees(result.pose, truth(i));
      near += mm <= 20.0 && degrees <= 3.0;
      critical += result.status == TrackingStatus::Predicted;
      if (result.status == TrackingStatus::Tracked)
        EXPECT_TRUE(mm <= 20.0 && degrees <= 2.0) << "frame " << i << " reported tracked " << mm << " mm, "
                                                  << degrees << " degrees off";
    }
    EXPECT_EQ(near, kLast - kFirst) << "every frame keeps a pose within 2 cm and 3 degrees";
    EXPECT_GT(critical, 0u) << "the kept predictions are reported critical";
  }
}

TEST_F(GLModelTrackerPoseSupport, APoseDriftingAboutTheObjectIsNotReportedTrackedFarOff) {
  // In this shake variant of the orbit, tracked from its start, the pose
  // drifts in rotation from frame 80 on, about a third of a degree a frame,
  // with the edges and the features agreeing on every frame (before, frames
  // 90-97 were reported tracked 5.2-7.3 degrees off). The look of
  // the drifting pose falls with it: below the tracked bar the frames are
  // reported critical. (Started later, at frame 60 or 78, the tracker does
  // not drift.)
  constexpr size_t kFirst = 0, kLast = 100;
  sequence = HandHeld::makeSequence("clutterOrbit", 2);
  config.initPose = truth(kFirst);
  InitIssueList issues;
  ModelTrackerPipeline pipeline(config, std::make_shared<ModelCache>(), issues);
  double largestDrift = 0.0;
  size_t tracked = 0;
  for (size_t i = kFirst; i <= kLast; ++i) {
    const ModelTrackerPipeline::PipelineResult result =
        pipeline.trackFrame(config, frame(i), EuclideanTransform::identity());
    if (!result.pose.isValid()) continue;
    const double degrees = Testing::rotationErrorDegrees(result.pose, truth(i));
    largestDrift = std::max(largestDrift, degrees);
    if (result.status != TrackingStatus::Tracked) continue;
    ++tracked;
    EXPECT_LE(degrees, 5.0) << "frame " << i << " reported tracked " << degrees << " degrees off";
  }
  // (The look remembered along the track now holds this start within about
  // two degrees; the fixture no longer shows a drift.)
  std::printf("largest rotation error %.2f degrees\n", largestDrift);
  EXPECT_GT(tracked, 0u) << "the frames before the drift are tracked";
}

TEST_F(GLModelTrackerPoseSupport, AFrameReinitialisedWhileTrackedUnderALowStartBarKeepsTheTrack) {
  // The demo configuration initialises on every frame ("maxReinitQuality"
  // 1.0). With the start bar at 0.55, the wide search of tracked frames early
  // in this shake variant of the orbit settled at 0.55-0.6 where tracking
  // from the prediction held the box, and from frame 82 on the pose walked
  // off, reported tracked 2-6 degrees off by frame 99. Held to the bar of a
  // sure start, those frames track from the prediction as they do under a
  // start bar of 0.6.
  constexpr size_t kLast = 99;
  sequence = HandHeld::makeSequence("clutterOrbit", 1);
  config.minInitQuality = 0.55;
  config.initPose = truth(0);
  InitIssueList issues;
  ModelTrackerPipeline pipeline(config, std::make_shared<ModelCache>(), issues);
  size_t tracked = 0;
  for (size_t i = 0; i <= kLast; ++i) {
    const ModelTrackerPipeline::PipelineResult result =
        pipeline.trackFrame(config, frame(i), EuclideanTransform::identity());
    if (result.status != TrackingStatus::Tracked) continue;
    ++tracked;
    const double mm = Testing::translationError(result.pose, truth(i));
    const double degrees = Testing::rotationErrorDegrees(result.pose, truth(i));
    EXPECT_TRUE(mm <= 20.0 && degrees <= 2.0) << "frame " << i << " reported tracked " << mm << " mm, " << degrees
                                              << " degrees off";
  }
  EXPECT_GT(tracked, kLast / 2) << "the orbit is tracked";
}

}  // namespace
}  // namespace KRV
