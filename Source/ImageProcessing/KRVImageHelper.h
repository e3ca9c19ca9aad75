#pragma once

// Static helpers on the SDK's images: resampling to a resolution, halving,
// fitting under a maximum side, gradient images, the centred area, two-valued
// images and separable Gaussian smoothing.

#include <cstdint>
#include <vector>

#include "DataBases/KRVImage.h"
#include "Geometry/KRVBoundingBox.h"

namespace KRV {

/// Gradient magnitude (normalised so that the strongest is 1) and direction
/// (atan2/π folded into [0, 1]) of an image, both of its size.
struct KW_EXPORT GradientImages {
  GradientImages() = default;
  GradientImages(const Image& input, uint32_t threshold);

  ImageFLOAT magnitude;
  ImageFLOAT direction;
};

}  // namespace KRV

namespace KRV::ImageHelper {

/// Resizes RGBA, GREY or RGB images (input and output of the same type) to
/// `target` and copies the input's time stamp. `interpolation` takes OpenCV's
/// codes (0 nearest, 1 bilinear, 2 bicubic, 3 area, 4 Lanczos); with 0, the
/// same size, exactly half and exactly a quarter are plain decimations.
/// Throws InternalError for other type pairs and for an input with a zero
/// side; a failing resampler's error passes out unchanged.
KW_EXPORT void resize(const Image& input, Image& output, const Resolution& target, uint32_t interpolation);

/// resize to the input size times the factors, each side rounded half away
/// from zero.
KW_EXPORT void resizeByFactor(const Image& input, Image& output, double scaleX, double scaleY,
                              uint32_t interpolation);

/// Output pixel (x, y) is input pixel (2x, 2y); the output is half the input
/// rounded down. Same type errors as resize (named "ImageHelper::halfSample");
/// an input with a zero side throws "downsampleHalfResolution: Input image has size 0".
KW_EXPORT void halfSample(const Image& input, Image& output);

/// The resolution whose larger side is at most `maxSize`, scaled by one ratio
/// and rounded down, a side other than 0 to at least 1; unchanged when it
/// already fits. `maxSize` must be > 0.
KW_EXPORT Resolution getDownscaledSize(const Resolution& size, uint64_t maxSize);

/// resize to getDownscaledSize of the input's resolution, nearest neighbour.
KW_EXPORT void resizeToMaxSize(const Image& input, Image& output, uint32_t maxSize);

/// Fills both images: per interior pixel the central differences, the channel
/// of largest absolute difference winning (ties to the later channel); pixels
/// where neither |gx| nor |gy| exceeds `threshold` stay 0. RGBA, RGB or GREY.
KW_EXPORT void imageGradient(const Image& input, uint32_t threshold, GradientImages& gradient);

/// A box of the requested size centred in the image and clipped to it; a
/// request larger than the image logs a WARNING.
KW_EXPORT BoundingBox getImageCenterArea(const Image& image, double width, double height);

/// 0 where the input is below `threshold`, else 255.
KW_EXPORT void binarize(const ImageGREY& input, int32_t threshold, ImageGREY& output);

/// 255 where the input is positive, 155 where negative, else 0 (NaN too).
KW_EXPORT void signToGrey(const ImageFLOAT& input, ImageGREY& output);

/// The normalised 1-D Gaussian of `size` taps, k[i] ∝ exp(-t²/(2σ²)) with
/// t = i - size/2 (integer division), summing to 1.
KW_EXPORT std::vector<double> makeGaussKernel(unsigned size, double sigma);

/// Smooths `source` into `destination` (RGBA, GREY, RGB or FLOAT, both of
/// the same type) with the separable kernel of makeGaussKernel, borders
/// repeated; sums in double, bytes stored as the sum + 0.5 truncated (bytes
/// under a kernel of three taps come from integer lanes with the same bits).
/// A sigma of 0 or below copies (converting the pixel type) instead.
/// Throws std::invalid_argument for a non-finite sigma and InternalError
/// for other type pairs (after sizing the destination to the source).
KW_EXPORT void gaussFilter(const Image& source, Image& destination, unsigned size, double sigma);

}  // namespace KRV::ImageHelper
