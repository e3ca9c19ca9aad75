#pragma once

// Edge density filter of the edge and depth correspondence creators: cleans a
// rendered, signed single-precision image before edge correspondences are
// taken from it. The image is first thinned to its sign changes (a pixel
// survives only where a 4-neighbour has the opposite sign); then the
// negative-side sign-change pixels that lie in crowded regions are removed.
// Crowding is measured through two distance transforms: the distance to the
// nearest negative sign-change pixel, and the distance to the ridges of that
// map, averaged over a square window about each sign-change pixel (sparse
// stripes between close boundaries give a low mean).
//
// The per-pixel passes are OpenCV parallel loop bodies run with the caller's
// number of stripes. The work images are kept between calls, so repeated
// calls on images of one size allocate nothing. The settings the callers use
// (3 × 3 Sobel, a window of 7, a threshold below 1) are computed directly
// after the thinning (EdgeDensityDirect), with the same result and without
// the whole-image passes; the OpenCV passes serve every other setting.

#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVEdgeDensityDirect.h"

namespace KRV {

/// Thins one colour of the checkerboard (x + y) mod 2 == Colour over the rows
/// of its range, columns 1 .. width - 2: a non-zero pixel none of whose
/// products with its 4-neighbours is negative becomes 0. The caller keeps the
/// range inside rows 1 .. height - 2.
template <int Colour>
class KW_EXPORT ParallelReduction : public cv::ParallelLoopBody {
 public:
  ParallelReduction(float* data, int width) : data_(data), width_(width) {}
  void operator()(const cv::Range& rows) const override;

 private:
  float* data_;
  int width_;
};

/// 255 where the source is >= 0, else 0, for the pixel indices of the range.
class KW_EXPORT ParallelBinarization : public cv::ParallelLoopBody {
 public:
  ParallelBinarization(uint8_t* destination, const float* source) : destination_(destination), source_(source) {}
  void operator()(const cv::Range& pixels) const override;

 private:
  uint8_t* destination_;
  const float* source_;
};

/// For the rows of its range and columns h .. width - h - 1, where the mask
/// is 0: the mean of the map over the (2h+1)² window about the pixel, divided
/// by 2h+1, into the destination. The caller keeps the range inside rows
/// h .. height - h - 1.
class KW_EXPORT ParallelDensityMean : public cv::ParallelLoopBody {
 public:
  ParallelDensityMean(const uint8_t* mask, const float* map, float* destination, int halfWindow, int width)
      : mask_(mask), map_(map), destination_(destination), halfWindow_(halfWindow), width_(width) {}
  void operator()(const cv::Range& rows) const override;

 private:
  const uint8_t* mask_;
  const float* map_;
  float* destination_;
  int halfWindow_;
  int width_;
};

class KW_EXPORT EdgeDensityFilter {
 public:
  /// Thins `image` in place to its sign changes and zeroes the negative-side
  /// sign-change pixels whose density, the ridge-distance mean over the
  /// (2h+1)² window with h = window / 2, is at most `densityThreshold`. Border rows and columns are never thinned, and
  /// pixels closer than window / 2 to the border keep density 1.0. An image
  /// of width or height 0 is left untouched. `stripes` is handed to every
  /// parallel pass.
  void removeCrowdedEdges(ImageT<PixelFLOAT>& image, uint32_t window, float densityThreshold, double stripes);
  /// The same through the OpenCV passes (distance transforms, Sobel and
  /// threshold images over the whole image) for every setting;
  /// removeCrowdedEdges takes it only where the direct computation does not
  /// reproduce a setting, and the tests compare the two.
  void removeCrowdedEdgesByPasses(ImageT<PixelFLOAT>& image, uint32_t window, float densityThreshold,
                                  double stripes);

  int32_t sobelKernelSize = 3;
  int32_t sobelScale = 1;
  int32_t sobelDelta = 0;
  /// Threshold on the squared gradient of the distance map: above it the map
  /// is regular (no ridge).
  float gradientThreshold = 23.0f;

 private:
  /// M0 .. M11 of the filter's steps, kept between calls.
  std::array<cv::Mat, 12> work_;
  /// The same removal for the usual settings, with its own work buffers.
  EdgeDensityDirect direct_;
};

}  // namespace KRV
