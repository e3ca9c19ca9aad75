// What the edge step costs per frame, reported without a reference (the
// side-by-side with another tracker needs the whole model tracker):
// - one line-model creation, a cache miss: the cube rendered at 1024 pixels
//   through llvmpipe, the edge density filter and the contour extraction;
// - the edge tracker on the rendered plate with 120 control points: the
//   tracking stage alone, and the two initialising stages before it;
// - the whole step on one 640 x 480 frame of the textured box with its line
//   model cached (a cache hit): the tracking stage with validation, the
//   three stages with validation, and, to split the cost, the search with
//   validation alone and the validation alone.
// Run with LP_NUM_THREADS=1 for one core.
#include <benchmark/benchmark.h>

#include <deque>
#include <filesystem>
#include <unistd.h>

#include <opencv2/core.hpp>

#include "EdgeTestScene.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorRendering.h"
#include "EdgeAndDepthTracking/KRVEdgeAndDepthTracker.h"
#include "EdgeAndDepthTracking/KRVEdgeTracker.h"
#include "GLSceneFixtures.h"
#include "TestSupport/KRVTestTexturedBox.h"

using namespace KRV;
using namespace KRV::EdgeAndDepthTracking;

namespace {

void BM_LineModelCreation(benchmark::State& state) {
  cv::setNumThreads(1);
  CorrespondencyCreator::SceneView scene;
  scene.renderModels.addEntry("cube").second.model = ARE::GLTest::cube();
  const Camera camera(EdgeTest::intrinsics640(), EdgeTest::cubePose());
  CorrespondencyCreator::Configuration settings;
  settings.laplaceThreshold = 2.0;
  settings.normalThreshold = 0.95;
  settings.metric = 1000.0f;
  CorrespondencyCreatorRendering creator;
  if (!creator.createCorrespondencies(scene, camera, settings)) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  std::size_t points = 0;
  for (auto _ : state) {
    const auto model = creator.createCorrespondencies(scene, camera, settings);
    points = model ? model->correspondences.size() : 0;
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = double(points);
}

void BM_EdgeTrackerTrack(benchmark::State& state) {
  cv::setNumThreads(1);
  const bool useInit = state.range(0) != 0;
  const EuclideanTransform truth = EdgeTest::pose(0.3, -0.25, 0.2, 0.01, -0.005, 0.5);
  const SimilarityTransform start(EdgeTest::pose(0.33, -0.22, 0.21, 0.013, -0.008, 0.503), 1.0);
  auto image = std::make_shared<ImageGREY>(EdgeTest::renderPlate(truth));
  const std::vector<CameraView> views{{image, image, image, EdgeTest::intrinsics640(), EuclideanTransform::identity()}};
  TrackingConfiguration configuration;
  configuration.lineGradientThreshold = 20.0;
  configuration.minNumOfCorrespondences = 20;
  configuration.metric = 1000.0f;
  std::deque<LineControlPointCorrespondency> points = EdgeTest::plateEdges();
  const std::vector<LineControlPointList> lists{EdgeTest::pointersTo(points)};
  const EdgeTracker tracker;
  for (auto _ : state) {
    const TrackingResult result =
        tracker.track(configuration, views, lists, start, EuclideanTransform::identity(), useInit);
    benchmark::DoNotOptimize(result.pose.isValid());
  }
}

namespace Box = KRV::Testing::TexturedBox;

// One frame of the textured box and a step whose cache holds its line model.
struct BoxStep {
  EdgeAndDepthTracker tracker;
  ModelMap models;
  std::vector<CameraView> views;
  SimilarityTransform start;
  TrackingConfiguration configuration;
  bool ready = false;

  BoxStep() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kw-edge-step-bench" + std::to_string(::getpid()));
    const std::string uri = Box::writeModelFiles(folder);
    auto renderer = Box::Renderer::create(uri);
    if (!renderer) return;
    models = Box::loadModelMap(uri);
    const EuclideanTransform truth = Box::typicalPose();
    ImageRGB colour;
    auto grey = std::make_shared<ImageGREY>();
    renderer->render(truth, colour, grey.get());
    std::filesystem::remove_all(folder);
    views = {{grey, grey, grey, Box::intrinsics(), EuclideanTransform::identity()}};
    start = SimilarityTransform(Box::pose(0.56, -0.49, 0.16, 0.007, -0.003, 0.452), 1.0);
    configuration.metric = 1000.0f;
    configuration.creation.synchronous = true;
    configuration.creation.creator.laplaceThreshold = 2.0;
    configuration.creation.creator.normalThreshold = 0.95;
    configuration.creation.creator.metric = 1000.0f;
    tracker.setCreator(std::make_unique<CorrespondencyCreatorRendering>());
    // The first request renders; later ones at the same pose hit the cache.
    tracker.track(models, views, start, EuclideanTransform::identity(), false, {}, {}, configuration);
    ready = tracker.getCacheSize() == 1;
  }
};

BoxStep& boxStep() {
  static BoxStep step;
  return step;
}

// Arg 0: the tracking stage; 1: the three stages with useInit; 2: the
// search alone (no pose estimation). Each with the validation.
void BM_EdgeAndDepthStep(benchmark::State& state) {
  cv::setNumThreads(1);
  BoxStep& step = boxStep();
  if (!step.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  TrackingConfiguration configuration = step.configuration;
  configuration.disablePoseEstimation = state.range(0) == 2;
  const bool useInit = state.range(0) == 1;
  std::size_t points = 0;
  for (auto _ : state) {
    const TrackingResult result =
        step.tracker.track(step.models, step.views, step.start, EuclideanTransform::identity(), useInit, {}, {},
                           configuration);
    points = result.correspondences ? (*result.correspondences)[0].size() : 0;
    benchmark::DoNotOptimize(result.pose.isValid());
  }
  state.counters["points"] = double(points);
  state.counters["cache"] = double(step.tracker.getCacheSize());
}

// The validation alone, on the correspondences a tracking step left.
void BM_EdgeAndDepthStepValidation(benchmark::State& state) {
  BoxStep& step = boxStep();
  if (!step.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  TrackingResult tracked = step.tracker.track(step.models, step.views, step.start, EuclideanTransform::identity(),
                                              false, {}, {}, step.configuration);
  std::vector<LineControlPointList> lists(1);
  for (auto& p : (*tracked.correspondences)[0]) lists[0].push_back(&p);
  const EdgeTracker validator;
  for (auto _ : state) {
    const TrackingResult result = validator.validate(step.start, tracked.pose, std::nullopt, step.views, lists,
                                                     step.configuration, false);
    benchmark::DoNotOptimize(result.pose.isValid());
  }
}

}  // namespace

BENCHMARK(BM_LineModelCreation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeTrackerTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeAndDepthStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeAndDepthStepValidation)->Unit(benchmark::kMillisecond);
