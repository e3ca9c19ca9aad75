// The corner detector's vector and row-interleaved loops against the plain
// per-pixel formulas, bit for bit: response images, local maxima and the
// selected corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVCornerResponseKernels.h"
#include "ImageProcessing/KRVShiThomasiCornerDetector.h"

using namespace KRV;

namespace {

using Parameters = ShiThomasiCornerDetector::Parameters;

// The detector's response written pixel by pixel, as the formulas read.
std::vector<float> plainResponse(const cv::Mat& image, const Parameters& p) {
  const int W = image.cols, H = image.rows;
  // The first three are running sums: entry (r, c) adds up the gradient products from row 1 and
  // column 1 to that pixel. Row 0 and column 0 stay 0, so the recurrence needs no special case at
  // the edge.
  std::vector<float> sxx(W * H, 0.0f), sxy(W * H, 0.0f), syy(W * H, 0.0f), response(W * H, 0.0f);
  const uint8_t* I = image.ptr<uint8_t>();
  if (W > 2 && H > 2)
    for (int r = 1; r <= H - 2; ++r)
      for (int c = 1; c <= W - 2; ++c) {
        // Widening to int keeps the gradients exact. Their size is at most 4 * 255 = 1020, and the
        // square 1040400 still fits a float without rounding.
        auto at = [&](int rr, int cc) { return int(I[rr * W + cc]); };
        const int gx = (at(r - 1, c + 1) + 2 * at(r, c + 1) + at(r + 1, c + 1)) -
                       (at(r - 1, c - 1) + 2 * at(r, c - 1) + at(r + 1, c - 1));
        const int gy = (at(r + 1, c - 1) + 2 * at(r + 1, c) + at(r + 1, c + 1)) -
                       (at(r - 1, c - 1) + 2 * at(r - 1, c) + at(r - 1, c + 1));
        const float fx = float(gx), fy = float(gy);
        const int i = r * W + c;
        // Keep the order of these additions. Sums above 2^24 are rounded, which 17 pixels of the
        // largest gradient already reach, so another order can change low bits and break the
        // bitwise comparison.
        sxx[i] = fx * fx + sxx[i - W] + sxx[i - 1] - sxx[i - W - 1];
        sxy[i] = fx * fy + sxy[i - W] + sxy[i - 1] - sxy[i - W - 1];
        syy[i] = fy * fy + syy[i - W] + syy[i - 1] - syy[i - W - 1];
      }
  const int k = int(p.blockHalfSize), b = int(std::max(p.borderWidth, p.blockHalfSize));
  const float scale = p.responseScale / float((2 * k + 1) * (2 * k + 1));
  // Sum over the (2k+1) by (2k+1) window from four running sums. It reads row r - k - 1 and column
  // c - k - 1, so both r and c must be at least k + 1.
  auto window = [&](const std::vector<float>& S, int r, int c) {
    return S[(r + k) * W + c + k] - S[(r - k - 1) * W + c + k] - S[(r + k) * W + c - k - 1] +
           S[(r - k - 1) * W + c - k - 1];
  };
  // The limits keep the window on pixels that have a gradient: with b = k = 4 and H = 480, r runs
  // from 5 to 474, and the window ends at row 478. Pixels outside the limits keep response 0.
  for (int r = b + 1; r <= H - 2 - b; ++r)
    for (int c = b + 1; c <= W - 2 - b; ++c) {
      const float A = window(sxx, r, c), B = window(sxy, r, c), C = window(syy, r, c);
      const float trace = A + C;
      // The smaller eigenvalue of the matrix [A B; B C], from its trace and determinant, then
      // scaled. The order of operations matters here too.
      response[r * W + c] = (trace - std::sqrt(trace * trace - 4.0f * (A * C - B * B))) * 0.5f * scale;
    }
  return response;
}

// Needs r and c at least one pixel from the edge. Only a strictly greater neighbour rejects, so
// each pixel of a plateau counts as a maximum and a NaN neighbour rejects nothing.
bool plainMaximum(const float* response, int W, int r, int c, float threshold) {
  const float v = response[r * W + c];
  // Written as a negation so that a NaN value is refused as well as one equal to the threshold.
  if (!(v > threshold)) return false;
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc)
      if ((dr || dc) && response[(r + dr) * W + c + dc] > v) return false;
  return true;
}

struct Candidate {
  int x, y;
  float v;
};

