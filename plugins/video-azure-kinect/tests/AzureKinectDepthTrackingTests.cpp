// The model tracker with depth tracking on the box demo as the simulated
// depth camera sees it (the demo's device folder: colour at 1280 x 720, depth
// in mm from the depth camera 32 mm beside the colour camera and turned by
// 6 degrees), through kwSDK.h only: it meets the demo's accuracy criteria, is
// at least as good as a colour-only run on the same frames, and a depth
// stream biased by +10 mm moves its poses, so the depth reaches the optimiser.

#include <gtest/gtest.h>

#if defined(KW_TEST_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <opencv2/imgcodecs.hpp>

#include "kwHostCriteria.h"
#include "kwHostPoses.h"
#include "kwHostSdkPose.h"
#include "kwSDK.h"

namespace fs = std::filesystem;

namespace {

// Few frames under the sanitizers; the folder holds 20.
#if defined(KW_TEST_SANITIZED)
constexpr int kFrames = 3;
#else
constexpr int kFrames = 20;
#endif

std::string demoFolder() {
  const char* demo = std::getenv("KW_DEMO_DIR");
  return demo ? demo : KW_DEMO_DATA_DIR;
}

struct FrameState {
  int states = 0;
  kwHostState state = kwHostState_Lost;
  bool hasPose = false;
  kwHostPose pose{};
};

void recordState(const char* json, void* data) {
  auto* f = static_cast<FrameState*>(data);
  ++f->states;
  f->state = kwHostStateFromJson(json);
}

void recordPose(kwExtrinsicDataWrapper* pose, void* data) {
  auto* f = static_cast<FrameState*>(data);
  f->hasPose = kwHostPoseFromSdk(pose, &f->pose) != 0;
}

struct Answer {
  bool called = false;
  std::string error;
};

void keepAnswer(const char* error, const char*, void* data) {
  auto* a = static_cast<Answer*>(data);
  a->called = true;
  a->error = error ? error : "";
}

struct TrackingRun {
  std::vector<kwHostFrame> frames;
  kwHostSummary summary{};
  double meanT[3] = {0, 0, 0};  // mm, over the tracked frames
};

// The demo's configuration without its auto-init, with its input replaced by the depth camera on
// `deviceFolder`, run for kFrames frames on a synchronous worker.
TrackingRun track(const std::string& deviceFolder, bool useDepth, const std::vector<kwHostPose>& truth) {
  setenv("KW_SIMULATED_DEPTH_CAMERAS", deviceFolder.c_str(), 1);
  const std::string demoConfig = demoFolder() + "/boxTracker.json";
  Json::Value root;
  std::ifstream in(demoConfig);
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors)) << errors;
  root["tracker"]["parameters"]["useDepthTracking"] = useDepth;
  // Every run starts from the demo's init pose: without the auto-init the
  // runs neither build its templates nor touch the demo's cache folder.
  root["tracker"]["parameters"].removeMember("autoInit");
  root["tracker"]["parameters"].removeMember("workSpaceDefinition");
  Json::Value input;
  input["type"] = "azureKinect";
  input["name"] = "kinect";
  input["data"] = Json::Value(Json::objectValue);
  root["inputs"] = Json::Value(Json::arrayValue);
  root["inputs"].append(input);
  Json::Value command;
  command["name"] = "createTrackerFromString";
  command["param"]["str"] = Json::writeString(Json::StreamWriterBuilder(), root);
  // The demo's "project-dir:" URIs (model, auto-init cache) resolve beside it.
  command["param"]["fakeFilename"] = demoConfig;

  TrackingRun run;
  kwWorker* worker = kwNew_SyncWorker();
  FrameState current;
  kwWorker_AddTrackingStateListener(worker, recordState, &current);
  kwWorker_AddExtrinsicDataListener(worker, recordPose, &current);
  kwWorker_Start(worker);
  Answer answer;
  kwWorker_ProcessJsonCommandSync(worker, Json::writeString(Json::StreamWriterBuilder(), command).c_str(), keepAnswer,
                                  &answer);
  EXPECT_TRUE(answer.called);
  EXPECT_EQ(answer.error, "");
  kwWorker_ProcessJsonCommandSync(worker, "{\"name\":\"runTracking\"}", nullptr, nullptr);
  int tracked = 0;
  for (int i = 0; i < kFrames && answer.error.empty(); ++i) {
    current = FrameState();
    kwWorker_RunOnceSync(worker);
    kwWorker_PollEvents(worker);
    kwWorker_ProcessCallbacks(worker);
    kwHostFrame f{current.states ? current.state : kwHostState_Lost, NAN, NAN};
    if (current.hasPose) kwHostPoseError(&current.pose, &truth[size_t(i)], &f.translationError, &f.rotationError);
    if (f.state == kwHostState_Tracked && current.hasPose) {
      for (int k = 0; k < 3; ++k) run.meanT[k] += current.pose.t[k];
      ++tracked;
    }
    run.frames.push_back(f);
  }
  for (double& t : run.meanT) t = tracked ? t / tracked : 0.0;
  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
  // The demo's limits over the frames run (all show the whole box).
  // The start is reported critical until the next frame holds it, so the
  // share counts the frames after the first.
  kwHostCriteria criteria = kwHostSequenceCriteria(5.0, 5.0, 0.9 * (kFrames - 1) / kFrames);
  criteria.maxMeanTranslation = 2.0;
  criteria.maxMeanRotation = 2.0;
  kwHostEvaluate(&criteria, run.frames.data(), int(run.frames.size()), &run.summary);
  char text[256];
  kwHostFormatSummary(&run.summary, text, sizeof text);
  std::printf("%s, depth %s: %s; mean t (%.3f, %.3f, %.3f) mm\n", deviceFolder.c_str(), useDepth ? "on" : "off", text,
              run.meanT[0], run.meanT[1], run.meanT[2]);
  return run;
}

