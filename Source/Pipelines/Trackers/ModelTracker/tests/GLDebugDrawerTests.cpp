// The debug drawer on the textured box: the line model the rendering creator
// makes for a tracked pose, drawn at that pose, lies on the silhouette of the
// box the engine renders there.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorRendering.h"
#include "ModelTracker/KRVDebugDrawer.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

using namespace KRV;
namespace Box = KRV::Testing::TexturedBox;

namespace {

class DebugDrawerOnTheBox : public Testing::ScratchFolderTest {
 protected:
  DebugDrawerOnTheBox() : ScratchFolderTest("kw-debug-drawer") {}
};

EdgeAndDepthTracking::CorrespondencyCreator::Configuration creatorSettings() {
  EdgeAndDepthTracking::CorrespondencyCreator::Configuration c;
  c.laplaceThreshold = 2.0;
  c.normalThreshold = 0.95;
  c.metric = 1000.0f;  // the box is modelled in metres
  c.lineModelRenderSize = 1024;
  c.sampleDensity = 4;
  return c;
}

// A pixel of the silhouette: partly covered, or covered beside an uncovered
// 4-neighbour.
std::vector<bool> silhouette(const ImageGREY& coverage) {
  const int w = int(coverage.getWidth()), h = int(coverage.getHeight());
  const auto at = [&](int x, int y) { return int(coverage.getPixels()[size_t(y) * size_t(w) + size_t(x)].value); };
  std::vector<bool> outline(size_t(w * h), false);
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const int c = at(x, y);
      if (c == 0) continue;
      outline[size_t(y * w + x)] =
          c < 255 || at(x - 1, y) == 0 || at(x + 1, y) == 0 || at(x, y - 1) == 0 || at(x, y + 1) == 0;
    }
  return outline;
}

// True when a set pixel of `mask` lies within one pixel (8-neighbourhood) of (x, y).
bool near(const std::vector<bool>& mask, int w, int h, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int u = x + dx, v = y + dy;
      if (u >= 0 && v >= 0 && u < w && v < h && mask[size_t(v * w + u)]) return true;
    }
  return false;
}

TEST_F(DebugDrawerOnTheBox, LineModelLiesOnTheRenderedSilhouette) {
  const std::string uri = Box::writeModelFiles(dir);
  auto renderer = Box::Renderer::create(uri);
  if (!renderer) GTEST_SKIP() << "no OpenGL device";

  EdgeAndDepthTracking::CorrespondencyCreator::SceneView scene;
  scene.renderModels = Box::loadModelMap(uri);
  EdgeAndDepthTracking::CorrespondencyCreatorRendering creator;
  DebugDrawer::Configuration drawing;
  drawing.setEnabled(true);
  drawing.setLineWidth(1);
  const CorrespondencyStatisticsStore results;

  // Facing the camera, straight and turned about the optical axis: only the
  // near face shows, so its whole outline is the silhouette.
  for (const EuclideanTransform& pose : {Box::pose(0, 0, 0, 0, 0, 0.5), Box::pose(0, 0, 0.35, 0.01, -0.006, 0.45)}) {
    const Camera camera(Box::intrinsics(), pose);
    scene.cameras = {camera};
    const auto lineModel = creator.createCorrespondencies(scene, camera, creatorSettings());
    ASSERT_TRUE(lineModel);
    ASSERT_GT(lineModel->correspondences.size(), 40u);

    ImageRGB colour;
    ImageGREY coverage;
    renderer->render(pose, colour, nullptr, &coverage);
    const std::vector<bool> outline = silhouette(coverage);

    const auto image = DebugDrawer::drawLineModel(drawing, lineModel->correspondences, results, Box::intrinsics(),
                                                  pose, 0);
    ASSERT_EQ(image->getWidth(), Box::kWidth);
    ASSERT_EQ(image->getHeight(), Box::kHeight);
    const int w = int(Box::kWidth), h = int(Box::kHeight);
    std::vector<bool> drawn(size_t(w * h), false);
    size_t drawnCount = 0, offSilhouette = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const PixelRGBA p = image->getPixels()[size_t(y * w + x)];
        if (p.a == 0) continue;
        EXPECT_TRUE(p.r == 0 && p.g == 255 && p.b == 0 && p.a == 255) << x << ", " << y;
        drawn[size_t(y * w + x)] = true;
        ++drawnCount;
        if (!near(outline, w, h, x, y)) ++offSilhouette;
      }
    EXPECT_GT(drawnCount, 300u);
    EXPECT_EQ(offSilhouette, 0u) << "of " << drawnCount << " line pixels";

    // The drawing follows the whole outline, not a few of its points.
    size_t outlineCount = 0, outlineDrawn = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!outline[size_t(y * w + x)]) continue;
        ++outlineCount;
        if (near(drawn, w, h, x, y)) ++outlineDrawn;
      }
    EXPECT_GT(double(outlineDrawn), 0.9 * double(outlineCount)) << outlineDrawn << " of " << outlineCount;

    // State 3 and a disabled state give the cleared image.
    DebugDrawer::Configuration lostOnly;
    lostOnly.lost.enabled = true;
    for (const auto& [configuration, state] :
         {std::pair{drawing, int32_t(3)}, std::pair{lostOnly, int32_t(0)}}) {
      const auto cleared =
          DebugDrawer::drawLineModel(configuration, lineModel->correspondences, results, Box::intrinsics(), pose, state);
      ImageRGBA reference;
      reference.allocate(Box::kWidth, Box::kHeight);
      reference.clear();
      EXPECT_EQ(std::memcmp(cleared->getData(), reference.getData(), reference.getPixelCount() * sizeof(PixelRGBA)),
                0)
          << state;
    }
  }
}

}  // namespace
