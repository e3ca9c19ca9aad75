#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVRefineCorner.h"
#include "TestSupport/KRVTestChessboard.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Exposes the window and the gradients to the tests.
class InspectedRefiner : public RefineCorner {
 public:
  using RefineCorner::RefineCorner;
  using RefineCorner::SampleWindow;
  using RefineCorner::ComputeGradientX;
  using RefineCorner::ComputeGradientY;
  float window(int i, int j) const { return window_[j * windowWidth_ + i]; }
  float gx(int i, int j) const { return gradientX_[j * windowWidth_ + i]; }
  float gy(int i, int j) const { return gradientY_[j * windowWidth_ + i]; }
  const Region& valid() const { return valid_; }
  int iterations() const { return iterations_; }
  int width() const { return static_cast<int>(windowWidth_); }
  int height() const { return static_cast<int>(windowHeight_); }
};

ImageGREY fromMat(const cv::Mat& mat) {
  ImageGREY image;
  image.allocate(static_cast<unsigned>(mat.cols), static_cast<unsigned>(mat.rows));
  mat.copyTo(imageToCvMat(image));
  return image;
}

// An image whose pixel (u, v) is the mean of 4 x 4 samples of inside(x, y)
// (1 dark, 0 light) in the pixel convention of centres at whole numbers.
ImageGREY rasterise(int width, int height, const std::function<bool(double, double)>& dark) {
  cv::Mat mat(height, width, CV_8UC1);
  for (int v = 0; v < height; ++v) {
    for (int u = 0; u < width; ++u) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) hits += dark(u + (sx + 0.5) / 4 - 0.5, v + (sy + 0.5) / 4 - 0.5) ? 1 : 0;
      mat.at<uint8_t>(v, u) = static_cast<uint8_t>(std::lround(240.0 - 200.0 * hits / 16.0));
    }
  }
  return fromMat(mat);
}

ImageGREY constantImage(int width, int height, uint8_t value) {
  return fromMat(cv::Mat(height, width, CV_8UC1, cv::Scalar(value)));
}

// An X-corner at (cx, cy): dark in the upper-left and lower-right quadrants.
ImageGREY xCorner(int size, double cx, double cy) {
  return rasterise(size, size, [=](double x, double y) { return (x < cx) == (y < cy); });
}

}  // namespace

TEST(RefineCorner, ConstantWindowStaysPutAndHasNoCornerness) {
  const ImageGREY image = constantImage(40, 40, 90);
  RefineCorner refiner(4, 4);
  HomgPoint2T<double> corner(20.25, 19.5, 3.0);
  EXPECT_TRUE(refiner.FindCornerSubPix(image, corner, 4));
  EXPECT_EQ(corner.x(), 20.25);
  EXPECT_EQ(corner.y(), 19.5);
  EXPECT_EQ(corner.w(), 1.0);
  const float cornerness = refiner.ComputeCornerness(image, corner);
  EXPECT_TRUE(std::isnan(cornerness));
  EXPECT_FALSE(cornerness > 0.3f);  // a NaN never exceeds a threshold
}

TEST(RefineCorner, RefusesAFarConvergenceAndKeepsTheCorner) {
  // A wedge whose two edges meet 20 px to the left of the start: the
  // gradient-orthogonality point is the apex, farther than r.
  const ImageGREY image = rasterise(80, 80, [](double x, double y) { return std::abs(y - 40.0) < 0.2 * (x - 20.0); });
  Testing::LogCapture log;
  Log::the().setLogLevel(LOG_DEBUG);
  RefineCorner refiner(5, 5);
  HomgPoint2T<double> corner(40.0, 40.0, 2.5);
  EXPECT_FALSE(refiner.FindCornerSubPix(image, corner, 5));
  Log::the().setLogLevel(LOG_WARNING);
  EXPECT_EQ(corner.x(), 40.0);
  EXPECT_EQ(corner.y(), 40.0);
  EXPECT_EQ(corner.w(), 2.5);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("RefineCorner::FindCornerSubPix: "), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find(" it was 40.000000 40.000000\n"), std::string::npos) << log.lines[0];
}

TEST(RefineCorner, StopsAfterOneHundredSteps) {
  // On a noise texture some starts wander or cycle between float positions
  // without settling; none may run more than 100 steps.
  cv::Mat noise(64, 64, CV_8UC1);
  cv::RNG(5).fill(noise, cv::RNG::UNIFORM, 0, 256);
  const ImageGREY image = fromMat(noise);
  int longest = 0;
  for (int k = 0; k < 400; ++k) {
    InspectedRefiner refiner(3, 3);
    HomgPoint2T<double> corner(20.0 + (k % 20) * 1.13, 20.0 + (k / 20) * 1.07);
    refiner.FindCornerSubPix(image, corner, 3);
    longest = std::max(longest, refiner.iterations());
  }
  EXPECT_EQ(longest, 100);
}

