// What the edge step costs per frame, reported without a reference (the
// side-by-side with another tracker needs the whole model tracker):
// - one line-model creation, a cache miss: the cube rendered at 1024 pixels
//   through llvmpipe, the edge density filter and the contour extraction;
// - the edge tracker on the rendered plate with 120 control points: the
//   tracking stage alone, and the two initialising stages before it.
// Run with LP_NUM_THREADS=1 for one core.
#include <benchmark/benchmark.h>

#include <deque>

#include <opencv2/core.hpp>

#include "EdgeTestScene.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorRendering.h"
#include "EdgeAndDepthTracking/KRVEdgeTracker.h"
#include "GLSceneFixtures.h"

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

}  // namespace

BENCHMARK(BM_LineModelCreation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeTrackerTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
