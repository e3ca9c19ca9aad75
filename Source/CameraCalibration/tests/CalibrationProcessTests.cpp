#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "CalibrationTestScene.h"
#include "CameraCalibration/KRVCalibrationProcess.h"

using namespace KRV;
using namespace KRV::CalibrationTesting;

namespace {

const int32_t kFrameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
using Result = CalibrationProcess::CalibrationResult;

/// Polls without blocking, as an owner does once per frame.
std::optional<Result> waitForResult(CalibrationProcess& process) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto r = process.getCalibrationResult()) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

void expectTrueCamera(const Result& r, const Scene& s) {
  const IntrinsicData& c = r.withDistortion;
  ASSERT_TRUE(c.getCalibrated());
  EXPECT_EQ(c.getResolution().getWidth(), 1280u);
  EXPECT_EQ(c.getResolution().getHeight(), 720u);
  EXPECT_NEAR(c.getFx(), kTruth[0], 3e-3 * kTruth[0]);
  EXPECT_NEAR(c.getFy(), kTruth[1], 3e-3 * kTruth[1]);
  EXPECT_NEAR(c.getCx(), kTruth[2], 2.0);
  EXPECT_NEAR(c.getCy(), kTruth[3], 2.0);
  EXPECT_NEAR(c.getDistortionParameters().getK1(), kTruth[4], 0.02);
  EXPECT_NEAR(c.getCalibrationError(), 0.1 * std::sqrt(2.0), 0.03) << "least squares: the RMS of the noise";
  const IntrinsicData& b = r.withoutDistortion;
  EXPECT_TRUE(b.getCalibrated());
  EXPECT_FALSE(b.hasDistortion()) << "the start's zero coefficients are kept";
  EXPECT_GT(b.getCalibrationError(), c.getCalibrationError());
  // Every frame of the caller's history carries the last run's camera.
  EXPECT_EQ(s.sfh->getNbrFrames(), 14) << "clean frames all pass the screening";
  for (auto f = s.sfh->framesBegin(kFrameClass); f != s.sfh->framesEnd(kFrameClass); ++f)
    EXPECT_TRUE(f->second.item->getCamera().getIntrinsicData() == c) << f->first;
}

std::string failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const InsufficientData& e) {
    return std::string("InsufficientData: ") + e.what();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

// Synchronous and asynchronous calibrations of the same scene recover the
// true camera; the outcome is taken once, and a new trigger starts afresh.
TEST(CalibrationProcess, RecoversTheTrueCamera) {
  for (const bool synchronous : {true, false}) {
    SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
    Scene s = makeScene(14, 0.1);
    CalibrationProcess process(36, synchronous);
    EXPECT_FALSE(process.getCalibrationResult()) << "idle";
    std::optional<Result> r;
    captureStdout([&] {
      process.triggerCalibration(s.start, s.sfh);
      // Synchronous: the first poll after the trigger has the result.
      r = synchronous ? process.getCalibrationResult() : waitForResult(process);
    });
    ASSERT_TRUE(r);
    expectTrueCamera(*r, s);
    EXPECT_EQ(failureOf([&] { process.getCalibrationResult(); }), "Future is not valid.");

    // Spent: a trigger starts a new calibration (here from the result).
    captureStdout([&] {
      process.triggerCalibration(r->withDistortion, s.sfh);
      r = waitForResult(process);
    });
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->withDistortion.getCalibrated());
  }
}

