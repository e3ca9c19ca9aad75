// The background tracking task of the per-anchor tracking object: one task
// at a time while it runs, its result collected by a later frame, and the
// destruction waiting for it. A helper thread holds the pipeline's mutex to
// keep a launched task from finishing until the test lets it go.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "PipelineStepTestSupport.h"

namespace KRV {
namespace {

using View = ModelTrackerPipelineAsync::CameraFrameReference;

View makeView(double timeStamp) { return Testing::makeBlankView(640, 480, timeStamp); }

class ModelTrackerPipelineThreaded : public testing::Test {
 protected:
  ModelTrackerConfig config;  // asynchronous, no model
  std::shared_ptr<ModelCache> cache = std::make_shared<ModelCache>();
  InitIssueList issues;
  const EuclideanTransform slam = EuclideanTransform::identity();
};

TEST_F(ModelTrackerPipelineThreaded, ARunningTaskIsNotLaunchedAgainAndItsFrameIsCollectedLater) {
  ModelTrackerPipelineAsync tracker(config, cache, issues);
  {
    Testing::MutexHolder holder(tracker.getMutex());
    // Frame 1 launches the task; it cannot finish while the mutex is held,
    // so frames 2 and 3 get the default result and launch nothing.
    for (double t : {1.0, 2.0, 3.0}) {
      const auto result = tracker.performTracking({makeView(t)}, slam, config);
      EXPECT_FALSE(result.trackingState.autoInit.has_value()) << t;
      EXPECT_DOUBLE_EQ(result.trackingState.timeStamp, 1.0) << t;
    }
  }
  // The first result of a finished step is that of frame 1.
  ModelTrackerPipeline::PipelineResult result;
  double t = 4.0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    result = tracker.performTracking({makeView(t)}, slam, config);
    t += 1.0;
  } while (!result.trackingState.autoInit.has_value() && std::chrono::steady_clock::now() < deadline);
  ASSERT_TRUE(result.trackingState.autoInit.has_value());
  EXPECT_DOUBLE_EQ(result.trackingState.timeStamp, 1.0);
  EXPECT_NE(result.status, TrackingStatus::Tracked);
}

TEST_F(ModelTrackerPipelineThreaded, DestructionWaitsForTheRunningTask) {
  auto tracker = std::make_unique<ModelTrackerPipelineAsync>(config, cache, issues);
  Testing::MutexHolder holder(tracker->getMutex());
  tracker->processFrame({makeView(1.0)}, slam, config);  // launches the task, which waits for the mutex
  holder.releaseLater(std::chrono::milliseconds(100));
  tracker.reset();
  EXPECT_TRUE(holder.released);
}

}  // namespace
}  // namespace KRV
