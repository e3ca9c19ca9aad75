#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ARE/ARERenderer.h"
#include "ARE/opengl/GLDevice.h"
#include "GLSceneFixtures.h"
#include "GLTestLog.h"

#if defined(__SANITIZE_ADDRESS__)
#define KW_MEASURE_LIVE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KW_MEASURE_LIVE_HEAP 1
#endif
#endif
#ifdef KW_MEASURE_LIVE_HEAP
// The sanitizer runtime's count of the bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace ARE;

namespace {

std::vector<float> renderEdges(PlainEdgeRenderer& renderer, const std::vector<Model>& models, int pose) {
  GLTest::Camera camera = GLTest::cameraLookingAtOrigin(0.5f, 0.3f + 0.1f * pose, 0.5f);
  camera.width = 160, camera.height = 120, camera.cx = 80, camera.cy = 60, camera.fx = camera.fy = 150;
  renderer.setViewMatrix(camera.view());
  renderer.setProjectionMatrix(camera.projection());
  renderer.clearColor[3] = 10;
  std::vector<ModelID> ids;
  for (size_t i = 0; i < models.size(); ++i) ids.emplace_back(static_cast<uint32_t>(i + 1));
  renderer.render(models, ids);
  const float* edge = renderer.getEdgeDepth();
  const float* nd = renderer.getNormalsAndDepth();
  std::vector<float> result(edge, edge + 160 * 120);
  result.insert(result.end(), nd, nd + 160 * 120 * 4);
  return result;
}

// The memory in use: under the address sanitizer the live heap (freed memory
// waits in its quarantine and still counts as resident), otherwise the
// resident set.
size_t memoryInUse() {
#ifdef KW_MEASURE_LIVE_HEAP
  return __sanitizer_get_current_allocated_bytes();
#endif
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

TEST(GLDeviceLifecycle, FourThreadsRenderTheSameImagesAsOne) {
  const std::vector<Model> models = {GLTest::cube()};
  std::vector<std::vector<float>> expected;
  {
    auto renderer = PlainEdgeRenderer::create(160, 120, false);
    for (int pose = 0; pose < 3; ++pose) expected.push_back(renderEdges(*renderer, models, pose));
  }
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread has its own models too: records are not shared between
      // concurrent renders.
      const std::vector<Model> own = {GLTest::cube()};
      auto renderer = PlainEdgeRenderer::create(160, 120, false);
      for (int round = 0; round < 3; ++round)
        for (int pose = 0; pose < 3; ++pose) mismatches[t] += renderEdges(*renderer, own, pose) != expected[pose];
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(GLDeviceLifecycle, ResetMakesANewDeviceWhileOldRenderersKeepRendering) {
  GLTest::CapturedLog log;
  std::shared_ptr<Device> before = Device::get(0);
  auto old = PlainEdgeRenderer::create(160, 120, false);
  std::vector<Model> models = {GLTest::cube()};
  const std::vector<float> image = renderEdges(*old, models, 1);

  Device::reset();
  auto fresh = PlainEdgeRenderer::create(160, 120, false);
  std::shared_ptr<Device> after = Device::get(0);
  EXPECT_NE(before, after);
  before.reset();

  // The old renderer still holds its device; the models' GPU items were made
  // by it.
  EXPECT_EQ(renderEdges(*old, models, 1), image);
  // Fresh records drawn by the new device's renderer.
  const std::vector<Model> freshModels = {GLTest::cube()};
  EXPECT_EQ(renderEdges(*fresh, freshModels, 1), image);
  // The models may outlive the device that made their GPU items.
  old.reset();
  models.clear();
  EXPECT_TRUE(log.messages().empty());
  for (const auto& m : log.messages()) ADD_FAILURE() << m.text;
}

TEST(GLDeviceLifecycle, ModelsDrawnBeforeAResetDrawTheSameWithTheNewDevice) {
  GLTest::CapturedLog log;
  auto old = PlainEdgeRenderer::create(160, 120, false);
  std::vector<Model> models = {GLTest::cube()};
  const std::vector<float> image = renderEdges(*old, models, 2);

  // The new device's renderer needs buffers of its own context for the same
  // records; the old renderer keeps drawing with its own.
  Device::reset();
  auto fresh = PlainEdgeRenderer::create(160, 120, false);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(renderEdges(*fresh, models, 2), image) << round;
    EXPECT_EQ(renderEdges(*old, models, 2), image) << round;
  }
  // Changed records upload to every device's items.
  models[0].children[0]->shape->setVertices(GLTest::boxShape(Eigen::Vector3f::Constant(-0.04f),
                                                             Eigen::Vector3f::Constant(0.04f))->getVertices());
  const std::vector<float> smaller = renderEdges(*fresh, models, 2);
  EXPECT_NE(smaller, image);
  EXPECT_EQ(renderEdges(*old, models, 2), smaller);

  // The old device goes with its last renderer; its items are dropped when
  // the records are next drawn.
  old.reset();
  EXPECT_EQ(renderEdges(*fresh, models, 2), smaller);
  for (const auto& m : log.messages()) ADD_FAILURE() << m.text;
}

TEST(GLDeviceLifecycle, CreatingAndDestroyingRenderersKeepsMemoryFlat) {
  const std::vector<Model> models = {GLTest::cube()};
  auto cycle = [&](int count) {
    for (int i = 0; i < count; ++i) {
      auto renderer = PlainEdgeRenderer::create(64, 48, i % 2 == 0);
      ASSERT_TRUE(renderer);
      // Every new program is compiled for the CPU on its first draw, which
      // takes long: some of them render.
      if (i % 50 == 0) {
        renderer->render(models, {ModelID(1)});
        ASSERT_NE(renderer->getEdgeDepth(), nullptr);
      }
    }
  };
  cycle(50);
  const size_t start = memoryInUse();
  cycle(950);
  const size_t end = memoryInUse();
  // A renderer holds about 70 kB of targets at this size: 950 leaked ones
  // would add over 60 MB.
  EXPECT_LT(end, start + 24u * 1024 * 1024) << start << " → " << end;
}

// Without EGL every factory returns null and logs why; checked in a child
// process, since the EGL dispatch reads its vendor list once per process.
TEST(GLDeviceLifecycle, WithoutEGLFactoriesReturnNull) {
  if (std::getenv("KW_ARE_NO_EGL_CHILD")) {
    GLTest::CapturedLog log;
    EXPECT_FALSE(ColorRenderer::create(8, 8));
    EXPECT_FALSE(DepthRenderer::create(8, 8));
    EXPECT_FALSE(UVRenderer::create(8, 8));
    EXPECT_FALSE(PlainEdgeRenderer::create(8, 8, false));
    EXPECT_FALSE(OccludingEdgeRenderer::create(8, 8, true));
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 5u);
    for (const auto& m : messages) {
      EXPECT_EQ(m.level, 1u);
      EXPECT_EQ(m.text.rfind("Could not create a renderer: Could not create an off-screen OpenGL context: EGL_", 0), 0u)
          << m.text;
    }
    try {
      GLDevice device(OpenGLESVersion::Desktop);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      const std::string text = error.what();
      EXPECT_EQ(text.rfind("Could not create an off-screen OpenGL context: EGL_", 0), 0u) << text;
    }
    return;
  }
  const std::string command =
      "KW_ARE_NO_EGL_CHILD=1 __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl_vendor.json /proc/" +
      std::to_string(getpid()) + "/exe --gtest_filter=GLDeviceLifecycle.WithoutEGLFactoriesReturnNull";
  EXPECT_EQ(std::system(command.c_str()), 0);
}
