#include "ImageProcessing/KRVShiThomasiCornerDetector.h"

#include <algorithm>
#include <cmath>

namespace KRV {

namespace {

template <typename Image>
void sizeAndClear(Image& image, unsigned width, unsigned height) {
  if (image.getWidth() != width || image.getHeight() != height) image.allocate(width, height);
  image.clear();
}

}  // namespace

ShiThomasiCornerDetector::ShiThomasiCornerDetector()
    : mask_(std::make_shared<ImageGREY>()), response_(std::make_shared<ImageFLOAT>()) {}

ShiThomasiCornerDetector::~ShiThomasiCornerDetector() = default;

bool ShiThomasiCornerDetector::detect(const ImageGREY& image, Point2Container& points, const Parameters& parameters) {
  points.getPoints().clear();
  parameters_ = parameters;
  if (image.getWidth() == 0 || image.getHeight() == 0 || image.getPixelCount() == 0) return true;
  const auto W = static_cast<unsigned>(image.getWidth()), H = static_cast<unsigned>(image.getHeight());
  sizeAndClear(*mask_, W, H);
  sizeAndClear(*response_, W, H);
  computeResponse(image);
  selectCorners(points);
  return true;
}

void ShiThomasiCornerDetector::computeResponse(const ImageGREY& image) {
  const int W = static_cast<int>(image.getWidth()), H = static_cast<int>(image.getHeight());
  for (auto* table : {&sumXX_, &sumXY_, &sumYY_}) {
    if (!*table) *table = std::make_shared<ImageFLOAT>();
    sizeAndClear(**table, static_cast<unsigned>(W), static_cast<unsigned>(H));
  }
  float* sxx = reinterpret_cast<float*>(sumXX_->getPixels());
  float* sxy = reinterpret_cast<float*>(sumXY_->getPixels());
  float* syy = reinterpret_cast<float*>(sumYY_->getPixels());
  const uint8_t* I = reinterpret_cast<const uint8_t*>(image.getPixels());
  if (W > 2 && H > 2) {
    for (int r = 1; r <= H - 2; ++r) {
      const uint8_t* up = I + (r - 1) * W;
      const uint8_t* mid = I + r * W;
      const uint8_t* down = I + (r + 1) * W;
      for (int c = 1; c <= W - 2; ++c) {
        const int gx = (up[c + 1] + 2 * mid[c + 1] + down[c + 1]) - (up[c - 1] + 2 * mid[c - 1] + down[c - 1]);
        const int gy = (down[c - 1] + 2 * down[c] + down[c + 1]) - (up[c - 1] + 2 * up[c] + up[c + 1]);
        const float fx = static_cast<float>(gx), fy = static_cast<float>(gy);
        const int i = r * W + c;
        // Row 0 and column 0 hold zeros, so the neighbours always exist.
        sxx[i] = fx * fx + sxx[i - W] + sxx[i - 1] - sxx[i - W - 1];
        sxy[i] = fx * fy + sxy[i - W] + sxy[i - 1] - sxy[i - W - 1];
        syy[i] = fy * fy + syy[i - W] + syy[i - 1] - syy[i - W - 1];
      }
    }
  }
  const int k = static_cast<int>(parameters_.blockHalfSize);
  const int b = static_cast<int>(std::max(parameters_.borderWidth, parameters_.blockHalfSize));
  const float scale = parameters_.responseScale / static_cast<float>((2 * k + 1) * (2 * k + 1));
  float* response = reinterpret_cast<float*>(response_->getPixels());
  auto window = [&](const float* S, int r, int c) {
    return S[(r + k) * W + c + k] - S[(r - k - 1) * W + c + k] - S[(r + k) * W + c - k - 1] +
           S[(r - k - 1) * W + c - k - 1];
  };
  for (int r = b + 1; r <= H - 2 - b; ++r)
    for (int c = b + 1; c <= W - 2 - b; ++c) {
      const float A = window(sxx, r, c), B = window(sxy, r, c), C = window(syy, r, c);
      const float trace = A + C;
      response[r * W + c] = (trace - std::sqrt(trace * trace - 4.0f * (A * C - B * B))) * 0.5f * scale;
    }
}

void ShiThomasiCornerDetector::selectCorners(Point2Container& points) {
  const int W = static_cast<int>(response_->getWidth()), H = static_cast<int>(response_->getHeight());
  gridWidth_ = parameters_.gridWidth;
  gridHeight_ = parameters_.gridHeight;
  cells_.resize(static_cast<std::size_t>(gridWidth_) * gridHeight_);
  for (auto& cell : cells_) cell.clear();
  if (cells_.empty()) return;
  const float* response = reinterpret_cast<const float*>(response_->getPixels());
  const auto gw = static_cast<int64_t>(gridWidth_), gh = static_cast<int64_t>(gridHeight_);
  for (int r = 1; r <= H - 2; ++r)
    for (int c = 1; c <= W - 2; ++c) {
      const float v = response[r * W + c];
      if (!(v > parameters_.responseThreshold)) continue;
      bool maximum = true;
      for (int dr = -1; dr <= 1 && maximum; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
          if ((dr || dc) && response[(r + dr) * W + c + dc] > v) {
            maximum = false;
            break;
          }
      if (!maximum) continue;
      const int64_t cell = (gh * r) / H * gw + (gw * c) / W;
      cells_[static_cast<std::size_t>(cell)].push_back({static_cast<uint32_t>(c), static_cast<uint32_t>(r), v});
    }
  uint8_t* mask = reinterpret_cast<uint8_t*>(mask_->getPixels());
  const int R = static_cast<int>(parameters_.minDistance);
  for (auto& cell : cells_) {
    std::sort(cell.begin(), cell.end(), [](const Candidate& a, const Candidate& b) { return a.response > b.response; });
    uint32_t taken = 0;
    for (const Candidate& candidate : cell) {
      if (taken >= parameters_.maxCornersPerCell) break;
      const int x = static_cast<int>(candidate.x), y = static_cast<int>(candidate.y);
      if (mask[y * W + x] != 0) continue;
      points.push_back(Point2Container::Point{static_cast<double>(x), static_cast<double>(y)});
      const int x0 = std::max(0, x - R), x1 = std::min(x + R, W - 1);
      if (x0 < x1)
        for (int row = std::max(0, y - R); row < std::min(y + R, H); ++row)
          std::fill(mask + row * W + x0, mask + row * W + x1 + 1, uint8_t(100));
      ++taken;
    }
  }
}

}  // namespace KRV
