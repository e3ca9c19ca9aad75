/*
 * Reads, writes and bilinearly filters texels of a view in its own pixel format. Fetches and
 * stores by logical index go through storageIndex, whose result of width * height marks an index
 * to be refused. sampleBilinear transforms and wraps the UV, finds the four surrounding texels,
 * brings their columns and rows inside the image with reduce and blends what fetchReducedTexel
 * returns. The only state kept between calls is a constant table of byte values.
 */
#include "image/TexelAccess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tsn {
namespace {

std::uint8_t* bytes(const TextureView& view) { return static_cast<std::uint8_t*>(view.data); }

float readFloat(const std::uint8_t* p) {
    float value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void writeFloat(std::uint8_t* p, double value) {
    const float f = float(value);
    std::memcpy(p, &f, sizeof f);
}

// channel * 255 (or the signed encoding), truncated and kept within a byte.
std::uint8_t encodeByte(double channel, bool signedEncoding) {
    // The signed encoding maps -1 to -0.5, 0 to 127.5 and 1 to 255.5, which end as bytes 0, 127
    // and 255.
    const double scaled = signedEncoding ? (channel * 0.5019607843137255 + 0.5) * 255.0 : channel * 255.0;
    if (!(scaled > 0.0)) return 0; // NaN and everything below 1
    // Also catches infinity, whose conversion to a byte would be undefined.
    if (scaled >= 255.0) return 255;
    return std::uint8_t(scaled);
}

double wrap(double c, std::int32_t mode) {
    // Tested before the mode, so infinity gives 0 even under Clamp, and Repeat never computes
    // infinity minus infinity.
    if (!std::isfinite(c)) return 0.0;
    switch (mode) {
    case WrapRepeat: return wrapRepeat(c);
    case WrapClamp: return wrapClamp(c);
    case WrapMirror: return wrapMirror(c);
    default: return c;
    }
}

// Brings a tap's column or row into 0..size - 1; size must be at least 1. For size 4 outside
// Clamp, -1 gives 3, 4 gives 0, and -6 leaves remainder -2, which becomes 2.
std::int64_t reduce(std::int64_t i, std::int64_t size, std::int32_t mode) {
    if (mode == WrapClamp) return std::clamp<std::int64_t>(i, 0, size - 1);
    // Wrapped coordinates put the taps at most one texel outside: the
    // remainder is only taken further out.
    if (i >= 0 && i < size) return i;
    if (i == -1) return size - 1;
    if (i == size) return 0;
    const std::int64_t r = i % size;
    return r < 0 ? r + size : r;
}

// fetchTexel at logical index y * width + x for a column and row inside the
// image, addressed without dividing the index back into them.
Color fetchReducedTexel(const TextureView& view, std::uint64_t x, std::uint64_t y) {
    if (!view.data || x >= view.width || y >= view.height) return fetchTexel(view, y * view.width + x);
    const std::uint64_t index = view.directRows ? y * view.width + x : x + view.width * (view.height - 1 - y);
    const std::uint8_t* p = bytes(view) + index * bytesPerTexel(view.format);
    const double* unit = byteUnitValues();
    switch (view.format) {
    // The table holds the same quotients fetchTexel computes, so both paths return identical
    // colours; formats without a case here go through fetchTexel.
    case RGB8: return {unit[p[0]], unit[p[1]], unit[p[2]], 1.0};
    case RGBA8: return {unit[p[0]], unit[p[1]], unit[p[2]], unit[p[3]]};
    default: return fetchTexel(view, y * view.width + x);
    }
}

} // namespace

const double* byteUnitValues() {
    // Built on the first call; initialisation of a function's static is thread-safe, which keeps
    // concurrent fetches valid.
    static const auto table = [] {
        std::array<double, 256> t{};
        for (int b = 0; b < 256; ++b) t[std::size_t(b)] = b / 255.0;
        return t;
    }();
    return table.data();
}

Color clampColor(const Color& c) {
    // With this argument order a NaN channel passes through both comparisons and stays NaN.
    auto unit = [](double v) { return std::min(std::max(v, 0.0), 1.0); };
    return {unit(c.r), unit(c.g), unit(c.b), unit(c.a)};
}

void gammaToLinear(double& r, double& g, double& b) {
    r = std::pow(r, 2.2);
    g = std::pow(g, 2.2);
    b = std::pow(b, 2.2);
}

double wrapRepeat(double c) { return c - std::floor(c); }
double wrapClamp(double c) { return std::min(std::max(c, 0.0), 1.0); }
// Rises over 0..1 and falls over 1..2, with period 2: 1.25 gives 1 - |2 * 0.625 - 1| = 0.75, and
// -0.25 gives 0.25.
double wrapMirror(double c) { return 1.0 - std::fabs(2.0 * (c / 2.0 - std::floor(c / 2.0)) - 1.0); }

std::uint64_t storageIndex(const TextureView& view, std::uint64_t logicalIndex) {
    const std::uint64_t size = view.width * view.height;
    // With a zero width the size is 0, so every index returns here, before the divisions by width.
    if (logicalIndex >= size) return size;
    if (view.directRows) return logicalIndex;
    const std::uint64_t x = logicalIndex % view.width;
    const std::uint64_t y = logicalIndex / view.width;
    return x + view.width * (view.height - 1 - y);
}

Color fetchTexel(const TextureView& view, std::uint64_t logicalIndex) {
    Color c{0.0, 0.0, 0.0, 1.0};
    const std::uint64_t index = storageIndex(view, logicalIndex);
    if (index >= view.width * view.height || !view.data) return c;
    const std::uint32_t size = bytesPerTexel(view.format);
    if (size == 0) return c;
    const std::uint8_t* p = bytes(view) + index * size;
    switch (view.format) {
    case R8: c.r = c.g = c.b = p[0] / 255.0; break;
    case R32F: c.r = readFloat(p); break;
    case RGB8: c = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, 1.0}; break;
    case RGBA8: c = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0}; break;
    case RGB32F: c = {readFloat(p), readFloat(p + 4), readFloat(p + 8), 1.0}; break;
    case RGBA32F: c = {readFloat(p), readFloat(p + 4), readFloat(p + 8), readFloat(p + 12)}; break;
    default: break;
    }
    return c;
}

