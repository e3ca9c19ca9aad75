// Exact distance transform: against the brute-force nearest feature and
// OpenCV's precise L2 transform, bit for bit, on random masks of odd sizes
// (sparse, dense, a single feature, features only on the border), the
// one-pixel lookup against the whole-image values, and a capped transform
// and lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ImageProcessing/KRVExactDistanceTransform.h"

using namespace KRV;

TEST(ExactDistanceTransform, EqualsBruteForceAndOpenCVsPreciseTransform) {
  struct Case {
    int width, height;
    int featurePerMille;  // share of feature pixels; -1: one feature, -2: border only
  };
  const Case cases[] = {{1, 1, -1}, {1, 17, 100}, {23, 1, 100}, {31, 17, 5},  {17, 31, 300},
                        {40, 40, -1}, {45, 29, -2}, {64, 3, 50},  {3, 64, 900}};
  std::mt19937 rng(5);
  ExactDistanceTransform transform;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.featurePerMille));
    cv::Mat mask(c.height, c.width, CV_8U, cv::Scalar(255));  // 0 = feature, as OpenCV counts
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const bool border = x == 0 || y == 0 || x == c.width - 1 || y == c.height - 1;
        if ((c.featurePerMille >= 0 && int(rng() % 1000) < c.featurePerMille) ||
            (c.featurePerMille == -2 && border && rng() % 4 == 0))
          mask.at<uint8_t>(y, x) = 0;
      }
    if (c.featurePerMille == -1) mask.at<uint8_t>(c.height / 3, c.width / 2) = 0;
    const uint8_t* m = mask.ptr<uint8_t>();
    const auto isFeature = [m](std::ptrdiff_t i) { return m[i] == 0; };

    std::vector<float> distances, capped;
    transform.compute(c.width, c.height, isFeature, distances);
    const int32_t cap = 3;
    transform.compute(c.width, c.height, isFeature, capped, cap);
    cv::Mat reference;
    cv::distanceTransform(mask, reference, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    transform.computeColumns(c.width, c.height, isFeature);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        int64_t best = -1;
        for (int fy = 0; fy < c.height; ++fy)
          for (int fx = 0; fx < c.width; ++fx)
            if (mask.at<uint8_t>(fy, fx) == 0) {
              const int64_t d = int64_t(fx - x) * (fx - x) + int64_t(fy - y) * (fy - y);
              if (best < 0 || d < best) best = d;
            }
        const float value = distances[std::size_t(y) * std::size_t(c.width) + std::size_t(x)];
        ASSERT_EQ(value, std::sqrt(static_cast<float>(best))) << x << "," << y;
        const float opencv = reference.at<float>(y, x);
        ASSERT_EQ(std::memcmp(&value, &opencv, sizeof value), 0) << x << "," << y << ": " << value << " vs " << opencv;
        ASSERT_EQ(transform.distanceAt(x, y), value) << x << "," << y;
        // A lookup with a limit: exact up to it, beyond it larger.
        if (value <= float(cap))
          ASSERT_EQ(transform.distanceAt(x, y, cap), value) << x << "," << y;
        else
          ASSERT_GT(transform.distanceAt(x, y, cap), float(cap)) << x << "," << y;
        // Up to the cap the capped values are the exact ones, beyond it larger.
        const float bounded = capped[std::size_t(y) * std::size_t(c.width) + std::size_t(x)];
        if (value <= float(cap))
          ASSERT_EQ(bounded, value) << x << "," << y;
        else
          ASSERT_GT(bounded, float(cap)) << x << "," << y;
      }
  }
}

// Without any feature every distance is at least width + height, farther
// than any pixel of the image.
TEST(ExactDistanceTransform, NoFeatureGivesDistancesBeyondTheImage) {
  ExactDistanceTransform transform;
  std::vector<float> distances;
  transform.compute(13, 7, [](std::ptrdiff_t) { return false; }, distances);
  ASSERT_EQ(distances.size(), 91u);
  for (const float d : distances) EXPECT_GE(d, 20.0f);
  EXPECT_TRUE(ExactDistanceTransform::fits(2896, 2896));
  EXPECT_FALSE(ExactDistanceTransform::fits(2897, 2897));
  EXPECT_FALSE(ExactDistanceTransform::fits(0, 5));
}

// A wide image, with one feature and without any: the squares reach millions
// (with no feature, (width + height)² comes close to what a float holds
// exactly), and every distance is the correctly rounded root of the exact
// square, or width + height without a feature.
TEST(ExactDistanceTransform, WideImageWithOneFeatureOrNone) {
  const int width = 2800, height = 600, fx = 1900, fy = 250;
  ASSERT_TRUE(ExactDistanceTransform::fits(width, height));
  ExactDistanceTransform transform;
  std::vector<float> distances;
  for (const bool feature : {true, false}) {
    SCOPED_TRACE(feature ? "one feature" : "no feature");
    transform.compute(
        width, height, [&](std::ptrdiff_t i) { return feature && i == std::ptrdiff_t(fy) * width + fx; }, distances);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int32_t square = (x - fx) * (x - fx) + (y - fy) * (y - fy);
        const float expected = feature ? std::sqrt(static_cast<float>(square)) : float(width + height);
        ASSERT_EQ(distances[std::size_t(y) * width + std::size_t(x)], expected) << x << "," << y;
      }
  }
}