// Corner selection over a response image, written plainly.
std::vector<std::pair<double, double>> plainCorners(const std::vector<float>& response, int W, int H,
                                                    const Parameters& p) {
  std::vector<std::vector<Candidate>> cells(std::size_t(p.gridWidth) * p.gridHeight);
  std::vector<std::pair<double, double>> corners;
  if (cells.empty()) return corners;
  // Candidates go to grid cells stored row by row. The 64-bit product cannot overflow, and since r
  // < H the index stays in range: with 6 cells over 480 rows, row 80 falls in cell 1 and row 479
  // in cell 5.
  for (int r = 1; r <= H - 2; ++r)
    for (int c = 1; c <= W - 2; ++c)
      if (plainMaximum(response.data(), W, r, c, p.responseThreshold))
        cells[(int64_t(p.gridHeight) * r) / H * p.gridWidth + (int64_t(p.gridWidth) * c) / W].push_back(
            {c, r, response[r * W + c]});
  // One mask serves all cells, so a corner taken in one cell also blocks close candidates in later
  // ones. The result therefore depends on the order of the cells.
  std::vector<uint8_t> mask(std::size_t(W) * H, 0);
  const int R = int(p.minDistance);
  for (auto& cell : cells) {
    // std::sort does not preserve the order of equal responses, so which tied candidate wins
    // depends on the order of insertion and on this comparison. In the "flat" case all 48 * 38
    // inner pixels tie.
    std::sort(cell.begin(), cell.end(), [](const Candidate& a, const Candidate& b) { return a.v > b.v; });
    uint32_t taken = 0;
    for (const Candidate& k : cell) {
      // Only accepted corners count towards the limit; masked candidates are skipped without using
      // it up.
      if (taken >= p.maxCornersPerCell) break;
      if (mask[k.y * W + k.x] != 0) continue;
      corners.emplace_back(k.x, k.y);
      // Blocks columns x - R to x + R and rows y - R to y + R - 1, clipped to the image: R = 5 at
      // (20, 20) covers columns 15 to 25 and rows 15 to 24. With R = 0 nothing is marked.
      const int x0 = std::max(0, k.x - R), x1 = std::min(k.x + R, W - 1);
      if (x0 < x1)
        for (int row = std::max(0, k.y - R); row < std::min(k.y + R, H); ++row)
          std::fill(mask.begin() + row * W + x0, mask.begin() + row * W + x1 + 1, uint8_t(100));
      ++taken;
    }
  }
  return corners;
}

cv::Mat picture(const char* kind, int W, int H, unsigned seed) {
  cv::Mat image(H, W, CV_8U, cv::Scalar(0));
  // Fixing the generator's state makes the random pictures repeatable. The seed must not be 0, as
  // a zero state yields only zeros.
  cv::theRNG().state = seed;
  const std::string name = kind;
  if (name == "blurred") {
    cv::randu(image, 0, 256);
    cv::GaussianBlur(image, image, cv::Size(0, 0), 2.0);
    // Blurring flattens the contrast, so the values are stretched back to the full 0 to 255.
    cv::normalize(image, image, 0, 255, cv::NORM_MINMAX);
  } else if (name == "noise") {
    cv::randu(image, 0, 256);  // steep gradients everywhere: large sums
  } else if (name == "checker") {
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) image.at<uint8_t>(r, c) = ((r / 5 + c / 5) % 2) ? 255 : 0;
  } else if (name == "flat") {
    image.setTo(77);
  }
  return image;
}

}  // namespace

