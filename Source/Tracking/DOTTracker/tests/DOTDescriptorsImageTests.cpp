#include <gtest/gtest.h>

#include <stdexcept>

#include "DOTTestData.h"
#include "DOTTracker/KRVDOTDescriptorsImage.h"
#include "Geometry/KRVCircle.h"
#include "Geometry/KRVLine.h"

namespace KRV {
namespace {

using DOTTest::GradientSample;

TEST(DOTDescriptorsImage, OrientationBins) {
  struct Case {
    float orientation;
    int degrees;
    int bin;
  };
  for (const Case& c : {Case{0.0f, 0, 0}, Case{0.5f, 89, 3}, Case{0.999f, 179, 6}, Case{0.0014f, 0, 0},
                        Case{1.0f, 179, 6}}) {
    SCOPED_TRACE(c.orientation);
    int degrees = -1;
    EXPECT_EQ(quantizeOrientation(c.orientation, 8, degrees), c.bin);
    EXPECT_EQ(degrees, c.degrees);
    // The same through a descriptor image: a cell of constant orientation sets exactly that bit.
    const GradientImages g = DOTTest::makeGradients(9, 9, [&](int, int) { return GradientSample{1.0f, c.orientation}; });
    const DOTDescriptorsImage image(g.magnitude, g.direction, 7, 1, 0, 0, 14.0f / 255.0f, 1.0f);
    ASSERT_EQ(image.getWidth(), 1);
    EXPECT_EQ(image.getDescriptorData()[0], 1u << c.bin);
  }
}

TEST(DOTDescriptorsImage, GridSizeOffsetsAndBorders) {
  const GradientImages g = DOTTest::makeGradients(163, 163, [](int x, int y) {
    return GradientSample{0.5f, static_cast<float>((x * 7 + y * 3) % 100) / 100.0f};
  });
  const DOTDescriptorsImage bare(g.magnitude, g.direction, 7, 1, 0, 0, 0.1f, 1.0f);
  EXPECT_EQ(bare.getWidth(), 23);
  EXPECT_EQ(bare.getHeight(), 23);
  EXPECT_EQ(bare.getOffsetX(), 1);
  EXPECT_EQ(bare.getOffsetY(), 1);
  const DOTDescriptorsImage padded(g.magnitude, g.direction, 7, 1, 11, 11, 0.1f, 0.5f);
  EXPECT_EQ(padded.getWidth(), 45);
  EXPECT_EQ(padded.getHeight(), 45);
  EXPECT_FLOAT_EQ(padded.getScale(), 0.5f);
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 45; ++x) {
      const bool border = x < 11 || y < 11 || x >= 34 || y >= 34;
      const uint8_t b = padded.getDescriptorData()[y * 45 + x];
      EXPECT_EQ(b == 0, border) << x << "," << y;
      if (!border) {
        EXPECT_EQ(b, bare.getDescriptorData()[(y - 11) * 23 + (x - 11)]);
      }
    }
  // Images smaller than a cell plus the margin give only border cells.
  const GradientImages tiny = DOTTest::makeGradients(8, 3, [](int, int) { return GradientSample{1.0f, 0.2f}; });
  const DOTDescriptorsImage empty(tiny.magnitude, tiny.direction, 7, 1, 2, 1, 0.1f, 1.0f);
  EXPECT_EQ(empty.getWidth(), 4);
  EXPECT_EQ(empty.getHeight(), 2);
  EXPECT_THROW(DOTDescriptorsImage(tiny.magnitude, tiny.direction, 0, 1, 0, 0, 0.1f, 1.0f), std::invalid_argument);
}

TEST(DOTDescriptorsImage, ThresholdAndReliability) {
  const float threshold = 14.0f / 255.0f;
  // Strongest magnitude equal to the threshold: no reliability bit, its pixels count.
  const GradientImages equal = DOTTest::makeGradients(9, 9, [&](int x, int) {
    return GradientSample{x == 4 ? threshold : 0.0f, 0.5f};
  });
  EXPECT_EQ(DOTDescriptorsImage(equal.magnitude, equal.direction, 7, 1, 0, 0, threshold, 1.0f).getDescriptorData()[0],
            8);
  // Below the threshold everywhere: the reliability bit alone.
  const GradientImages weak = DOTTest::makeGradients(9, 9, [&](int, int) { return GradientSample{threshold / 2, 0.5f}; });
  EXPECT_EQ(DOTDescriptorsImage(weak.magnitude, weak.direction, 7, 1, 0, 0, threshold, 1.0f).getDescriptorData()[0],
            128);
  // Multi mode with one strong pixel: its bit from the first pass, then the
  // reliability bit from the second; the third pass does not run.
  const GradientImages single = DOTTest::makeGradients(9, 9, [&](int x, int y) {
    if (x == 3 && y == 3) return GradientSample{1.0f, 0.25f};
    return GradientSample{x == 5 ? threshold / 2 : 0.0f, 0.75f};
  });
  EXPECT_EQ(DOTDescriptorsImage(single.magnitude, single.direction, 7, 3, 0, 0, threshold, 1.0f).getDescriptorData()[0],
            128 | 2);
  // Multi mode with two strong orientations: both bits.
  const GradientImages two = DOTTest::makeGradients(9, 9, [&](int x, int y) {
    if (y == 3 && x == 3) return GradientSample{1.0f, 0.25f};
    if (y == 5 && x == 5) return GradientSample{0.9f, 0.75f};
    return GradientSample{0.0f, 0.0f};
  });
  EXPECT_EQ(DOTDescriptorsImage(two.magnitude, two.direction, 7, 2, 0, 0, threshold, 1.0f).getDescriptorData()[0],
            2 | 32);
}

TEST(DOTDescriptorsImage, RotateTables) {
  // A 3 × 2 grid (w 3, h 2) built from a 23 × 16 image of 7-pixel cells.
  const GradientImages g = DOTTest::makeGradients(23, 16, [](int, int) { return GradientSample{1.0f, 0.1f}; });
  const DOTDescriptorsImage image(g.magnitude, g.direction, 7, 1, 0, 0, 0.01f, 1.0f);
  ASSERT_EQ(image.getWidth(), 3);
  ASSERT_EQ(image.getHeight(), 2);
  const uint8_t grid[6] = {1, 2, 128 | 4, 0, 64, 8};
  {
    uint8_t data[6];
    std::copy(grid, grid + 6, data);
    image.rotate(data, 2);
    const uint8_t expected[6] = {8, 64, 0, 128 | 4, 2, 1};
    EXPECT_TRUE(std::equal(data, data + 6, expected));
  }
  {
    // Mode 1: (x, y) goes to (w − 1 − x) · h + y.
    uint8_t data[6];
    std::copy(grid, grid + 6, data);
    image.rotate(data, 1);
    const uint8_t expected[6] = {static_cast<uint8_t>(128 | 32), 1 << 6, 1 << 4, 1 << 2, 8, 0};
    EXPECT_TRUE(std::equal(data, data + 6, expected)) << int(data[0]) << " " << int(data[1]) << " " << int(data[2])
                                                       << " " << int(data[3]) << " " << int(data[4]) << " "
                                                       << int(data[5]);
  }
  {
    // Mode 3: (x, y) goes to x · h + (h − 1 − y).
    uint8_t data[6];
    std::copy(grid, grid + 6, data);
    image.rotate(data, 3);
    const uint8_t expected[6] = {0, 8, 1 << 2, 1 << 4, 1 << 6, static_cast<uint8_t>(128 | 32)};
    EXPECT_TRUE(std::equal(data, data + 6, expected));
  }
  uint8_t data[6] = {};
  EXPECT_THROW(image.rotate(data, 0), std::invalid_argument);
  EXPECT_THROW(image.rotate(data, 4), std::invalid_argument);
}

TEST(DOTDescriptorsImage, DebugGeometryOfATwoByTwoGrid) {
  // Cells: bit 3; bits 1 and 5; reliability only; bit 0.
  const GradientImages g = DOTTest::makeGradients(16, 16, [](int x, int y) {
    const int cx = (x - 1) / 7, cy = (y - 1) / 7;
    if (cx == 0 && cy == 0) return GradientSample{1.0f, 0.5f};
    if (cx == 1 && cy == 0) return GradientSample{1.0f, 0.25f};
    if (cx == 0 && cy == 1) return GradientSample{0.0f, 0.0f};
    return GradientSample{1.0f, 0.0f};
  });
  const DOTDescriptorsImage image(g.magnitude, g.direction, 7, 1, 0, 0, 0.05f, 1.0f);
  ASSERT_EQ(image.getWidth(), 2);
  const auto geometry = image.createDebugGeometry();
  int lines = 0, circles = 0;
  for (const auto& p : geometry->getData()) {
    if (dynamic_cast<const Line*>(p.get())) ++lines;
    if (dynamic_cast<const Circle*>(p.get())) ++circles;
  }
  // 3 + 3 grid lines, one needle per orientation bit (3 cells with one bit
  // each), a circle per orientation bit and one for the reliability bit.
  EXPECT_EQ(lines, 6 + 3);
  EXPECT_EQ(circles, 3 + 1);
}

}  // namespace
}  // namespace KRV
