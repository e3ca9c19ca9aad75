// The textured spots at which corner templates are learned: their spacing,
// the border they keep and the spread of orientations they need.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "DOTTestData.h"
#include "DOTTracker/KRVDOTCornerTemplates.h"
#include "DOTTracker/KRVDOTDescriptorsImage.h"

namespace KRV {
namespace {

// Gradients of one random orientation per 3 × 3 pixel block where `textured`
// holds, none elsewhere.
GradientImages texture(const std::function<bool(int, int)>& textured, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<float> blocks(214 * 160);
  for (float& b : blocks) b = std::uniform_real_distribution<float>(0.0f, 0.999f)(random);
  return DOTTest::makeGradients(640, 480, [&](int x, int y) {
    if (!textured(x, y)) return DOTTest::GradientSample{0.0f, 0.0f};
    return DOTTest::GradientSample{1.0f, blocks[std::size_t(y / 3) * 214 + std::size_t(x / 3)]};
  });
}

// Windows at which the all-orientation probe scores at least 121, as the selection sees them.
std::size_t probeMatches(const GradientImages& view) {
  const DOTDescriptorsImage descriptors(view.magnitude, view.direction, 7, 1, 0, 0, 14.0f / 255.0f, 1.0f);
  auto probe = std::make_shared<DOTemplate>(22, 22, 7, 8);
  for (uint32_t i = 0; i < probe->getTemplateDataSize(); ++i) probe->getTemplateData()[i] = 127;
  DOTTemplateContainer container;
  container.addTemplate(probe, true);
  return container.searchLinear(descriptors, 121, 1, 0).size();
}

TEST(DOTCornerTemplates, SpotsKeepTheirSpacingAndTheBorder) {
  const GradientImages view = texture([](int, int) { return true; }, 3);
  const auto centers = findCornerCenters(view);
  ASSERT_EQ(centers.size(), 3u) << "an image textured all over has spots everywhere";
  for (std::size_t i = 0; i < centers.size(); ++i) {
    const double x = centers[i][0] - 77, y = centers[i][1] - 77;
    EXPECT_GE(x, 7);
    EXPECT_GE(y, 7);
    EXPECT_LE(x + 154 + 7, 640);
    EXPECT_LE(y + 154 + 7, 480);
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_GE(std::abs(centers[i][0] - centers[j][0]), 38) << i << " " << j;
      EXPECT_GE(std::abs(centers[i][1] - centers[j][1]), 38) << i << " " << j;
    }
  }
  // Equal scores: the first spot is the top-left-most allowed window.
  EXPECT_LE(centers[0][1] - 77, 7 + 7);
  EXPECT_LE(centers[0][0] - 77, 7 + 7);
}

TEST(DOTCornerTemplates, WindowsTooNearTheBorderOrWithoutSpreadAreSkipped) {
  // Texture only along the left border: the probe matches there, but only in
  // windows that start less than 7 pixels from the image edge.
  const GradientImages left = texture([](int x, int) { return x < 42; }, 5);
  EXPECT_GT(probeMatches(left), 0u);
  EXPECT_TRUE(findCornerCenters(left).empty());

  // Parallel stripes: every cell carries an orientation, all the same one.
  const GradientImages stripes = DOTTest::makeGradients(
      640, 480, [](int x, int) { return DOTTest::GradientSample{x % 4 == 0 ? 1.0f : 0.0f, 0.25f}; });
  EXPECT_GT(probeMatches(stripes), 0u);
  EXPECT_TRUE(findCornerCenters(stripes).empty());

  // Views smaller than one window with its margins, and empty views, have no spots.
  EXPECT_TRUE(findCornerCenters(DOTTest::makeGradients(167, 480, [](int, int) {
                return DOTTest::GradientSample{1.0f, 0.3f};
              })).empty());
  EXPECT_TRUE(findCornerCenters(GradientImages()).empty());
}

TEST(DOTCornerTemplates, OneTemplatePerSpotWithTheViewsCamera) {
  const GradientImages view = texture([](int x, int y) { return x > 100 && x < 400 && y > 60 && y < 420; }, 9);
  const auto centers = findCornerCenters(view);
  ASSERT_FALSE(centers.empty());
  ImageZBuffer depth(LINEAR_DEPTH);
  depth.allocate(640, 480);
  depth.setNear(0.1f);
  depth.setFar(10.0f);
  for (std::size_t i = 0; i < depth.getPixelCount(); ++i) depth.getPixels()[i].value = 0.5f;
  const Camera camera(IntrinsicData(Resolution(640, 480), 1.14, 1.52, 0.5, 0.5, 0.0), EuclideanTransform::identity());
  DOTTemplateContainer container;
  createCornerTemplates(container, view, depth, camera, true);
  EXPECT_GE(container.getNumberOfTemplates(), 1u);
  EXPECT_LE(container.getNumberOfTemplates(), centers.size());
  EXPECT_FALSE(container.isClustered());
  for (const auto& entry : container.getTemplateList()) {
    EXPECT_EQ(entry->dotTemplate->getDepth(), 0.5f);
    EXPECT_EQ(entry->dotTemplate->getClassNr(), 0);
    float x, y;
    entry->dotTemplate->getBoundingBoxCenter(x, y);
    bool atSpot = false;
    for (const auto& c : centers) atSpot |= c[0] == x && c[1] == y;
    EXPECT_TRUE(atSpot) << x << "," << y;
  }
}

}  // namespace
}  // namespace KRV
