#include "ImageProcessing/KRVEdgeDensityFilter.h"

#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVEdgeDensityDirect.h"

namespace KRV {

template <int Colour>
void ParallelReduction<Colour>::operator()(const cv::Range& rows) const {
  const int width = width_;
  for (int y = rows.start; y < rows.end; ++y) {
    float* row = data_ + static_cast<std::ptrdiff_t>(y) * width;
    const float* up = row - width;
    const float* down = row + width;
    // The first column of this colour in the row, at x >= 1.
    for (int x = 1 + ((y + 1 + Colour) & 1); x < width - 1; x += 2) {
#if defined(__SSE2__)
      // Past four zero pixels at a time (two of this colour); x keeps its
      // parity.
      while (x + 4 <= width - 1 && _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(row + x), _mm_setzero_ps())) == 0)
        x += 4;
      if (x >= width - 1) break;
#endif
      const float v = row[x];
      if (v == 0.0f) continue;
      const bool signChange = v * row[x - 1] < 0.0f || v * row[x + 1] < 0.0f || v * up[x] < 0.0f || v * down[x] < 0.0f;
      if (!signChange) row[x] = 0.0f;
    }
  }
}

template class ParallelReduction<0>;
template class ParallelReduction<1>;

void ParallelBinarization::operator()(const cv::Range& pixels) const {
  for (int i = pixels.start; i < pixels.end; ++i) destination_[i] = source_[i] >= 0.0f ? 255 : 0;
}

void ParallelDensityMean::operator()(const cv::Range& rows) const {
  const int h = halfWindow_;
  const int side = 2 * h + 1;
  const std::size_t stride = static_cast<std::size_t>(width_) * sizeof(float);
  for (int y = rows.start; y < rows.end; ++y) {
    const std::ptrdiff_t rowStart = static_cast<std::ptrdiff_t>(y) * width_;
    for (int x = h; x < width_ - h; ++x) {
      if (mask_[rowStart + x] != 0) continue;
      const float* corner = map_ + (rowStart - static_cast<std::ptrdiff_t>(h) * width_) + (x - h);
      const cv::Mat window(side, side, CV_32FC1, const_cast<float*>(corner), stride);
      destination_[rowStart + x] = static_cast<float>(cv::mean(window)[0] / static_cast<double>(side));
    }
  }
}

namespace {

// Thinning: one checkerboard colour after the other, so that the second sees
// the zeros written by the first and no pass reads a pixel it writes.
void thin(float* data, int width, int height, double stripes) {
  if (height <= 2) return;
  cv::parallel_for_(cv::Range(1, height - 1), ParallelReduction<0>(data, width), stripes);
  cv::parallel_for_(cv::Range(1, height - 1), ParallelReduction<1>(data, width), stripes);
}

}  // namespace

void EdgeDensityFilter::removeCrowdedEdges(ImageT<PixelFLOAT>& image, uint32_t window, float densityThreshold,
                                           double stripes) {
  const int width = static_cast<int>(image.getWidth());
  const int height = static_cast<int>(image.getHeight());
  if (width == 0 || height == 0) return;
  if (!EdgeDensityDirect::covers(width, height, window, densityThreshold, sobelKernelSize, sobelScale, sobelDelta)) {
    removeCrowdedEdgesByPasses(image, window, densityThreshold, stripes);
    return;
  }
  float* data = imageToCvMat(image).ptr<float>();
  thin(data, width, height, stripes);
  direct_.removeThinned(data, width, height, window, densityThreshold, gradientThreshold);
}

void EdgeDensityFilter::removeCrowdedEdgesByPasses(ImageT<PixelFLOAT>& image, uint32_t window,
                                                   float densityThreshold, double stripes) {
  const int width = static_cast<int>(image.getWidth());
  const int height = static_cast<int>(image.getHeight());
  if (width == 0 || height == 0) return;
  cv::Mat values = imageToCvMat(image);
  float* data = values.ptr<float>();
  auto& m = work_;
  thin(data, width, height, stripes);

  // M0: 0 at the negative sign-change pixels; M1: the distance to them.
  m[0].create(height, width, CV_8UC1);
  cv::parallel_for_(cv::Range(0, width * height), ParallelBinarization(m[0].ptr<uint8_t>(), data), stripes);
  cv::distanceTransform(m[0], m[1], cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);

  // Squared gradient of the distance map: large where the map is regular,
  // small on its ridges (half-way between boundaries).
  cv::Sobel(m[1], m[2], CV_32F, 1, 0, sobelKernelSize, sobelScale, sobelDelta);
  cv::Sobel(m[1], m[3], CV_32F, 0, 1, sobelKernelSize, sobelScale, sobelDelta);
  cv::pow(m[2], 2.0, m[2]);
  cv::pow(m[3], 2.0, m[3]);
  cv::add(m[2], m[3], m[4]);
  cv::threshold(m[4], m[5], gradientThreshold, 255.0, cv::THRESH_BINARY);
  cv::threshold(m[1], m[6], 0.0, 255.0, cv::THRESH_BINARY_INV);
  cv::bitwise_or(m[6], m[5], m[7]);
  m[7].convertTo(m[8], CV_8U, 1.0, 0.0);

  // M1: the distance of every pixel to the nearest ridge pixel.
  cv::distanceTransform(m[8], m[1], cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);

  // M9: the density of every negative sign-change pixel at least h from the
  // border, 1.0 elsewhere. Large windows leave no row to visit.
  m[9].create(height, width, CV_32FC1);
  m[9].setTo(1.0);
  const int64_t h = window / 2;
  if (2 * h + 1 <= height && 2 * h + 1 <= width) {
    const int half = static_cast<int>(h);
    cv::parallel_for_(cv::Range(half, height - half),
                      ParallelDensityMean(m[0].ptr<uint8_t>(), m[1].ptr<float>(), m[9].ptr<float>(), half, width),
                      stripes);
  }

  cv::threshold(m[9], m[10], densityThreshold, 255.0, cv::THRESH_BINARY_INV);
  m[10].convertTo(m[11], CV_8U, 1.0, 0.0);
  values.setTo(0.0f, m[11]);
}

}  // namespace KRV