// Only the combined index is checked: with width 4, x = 5 and y = 0 reads column 1 of row 1, so x
// must stay below the width.
Color fetchTexelAt(const TextureView& view, std::uint64_t x, std::uint64_t y) {
    return fetchTexel(view, x + y * view.width);
}

void storeTexel(const Color& color, std::uint64_t logicalIndex, const TextureView& view, bool signedEncoding) {
    const std::uint64_t index = storageIndex(view, logicalIndex);
    if (index >= view.width * view.height || !view.data) return;
    const std::uint32_t size = bytesPerTexel(view.format);
    if (size == 0) return;
    std::uint8_t* p = bytes(view) + index * size;
    const double channels[4] = {color.r, color.g, color.b, color.a};
    switch (view.format) {
    case R8: p[0] = encodeByte(color.r, false); break;
    case R32F: writeFloat(p, color.r); break;
    case RGB8:
    case RGBA8:
        for (std::uint32_t k = 0; k < channelCount(view.format); ++k) p[k] = encodeByte(channels[k], signedEncoding);
        break;
    case RGB32F:
    case RGBA32F:
        for (std::uint32_t k = 0; k < channelCount(view.format); ++k) writeFloat(p + 4 * k, channels[k]);
        break;
    default: break;
    }
}

void storeTexelAt(const Color& color, std::uint64_t x, std::uint64_t y, const TextureView& view) {
    storeTexel(color, x + y * view.width, view, false);
}

void storeTexelInt(const std::int32_t values[4], std::uint64_t logicalIndex, const TextureView& view) {
    const std::uint64_t index = storageIndex(view, logicalIndex);
    if (index >= view.width * view.height || !view.data) return;
    const std::uint32_t size = bytesPerTexel(view.format);
    if (size == 0) return;
    std::uint8_t* p = bytes(view) + index * size;
    const std::uint32_t channels = channelCount(view.format);
    for (std::uint32_t k = 0; k < channels; ++k) {
        if (isFloatFormat(view.format)) {
            writeFloat(p + 4 * k, double(values[k]));
        } else {
            // Wraps instead of saturating: 300 stores 44 and -1 stores 255.
            p[k] = std::uint8_t(std::uint32_t(values[k]) & 0xFFu);
        }
    }
}

Color sampleBilinear(const TextureView& view, double u, double v) {
    const double* m = view.uvMatrix;
    double su = m[0] * u + m[2] * v + view.uvOffset[0];
    double sv = m[1] * u + m[3] * v + view.uvOffset[1];
    su = wrap(su, view.wrapS);
    sv = wrap(sv, view.wrapT);
    // Has to come before reduce, which needs a size of at least 1.
    if (view.width == 0 || view.height == 0) return {0.0, 0.0, 0.0, 0.0};
    const auto width = std::int64_t(view.width);
    const auto height = std::int64_t(view.height);
    // Subtracting 0.5 puts texel centres on whole numbers. With width 4, su = 0.5 gives x = 1.5,
    // an even blend of columns 1 and 2; su = 0 gives -0.5, taking columns 3 and 0 under Repeat but
    // column 0 twice under Clamp.
    const double x = su * double(width) - 0.5;
    const double y = sv * double(height) - 0.5;
    // Coordinates left unwrapped by an unknown code are kept within reach
    // of a 32-bit texel index before they are reduced.
    const double fxFloor = std::floor(std::clamp(x, -2147483648.0, 2147483646.0));
    const double fyFloor = std::floor(std::clamp(y, -2147483648.0, 2147483646.0));
    const auto x0 = std::int64_t(fxFloor);
    const auto y0 = std::int64_t(fyFloor);
    // Where x was beyond the clamped range the difference can exceed 1, and the blend would then
    // extrapolate.
    const double fx = std::clamp(x - fxFloor, 0.0, 1.0);
    const double fy = std::clamp(y - fyFloor, 0.0, 1.0);
    const std::int64_t cx0 = reduce(x0, width, view.wrapS);
    const std::int64_t cx1 = reduce(x0 + 1, width, view.wrapS);
    const std::int64_t cy0 = reduce(y0, height, view.wrapT);
    const std::int64_t cy1 = reduce(y0 + 1, height, view.wrapT);
    auto tap = [&](std::int64_t cx, std::int64_t cy) {
        return fetchReducedTexel(view, std::uint64_t(cx), std::uint64_t(cy));
    };
    const Color t00 = tap(cx0, cy0), t10 = tap(cx1, cy0), t01 = tap(cx0, cy1), t11 = tap(cx1, cy1);
    auto mix = [&](double a00, double a10, double a01, double a11) {
        // Blends along each row, then between the rows. The row halving tests repeat this
        // expression with weights 0.5 and compare truncated bytes, so even a reordering that only
        // changes rounding can matter.
        return (a00 * (1.0 - fx) + a10 * fx) * (1.0 - fy) + (a01 * (1.0 - fx) + a11 * fx) * fy;
    };
    return {mix(t00.r, t10.r, t01.r, t11.r), mix(t00.g, t10.g, t01.g, t11.g), mix(t00.b, t10.b, t01.b, t11.b),
            mix(t00.a, t10.a, t01.a, t11.a)};
}

} // namespace tsn
