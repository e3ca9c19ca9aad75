#pragma once

// The crowded-edge removal of the edge density filter computed directly:
// exact integer distance transforms instead of OpenCV's, the Sobel gradient
// and ridge test in one pass, and the window means only at the pixels that
// can be removed. Each value is formed by the same floating-point operations
// in the same order as OpenCV's functions form it, so the removed pixels are
// the same; it serves the filter's settings whose arithmetic it reproduces.

#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "ImageProcessing/KRVExactDistanceTransform.h"

namespace KRV {

class KW_EXPORT EdgeDensityDirect {
 public:
  /// Whether `removeThinned` gives the result of the OpenCV passes for these
  /// settings: the 3 × 3 Sobel gradient unscaled, a window of at most 7,
  /// a density threshold below 1 (pixels without a density keep 1.0), and
  /// squared distances that a float holds exactly.
  static bool covers(int width, int height, uint32_t window, float densityThreshold, int32_t sobelKernelSize,
                     int32_t sobelScale, int32_t sobelDelta);

  /// On an image already thinned to its sign changes: zeroes the negative
  /// sign-change pixels at least window / 2 from the border whose density is
  /// at most `densityThreshold`.
  void removeThinned(float* data, int width, int height, uint32_t window, float densityThreshold,
                     float gradientThreshold);

 private:
  ExactDistanceTransform transform_;
  std::vector<float> edgeDistance_;
  std::vector<uint8_t> ridge_;
  /// Ridge distances looked up for the rows of the current windows, row y
  /// at y mod side: valid where the stamp is the row's stamp of this call
  /// (the call's first stamp plus y), so that nothing is cleared between
  /// rows or calls. 0 is no row's stamp.
  std::vector<float> ridgeDistance_;
  std::vector<uint32_t> ridgeStamp_;
  uint32_t nextStamp_ = 1;
};

}  // namespace KRV
