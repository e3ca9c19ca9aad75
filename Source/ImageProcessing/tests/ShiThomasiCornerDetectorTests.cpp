/*
 * Runs the corner detector on flat and on seeded random images and checks its response map, its
 * limits on the corners returned and their positions. The response is compared with OpenCV's
 * minimum eigenvalue after converting between the two scalings. The tests share one set of
 * parameters and vary the threshold: a low one yields many corners for the spacing check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>

#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVShiThomasiCornerDetector.h"

using namespace KRV;

namespace {

ImageGREY cornerGreyImage(unsigned width, unsigned height) {
  ImageGREY image;
  image.allocate(width, height);
  return image;
}

// Smooth random texture (blurred noise), 8-bit.
ImageGREY texture(unsigned width, unsigned height, unsigned seed) {
  cv::Mat noise(static_cast<int>(height), static_cast<int>(width), CV_8U);
  // Seeds OpenCV's generator for this thread directly before its use, so equal arguments give
  // equal images.
  cv::theRNG().state = seed;
  cv::randu(noise, 0, 256);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
  cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
  ImageGREY image = cornerGreyImage(width, height);
  // Adding in place writes into the image's own pixels, whereas assigning to the temporary cv::Mat
  // would merely rebind it. The sum equals the noise when the allocated pixels start at zero.
  imageToCvMat(image) += noise;
  return image;
}

ShiThomasiCornerDetector::Parameters seedingSettings(float threshold) {
  ShiThomasiCornerDetector::Parameters p;
  p.gridWidth = 6;
  p.gridHeight = 6;
  p.maxCornersPerCell = 10;
  p.blockHalfSize = 4;
  p.borderWidth = 0;
  p.responseScale = 0.0001f;
  p.responseThreshold = threshold;
  p.minDistance = 20;
  return p;
}

}  // namespace

TEST(ShiThomasiCornerDetector, ImagesWithoutCorners) {
  ShiThomasiCornerDetector detector;
  Point2Container points;
  // A leftover point shows that detect empties the container even when it finds nothing.
  points.push_back({1.0, 2.0});
  for (auto size : {std::pair{0u, 0u}, std::pair{1u, 1u}, std::pair{2u, 1u}, std::pair{64u, 48u}}) {
    ImageGREY flat = cornerGreyImage(size.first, size.second);
    EXPECT_TRUE(detector.detect(flat, points, seedingSettings(0.3f)));
    EXPECT_EQ(points.size(), 0u) << size.first;
  }
}

TEST(ShiThomasiCornerDetector, ResponseIsOpenCVsMinimumEigenvalueScaled) {
  const ImageGREY image = texture(160, 120, 3);
  ShiThomasiCornerDetector detector;
  Point2Container points;
  detector.detect(image, points, seedingSettings(0.3f));
  cv::Mat reference;
  // Block size 9 matches blockHalfSize 4 (2 * 4 + 1), and 3 is the Sobel aperture.
  cv::cornerMinEigenVal(imageToCvMat(image), reference, 9, 3);
  // OpenCV scales its Sobel derivatives by 1 / (4 · 9 · 255) and does not
  // divide by the window area.
  const double cvScale = 1.0 / (4.0 * 9.0 * 255.0);
  // responseScale over the window area of 81, with OpenCV's derivative scale undone. It is squared
  // because the eigenvalue is quadratic in the derivatives: 0.0001 / 81 * 9180² = 104.04.
  const double factor = 0.0001 / 81.0 / (cvScale * cvScale);
  const float* ours = reinterpret_cast<const float*>(detector.getResponse().getPixels());
  int compared = 0;
  // Staying 6 pixels inside keeps the window (4) and the Sobel kernel (1) off the border, so
  // differing border handling cannot matter. 16 rows by 30 columns give 480 samples.
  for (int r = 6; r < 114; r += 7)
    for (int c = 6; c < 154; c += 5) {
      const double expected = reference.at<float>(r, c) * factor;
      EXPECT_NEAR(ours[r * 160 + c], expected, 1e-3 * std::abs(expected) + 1e-6) << r << ", " << c;
      ++compared;
    }
  EXPECT_GT(compared, 400);
}

TEST(ShiThomasiCornerDetector, GridQuotaAndMinimumDistance) {
  const ImageGREY image = texture(640, 480, 9);
  ShiThomasiCornerDetector detector;
  Point2Container points;
  detector.detect(image, points, seedingSettings(0.01f));
  EXPECT_GT(points.size(), 100u);
  // 6 x 6 cells with at most 10 corners each.
  EXPECT_LE(points.size(), 360u);
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      const auto& a = points.getPoints()[i];
      const auto& b = points.getPoints()[j];
      // Every later corner lies outside the 2R × (2R + 1) square of an earlier one.
      const bool blocked = a.y >= b.y - 20 && a.y < b.y + 20 && a.x >= b.x - 20 && a.x <= b.x + 20;
      ASSERT_FALSE(blocked) << i << " " << j;
    }
}

TEST(ShiThomasiCornerDetector, FlatCornerOfALargeTexturedImageHasNoCorner) {
  ImageGREY image = texture(1920, 1080, 5);
  cv::Mat view = imageToCvMat(image);
  // The view shares the image's pixels, so this flattens the image itself.
  view(cv::Rect(1920 - 200, 1080 - 200, 200, 200)).setTo(128);
  ShiThomasiCornerDetector detector;
  Point2Container points;
  detector.detect(image, points, seedingSettings(0.3f));
  // Without any corner the loop below would check nothing. It leaves out the patch's outer 10
  // pixels, where the window still reaches the texture.
  ASSERT_FALSE(points.getPoints().empty());
  for (const auto& p : points.getPoints())
    EXPECT_FALSE(p.x > 1920 - 190 && p.y > 1080 - 190) << p.x << ", " << p.y;
}
