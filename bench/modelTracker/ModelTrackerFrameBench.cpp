// One steady-state tracked frame of the textured box at 640 x 480 on one
// thread, both trackers on the same frames: the OpenCV-drawn orbit of the
// box (WarpedBox::orbit, 50 frames). Each starts from the true pose of frame
// 0 and tracks up to frame 24; each iteration then tracks frame 25 and frame
// 24 in turn, so that every timed call sees one frame's motion from the
// image before (and our line model rendered for them stays cached).
// Ours is the model-tracker pipeline with the demo tracker configuration
// (synchronous, KLT prediction on); the renderer gets one rasteriser thread
// (LP_NUM_THREADS=1) unless the environment sets another count. The
// reference is ViSP's vpMbGenericTracker (EDGE_TRACKER | KLT_TRACKER,
// default settings) on one thread.
// BM_ModelTrackerSequence times every frame of the rendered demo sequence
// with the auto-init on (its templates read from the demo's cache), in two
// groups: frames tracked on from the frame before (line-model creation
// included) and frames searched for the lost box. It has no reference: ViSP
// finds too few KLT features on the rendered demo to track it.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaoModel.h"
#include "PipelineFrameTracker.h"
#include "SequenceReader.h"
#include "SideBySideTable.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "TestSupport/KRVTestWarpedBox.h"
#include "ViSPReferenceTracker.h"

using namespace KRV;
using namespace KRV::Bench;
using namespace KRV::Testing;

namespace {

constexpr unsigned kSteadyFrame = 24;

// One rasteriser thread for our renders, unless the caller chose otherwise;
// set before any render context exists.
const bool kOneRasteriserThread = (setenv("LP_NUM_THREADS", "1", 0), true);

/// ViSP at steady state on the orbit, made once: the benchmark function runs
/// several times while the iteration count is found, and the tracking
/// continues across the runs.
struct ReferenceFixture {
  std::vector<Testing::GroundTruthPose> orbit = WarpedBox::orbit(50);
  std::unique_ptr<ViSPReferenceTracker> tracker;
  std::shared_ptr<const ViSP::GreyImage> frames[2];
  size_t iteration = 0;

  ReferenceFixture() {
    ViSP::useOneThread();
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("kw_trackerbench_" + std::to_string(::getpid()));
    const std::string caoFile = (scratch / "box.cao").string();
    writeCaoFile(TexturedBox::writeModelFiles(scratch), caoFile);
    tracker = std::make_unique<ViSPReferenceTracker>(caoFile, TexturedBox::intrinsics());
    std::filesystem::remove_all(scratch);
    tracker->start(WarpedBox::draw(orbit[0].cameraFromModel), orbit[0].cameraFromModel);
    for (unsigned i = 0; i <= kSteadyFrame; ++i) tracker->track(WarpedBox::draw(orbit[i].cameraFromModel));
    frames[0] = ViSP::convertBGR(WarpedBox::draw(orbit[kSteadyFrame + 1].cameraFromModel));
    frames[1] = ViSP::convertBGR(WarpedBox::draw(orbit[kSteadyFrame].cameraFromModel));
  }
};

void BM_ModelTrackerFrame_Reference(benchmark::State& state) {
  static ReferenceFixture fixture;
  size_t lost = 0;
  double translationMm = 0;
  for (auto _ : state) {
    const size_t which = fixture.iteration++ & 1;
    const auto pose = fixture.tracker->track(*fixture.frames[which]);
    if (!pose) {
      ++lost;
      continue;
    }
    translationMm = poseError(*pose, fixture.orbit[kSteadyFrame + 1 - which].cameraFromModel).translationMm;
  }
  if (lost) state.SkipWithError("ViSP lost the box during the benchmark");
  // The last frame's error, so that a reference that drifted shows.
  state.counters["t_err_mm"] = translationMm;
}
BENCHMARK(BM_ModelTrackerFrame_Reference)->Unit(benchmark::kMillisecond);

/// The demo configuration as a steady tracked frame runs by default: with
/// the feature-point prediction and the tracking (not initialising) edge
/// search, whatever the demo itself chooses.
ModelTrackerConfig steadyFrameConfig() {
  ModelTrackerConfig config = demoTrackerConfig(KW_DEMO_DATA_DIR);
  const ModelTrackerConfig defaults;
  config.useKLTPrediction = defaults.useKLTPrediction;
  config.maxReinitQuality = defaults.maxReinitQuality;
  return config;
}

/// The frames of the reference's orbit as a sequence our tracker reads:
/// written as the image-sequence source stores them and read back.
Sequence orbitSequence() {
  // A private folder of its own (mkdtemp), removed again once read.
  std::string pattern = (std::filesystem::temp_directory_path() / "kw_trackerbench_orbit_XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder for the orbit frames");
  const std::filesystem::path scratch(pattern);
  std::vector<Testing::GroundTruthPose> poses = WarpedBox::orbit(50);
  poses.resize(kSteadyFrame + 2);
  WarpedBox::writeSequence(scratch, poses);
  Sequence sequence = readSequence(scratch, scratch / "groundTruth.txt", kSteadyFrame + 2);
  std::filesystem::remove_all(scratch);
  return sequence;
}

/// Our tracker at steady state on the same orbit, made once for the same
/// reason as the reference's.
struct PipelineFixture {
  Sequence sequence = orbitSequence();
  PipelineFrameTracker tracker{steadyFrameConfig()};
  CameraFrameReference frames[2];
  size_t iteration = 0;