TEST(RefineCorner, SamplesWholePixelsWithoutInterpolationAndBlendsBetweenThem) {
  cv::Mat mat(20, 20, CV_8UC1);
  for (int v = 0; v < 20; ++v)
    for (int u = 0; u < 20; ++u) mat.at<uint8_t>(v, u) = static_cast<uint8_t>((u * 7 + v * 13) % 256);
  const ImageGREY image = fromMat(mat);
  InspectedRefiner refiner(2, 2);
  refiner.SampleWindow(image, 10.0f, 8.0f);
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(refiner.window(i, j), mat.at<uint8_t>(8 - 2 + j, 10 - 2 + i));
  refiner.SampleWindow(image, 10.25f, 8.5f);
  const float expected = 0.75f * 0.5f * mat.at<uint8_t>(8, 10) + 0.25f * 0.5f * mat.at<uint8_t>(8, 11) +
                         0.75f * 0.5f * mat.at<uint8_t>(9, 10) + 0.25f * 0.5f * mat.at<uint8_t>(9, 11);
  EXPECT_FLOAT_EQ(refiner.window(2, 2), expected);
}

TEST(RefineCorner, CornernessIsZeroForPointSymmetryAndAboutOneForAStraightEdge) {
  RefineCorner refiner(6, 6);
  const ImageGREY x = xCorner(40, 20.0, 20.0);
  EXPECT_EQ(refiner.ComputeCornerness(x, HomgPoint2T<double>(20.0, 20.0)), 0.0f);
  // An off-centre X-corner is less symmetric.
  EXPECT_GT(refiner.ComputeCornerness(x, HomgPoint2T<double>(21.5, 20.0)), 0.2f);
  // A straight step through the centre: almost every pair differs by the
  // full contrast.
  const ImageGREY edge = rasterise(40, 40, [](double px, double) { return px < 20.0; });
  EXPECT_NEAR(refiner.ComputeCornerness(edge, HomgPoint2T<double>(20.0, 20.0)), 1.0f, 0.1f);
}

TEST(RefineCorner, WindowsCrossingTheBorderReadZerosOutsideTheImage) {
  const ImageGREY image = constantImage(30, 20, 200);
  InspectedRefiner refiner(4, 4);
  // Fill the whole window and its gradients first, so that stale values
  // would show.
  refiner.SampleWindow(image, 15.3f, 10.6f);
  refiner.ComputeGradientX();
  refiner.ComputeGradientY();
  refiner.SampleWindow(image, 1.5f, 17.25f);  // columns -3..5, rows 13..21
  refiner.ComputeGradientX();
  refiner.ComputeGradientY();
  const auto& v = refiner.valid();
  EXPECT_EQ(v.c0, 3);   // image column 0 is window column 3
  EXPECT_EQ(v.c1, 9);
  EXPECT_EQ(v.r0, 0);
  EXPECT_EQ(v.r1, 6);   // rows 13..18 have a row below them in the image
  for (int j = 0; j < refiner.height(); ++j) {
    for (int i = 0; i < refiner.width(); ++i) {
      const bool inside = i >= v.c0 && i < v.c1 && j >= v.r0 && j < v.r1;
      EXPECT_EQ(refiner.window(i, j), inside ? 200.0f : 0.0f) << i << "," << j;
      EXPECT_EQ(refiner.gx(i, j), 0.0f);  // flat inside, zero outside
      EXPECT_EQ(refiner.gy(i, j), 0.0f);
    }
  }
  // A window that misses the image entirely holds only zeros.
  refiner.SampleWindow(image, -40.0f, 5.0f);
  EXPECT_TRUE(refiner.valid().empty());
  EXPECT_EQ(refiner.window(4, 4), 0.0f);

  // Refinements on and beyond every border run clean (the sanitizers watch
  // the reads) and never accept a move beyond the half window.
  const ImageGREY x = xCorner(24, 12.0, 12.0);
  for (const auto& start : std::vector<cv::Point2d>{
           {0.0, 0.0}, {-2.5, 12.0}, {23.0, 23.0}, {25.5, 3.0}, {12.0, -4.0}, {12.0, 26.9}, {-100.0, -100.0}}) {
    RefineCorner r(5, 5);
    HomgPoint2T<double> corner(start.x, start.y);
    if (r.FindCornerSubPix(x, corner, 5)) {
      EXPECT_LE(std::abs(corner.x() - start.x), 5.0);
      EXPECT_LE(std::abs(corner.y() - start.y), 5.0);
    }
    (void)r.ComputeCornerness(x, corner);
  }
}

