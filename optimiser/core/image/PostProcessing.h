#pragma once
// Finishing a baked texture with its coverage map (R8, direct rows, the
// target's size; 0 not covered, 1 covered but to be repaired, 2 or more
// covered and valid): padding by dilation, filling the rest with the mean
// colour, repairing normal-map texels and blurring within the coverage.
// Targets of another size than their coverage map or mask are left alone.
#include "base/TextureView.h"

#include <cstdint>
#include <vector>

namespace tsn {

// Pads the covered area (coverage byte AND bits nonzero) outwards by
// floor(padding + 0.5) rings, clamped to [0, 32], each ring texel the mean of
// its already filled neighbours; fills what is left with the mean of the
// covered texels, with opaque alpha. Passes run in parallel over rows.
void dilateTexture(const TextureView& target, const TextureView& coverage, std::uint8_t bits, double padding);
// Stores the mean of the covered texels, (0, 0, 0, 0) without any, into every
// uncovered texel.
void fillUncoveredWithMean(const TextureView& target, const TextureView& coverage, std::uint8_t bits);
// Recomputes every normal texel whose coverage byte is 1 from the valid
// direct neighbours (or, without any, the diagonal ones), scanning in index
// order, and marks it 255. Without any valid neighbour the texel becomes
// (0.5, 0.5, 1, 0).
void repairNormalTexels(const TextureView& target, const TextureView& coverage);
// The neighbour (dx, dy) of a linear index, each coordinate clamped into the
// image.
std::uint64_t clampedNeighbourIndex(std::uint64_t index, std::int32_t dx, std::int32_t dy, std::uint64_t width,
                                    std::uint64_t height);

// A column-major matrix of weights: element (j, k) at j + k * rows.
struct Kernel2D {
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    std::vector<double> weights;
};

// ceil(2 w), made odd. A width of 0 or below (or NaN) gives 1; the size is
// capped at 1025 taps.
std::uint64_t gaussianKernelSize(double width);
// Normalised Gaussian weights with sigma = w / 2; {1} for widths of 0 or below.
std::vector<double> gaussianKernel1D(double width);
Kernel2D gaussianKernel2D(double width);

// One direction of the masked blur: covered texels (mask red nonzero) are
// blurred with the kernel over the covered run around them, the rest of the
// window continued by a straight-line fit of the run, clamped to [0, 1].
void maskedBlurPass(const TextureView& target, const TextureView& mask, const std::vector<double>& kernel,
                    bool vertical);
// Horizontal pass, then vertical.
void maskedGaussianBlur(const TextureView& target, const TextureView& mask, const std::vector<double>& kernel);
// Masked 2-D convolution, positions taken modulo the image size and
// uncovered taps replaced by the centre.
void maskedConvolve(const TextureView& target, const TextureView& mask, const Kernel2D& kernel);

} // namespace tsn
