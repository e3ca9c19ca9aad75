#pragma once
// Texel fetch and store on texture views, and bilinear sampling at a UV.
// Logical index y * width + x; with directRows 0 row y is stored at
// height - 1 - y. Indices outside the image and unknown formats fetch
// (0, 0, 0, 1) and store nothing. Reentrant; stores to distinct texels may
// run in parallel.
#include "base/TextureView.h"
#include "image/Color.h"

#include <cstdint>

namespace tsn {

// The storage index of a logical index, or width * height when it lies
// outside the image.
std::uint64_t storageIndex(const TextureView& view, std::uint64_t logicalIndex);

// b / 255 for every byte b: the channel values of byte texels, without a
// division per channel.
const double* byteUnitValues();

Color fetchTexel(const TextureView& view, std::uint64_t logicalIndex);
Color fetchTexelAt(const TextureView& view, std::uint64_t x, std::uint64_t y);

// Byte formats store channel * 255 (signed encoding, RGB8 and RGBA8 only:
// (channel * 128/255 + 0.5) * 255), truncated toward zero and clamped into
// 0..255; NaN stores 0. Float formats store the channels as floats.
void storeTexel(const Color& color, std::uint64_t logicalIndex, const TextureView& view, bool signedEncoding);
void storeTexelAt(const Color& color, std::uint64_t x, std::uint64_t y, const TextureView& view);
// Byte formats store the low eight bits of each integer, float formats the
// integers as floats.
void storeTexelInt(const std::int32_t values[4], std::uint64_t logicalIndex, const TextureView& view);

// Level-0 bilinear filtering after the view's UV transform and wrap codes;
// texel centres at (i + 0.5) / size. A non-finite coordinate reads as 0; an
// empty view samples as (0, 0, 0, 0).
Color sampleBilinear(const TextureView& view, double u, double v);

// The wrap functions: Clamp min(max(c, 0), 1); Mirror 1 - |2 (c/2 - floor(c/2)) - 1|; Repeat c - floor(c).
double wrapRepeat(double c);
double wrapClamp(double c);
double wrapMirror(double c);

} // namespace tsn
