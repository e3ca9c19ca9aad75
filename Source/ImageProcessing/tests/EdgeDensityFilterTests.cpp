#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include <opencv2/imgproc.hpp>

#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVEdgeDensityFilter.h"

using namespace KRV;

namespace {

constexpr uint32_t kWindow = 7;
constexpr float kThreshold = 0.15f;
constexpr int kHalf = kWindow / 2;

ImageFLOAT floatImage(int width, int height, const std::function<float(int, int)>& value) {
  ImageFLOAT image;
  image.allocate(static_cast<unsigned>(width), static_cast<unsigned>(height));
  cv::Mat m = imageToCvMat(image);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) m.at<float>(y, x) = value(x, y);
  return image;
}

float at(const ImageFLOAT& image, int x, int y) { return imageToCvMat(image).at<float>(y, x); }

bool onBorder(const ImageFLOAT& image, int x, int y) {
  return x == 0 || y == 0 || x + 1 == static_cast<int>(image.getWidth()) ||
         y + 1 == static_cast<int>(image.getHeight());
}

/// Vertical stripes of alternating sign, `width` columns each, starting positive.
float stripes(int stripeWidth, int x) { return (x / stripeWidth) % 2 == 0 ? 1.0f : -1.0f; }

/// True where a pixel of the stripe pattern has a horizontal neighbour of
/// the other sign, i.e. where the thinning keeps it.
bool besideBoundary(int stripeWidth, int width, int x) {
  const float v = stripes(stripeWidth, x);
  return (x > 0 && stripes(stripeWidth, x - 1) != v) || (x + 1 < width && stripes(stripeWidth, x + 1) != v);
}

/// The signs of the image, one character per pixel, for failure messages.
std::string picture(const ImageFLOAT& image) {
  std::string text;
  for (int y = 0; y < static_cast<int>(image.getHeight()); ++y) {
    for (int x = 0; x < static_cast<int>(image.getWidth()); ++x) {
      const float v = at(image, x, y);
      text += v > 0.0f ? '+' : v < 0.0f ? '-' : v == 0.0f ? '.' : '?';
    }
    text += '\n';
  }
  return text;
}

}  // namespace

TEST(EdgeDensityFilter, AllPositiveImageKeepsOnlyItsBorder) {
  ImageFLOAT image = floatImage(20, 15, [](int x, int y) { return 1.0f + static_cast<float>(x + y); });
  const ImageFLOAT before(image);
  EdgeDensityFilter().removeCrowdedEdges(image, kWindow, kThreshold, 1.0);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(at(image, x, y), onBorder(image, x, y) ? at(before, x, y) : 0.0f) << x << "," << y;
}

TEST(EdgeDensityFilter, EmptyImagesAreUntouched) {
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 5}}) {
    ImageFLOAT image;
    image.allocate(static_cast<unsigned>(width), static_cast<unsigned>(height));
    EdgeDensityFilter().removeCrowdedEdges(image, kWindow, kThreshold, 1.0);
    EXPECT_EQ(image.getWidth(), static_cast<uint64_t>(width));
    EXPECT_EQ(image.getHeight(), static_cast<uint64_t>(height));
  }
}

// One straight boundary keeps exactly the two columns (or rows) beside it;
// a single boundary is never crowded, so both sides survive.
TEST(EdgeDensityFilter, StraightBoundaryKeepsTheTwoLinesBesideIt) {
  for (const bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "vertical boundary" : "horizontal boundary");
    const int boundary = 17;  // first negative column (or row)
    ImageFLOAT image = floatImage(40, 36, [&](int x, int y) { return (vertical ? x : y) < boundary ? 2.0f : -3.0f; });
    EdgeDensityFilter().removeCrowdedEdges(image, kWindow, kThreshold, 1.0);
    for (int y = 1; y < 35; ++y)
      for (int x = 1; x < 39; ++x) {
        const int along = vertical ? x : y;
        const float expected = along == boundary - 1 ? 2.0f : along == boundary ? -3.0f : 0.0f;
        ASSERT_EQ(at(image, x, y), expected) << x << "," << y;
      }
  }
}