TEST(RefineCorner, RefusesUnusableWindowsAndPositions) {
  const ImageGREY image = xCorner(40, 20.0, 20.0);
  struct Case {
    const char* name;
    uint32_t halfWidth, halfHeight, r;
    double x, y;
    bool cornernessNaN;
  };
  const Case cases[] = {
      {"r 0", 0, 0, 0, 20.5, 19.5, true},
      {"r differs from the half width", 4, 4, 3, 20.5, 19.5, false},
      {"r differs from the half height", 4, 3, 4, 20.5, 19.5, false},
      {"x NaN", 4, 4, 4, kNaN, 19.5, true},
      {"y +inf", 4, 4, 4, 20.5, kInf, true},
      {"x -inf", 4, 4, 4, -kInf, 19.5, true},
      {"oversized refiner", RefineCorner::kMaxHalfSize + 1, RefineCorner::kMaxHalfSize + 1,
       RefineCorner::kMaxHalfSize + 1, 20.5, 19.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefineCorner refiner(c.halfWidth, c.halfHeight);
    HomgPoint2T<double> corner(c.x, c.y, 4.0);
    EXPECT_FALSE(refiner.FindCornerSubPix(image, corner, c.r));
    EXPECT_TRUE(std::isnan(corner.x()) ? std::isnan(c.x) : corner.x() == c.x);
    EXPECT_TRUE(std::isinf(corner.y()) ? std::isinf(c.y) : corner.y() == c.y);
    EXPECT_EQ(corner.w(), 4.0);
    EXPECT_EQ(std::isnan(refiner.ComputeCornerness(image, corner)), c.cornernessNaN);
  }

  // A finite start beyond 2^30 px is given up like a far move.
  Testing::LogCapture log;
  Log::the().setLogLevel(LOG_DEBUG);
  RefineCorner refiner(4, 4);
  HomgPoint2T<double> far(1e30, 20.0, 2.0);
  EXPECT_FALSE(refiner.FindCornerSubPix(image, far, 4));
  Log::the().setLogLevel(LOG_WARNING);
  EXPECT_EQ(far.x(), 1e30);
  EXPECT_EQ(far.w(), 2.0);
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(std::isnan(refiner.ComputeCornerness(image, far)));
}

namespace {

// X-corners of a head-on board at every sub-pixel offset 0, 0.1 ... 0.9 in x
// and y, refined from estimates up to 1.5 px off, by ours and by OpenCV's
// refiner with the same window and stop rule.
struct Accuracy {
  double ours = 0.0, opencv = 0.0, worst = 0.0;
};

Accuracy measureAccuracy(uint32_t r) {
  double sumOurs = 0.0, sumCv = 0.0;
  Accuracy result;
  int count = 0;
  Testing::ChessboardStyle style;
  style.squaresX = 6;
  style.squaresY = 6;
  style.blurSigma = 0.8;
  cv::RNG rng(11);
  for (int oy = 0; oy < 10; ++oy) {
    for (int ox = 0; ox < 10; ++ox) {
      const cv::Point2d centre(60.0 + 0.1 * ox, 60.0 + 0.1 * oy);
      const auto board = Testing::renderChessboard({120, 120}, Testing::headOnBoardToImage(1.0, 16.0, centre), style);
      const ImageGREY image = fromMat(board.image);
      std::vector<cv::Point2f> starts;
      for (const cv::Point2d& truth : board.corners)
        starts.emplace_back(static_cast<float>(truth.x + rng.uniform(-1.5, 1.5)),
                            static_cast<float>(truth.y + rng.uniform(-1.5, 1.5)));
      std::vector<cv::Point2f> cvRefined = starts;
      cv::cornerSubPix(board.image, cvRefined, cv::Size(static_cast<int>(r), static_cast<int>(r)), cv::Size(-1, -1),
                       cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-15));
      for (std::size_t k = 0; k < starts.size(); ++k) {
        RefineCorner refiner(r, r);
        HomgPoint2T<double> corner(starts[k].x, starts[k].y);
        EXPECT_TRUE(refiner.FindCornerSubPix(image, corner, r));
        const double e = std::hypot(corner.x() - board.corners[k].x, corner.y() - board.corners[k].y);
        const double eCv = cv::norm(cv::Point2d(cvRefined[k]) - board.corners[k]);
        sumOurs += e * e;
        sumCv += eCv * eCv;
        result.worst = std::max(result.worst, e);
        ++count;
      }
    }
  }
  result.ours = std::sqrt(sumOurs / count);
  result.opencv = std::sqrt(sumCv / count);
  return result;
}

}  // namespace

TEST(RefineCorner, FindsRenderedXCornersAsAccuratelyAsOpenCV) {
  for (uint32_t r : {4u, 6u}) {
    SCOPED_TRACE(r);
    const Accuracy a = measureAccuracy(r);
    EXPECT_LE(a.ours, 0.05);
    EXPECT_LE(a.worst, 0.1);
    EXPECT_LE(a.opencv, 0.05);  // the rendering's truth holds for OpenCV too
    EXPECT_LE(a.ours, 1.1 * a.opencv + 1e-3) << "ours " << a.ours << " OpenCV " << a.opencv;
    std::printf("r %u: RMS ours %.4f px, OpenCV %.4f px, worst ours %.4f px\n", r, a.ours, a.opencv, a.worst);
  }
}
