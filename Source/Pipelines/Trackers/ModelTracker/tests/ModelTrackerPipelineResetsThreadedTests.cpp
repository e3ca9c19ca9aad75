// The resets and the command operations against a tracking step on another
// thread: the step holds the pipeline's mutex while it runs, and an operation
// issued meanwhile returns only after the step has finished. The resets wait
// for a launched background task without holding the mutex, which that task
// needs to finish.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "PipelineStepTestSupport.h"

namespace KRV {
namespace {

using Operation = std::function<void(ModelTrackerPipelineAsync&)>;

struct NamedOperation {
  const char* name;
  Operation operation;
};

const std::vector<NamedOperation> kResets = {
    {"resetSoft", [](ModelTrackerPipelineAsync& a) { a.resetSoft(); }},
    {"resetHard", [](ModelTrackerPipelineAsync& a) { a.resetHard(); }},
};

class ModelTrackerPipelineResetsThreaded : public testing::Test {
 protected:
  ModelTrackerConfig config;  // asynchronous, no model
  std::shared_ptr<ModelCache> cache = std::make_shared<ModelCache>();
  InitIssueList issues;
  const EuclideanTransform slam = EuclideanTransform::identity();
};

TEST_F(ModelTrackerPipelineResetsThreaded, OperationsWaitForTheStepHoldingTheMutex) {
  std::vector<NamedOperation> operations = kResets;
  operations.push_back({"removeModel", [](ModelTrackerPipelineAsync& a) { a.removeModel("box"); }});
  operations.push_back({"getModelURI", [](ModelTrackerPipelineAsync& a) { a.getModelURI(); }});
  ModelTrackerPipelineAsync tracker(config, cache, issues);
  for (const NamedOperation& c : operations) {
    SCOPED_TRACE(c.name);
    Testing::MutexHolder step(tracker.getMutex());
    step.releaseLater(std::chrono::milliseconds(50));
    c.operation(tracker);  // issued from this thread while the step runs
    EXPECT_TRUE(step.released);
  }
}

TEST_F(ModelTrackerPipelineResetsThreaded, ResetsReturnAfterTheLaunchedTaskAndDropItsResult) {
  for (const NamedOperation& c : kResets) {
    SCOPED_TRACE(c.name);
    ModelTrackerPipelineAsync tracker(config, cache, issues);
    {
      Testing::MutexHolder step(tracker.getMutex());
      // Launches the background task, which waits for the mutex.
      tracker.performTracking({Testing::makeBlankView(640, 480, 1.0)}, slam, config);
      step.releaseLater(std::chrono::milliseconds(100));
      c.operation(tracker);
      EXPECT_TRUE(step.released);
    }
    // The task's status was recorded before the reset forgot it.
    EXPECT_EQ(tracker.getPipeline().getStateHistory().size(), 0u);
    // Neither the result of frame 1 nor its task is left: frame 5 gets the
    // default result of its own.
    const auto result = tracker.performTracking({Testing::makeBlankView(640, 480, 5.0)}, slam, config);
    EXPECT_FALSE(result.trackingState.autoInit.has_value());
    EXPECT_DOUBLE_EQ(result.trackingState.timeStamp, 5.0);
  }
}

}  // namespace
}  // namespace KRV