// Crowded against isolated boundaries: alternating stripes up to 6 px wide
// lose every negative-side sign-change pixel that has crowded stripes on
// both sides and a window clear of the border's unthinned lines, and keep
// the positive ones; stripes of 8 px and
// more keep both sides. Pixels closer than window / 2 to the border keep
// density 1.0 and are never removed.
TEST(EdgeDensityFilter, CrowdedStripesLoseTheirNegativeSide) {
  struct Case {
    int stripeWidth;
    bool crowded;
  };
  const Case cases[] = {{2, true}, {3, true}, {4, true}, {6, true}, {8, false}, {12, false}, {20, false}};
  const int width = 96, height = 40;
  const auto within = [&](int x, int y, int margin) {
    return x >= margin && y >= margin && x < width - margin && y < height - margin;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stripes " + std::to_string(c.stripeWidth) + " px");
    ImageFLOAT image = floatImage(width, height, [&](int x, int) { return stripes(c.stripeWidth, x); });
    EdgeDensityFilter().removeCrowdedEdges(image, kWindow, kThreshold, 1.0);
    int removed = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const float original = stripes(c.stripeWidth, x);
        const float value = at(image, x, y);
        if (!onBorder(image, x, y) && !besideBoundary(c.stripeWidth, width, x)) {
          ASSERT_EQ(value, 0.0f) << x << "," << y << "\n" << picture(image);
          continue;
        }
        const bool negativeSide = original < 0.0f;
        if (!c.crowded || !negativeSide || !within(x, y, kHalf)) {
          ASSERT_EQ(value, original) << x << "," << y << "\n" << picture(image);
        } else if (within(x, y, 2 * kHalf) && x >= 2 * c.stripeWidth && x < width - 2 * c.stripeWidth) {
          ASSERT_EQ(value, 0.0f) << x << "," << y << "\n" << picture(image);
          ++removed;
        }
      }
    if (c.crowded) {
      EXPECT_GT(removed, 0);
    }
  }
}

// Non-finite pixels: no crash, and a defined result. An interior NaN has no
// neighbour of the opposite sign and is thinned to 0; an infinity beside a
// negative pixel is a sign change and stays.
TEST(EdgeDensityFilter, NonFinitePixelsGiveADefinedResult) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  auto make = [&] {
    return floatImage(30, 30, [&](int x, int y) {
      if (x == 10 && y == 10) return nan;
      if (x == 14 && y == 20) return inf;
      if (x == 0 && y == 5) return -inf;
      if (x == 29 && y == 7) return nan;
      return x < 15 ? 1.0f : -1.0f;
    });
  };
  ImageFLOAT first = make();
  ImageFLOAT second = make();
  EdgeDensityFilter filter;
  filter.removeCrowdedEdges(first, kWindow, kThreshold, 1.0);
  filter.removeCrowdedEdges(second, kWindow, kThreshold, 1.0);
  EXPECT_EQ(at(first, 10, 10), 0.0f);
  EXPECT_EQ(at(first, 14, 20), inf);
  EXPECT_EQ(at(first, 0, 5), -inf);
  EXPECT_TRUE(std::isnan(at(first, 29, 7)));  // border pixels are never thinned
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const float a = at(first, x, y), b = at(second, x, y);
      ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << x << "," << y;
    }
}

// Windows larger than the image leave every density at 1.0, so only the
// thinning acts; a threshold at or above 1.0 then clears the whole image.
TEST(EdgeDensityFilter, WindowAndThresholdExtremes) {
  const auto boundary = [](int x, int) { return x < 6 ? 1.0f : -1.0f; };
  ImageFLOAT huge = floatImage(12, 10, boundary);
  EdgeDensityFilter().removeCrowdedEdges(huge, 4000000000u, kThreshold, 1.0);
  for (int y = 1; y < 9; ++y) EXPECT_EQ(at(huge, 6, y), -1.0f);

  ImageFLOAT all = floatImage(12, 10, boundary);
  EdgeDensityFilter().removeCrowdedEdges(all, 4000000000u, 1.0f, 1.0);
  EXPECT_EQ(cv::countNonZero(imageToCvMat(all)), 0);
}

namespace {

/// Signed blobs, stripes or speckle of random depths on a zero background,
/// with a few non-finite pixels when asked: boundaries close enough to
/// crowd, depth steps between blobs, and shapes cut by the image border.
ImageFLOAT crowdedScene(int width, int height, int kind, bool nonFinite, uint32_t seed) {
  std::mt19937 rng(seed);
  cv::Mat values(height, width, CV_32F, cv::Scalar(0));
  const int blobs = 2 + static_cast<int>(rng() % 12);
  for (int b = 0; b < blobs; ++b) {
    const int cx = static_cast<int>(rng() % static_cast<uint32_t>(width));
    const int cy = static_cast<int>(rng() % static_cast<uint32_t>(height));
    const int rx = 1 + static_cast<int>(rng() % 20), ry = 1 + static_cast<int>(rng() % 20);
    const float depth = (rng() % 2 ? 1.0f : -1.0f) * (0.5f + static_cast<float>(rng() % 1000) / 100.0f);
    if (kind == 0) {
      cv::ellipse(values, cv::Point(cx, cy), cv::Size(rx, ry), static_cast<double>(rng() % 180), 0, 360,
                  cv::Scalar(depth), -1);
    } else if (kind == 1) {
      cv::rectangle(values, cv::Rect(cx, cy, rx, ry), cv::Scalar(depth), -1);
    } else if (kind == 2) {
      for (int y = cy; y < height; ++y)
        for (int x = 0; x < width; ++x)
          if ((x / (1 + b % 3)) % 2 == 0) values.at<float>(y, x) = depth;
    } else {
      for (int i = 0; i < width * height / 3; ++i)
        values.ptr<float>()[rng() % static_cast<uint32_t>(width * height)] =
            (rng() % 2 ? 1.0f : -1.0f) * static_cast<float>(1 + rng() % 5);
    }
  }
  if (nonFinite) {
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 12; ++i)
      values.ptr<float>()[rng() % static_cast<uint32_t>(width * height)] = special[rng() % 3];
  }
  return floatImage(width, height, [&](int x, int y) { return values.at<float>(y, x); });
}