  PipelineFixture() {
    tracker.start(sequence, sequence.frames.front().truth);
    for (unsigned i = 0; i <= kSteadyFrame; ++i) tracker.track(sequence.frames[i]);
    frames[0] = tracker.convert(sequence.frames[kSteadyFrame + 1].image);
    frames[1] = tracker.convert(sequence.frames[kSteadyFrame].image);
  }
};

void BM_ModelTrackerFrame(benchmark::State& state) {
  static PipelineFixture fixture;
  size_t lost = 0;
  double translationMm = 0;
  for (auto _ : state) {
    const size_t which = fixture.iteration++ & 1;
    const auto pose = fixture.tracker.track(fixture.frames[which]);
    if (!pose || fixture.tracker.lastResult().status != TrackingStatus::Tracked) {
      ++lost;
      continue;
    }
    translationMm = poseError(*pose, fixture.sequence.frames[kSteadyFrame + 1 - which].truth).translationMm;
  }
  if (lost) state.SkipWithError("our tracker did not track the box in every frame of the benchmark");
  state.counters["t_err_mm"] = translationMm;
}
BENCHMARK(BM_ModelTrackerFrame)->Unit(benchmark::kMillisecond);

void BM_ModelTrackerSequence(benchmark::State& state) {
  static const Sequence sequence = readSequence(std::filesystem::path(KW_DEMO_DATA_DIR) / "sequence",
                                                std::filesystem::path(KW_DEMO_DATA_DIR) / "groundTruth.txt", 100000);
  static PipelineFrameTracker tracker{demoTrackerConfig(KW_DEMO_DATA_DIR, true)};
  // The frames take the calibration the tracker starts with.
  tracker.start(sequence, sequence.frames.front().truth);
  std::vector<CameraFrameReference> frames;
  for (const SequenceFrame& frame : sequence.frames) frames.push_back(tracker.convert(frame.image));
  size_t trackedFrames = 0, searchingFrames = 0, lostFrames = 0;
  double trackedMs = 0, searchingMs = 0, searchingMaxMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tracker.start(sequence, sequence.frames.front().truth);
    state.ResumeTiming();
    bool searching = false;
    for (const CameraFrameReference& frame : frames) {
      const auto begin = std::chrono::steady_clock::now();
      tracker.track(frame);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
      if (searching) {
        ++searchingFrames;
        searchingMs += ms;
        searchingMaxMs = std::max(searchingMaxMs, ms);
      } else {
        ++trackedFrames;
        trackedMs += ms;
      }
      // The step after a lost frame searches for the box.
      searching = tracker.lastResult().status == TrackingStatus::NoPose;
      if (searching) ++lostFrames;
    }
  }
  state.counters["tracked_frames"] = double(trackedFrames) / double(state.iterations());
  state.counters["tracked_mean_ms"] = trackedFrames ? trackedMs / double(trackedFrames) : 0.0;
  state.counters["searching_frames"] = double(searchingFrames) / double(state.iterations());
  state.counters["searching_mean_ms"] = searchingFrames ? searchingMs / double(searchingFrames) : 0.0;
  state.counters["searching_max_ms"] = searchingMaxMs;
  state.counters["lost_frames"] = double(lostFrames) / double(state.iterations());
}
// One pass over the sequence is the measurement.
BENCHMARK(BM_ModelTrackerSequence)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
