#pragma once

// Sub-pixel corner refinement in 8-bit grey images. A refiner works on a
// (2hx+1) x (2hy+1) window of bilinearly interpolated intensities centred on
// the current estimate, takes central-difference gradients of it and solves
// the Gaussian-weighted gradient-orthogonality normal equations, moving the
// estimate until it stops changing (at most 100 steps). A refined position
// more than the half window away from the start is refused. The cornerness
// measures how far the window is from point symmetry about its centre: 0 for
// an ideal X-corner, about 1 for a straight edge, NaN for a flat window.
//
// Window pixels whose 2x2 interpolation neighbourhood leaves the image hold
// intensity 0 and gradient 0, so a window crossing the border reads nothing
// outside the image and nothing left over from an earlier sampling.
//
// One refiner per corner and window size; a refiner is used by one thread at
// a time, and separate refiners may share an image.

#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVHomgPoint.h"

namespace KRV {

class KW_EXPORT RefineCorner {
 public:
  /// Largest half width or half height a refiner accepts. Larger windows
  /// (over 2049 pixels across, wider than the images the SDK tracks in) make
  /// an unusable refiner that allocates nothing: FindCornerSubPix answers
  /// false and ComputeCornerness NaN.
  static constexpr uint32_t kMaxHalfSize = 1024;

  RefineCorner(uint32_t halfWidth, uint32_t halfHeight);
  virtual ~RefineCorner();
  RefineCorner(const RefineCorner&) = delete;
  RefineCorner& operator=(const RefineCorner&) = delete;

  /// Refines `corner` (x and y read as the pixel position, pixel centres at
  /// whole numbers, OpenCV's convention: a point in the SDK's convention is
  /// moved by PixelCentres::toOpenCv first) in place. `halfWindow` must equal the refiner's half
  /// width and half height and be at least 1, and the start position must
  /// be finite; otherwise the corner is left as it is and the answer is
  /// false. An accepted refinement sets the corner to (x, y, 1) and answers
  /// true; a refused one (moved more than halfWindow in x or y, or run off
  /// to a non-finite position or more than 2^30 pixels from the image) logs
  /// at debug level, keeps all three components and answers false.
  bool FindCornerSubPix(const ImageGREY& image, HomgPoint2T<double>& corner, uint32_t halfWindow);

  /// Point-symmetry measure of the window centred on the corner's x and y;
  /// smaller is more corner-like. NaN for a flat window, a 1x1 window, an
  /// unusable refiner, and a position that is not finite or lies more than
  /// 2^30 pixels from the image. Overwrites the window FindCornerSubPix left.
  float ComputeCornerness(const ImageGREY& image, const HomgPoint2T<double>& corner);

 protected:
  /// Fills the window centred on (x, y); pixels outside the valid region
  /// (those without a whole interpolation neighbourhood in the image) are 0.
  void SampleWindow(const ImageGREY& image, float x, float y);
  /// Horizontal and vertical central differences of the window over the
  /// valid region (one-sided at its ends, halved too); 0 elsewhere.
  void ComputeGradientX();
  void ComputeGradientY();

  /// A rectangle of window pixels: columns [c0, c1), rows [r0, r1).
  struct Region {
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    bool empty() const { return c1 <= c0 || r1 <= r0; }
  };

  std::vector<float> window_;
  std::vector<float> gradientX_;
  std::vector<float> gradientY_;
  std::vector<float> weights_;
  uint32_t halfWidth_ = 0;
  uint32_t halfHeight_ = 0;
  uint32_t windowWidth_ = 0;
  uint32_t windowHeight_ = 0;
  int32_t windowSize_ = 0;
  Region valid_;                ///< region of the last sampling
  int iterations_ = 0;          ///< steps of the last FindCornerSubPix

 private:
  bool usable() const { return windowSize_ > 0; }
  /// Zeroes `region` unless `next` (what the coming pass writes) covers it.
  static void zero(std::vector<float>& values, uint32_t stride, const Region& region, const Region& next);

  // Regions written by the last sampling and gradient passes, zeroed before
  // the next pass writes, so that everything outside the valid region is 0
  // without clearing whole windows on every step.
  Region writtenWindow_;
  Region writtenGradientX_;
  Region writtenGradientY_;
};

}  // namespace KRV
