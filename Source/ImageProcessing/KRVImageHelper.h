#pragma once

// Static helpers on the SDK's images: resampling to a resolution and
// separable Gaussian smoothing.

#include <cstdint>
#include <vector>

#include "DataBases/KRVImage.h"

namespace KRV::ImageHelper {

/// Resizes RGBA, GREY or RGB images (input and output of the same type) to
/// `target` and copies the input's time stamp. `interpolation` takes OpenCV's
/// codes (0 nearest, 1 bilinear, 2 bicubic, 3 area, 4 Lanczos); with 0, the
/// same size, exactly half and exactly a quarter are plain decimations.
/// Throws InternalError for other type pairs and for an input with a zero
/// side; a failing resampler's error passes out unchanged.
KW_EXPORT void resize(const Image& input, Image& output, const Resolution& target, uint32_t interpolation);

/// The normalised 1-D Gaussian of `size` taps, k[i] ∝ exp(-t²/(2σ²)) with
/// t = i - size/2 (integer division), summing to 1.
KW_EXPORT std::vector<double> makeGaussKernel(unsigned size, double sigma);

/// Smooths `source` into `destination` (RGBA, GREY, RGB or FLOAT, both of
/// the same type) with the separable kernel of makeGaussKernel, borders
/// repeated; sums in double, bytes stored as the sum + 0.5 truncated.
/// A sigma of 0 or below copies (converting the pixel type) instead.
/// Throws std::invalid_argument for a non-finite sigma and InternalError
/// for other type pairs (after sizing the destination to the source).
KW_EXPORT void gaussFilter(const Image& source, Image& destination, unsigned size, double sigma);

}  // namespace KRV::ImageHelper