bool sameValues(const ImageFLOAT& a, const ImageFLOAT& b) {
  const std::size_t pixels = static_cast<std::size_t>(a.getWidth()) * a.getHeight();
  return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() &&
         std::memcmp(a.getData(), b.getData(), pixels * sizeof(float)) == 0;
}

}  // namespace

// The direct computation the usual settings take removes exactly the pixels
// the OpenCV passes remove, bit for bit: crowded stripes and speckle, blobs
// at different depths, shapes cut by the border, non-finite pixels, odd and
// minimal sizes, sparse scenes with wide empty areas, every window up to 7
// and thresholds up to just below 1.
TEST(EdgeDensityFilter, DirectComputationEqualsTheOpenCVPasses) {
  struct Case {
    int width, height;
    uint32_t window;
    float threshold;
    bool nonFinite;
  };
  const Case cases[] = {
      {97, 41, 7, kThreshold, false}, {41, 97, 7, kThreshold, true}, {7, 7, 7, kThreshold, false},
      {8, 13, 7, kThreshold, false},  {6, 30, 7, kThreshold, false}, {2, 2, 7, kThreshold, false},
      {33, 35, 5, 0.3f, false},       {64, 48, 3, 0.05f, true},      {29, 31, 1, 0.6f, false},
      {50, 50, 6, 0.99f, false},      {160, 120, 7, kThreshold, true},
      // Large enough that distances far beyond what a window can use occur.
      {400, 300, 7, kThreshold, false}, {240, 320, 7, 0.9f, false},
  };
  int removedPixels = 0;
  for (const Case& c : cases) {
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " window " +
                   std::to_string(c.window) + " threshold " + std::to_string(c.threshold) + " kind " +
                   std::to_string(kind));
      const ImageFLOAT scene = crowdedScene(c.width, c.height, kind, c.nonFinite, 11u * uint32_t(kind) + 3u);
      ImageFLOAT direct(scene), passes(scene), thinnedOnly(scene);
      EdgeDensityFilter filter;
      filter.removeCrowdedEdges(direct, c.window, c.threshold, 1.0);
      filter.removeCrowdedEdgesByPasses(passes, c.window, c.threshold, 1.0);
      ASSERT_TRUE(sameValues(direct, passes)) << picture(direct) << "\n" << picture(passes);
      // A window too large for the image leaves only the thinning: a
      // threshold of 1 or more would clear everything.
      filter.removeCrowdedEdgesByPasses(thinnedOnly, 4000000000u, 0.5f, 1.0);
      const std::size_t pixels = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
      for (std::size_t i = 0; i < pixels; ++i)
        removedPixels += thinnedOnly.getPixels()[i].value != 0.0f && passes.getPixels()[i].value == 0.0f;
    }
  }
  // The scenes are crowded enough that the density step does remove pixels.
  EXPECT_GT(removedPixels, 100);
}

// One filter reused for images of one width and changing heights (its
// buffers and lookups kept between calls) removes what a new filter removes.
TEST(EdgeDensityFilter, ReusedFilterEqualsANewOne) {
  EdgeDensityFilter reused;
  uint32_t seed = 1;
  for (const int height : {90, 40, 20, 90, 41}) {
    for (int kind = 0; kind < 4; ++kind, ++seed) {
      SCOPED_TRACE("height " + std::to_string(height) + " kind " + std::to_string(kind));
      const ImageFLOAT scene = crowdedScene(64, height, kind, false, seed);
      ImageFLOAT fresh(scene), again(scene);
      EdgeDensityFilter().removeCrowdedEdges(fresh, kWindow, kThreshold, 1.0);
      reused.removeCrowdedEdges(again, kWindow, kThreshold, 1.0);
      ASSERT_TRUE(sameValues(fresh, again)) << picture(fresh) << "\n" << picture(again);
    }
  }
}