// A copy of the device folder with every measured depth raised by `mm`.
std::string biasedCopy(const std::string& folder, int mm) {
  const fs::path out = fs::temp_directory_path() / ("kwDepthBias" + std::to_string(getpid()));
  fs::remove_all(out);
  fs::create_directories(out / "depth");
  fs::copy(folder + "/colour", out / "colour", fs::copy_options::recursive);
  fs::copy_file(folder + "/device.json", out / "device.json");
  for (const auto& entry : fs::directory_iterator(folder + "/depth")) {
    cv::Mat depth = cv::imread(entry.path().string(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(depth.type(), CV_16UC1) << entry.path();
    for (int y = 0; y < depth.rows; ++y)
      for (int x = 0; x < depth.cols; ++x)
        if (uint16_t& d = depth.at<uint16_t>(y, x); d) d = uint16_t(d + mm);
    EXPECT_TRUE(cv::imwrite((out / "depth" / entry.path().filename()).string(), depth));
  }
  return out.string();
}

// The depth path follows the demo's 5 mm per frame because the feature
// prediction seeded on its pose hands it a start close to the truth, and
// its robust refinement reweights rather than following the negative
// curvature of the Geman-McClure loss beyond half a millimetre.
TEST(AzureKinectDepthTracking, DepthFramesReachTheModelTracker) {
  const std::string device = demoFolder() + "/depthCamera";
  if (!fs::exists(device + "/device.json")) GTEST_SKIP() << "the box demo's depth camera folder is not there";
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  std::vector<kwHostPose> truth(100);
  char error[256];
  const int count = kwHostReadPoseFile((demoFolder() + "/groundTruth.txt").c_str(), truth.data(), int(truth.size()),
                                       error, sizeof error);
  ASSERT_GE(count, kFrames) << error;

  const TrackingRun depth = track(device, true, truth);
  EXPECT_TRUE(depth.summary.passed) << depth.summary.failure;

  const TrackingRun colour = track(device, false, truth);
  EXPECT_GE(depth.summary.tracked, colour.summary.tracked);
  EXPECT_LE(depth.summary.meanTranslation, 1.1 * colour.summary.meanTranslation);
  EXPECT_LE(depth.summary.meanRotation, 1.1 * colour.summary.meanRotation);

  const std::string biasedFolder = biasedCopy(device, 10);
  const TrackingRun biased = track(biasedFolder, true, truth);
  fs::remove_all(biasedFolder);
  const double shift = std::hypot(biased.meanT[0] - depth.meanT[0], biased.meanT[1] - depth.meanT[1],
                                  biased.meanT[2] - depth.meanT[2]);
  EXPECT_GT(shift, 1.0) << "a +10 mm depth bias left the mean tracked translation in place";
#if defined(KW_TEST_ASAN)
  // The software rasteriser leaks a few blocks when the worker's rendering
  // context is torn down; the leak check runs before that.
  __lsan_do_leak_check();
#endif
}

}  // namespace
