// The textured box scene: its files, its model set and renders that put the
// box where the intrinsics say, with pixel centres at halves.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

using namespace KRV;
namespace Box = KRV::Testing::TexturedBox;

namespace {

class TexturedBox : public Testing::ScratchFolderTest {
 protected:
  TexturedBox() : ScratchFolderTest("kw-textured-box") {}
};

/// The sub-pixel x of the left and right silhouette ends on row y, from the
/// covered fractions of the pixels there.
std::pair<double, double> silhouetteEnds(const ImageGREY& coverage, int y) {
  const auto* row = coverage.getPixels() + size_t(y) * coverage.getWidth();
  double sum = 0.0;
  int first = -1;
  for (int x = 0; x < int(coverage.getWidth()); ++x) {
    sum += row[x].value / 255.0;
    if (first < 0 && row[x].value > 0) first = x;
  }
  // A partly covered first pixel starts inside it by its uncovered part.
  const double left = first + 1.0 - row[first].value / 255.0;
  return {left, left + sum};
}

}  // namespace

TEST_F(TexturedBox, FilesAndModelSet) {
  const std::string uri = Box::writeModelFiles(dir / "box");
  for (const char* name : {"box.obj", "box.mtl", "box.png"}) EXPECT_TRUE(std::filesystem::exists(dir / "box" / name)) << name;
  const ModelMap models = Box::loadModelMap(uri);
  ASSERT_EQ(models.size(), 1u);
  EXPECT_TRUE(models.hasTexturedModel());
  const ARE::BoundingBox box = computeZoomBoundingBox(models);
  // {min x, y, z, max x, y, z}, centred on the origin.
  const double sizes[3] = {Box::kSizeX, Box::kSizeY, Box::kSizeZ};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(box[k], -sizes[k] / 2, 1e-6) << k;
    EXPECT_NEAR(box[k + 3], sizes[k] / 2, 1e-6) << k;
  }
}

TEST_F(TexturedBox, RenderPutsTheBoxWhereTheIntrinsicsSay) {
  const std::string uri = Box::writeModelFiles(dir);
  auto renderer = Box::Renderer::create(uri);
  if (!renderer) GTEST_SKIP() << "no OpenGL device";
  // Facing the camera: the silhouette is the near face (z = -25 mm) at
  // 0.475 m, so x spans 320 +- 0.05 * 729.6 / 0.475 = 243.2 ... 396.8 and
  // y spans 240 +- 0.04 * 729.6 / 0.475 = 178.56 ... 301.44.
  const EuclideanTransform facing = Box::pose(0, 0, 0, 0, 0, 0.5);
  ImageRGB colour;
  ImageGREY grey, coverage;
  renderer->render(facing, colour, &grey, &coverage);
  ASSERT_EQ(colour.getWidth(), 640u);
  ASSERT_EQ(grey.getHeight(), 480u);
  const double depth = 0.5 - Box::kSizeZ / 2;
  const double halfW = Box::kSizeX / 2 * Box::kFocalLength / depth, halfH = Box::kSizeY / 2 * Box::kFocalLength / depth;
  // Four samples per pixel and axis: ends within a quarter pixel.
  for (int y : {200, 240, 280}) {
    const auto [left, right] = silhouetteEnds(coverage, y);
    EXPECT_NEAR(left, 320 - halfW, 0.26) << "row " << y;
    EXPECT_NEAR(right, 320 + halfW, 0.26) << "row " << y;
  }
  int top = -1, bottom = -1;
  for (int y = 0; y < 480; ++y)
    if (coverage.getPixels()[size_t(y) * 640 + 320].value == 255) {
      if (top < 0) top = y;
      bottom = y;
    }
  EXPECT_NEAR(top, 240 - halfH, 1.0);
  EXPECT_NEAR(bottom + 1, 240 + halfH, 1.0);

  // Outside the box the background shows unchanged; inside, the print
  // varies (shapes and text on the face).
  const PixelRGB corner = colour.getPixels()[5 * 640 + 5], expected = Box::background().getPixels()[5 * 640 + 5];
  EXPECT_EQ(corner.r, expected.r);
  EXPECT_EQ(corner.g, expected.g);
  int lowest = 255, highest = 0;
  for (int y = 190; y < 290; ++y)
    for (int x = 255; x < 385; ++x) {
      lowest = std::min(lowest, int(grey.getPixels()[size_t(y) * 640 + size_t(x)].value));
      highest = std::max(highest, int(grey.getPixels()[size_t(y) * 640 + size_t(x)].value));
    }
  EXPECT_GT(highest - lowest, 60);

  // Three faces at the typical pose; a second render at the same pose gives
  // the same image.
  ImageRGB a, b;
  renderer->render(Box::typicalPose(), a);
  renderer->render(Box::typicalPose(), b);
  ASSERT_EQ(a.getPixelCount(), b.getPixelCount());
  EXPECT_TRUE(std::equal(a.getPixels(), a.getPixels() + a.getPixelCount(), b.getPixels(),
                         [](const PixelRGB& p, const PixelRGB& q) { return p.r == q.r && p.g == q.g && p.b == q.b; }));
}

TEST_F(TexturedBox, MillimetreModelWithASmallTextureRendersLikeTheMetreModel) {
  const std::string metres = Box::writeModelFiles(dir / "m");
  Box::ModelFileOptions options;
  options.unitsPerMetre = 1000.0;
  options.textureCell = 128;
  const std::string millimetres = Box::writeModelFiles(dir / "mm", options);
  const ModelMap models = Box::loadModelMap(millimetres);
  const ARE::BoundingBox box = computeZoomBoundingBox(models);
  EXPECT_NEAR(box[0], -50.0, 1e-4);
  EXPECT_NEAR(box[5], 25.0, 1e-4);
  const cv::Mat texture = cv::imread((dir / "mm" / "box.png").string());
  EXPECT_EQ(texture.cols, 3 * 128);
  EXPECT_EQ(texture.rows, 2 * 128);

  auto inMetres = Box::Renderer::create(metres, 2);
  auto inMillimetres = Box::Renderer::create(millimetres, 2, 1000.0);
  if (!inMetres || !inMillimetres) GTEST_SKIP() << "no OpenGL device";
  const EuclideanTransform pose = Box::typicalPose();
  EuclideanTransform scaled = pose;
  scaled.setTranslation(pose.getTranslation() * 1000.0);
  ImageRGB a, b;
  ImageGREY coverageA, coverageB;
  inMetres->render(pose, a, nullptr, &coverageA);
  inMillimetres->render(scaled, b, nullptr, &coverageB);
  // The same outline; the colours differ only where the smaller texture blurs the print.
  int outline = 0, covered = 0;
  for (size_t i = 0; i < coverageA.getPixelCount(); ++i) {
    outline += std::abs(int(coverageA.getPixels()[i].value) - int(coverageB.getPixels()[i].value)) > 1;
    covered += coverageA.getPixels()[i].value > 0;
  }
  EXPECT_GT(covered, 10000);
  EXPECT_EQ(outline, 0);
}
