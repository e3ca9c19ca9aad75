// The depth a learned template stores: the rendered view's depth near a pixel.
#include <gtest/gtest.h>

#include "DOTTracker/KRVDOTGenerator.h"
#include "TestSupport/KRVTestLogCapture.h"

namespace KRV {
namespace {

// A linear depth image of w × h with clipping distances 1 and 100, every
// pixel beyond the far plane (no surface) unless set.
ImageZBuffer depthImage(unsigned w, unsigned h) {
  ImageZBuffer image(LINEAR_DEPTH);
  image.allocate(w, h);
  image.setNear(1.0f);
  image.setFar(100.0f);
  for (std::size_t i = 0; i < image.getPixelCount(); ++i) image.getPixels()[i].value = 200.0f;
  return image;
}

void set(ImageZBuffer& image, unsigned x, unsigned y, float depth) {
  image.getPixels()[std::size_t(y) * image.getWidth() + x].value = depth;
}

TEST(DOTGeneratorDepth, SquareWindowsAroundThePixel) {
  ImageZBuffer image = depthImage(21, 21);
  EXPECT_EQ(DOTGenerator::getDepth(image, 10, 10, 0), 0.0f) << "no valid depth anywhere";
  set(image, 10, 10, 50.0f);
  EXPECT_EQ(DOTGenerator::getDepth(image, 10, 10, 0), 50.0f) << "the pixel itself";
  // Off the surface: the first window that reaches valid depths averages them.
  set(image, 13, 10, 40.0f);
  set(image, 7, 13, 70.0f);
  EXPECT_FLOAT_EQ(DOTGenerator::getDepth(image, 10, 11, 0), 50.0f) << "side 3 holds (10, 10) only";
  EXPECT_FLOAT_EQ(DOTGenerator::getDepth(image, 10, 13, 0), (50.0f + 40.0f + 70.0f) / 3.0f) << "side 7";
  // Depths on or outside the clipping distances do not count.
  ImageZBuffer clipped = depthImage(21, 21);
  set(clipped, 10, 10, 1.0f);
  set(clipped, 11, 10, 100.0f);
  set(clipped, 9, 10, 0.5f);
  EXPECT_EQ(DOTGenerator::getDepth(clipped, 10, 10, 0), 0.0f);
  // r = 0 at the border: nothing is read; r = 1: no window fits (2r − 2 = 0).
  set(image, 0, 10, 30.0f);
  set(image, 1, 10, 30.0f);
  EXPECT_EQ(DOTGenerator::getDepth(image, 0, 10, 0), 0.0f);
  EXPECT_EQ(DOTGenerator::getDepth(image, 1, 10, 0), 0.0f);
  EXPECT_EQ(DOTGenerator::getDepth(image, -3, 10, 0), 0.0f);
  EXPECT_EQ(DOTGenerator::getDepth(image, 10, 40, 0), 0.0f);
  EXPECT_EQ(DOTGenerator::getDepth(ImageZBuffer(LINEAR_DEPTH), 0, 0, 0), 0.0f);
}

TEST(DOTGeneratorDepth, FourDirectionWalk) {
  ImageZBuffer image = depthImage(21, 21);
  set(image, 4, 10, 10.0f);   // left
  set(image, 15, 10, 20.0f);  // right
  set(image, 10, 6, 30.0f);   // up
  EXPECT_EQ(DOTGenerator::getDepth(image, 10, 10, 1), 0.0f) << "nothing below";
  set(image, 10, 12, 40.0f);
  EXPECT_FLOAT_EQ(DOTGenerator::getDepth(image, 10, 10, 1), 25.0f);
  set(image, 10, 10, 8.0f);
  EXPECT_FLOAT_EQ(DOTGenerator::getDepth(image, 10, 10, 1), 8.0f) << "step 0 is the pixel itself in all four";

  // Near the border the walk of 2r − 2 steps would pass the image edge: it
  // stops there instead of reading outside the image.
  ImageZBuffer edge = depthImage(40, 21);
  set(edge, 30, 10, 20.0f);
  set(edge, 5, 3, 30.0f);
  EXPECT_EQ(DOTGenerator::getDepth(edge, 5, 10, 1), 0.0f);
  set(edge, 5, 14, 40.0f);
  set(edge, 0, 10, 10.0f);
  EXPECT_EQ(DOTGenerator::getDepth(edge, 5, 10, 1), 0.0f) << "(30, 10) lies beyond 2r − 2 = 8 steps";
  set(edge, 12, 10, 20.0f);
  EXPECT_FLOAT_EQ(DOTGenerator::getDepth(edge, 5, 10, 1), (10.0f + 20.0f + 30.0f + 40.0f) / 4.0f);
}

TEST(DOTGeneratorDepth, OtherModesWarnAndGiveZero) {
  ImageZBuffer image = depthImage(21, 21);
  set(image, 10, 10, 50.0f);
  Testing::CapturedLog log;
  EXPECT_EQ(DOTGenerator::getDepth(image, 10, 10, 2), 0.0f);
  EXPECT_EQ(DOTGenerator::getDepth(image, 10, 10, -1), 0.0f);
  EXPECT_NE(log.lines.find("WARNING: DOTGenerator::getDepth() calculating depth mode: 2 is not supported \n"),
            std::string::npos)
      << log.lines;
}

}  // namespace
}  // namespace KRV
