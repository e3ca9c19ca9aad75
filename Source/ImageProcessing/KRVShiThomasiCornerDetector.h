#pragma once

// Shi-Tomasi corners of an 8-bit grey image: every pixel is scored by the
// smaller eigenvalue of the Sobel structure tensor summed over a square
// window; 8-neighbour maxima above a threshold are spread over a grid of
// cells (a quota per cell, strongest first) with a minimum distance between
// taken corners. Positions are whole pixels. Work images are kept between
// calls.

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVPoint2Container.h"

namespace KRV {

class KW_EXPORT ShiThomasiCornerDetector {
 public:
  struct Parameters {
    uint32_t gridWidth = 6;
    uint32_t gridHeight = 6;
    uint32_t maxCornersPerCell = 5;
    uint32_t blockHalfSize = 4;
    uint32_t borderWidth = 0;
    float responseScale = 0.0001f;
    float responseThreshold = 0.5f;
    uint32_t minDistance = 20;
  };

  ShiThomasiCornerDetector();
  virtual ~ShiThomasiCornerDetector();

  /// Replaces the points with the corners of `image`; always true.
  virtual bool detect(const ImageGREY& image, Point2Container& points, const Parameters& parameters);

  /// The response image of the last call (for inspection).
  const ImageFLOAT& getResponse() const { return *response_; }

 private:
  struct Candidate {
    uint32_t x, y;
    float response;
  };
  void computeResponse(const ImageGREY& image);
  void selectCorners(Point2Container& points);

  std::shared_ptr<ImageGREY> mask_;
  std::shared_ptr<ImageFLOAT> response_;
  std::shared_ptr<ImageFLOAT> sumXX_, sumXY_, sumYY_;
  Parameters parameters_;
  uint32_t gridWidth_ = 0, gridHeight_ = 0;
  std::vector<std::vector<Candidate>> cells_;
};

}  // namespace KRV
