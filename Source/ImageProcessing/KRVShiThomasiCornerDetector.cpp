/*
 * Scores the pixels of a grey image through three summed-area tables and picks well-spread strong
 * corners from the scores. The detect call drives it: it sizes and clears the work images,
 * computeResponse writes the score image, and selectCorners reads that image, so the two must run
 * in this order. Both steps read the parameters copied at the start of the call. The mask, score
 * image, tables and cells are members reused from call to call, so two detect calls on one
 * detector must not overlap.
 */
#include "ImageProcessing/KRVShiThomasiCornerDetector.h"

#include "ImageProcessing/KRVCornerResponseKernels.h"

#include <algorithm>
#include <cmath>

namespace KRV {

namespace {

// Allocates only when the size changes, so a run of equally large images reuses the storage. The
// clearing happens regardless: marks left in the mask by the previous image would suppress corners
// of this one, and border pixels of the response that are never computed have to read as 0.
template <typename Image>
void sizeAndClear(Image& image, unsigned width, unsigned height) {
  if (image.getWidth() != width || image.getHeight() != height) image.allocate(width, height);
  image.clear();
}

// A summed-area table's first and last rows and columns hold zeros; every
// other value is written by each call, so only the frame is cleared.
void sizeAndClearFrame(ImageFLOAT& table, unsigned width, unsigned height) {
  if (table.getWidth() != width || table.getHeight() != height) table.allocate(width, height);
  float* values = reinterpret_cast<float*>(table.getPixels());
  // With two rows or columns at most there is no interior, and computeResponse skips the
  // accumulation, so the whole table is zeroed here.
  if (width <= 2 || height <= 2) {
    std::fill(values, values + std::size_t(width) * height, 0.0f);
    return;
  }
  std::fill(values, values + width, 0.0f);
  std::fill(values + std::size_t(height - 1) * width, values + std::size_t(height) * width, 0.0f);
  for (unsigned r = 1; r + 1 < height; ++r) {
    values[std::size_t(r) * width] = 0.0f;
    values[std::size_t(r) * width + width - 1] = 0.0f;
  }
}

}  // namespace

ShiThomasiCornerDetector::ShiThomasiCornerDetector()
    : mask_(std::make_shared<ImageGREY>()), response_(std::make_shared<ImageFLOAT>()) {}

ShiThomasiCornerDetector::~ShiThomasiCornerDetector() = default;

bool ShiThomasiCornerDetector::detect(const ImageGREY& image, Point2Container& points, const Parameters& parameters) {
  points.getPoints().clear();
  parameters_ = parameters;
  // An empty image succeeds with no points; they were cleared above, and the work images are not
  // touched.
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
    // The constructor leaves the three tables null, so the first call creates them.
    if (!*table) *table = std::make_shared<ImageFLOAT>();
    sizeAndClearFrame(**table, static_cast<unsigned>(W), static_cast<unsigned>(H));
  }
  float* sxx = reinterpret_cast<float*>(sumXX_->getPixels());
  float* sxy = reinterpret_cast<float*>(sumXY_->getPixels());
  float* syy = reinterpret_cast<float*>(sumYY_->getPixels());
  const uint8_t* I = reinterpret_cast<const uint8_t*>(image.getPixels());
  if (W > 2 && H > 2) accumulateStructureTables(I, W, H, sxx, sxy, syy);
  const int k = static_cast<int>(parameters_.blockHalfSize);
  // The border is at least the window's half size, so that a window never reaches outside the
  // tables even when borderWidth is 0.
  const int b = static_cast<int>(std::max(parameters_.borderWidth, parameters_.blockHalfSize));
  // Dividing by the number of pixels in the window turns the sums into means, which keeps the
  // threshold comparable between window sizes. With a half size of 4 the divisor is 9 * 9 = 81.
  const float scale = parameters_.responseScale / static_cast<float>((2 * k + 1) * (2 * k + 1));
  float* response = reinterpret_cast<float*>(response_->getPixels());
  const int c0 = b + 1, c1 = W - 2 - b;
  for (int r = b + 1; r <= H - 2 - b; ++r) {
    if (c0 > c1) break;
    // A box sum is taken between table row r + k and the row just above the window, r - k - 1. For
    // k = b = 4 the first r is 5, so the upper row is 0, the zeroed frame; the last r is H - 6, so
    // the lower row is H - 2.
    const std::size_t lower = static_cast<std::size_t>(r + k) * W, upper = static_cast<std::size_t>(r - k - 1) * W;
    minimumEigenvalueRow(sxx + lower, sxx + upper, sxy + lower, sxy + upper, syy + lower, syy + upper, k,
                         c0, c1, scale, response + static_cast<std::size_t>(r) * W);
  }
}

void ShiThomasiCornerDetector::selectCorners(Point2Container& points) {
  const int W = static_cast<int>(response_->getWidth()), H = static_cast<int>(response_->getHeight());
  gridWidth_ = parameters_.gridWidth;
  gridHeight_ = parameters_.gridHeight;
  cells_.resize(static_cast<std::size_t>(gridWidth_) * gridHeight_);
  // Clearing the cells one by one keeps their capacity for the next image.
  for (auto& cell : cells_) cell.clear();
  if (cells_.empty()) return;
  const float* response = reinterpret_cast<const float*>(response_->getPixels());
  const auto gw = static_cast<int64_t>(gridWidth_), gh = static_cast<int64_t>(gridHeight_);
  std::vector<int> columns;
  for (int r = 1; r <= H - 2; ++r) {
    const float* row = response + static_cast<std::size_t>(r) * W;
    columns.clear();
    localMaximaOfRow(row - W, row, row + W, W, parameters_.responseThreshold, columns);
    for (const int c : columns) {
      // Cells are numbered row by row, and the integer divisions must stay in this order. In a 640
      // x 480 image with 6 x 6 cells, r = 100 and c = 200 give 600 / 480 = 1 and 1200 / 640 = 1,
      // hence cell 1 * 6 + 1 = 7.
      const int64_t cell = (gh * r) / H * gw + (gw * c) / W;
      cells_[static_cast<std::size_t>(cell)].push_back({static_cast<uint32_t>(c), static_cast<uint32_t>(r), row[c]});
    }
  }
  uint8_t* mask = reinterpret_cast<uint8_t*>(mask_->getPixels());
  const int R = static_cast<int>(parameters_.minDistance);
  // Strength decides only within a cell. The mask is shared, so a corner taken in an earlier cell
  // can block a stronger candidate of a later one.
  for (auto& cell : cells_) {
    std::sort(cell.begin(), cell.end(), [](const Candidate& a, const Candidate& b) { return a.response > b.response; });
    uint32_t taken = 0;
    for (const Candidate& candidate : cell) {
      if (taken >= parameters_.maxCornersPerCell) break;
      const int x = static_cast<int>(candidate.x), y = static_cast<int>(candidate.y);
      // A masked candidate does not use up the cell's quota; the next weaker one gets its chance.
      if (mask[y * W + x] != 0) continue;
      points.push_back(Point2Container::Point{static_cast<double>(x), static_cast<double>(y)});
      // Blocks the surroundings of the taken corner, clamped to the image. For x = y = 50 and R =
      // 20 these are columns 30 to 70 and rows 30 to 69. R = 0 blocks nothing.
      const int x0 = std::max(0, x - R), x1 = std::min(x + R, W - 1);
      if (x0 < x1)
        for (int row = std::max(0, y - R); row < std::min(y + R, H); ++row)
          std::fill(mask + row * W + x0, mask + row * W + x1 + 1, uint8_t(100));
      ++taken;
    }
  }
}

}  // namespace KRV
