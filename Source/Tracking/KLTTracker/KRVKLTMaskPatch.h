#pragma once

// A KLT patch with a per-pixel validity mask: sampling through a homography
// records which pixels received an image value (1) and which fell outside
// the image (0), so that statistics can be taken over the valid pixels only.

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "KLTTracker/KRVKLTPatch.h"

namespace KRV {

class ImageGREY;
class ImageRGB;

class KW_EXPORT KLTMaskPatch : public KLTPatch {
 public:
  KLTMaskPatch(uint32_t halfWidth, uint32_t halfHeight);
  ~KLTMaskPatch() override;

  /// Samples every patch pixel through the homography H (nine entries, row
  /// order) applied to its offset from the centre, in double precision.
  /// False without an image, for w ≤ 0 at a corner (mask unchanged), and for
  /// an image without pixels.
  bool sampleProjectiveMasked(const ImageGREY* image, const double* H);
  /// The same with the mapping evaluated in single precision.
  bool sampleProjectiveMasked(const ImageGREY* image, const float* H);

  /// Mean and sample variance of the region's pixels whose mask is 1.
  void computeMaskedMeanVariance(double& mean, double& variance) const;
  void getStoredMeanVariance(double& mean, double& variance) const;

  /// Mask values times 255 into the grey image at column x0 + c, row y0 + r.
  void drawMaskInto(ImageGREY& image, int32_t x0, int32_t y0) const;
  /// Patch values into all three channels of the RGB image.
  void drawPatchInto(ImageRGB& image, int32_t x0, int32_t y0) const;

  std::vector<float> mask;
  double storedMean = 0.0;
  double storedVariance = 0.0;

 private:
  template <typename Real>
  bool sampleMasked(const ImageGREY* image, const Real* H);
};

}  // namespace KRV
