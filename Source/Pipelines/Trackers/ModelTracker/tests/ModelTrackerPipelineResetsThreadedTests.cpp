// The resets and the command operations against a tracking step on another
// thread: the step holds the pipeline's mutex while it runs, and an operation
// issued meanwhile returns only after the step has finished.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ModelTracker/KRVModelTrackerPipelineAsync.h"

namespace KRV {
namespace {

TEST(ModelTrackerPipelineResetsThreaded, OperationsWaitForTheStepHoldingTheMutex) {
  struct Case {
    const char* name;
    std::function<void(ModelTrackerPipelineAsync&)> operation;
  };
  const std::vector<Case> cases = {
      {"resetSoft", [](ModelTrackerPipelineAsync& a) { a.resetSoft(); }},
      {"resetHard", [](ModelTrackerPipelineAsync& a) { a.resetHard(); }},
      {"removeModel", [](ModelTrackerPipelineAsync& a) { a.removeModel("box"); }},
  };
  ModelTrackerConfig config;
  InitIssueList issues;
  ModelTrackerPipelineAsync async(config, std::make_shared<ModelCache>(), issues);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> holding{false};
    std::atomic<bool> stepFinished{false};
    std::thread step([&] {
      std::lock_guard<std::mutex> lock(async.getMutex());
      holding = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stepFinished = true;
    });
    while (!holding) std::this_thread::yield();
    // Issued from this thread while the step runs.
    c.operation(async);
    EXPECT_TRUE(stepFinished);
    step.join();
  }
}

}  // namespace
}  // namespace KRV
