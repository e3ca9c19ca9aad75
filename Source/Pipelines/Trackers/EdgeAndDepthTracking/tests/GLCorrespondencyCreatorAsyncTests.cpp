// The rendering creator behind the background line-model creation: the
// request answers at once while the task renders on its own thread, and a
// later request answers what was rendered.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorAsync.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorRendering.h"
#include "EdgeTestScene.h"
#include "GLSceneFixtures.h"

using namespace KRV;
using namespace KRV::EdgeAndDepthTracking;
using namespace std::chrono_literals;

TEST(CorrespondencyCreatorAsyncRendering, RequestAnswersAtOnceAndLaterTheRenderedLineModels) {
  CorrespondencyCreator::SceneView scene;
  ModelEntry& entry = scene.renderModels.addEntry("cube").second;
  entry.model = ARE::GLTest::cube();
  const uint32_t cubeID = entry.id.getID();
  // Two views a few degrees apart, each outside the other's tolerance.
  scene.cameras.emplace_back(EdgeTest::intrinsics640(), EdgeTest::cubePose());
  scene.cameras.emplace_back(EdgeTest::intrinsics640(), EdgeTest::pose(0.5, -0.4, 0.1, 0.0, 0.0, 0.5));

  CorrespondencyCreatorAsync::Configuration config;
  config.creator.laplaceThreshold = 2.0;
  config.creator.normalThreshold = 0.95;
  config.creator.metric = 1000.0f;
  config.creator.lineModelRenderSize = 512;
  config.creator.sampleDensity = 4;
  config.cache.rotationTolerance = 5.0;
  config.cache.positionTolerance = 0.05;

  CorrespondencyCreatorAsync async;
  async.setCreator(std::make_unique<CorrespondencyCreatorRendering>());

  // The first request answers without waiting for the renders: empty line
  // models, one per view. (A wall-clock limit would fail on a busy machine.)
  const auto first = async.createCorrespondencies(scene, config);
  ASSERT_EQ(first.size(), 2u);
  for (const auto& model : first) EXPECT_TRUE(model.correspondences.empty());

  std::vector<CorrespondencyCreator::TrackingCorrespondencies> later;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  do {
    std::this_thread::sleep_for(5ms);
    later = async.createCorrespondencies(scene, config);
  } while (async.getCacheSize() < 2 && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(async.getCacheSize(), 2) << "no OpenGL device, or the task never finished";
  for (std::size_t v = 0; v < later.size(); ++v) {
    SCOPED_TRACE(v);
    EXPECT_GT(later[v].correspondences.size(), 40u);
    EXPECT_EQ(later[v].camera.getExtrinsicData(), scene.cameras[v].getExtrinsicData());
  }
  EXPECT_EQ(async.getModelIDs(), (std::set<uint32_t>{cubeID}));

  // A later task runs on another thread with the same creator.
  CorrespondencyCreator::SceneView next = scene;
  next.cameras = {Camera(EdgeTest::intrinsics640(), EdgeTest::pose(0.3, -0.6, 0.1, 0.0, 0.0, 0.5))};
  do {
    std::this_thread::sleep_for(5ms);
    later = async.createCorrespondencies(next, config);
  } while (async.getCacheSize() < 3 && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(async.getCacheSize(), 3);
  EXPECT_GT(later[0].correspondences.size(), 40u);
}
