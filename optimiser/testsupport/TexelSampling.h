#pragma once
// Texel-level reading of baked images for accuracy tests, written apart
// from the bake code: which texels of an image a UV layout covers (texel
// centres inside a UV triangle), the barycentric weights of a texel centre
// in its triangle, and bilinear sampling of 8-bit images with repeating
// edges. Logical texel (x, y) has its centre at ((x + 0.5) / width,
// (y + 0.5) / height) in UV space whatever the storage order of the rows.
#include "base/TextureView.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace tsntest {

inline constexpr std::uint32_t kUncovered = std::numeric_limits<std::uint32_t>::max();

// For every logical texel of a width x height image (row by row), the
// triangle of the layout whose UV triangle holds the texel centre, or
// kUncovered. uvs holds two values per UV vertex, uvIndices three per
// triangle. Where triangles overlap, the last one wins.
std::vector<std::uint32_t> texelCoverage(const std::vector<double>& uvs, const std::vector<std::uint32_t>& uvIndices,
                                         std::uint64_t width, std::uint64_t height);

// Barycentric weights of (u, v) in UV triangle t (they sum to 1).
void uvWeights(const std::vector<double>& uvs, const std::vector<std::uint32_t>& uvIndices, std::uint32_t t, double u,
               double v, double weights[3]);

// Byte offset of logical texel (x, y) in the view's storage.
std::size_t texelByteOffset(const tsn::TextureView& view, std::uint64_t x, std::uint64_t y);

// The channels of logical texel (x, y) of an 8-bit view, in bytes (0-255);
// out gets channelCount(format) values.
void readTexel(const tsn::TextureView& view, std::uint64_t x, std::uint64_t y, double out[4]);

// Bilinear sample of an 8-bit view at (u, v), texel centres at half-texel
// positions, repeating edges; values in bytes, channelCount(format) of them.
void sampleBilinear(const tsn::TextureView& view, double u, double v, double out[4]);

// Peak signal-to-noise ratio in dB of a mean squared error in bytes^2.
double psnrFromMeanSquaredError(double mse);

} // namespace tsntest