// The refusals: an empty history, a history whose frames all lack a valid
// camera (they do not enter the working copy), a missing history, and
// frames with no more observations than the minimum. Synchronous mode
// raises from the trigger, asynchronous mode from the poll.
TEST(CalibrationProcess, RefusesWhatCannotBeCalibrated) {
  const std::string noFrames = "InsufficientData: CalibrationProcess: No frames in SparseFrameHistory found";
  struct Case {
    const char* name;
    std::function<std::shared_ptr<SparseFrameHistory>(const Scene&)> history;
    uint32_t minNbFeatures;
    std::string failure;
  };
  const Case cases[] = {
      {"empty history", [](const Scene&) { return std::make_shared<SparseFrameHistory>(); }, 36, noFrames},
      {"no history", [](const Scene&) { return std::shared_ptr<SparseFrameHistory>(); }, 36, noFrames},
      {"no valid camera",
       [](const Scene& s) {
         for (auto f = s.sfh->framesBegin(kFrameClass); f != s.sfh->framesEnd(kFrameClass); ++f)
           f->second.item->getCamera().getExtrinsicData().setValid(false);
         return s.sfh;
       },
       36, noFrames},
      {"54 observations, more than 54 needed", [](const Scene& s) { return s.sfh; }, 54, "Calibration failed"},
  };
  for (const Case& k : cases) {
    for (const bool synchronous : {true, false}) {
      SCOPED_TRACE(std::string(k.name) + (synchronous ? ", synchronous" : ", asynchronous"));
      Scene s = makeScene(3, 0.1);
      CalibrationProcess process(k.minNbFeatures, synchronous);
      const auto history = k.history(s);
      std::string failure;
      captureStdout([&] {
        if (synchronous) {
          failure = failureOf([&] { process.triggerCalibration(s.start, history); });
        } else {
          process.triggerCalibration(s.start, history);
          failure = failureOf([&] { waitForResult(process); });
        }
      });
      EXPECT_EQ(failure, k.failure);
    }
  }
}

// A stop poisons nothing: a stop while no job runs (a reset) leaves the
// next calibration alone, and after a stop that ends a running job a new
// trigger calibrates.
TEST(CalibrationProcess, StopEndsOnlyTheRunningJob) {
  Scene s = makeScene(14, 0.1);
  CalibrationProcess process(36, false);
  process.stop();
  std::optional<Result> r;
  captureStdout([&] {
    process.triggerCalibration(s.start, s.sfh);
    r = waitForResult(process);
  });
  ASSERT_TRUE(r) << "a stop before the trigger no longer fails it";
  expectTrueCamera(*r, s);

  Scene again = makeScene(14, 0.1);
  std::string failure;
  captureStdout([&] {
    process.triggerCalibration(again.start, again.sfh);
    process.stop();
    failure = failureOf([&] { r = waitForResult(process); });
  });
  // Stopped in run A: "Calibration failed"; later: nothing calibrated.
  if (failure.empty()) {
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->withoutDistortion.getCalibrated());
  } else {
    EXPECT_EQ(failure, "Calibration failed");
  }

  Scene third = makeScene(14, 0.1);
  captureStdout([&] {
    process.triggerCalibration(third.start, third.sfh);
    r = waitForResult(process);
  });
  ASSERT_TRUE(r);
  expectTrueCamera(*r, third);
}

// The job holds no pointer to its process: moving the process while the job
// runs is safe, the moved-to process delivers the result and its stop still
// reaches the job; a process destroyed with a running job waits for it.
TEST(CalibrationProcess, MovedWhileRunning) {
  Scene s = makeScene(14, 0.1);
  std::optional<Result> r;
  captureStdout([&] {
    auto first = std::make_unique<CalibrationProcess>(36, false);
    first->triggerCalibration(s.start, s.sfh);
    CalibrationProcess moved(std::move(*first));
    first.reset();
    first = std::make_unique<CalibrationProcess>(std::move(moved));
    r = waitForResult(*first);
  });
  ASSERT_TRUE(r);
  expectTrueCamera(*r, s);

  Scene stopped = makeScene(14, 0.1);
  std::string failure;
  captureStdout([&] {
    CalibrationProcess origin(36, false);
    origin.triggerCalibration(stopped.start, stopped.sfh);
    CalibrationProcess target(std::move(origin));
    target.stop();
    failure = failureOf([&] { r = waitForResult(target); });
  });
  if (failure.empty()) {
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->withoutDistortion.getCalibrated());
  } else {
    EXPECT_EQ(failure, "Calibration failed");
  }

  Scene destroyed = makeScene(14, 0.1);
  captureStdout([&] {
    CalibrationProcess process(36, false);
    process.triggerCalibration(destroyed.start, destroyed.sfh);
  });
  const IntrinsicData& left = destroyed.sfh->framesBegin(kFrameClass)->second.item->getCamera().getIntrinsicData();
  EXPECT_NEAR(left.getFx(), kTruth[0], 3e-3 * kTruth[0]) << "the job ended before its process was gone";
}
