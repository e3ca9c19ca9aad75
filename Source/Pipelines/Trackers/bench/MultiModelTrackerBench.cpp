// One frame of the multi-model tracker with 1, 2, 4 and 8 root anchors, each
// a copy of the same small box tracker, over a render of the textured box
// close to the anchors' initial pose, so that every anchor really tracks.
// The anchors track inline ("synchronous"), each on its own task of the
// node's pool, so the time per frame shows how the anchors of one frame
// scale over the pool's threads. Warm-up frames run first: the measured
// frames are steady-state tracking with the line models already cached.
//
// Nobody would pick another library for a forest of model trackers, so this
// benchmark stands alone, without a _Reference pair. The counter "scaling"
// is the time per frame over that of one anchor (the /1 run, which runs
// first); "perAnchor" is the time per frame divided by the anchor count;
// "cpuPerAnchor" is the processor time of the whole process per frame and
// anchor, so that it grows when anchors slow each other down, and
// "faultsPerFrame" counts the page faults of the measured frames.
// The node's pool has one worker per hardware thread, so up to 8 anchors run
// at once on a machine with 8 or more; `taskset -c 0-7` limits a larger
// machine to 8 cores.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <json/value.h>

#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImage.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "Trackers/KRVMultiModelTracker_v1.h"

namespace {

using namespace KRV;
namespace Box = Testing::TexturedBox;

constexpr int kWarmUpFrames = 5;

// The box files in a private folder under the temporary folder, removed at exit.
class BoxScene {
 public:
  BoxScene() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kw_multi_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    Box::ModelFileOptions options;
    options.textureCell = 64;
    objUri_ = Box::writeModelFiles(folder_, options);
    std::unique_ptr<Box::Renderer> renderer = Box::Renderer::create(objUri_, 1);
    if (!renderer) return;
    ImageRGB colour;
    frame_ = std::make_shared<ImageGREY>();
    renderer->render(Box::typicalPose(), colour, frame_.get());
  }
  ~BoxScene() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  /// Null when no OpenGL device could render the frame.
  const std::shared_ptr<ImageGREY>& frame() const { return frame_; }

  /// One box tracker: the model in metres, tracking inline, its initial pose
  /// 2 mm beside the rendered one.
  Json::Value anchorParameters() const {
    ModelTrackerConfig config;
    config.metric = 1000.0f;
    config.synchronous = true;
    NamedModelPropertiesUpdate box;
    box.name = "box";
    box.uri = objUri_;
    config.models = {box};
    config.initPose = Box::pose(0.0, 0.0, 0.0, 0.002, 0.0, 0.0) * Box::typicalPose();
    return config.toNonDefaultJson();
  }

 private:
  std::filesystem::path folder_;
  std::string objUri_;
  std::shared_ptr<ImageGREY> frame_;
};

const BoxScene& scene() {
  static const BoxScene instance;
  return instance;
}

std::unique_ptr<MultiModelTracker_v1> makeTracker(int anchorCount) {
  Json::Value configuration;
  Json::Value& parameters = configuration["parameters"];
  const Json::Value anchorParameters = scene().anchorParameters();
  for (int i = 0; i < anchorCount; ++i) {
    Json::Value anchor;
    anchor["name"] = "box" + std::to_string(i);
    anchor["parameters"] = anchorParameters;
    parameters["anchors"].append(anchor);
  }
  auto tracker = std::make_unique<MultiModelTracker_v1>();
  tracker->setName("multi");
  tracker->load(configuration);
  tracker->init();
  const auto intrinsic = std::make_shared<IntrinsicDataPerspective>(Box::intrinsics());
  tracker->setIntrinsic(intrinsic);
  tracker->setIntrinsicDisplay(intrinsic);
  return tracker;
}

// The process's minor page faults (memory handed back to the system and
// touched again) and its processor time in seconds, all threads together.
struct ProcessUsage {
  long minorFaults = 0;
  double cpuSeconds = 0.0;
};

ProcessUsage processUsage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  return {usage.ru_minflt, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

bool everyAnchorTracks(const MultiModelTracker_v1& tracker) {
  for (const auto& [name, anchor] : tracker.anchors())
    if (anchor->result.trackingState.state != 0) return false;
  return true;
}

void BM_MultiModelTracker(benchmark::State& state) {
  static double oneAnchorSeconds = 0.0;  // per frame, set by the /1 run
  const int anchorCount = static_cast<int>(state.range(0));
  const std::shared_ptr<ImageGREY>& frame = scene().frame();
  if (!frame) {
    state.SkipWithError("no OpenGL device to render the box");
    return;
  }
  std::unique_ptr<MultiModelTracker_v1> tracker = makeTracker(anchorCount);
  for (int i = 0; i < kWarmUpFrames; ++i) {
    tracker->setImage(frame);
    tracker->apply();
  }
  if (!everyAnchorTracks(*tracker)) {
    state.SkipWithError("an anchor does not track the box after the warm-up frames");
    return;
  }

  double seconds = 0.0;
  const ProcessUsage before = processUsage();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    tracker->setImage(frame);
    tracker->apply();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (!everyAnchorTracks(*tracker)) {
    state.SkipWithError("an anchor lost the box while measured");
    return;
  }
  const ProcessUsage after = processUsage();
  const double frames = static_cast<double>(state.iterations());
  const double perFrame = seconds / frames;
  state.counters["faultsPerFrame"] =
      benchmark::Counter(static_cast<double>(after.minorFaults - before.minorFaults) / frames);
  state.counters["cpuPerAnchor"] = benchmark::Counter((after.cpuSeconds - before.cpuSeconds) / frames / anchorCount);
  if (anchorCount == 1) oneAnchorSeconds = perFrame;
  state.counters["perAnchor"] = benchmark::Counter(perFrame / anchorCount);
  if (oneAnchorSeconds > 0.0) state.counters["scaling"] = benchmark::Counter(perFrame / oneAnchorSeconds);
}
BENCHMARK(BM_MultiModelTracker)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

}  // namespace