TEST(CornerResponseKernels, DetectorGivesThePlainFormulasBitForBit) {
  struct Case {
    const char* kind;
    int W, H;
    uint32_t k, border;
    float threshold;
  };
  // Covers window sizes with and without a wider border, odd widths that leave a remainder after
  // whole vectors, and images down to a single inner pixel (3x3) or none (2x9, 9x2). On "flat" the
  // response is 0 throughout, so only a negative threshold yields candidates.
  const Case cases[] = {
      {"blurred", 640, 480, 4, 0, 0.01f}, {"blurred", 1280, 720, 4, 0, 0.3f}, {"noise", 641, 479, 4, 0, 0.5f},
      {"noise", 320, 240, 7, 10, 0.5f},   {"checker", 203, 101, 2, 0, 0.01f}, {"checker", 64, 48, 1, 3, 0.0f},
      {"flat", 50, 40, 4, 0, -1.0f},      {"blurred", 3, 3, 0, 0, 0.0f},      {"noise", 4, 3, 0, 0, 0.0f},
      {"noise", 7, 5, 1, 0, 0.0f},        {"noise", 13, 11, 1, 0, 0.0f},      {"blurred", 33, 17, 4, 0, 0.0f},
      {"noise", 2, 9, 0, 0, 0.0f},        {"noise", 9, 2, 0, 0, 0.0f},
  };
  ShiThomasiCornerDetector detector;  // one detector: work images are reused between sizes
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.W) + "x" + std::to_string(c.H) + " k " +
                 std::to_string(c.k));
    const cv::Mat image = picture(c.kind, c.W, c.H, 40 + c.W);
    Parameters p;
    p.gridWidth = 6;
    p.gridHeight = 6;
    p.maxCornersPerCell = 10;
    p.blockHalfSize = c.k;
    p.borderWidth = c.border;
    p.responseThreshold = c.threshold;
    ImageGREY grey;
    // Must come before the copy: copyTo writes into the image's own memory only if the target
    // already has the right size and type, and would otherwise allocate a new buffer.
    grey.allocate(unsigned(c.W), unsigned(c.H));
    image.copyTo(imageToCvMat(grey));
    Point2Container points;
    detector.detect(grey, points, p);

    const std::vector<float> expected = plainResponse(image, p);
    // Compares the whole image, including the margin that must be 0, so values left from an
    // earlier, larger case would show. Unlike ==, memcmp also tells -0 from 0.
    ASSERT_EQ(std::memcmp(detector.getResponse().getPixels(), expected.data(), expected.size() * sizeof(float)), 0);
    const auto corners = plainCorners(expected, c.W, c.H, p);
    // Has to stop the test on a mismatch, because the loop indexes both lists with one count.
    // Corners must also agree in order.
    ASSERT_EQ(points.size(), corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
      EXPECT_EQ(points.getPoints()[i].x, corners[i].first) << i;
      EXPECT_EQ(points.getPoints()[i].y, corners[i].second) << i;
    }
  }
}

TEST(CornerResponseKernels, LocalMaximaTreatTiesSignedZerosAndNaNAsThePlainTest) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Three rows of 23 values: plateaus, signed zeros, NaN next to and at
  // candidates, and values on the threshold, across vector lanes and the tail.
  const std::vector<float> values = {
      0.f,  1.f,  1.f,  1.f, 0.f,  2.f,  nan, 3.f,  -0.f, 0.f, 5.f, 5.f, 4.f,  nan, nan, 7.f, 0.5f, 0.5f, 9.f, 1.f, 2.f, 3.f, 4.f,
      1.f,  1.f,  1.f,  1.f, 0.f,  2.f,  2.f, nan,  0.f,  -0.f, 5.f, 6.f, 4.f, 8.f, nan, 7.f, 0.5f, 0.6f, 9.f, 3.f, 2.f, 1.f, 0.f,
      0.f,  1.f,  1.f,  1.f, nan,  2.f,  1.f, 3.f,  0.f,  0.f, 5.f, 5.f, 4.f,  8.f, 8.f, 7.f, 0.5f, 0.5f, 9.f, 4.f, 4.f, 4.f, 4.f,
  };
  const int W = 23;
  // -0 and 0 must give the same result, as neither is greater than the other. At threshold 4,
  // column 13 of the middle row is a maximum: its 8 has NaN and equal 8s around it but nothing
  // greater, while the NaN in column 14 is refused.
  for (const float threshold : {-1.0f, -0.0f, 0.0f, 0.5f, 1.0f, 4.0f}) {
    // Widths 3 to 23 give 1 to 21 inner pixels, so the switch from whole vectors to the remaining
    // pixels falls at many different places.
    for (int width = 3; width <= W; ++width) {
      std::vector<float> rows(3 * std::size_t(width));
      // Packs the first columns of each row without gaps, so that the width is also the row stride
      // plainMaximum expects.
      for (int r = 0; r < 3; ++r) std::copy_n(values.begin() + r * W, width, rows.begin() + r * width);
      std::vector<int> expected, found;
      for (int c = 1; c <= width - 2; ++c)
        if (plainMaximum(rows.data(), width, 1, c, threshold)) expected.push_back(c);
      localMaximaOfRow(rows.data(), rows.data() + width, rows.data() + 2 * width, width, threshold, found);
      EXPECT_EQ(found, expected) << "threshold " << threshold << " width " << width;
    }
  }
}
