#include "ImageProcessing/KRVEdgeDensityDirect.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace KRV {

namespace {

/// OpenCV's default border (reflect without repeating the edge) for an index
/// at most one outside 0 .. length - 1, length >= 2.
int reflect(int index, int length) { return index < 0 ? 1 : index >= length ? length - 2 : index; }

}  // namespace

bool EdgeDensityDirect::covers(int width, int height, uint32_t window, float densityThreshold,
                               int32_t sobelKernelSize, int32_t sobelScale, int32_t sobelDelta) {
  if (sobelKernelSize != 3 || sobelScale != 1 || sobelDelta != 0) return false;
  // The window means are reproduced for rows of up to seven values.
  if (window / 2 > 3) return false;
  // Not NaN and below the 1.0 of pixels without a density, which are kept.
  if (!(densityThreshold < 1.0f)) return false;
  // The exact distances are those of OpenCV's precise L2 transform.
  return width >= 2 && height >= 2 && ExactDistanceTransform::fits(width, height);
}

void EdgeDensityDirect::removeThinned(float* data, int width, int height, uint32_t window, float densityThreshold,
                                      float gradientThreshold) {
  const int h = static_cast<int>(window / 2);
  const int side = 2 * h + 1;
  // Without a full window inside the image no pixel gets a density.
  if (side > width || side > height) return;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

  bool anyEdge = false;
  for (std::size_t i = 0; i < pixels && !anyEdge; ++i) anyEdge = !(data[i] >= 0.0f);
  if (!anyEdge) return;

  // Distance of every pixel to the nearest negative sign-change pixel (the
  // non-negative values count as background, as in the binarisation).
  //
  // Only small distances matter. A pixel is removed only if the ridge
  // distances of its window sum to at most bound = threshold · side³. The
  // ridge distance changes by at most the pixel distance between two pixels,
  // and two pixels of a window are at most diameter = (side − 1)·√2 apart,
  // so a window with one ridge distance above limit = (bound + 1) / side² +
  // diameter (rounded up, plus one) has all of them above limit − diameter
  // and a sum above bound + 1 (far beyond the rounding of the float sums):
  // it is kept whatever its other values. Ridge distances are therefore
  // needed exactly only up to the limit, and only ridge pixels within the
  // limit of a window matter. Those lie within h·√2 + limit of the window's
  // centre, a negative pixel, and their ridge test is exact where their
  // 3 × 3 neighbourhood has exact distances, which holds up to
  // cap = limit + (h + 1)·√2 (rounded up, plus one). A ridge test that may be
  // wrong lies at a pixel more than cap − √2 from every negative pixel, so
  // more than the limit from every window pixel: it changes only ridge
  // distances above the limit, which decide nothing.
  // The threshold is below 1 here, so the bound is below 7³; a negative
  // threshold removes nothing and keeps the smallest limit.
  const double bound = std::max(0.0, double(densityThreshold) * double(side) * double(side) * double(side));
  const double diameter = double(side - 1) * std::sqrt(2.0);
  const int32_t limit = static_cast<int32_t>(std::ceil((bound + 1.0) / double(side * side) + diameter)) + 1;
  const int32_t cap = limit + static_cast<int32_t>(std::ceil(double(h + 1) * std::sqrt(2.0))) + 1;
  transform_.compute(width, height, [data](std::ptrdiff_t i) { return !(data[i] >= 0.0f); }, edgeDistance_, cap);

  // Ridges: pixels off the edges where the squared Sobel gradient of the
  // distance map is at most the threshold. Sobel x is the column filter
  // (1, 2, 1) over the row differences, Sobel y the row difference of the
  // (1, 2, 1) row sums, each summed as (outer + outer) + 2 · centre.
  ridge_.resize(pixels);
  uint8_t anyRidge = 0;
  const float* d = edgeDistance_.data();
  for (int y = 0; y < height; ++y) {
    const float* up = d + static_cast<std::ptrdiff_t>(reflect(y - 1, height)) * width;
    const float* row = d + static_cast<std::ptrdiff_t>(y) * width;
    const float* down = d + static_cast<std::ptrdiff_t>(reflect(y + 1, height)) * width;
    uint8_t* ridgeRow = ridge_.data() + static_cast<std::ptrdiff_t>(y) * width;
    auto isRidge = [&](int x, int l, int r) -> uint8_t {
      const float r0 = up[r] - up[l], r1 = row[r] - row[l], r2 = down[r] - down[l];
      const float gx = (r0 + r2) + 2.0f * r1;
      const float a = (down[l] + down[r]) + 2.0f * down[x];
      const float b = (up[l] + up[r]) + 2.0f * up[x];
      const float gy = a - b;
      const float magnitude = gx * gx + gy * gy;
      return static_cast<uint8_t>((row[x] > 0.0f) & !(magnitude > gradientThreshold));
    };
    ridgeRow[0] = isRidge(0, reflect(-1, width), 1);
    // Interior columns without the border rule, in a loop free of branches.
    for (int x = 1; x < width - 1; ++x) ridgeRow[x] = isRidge(x, x - 1, x + 1);
    ridgeRow[width - 1] = isRidge(width - 1, width - 2, reflect(width, width));
    for (int x = 0; x < width; ++x) anyRidge |= ridgeRow[x];
  }
  if (!anyRidge) return;

  // The distances to the ridges are needed only in the windows of the
  // negative sign-change pixels: each is found once, on first use.
  transform_.computeColumns(width, height, [this](std::ptrdiff_t i) { return ridge_[std::size_t(i)] != 0; });
  // The windows of row y read rows y - h .. y + h, distinct modulo side, and
  // the rows are visited in order: a ring of side rows holds every value a
  // later window can reuse.
  const std::size_t ring = static_cast<std::size_t>(side) * static_cast<std::size_t>(width);
  if (ridgeStamp_.size() != ring || nextStamp_ > std::numeric_limits<uint32_t>::max() - uint32_t(height)) {
    ridgeStamp_.assign(ring, 0);
    nextStamp_ = 1;
  }
  const uint32_t base = nextStamp_;
  nextStamp_ += uint32_t(height);
  ridgeDistance_.resize(ring);
  auto ridgeDistance = [&](int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y % side) * static_cast<std::size_t>(width) + std::size_t(x);
    if (ridgeStamp_[i] != base + uint32_t(y)) {
      ridgeStamp_[i] = base + uint32_t(y);
      ridgeDistance_[i] = transform_.distanceAt(x, y, limit);
    }
    return ridgeDistance_[i];
  };
  const float far = static_cast<float>(limit);

  // The mean over the window as cv::mean forms it on a window view: per
  // row, groups of four added in float, each group and every further value
  // added to a double sum; then scaled by 1 / count.
  const double scale = 1.0 / static_cast<double>(side * side);
  float p[7][7];
  for (int y = h; y < height - h; ++y) {
    float* row = data + static_cast<std::ptrdiff_t>(y) * width;
    for (int x = h; x < width - h; ++x) {
#if defined(__SSE2__)
      // Four pixels at a time past the non-negative ones (NaN is negative
      // here, as in the binarisation).
      while (x + 4 <= width - h && _mm_movemask_ps(_mm_cmpnge_ps(_mm_loadu_ps(row + x), _mm_setzero_ps())) == 0)
        x += 4;
      if (x >= width - h) break;
#endif
      if (row[x] >= 0.0f) continue;
      // The window's values, until one beyond the limit keeps the pixel.
      bool kept = false;
      for (int wy = 0; wy < side && !kept; ++wy)
        for (int i = 0; i < side && !kept; ++i) {
          p[wy][i] = ridgeDistance(x - h + i, y - h + wy);
          kept = p[wy][i] > far;
        }
      if (kept) continue;
      double sum = 0.0;
      for (int wy = 0; wy < side; ++wy) {
        const float* q = p[wy];
        int i = 0;
        for (; i + 4 <= side; i += 4) sum += q[i] + q[i + 1] + q[i + 2] + q[i + 3];
        for (; i < side; ++i) sum += q[i];
      }
      const float density = static_cast<float>(sum * scale / static_cast<double>(side));
      if (!(density > densityThreshold)) row[x] = 0.0f;
    }
  }
}

}  // namespace KRV
