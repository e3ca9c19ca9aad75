/*
 * Checks the poster code on synthetic pictures: the quality score, the matching of a camera
 * picture to a poster, and the side-by-side drawing of matches. Seeded noise supplies pictures
 * with features, while flat and striped ones supply pictures that must score zero. The matching
 * and drawing tests use the same plane matrix, which takes poster pixel (x, y) to model point (2x
 * + 5, 2y + 7, 0).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "KLTTestImages.h"
#include "KLTTracker/KRVPosterFeatureMatcher.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

// Blurred noise: many ORB features, all rows different.
std::shared_ptr<ImageGREY> photoLike(int width, int height, unsigned seed) {
  cv::Mat noise(height, width, CV_8U);
  // randu draws from this generator, so the seed must be set first for the same arguments to give
  // the same picture.
  cv::theRNG().state = seed;
  cv::randu(noise, 0, 256);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 1.5);
  // Blurring averages neighbours and narrows the grey range; this stretches it back to 0..255.
  cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
  return Testing::greyFromMat(noise);
}

}  // namespace

TEST(PosterQuality, ScoresTable) {
  cv::Mat stripes(750, 1000, CV_8U);
  // Integer division makes bands 7 pixels wide: columns 0 to 6 get 20, columns 7 to 13 get 230.
  // All rows are identical.
  for (int x = 0; x < 1000; ++x) stripes.col(x).setTo((x / 7) % 2 ? 230 : 20);
  struct Case {
    const char* name;
    std::shared_ptr<ImageGREY> image;
    bool positive;
  };
  const Case cases[] = {
      {"249 x 1000", photoLike(249, 1000, 1), false},
      {"uniform", Testing::uniformGrey(1000, 1000, 120), false},
      {"vertical stripes", Testing::greyFromMat(stripes), false},
      {"4000 x 250", photoLike(4000, 250, 2), false},
      {"photo-like", photoLike(1000, 750, 3), true},
  };
  for (const Case& c : cases) {
    const double quality = computePosterQuality(*c.image);
    if (c.positive) {
      EXPECT_GT(quality, 0.1) << c.name;
      EXPECT_LE(quality, 1.0) << c.name;
    } else {
      EXPECT_EQ(quality, 0.0) << c.name;
    }
  }
}

TEST(PosterQuality, RefusesVeryTallPicturesAtOnce) {
  Testing::LogCapture log;
  // A width of 250 scaled by 4 gives 1000, and 2500 becomes 10000. A uniform picture scores 0
  // anyway, so the log line is what shows that the height caused the refusal.
  const auto tall = Testing::uniformGrey(250, 2500, 60);  // resized height 10000
  EXPECT_EQ(computePosterQuality(*tall), 0.0);
  const auto lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("too tall to rate"), std::string::npos);
}

TEST(PosterFeatureMatcher, MatchesThroughThePlaneToModelMatrix) {
  const auto poster = photoLike(400, 300, 4);
  const PosterFeatureMatcher matcher(*poster, 300, 31);
  ASSERT_GT(matcher.getReferenceKeypoints().size(), 50u);
  const double planeToModel[16] = {2, 0, 0, 5, 0, 2, 0, 7, 0, 0, 1, 0, 0, 0, 0, 1};

  EXPECT_EQ(matcher.match(*poster, planeToModel, 0.0f).size(), 0u);  // d1 < 0 never holds
  const auto matches = matcher.match(*poster, planeToModel, 0.8f);
  // Stops here on too few matches, as the loop below would pass on an empty result.
  ASSERT_GT(matches.size(), 20u);
  for (const HomgPointsCorrespondency& c : matches) {
    EXPECT_EQ(c.getState(), 2u);
    // The poster matched against itself: the camera point is the reference point.
    EXPECT_NEAR(c.get3DPoint().x(), 2.0 * c.get2DPoint().x() + 5.0, 1e-3);
    EXPECT_NEAR(c.get3DPoint().y(), 2.0 * c.get2DPoint().y() + 7.0, 1e-3);
    EXPECT_EQ(c.get3DPoint().w(), 1.0);
  }
  EXPECT_EQ(matcher.match(ImageGREY(), planeToModel, 0.8f).size(), 0u);
}

TEST(PosterFeatureMatcher, DrawsMatchesSideBySide) {
  ImageGREY camera;
  camera.allocate(20, 10);
  for (std::size_t i = 0; i < camera.getPixelCount(); ++i) camera.getPixels()[i].value = 40;
  ImageRGB poster;
  poster.allocate(30, 16);
  for (std::size_t i = 0; i < poster.getPixelCount(); ++i) poster.getPixels()[i] = PixelRGB{0, 200, 0};
  // Model point = 2 · poster pixel + (5, 7).
  const double planeToModel[16] = {2, 0, 0, 5, 0, 2, 0, 7, 0, 0, 1, 0, 0, 0, 0, 1};
  CorrespondencyContainerT<HomgPointsCorrespondency> matches;
  // The homogeneous camera point (8, 4, 2) is pixel (4, 2). The model point (25, 11, 0) goes back
  // through the matrix to poster pixel (10, 2).
  matches.push_back(HomgPointsCorrespondency(HomgPoint2d(8.0, 4.0, 2.0), HomgPoint3d(2 * 10.0 + 5, 2 * 2.0 + 7, 0, 1)));

  ImageRGB output;
  drawPosterMatches(camera, poster, matches, planeToModel, output);
  // The widths add up, 20 + 30, and the height is the larger of 10 and 16.
  ASSERT_EQ(output.getWidth(), 50u);
  ASSERT_EQ(output.getHeight(), 16u);
  // Captures the output by reference, so it also reads the second drawing below.
  auto at = [&](int x, int y) { return output.getPixels()[y * 50 + x]; };
  EXPECT_EQ(at(19, 9).g, 40);   // camera, grey as colour
  EXPECT_EQ(at(49, 15).g, 200);  // poster
  // The line from camera (4, 2) to poster (10, 2), drawn at x = 30.
  EXPECT_EQ(at(17, 2).r, 255);
  EXPECT_EQ(at(17, 2).g, 0);

  // Without an inverse of the plane matrix only the pictures are drawn.
  const double singular[16] = {};
  drawPosterMatches(camera, poster, matches, singular, output);
  // The red of the first drawing is gone, so a reused output image is painted afresh.
  EXPECT_EQ(at(17, 2).r, 40);
}

