// Image analysis: representative colour and flatness, greyness and the share
// of pixels above thresholds.
#include "texture/ImageOps.h"

#include <cmath>
#include <cstdlib>

namespace tsnx::ImageOps {

namespace {

// Channel c lands in bits 8c to 8c+7, so the RGBA bytes 0x0A, 0x14, 0x1E, 0xFF pack to 0xFF1E140A.
// Channels the pixel lacks stay zero, and the 32-bit result has room for at most four.
std::uint32_t packedPixel(const std::uint8_t* p, std::uint32_t channels) {
    std::uint32_t packed = 0;
    for (std::uint32_t c = 0; c < channels; ++c) packed |= std::uint32_t(p[c]) << (8 * c);
    return packed;
}

// The equal-weight average of every pixel of an 8-bit image.
std::uint32_t averageAll(const Image& image) {
    const std::uint32_t n = tsn::channelCount(image.format);
    const std::uint64_t count = image.width * image.height;
    const auto* p = static_cast<const std::uint8_t*>(image.data);
    const std::vector<float> weights(count, 1.0f / float(count));
    // averageR8 takes plain bytes, so one-channel images skip the packing that the other two
    // formats need.
    if (image.format == TextureImage::R8) return averageR8(std::vector<std::uint8_t>(p, p + count), weights);
    std::vector<std::uint32_t> pixels(count);
    for (std::uint64_t i = 0; i < count; ++i) pixels[i] = packedPixel(p + n * i, n);
    return image.format == TextureImage::RGBA8 ? averageRGBA8(pixels, weights) : averageRGB8(pixels, weights);
}

// Expects a non-empty 8-bit image, which the callers check first. The colour comes from the end of
// the mip chain, which stops as soon as one side is 1: an 8x8 image ends in a single pixel, while
// 8x2 ends at 4x1 and those four pixels are averaged. Each level is rounded to bytes, so the
// result can differ slightly from averaging the source in one go.
std::uint32_t representative(const Image& image) {
    const std::uint32_t n = tsn::channelCount(image.format);
    const auto* p = static_cast<const std::uint8_t*>(image.data);
    if (image.width == 1 && image.height == 1) return packedPixel(p, n);
    // One pixel wide or high: the chain is empty, so every pixel is averaged.
    if (image.width < 2 || image.height < 2) return averageAll(image);
    // Both sides are at least 2 here, so the chain has a last level. It must stay alive as long as
    // last, which refers to an image held by its final texture.
    const auto chain = buildMipChain(image);
    const Image& last = chain.back()->image->imageNoLoad();
    if (last.width * last.height == 1) return packedPixel(static_cast<const std::uint8_t*>(last.data), n);
    return averageAll(last);
}

bool usable(const Image& image, std::int32_t format) {
    return image.data && image.width > 0 && image.height > 0 && image.format == format;
}

// Compares with the given colour, not pixel with pixel, so two pixels may lie up to twice the
// tolerance apart: with colour 100 and tolerance 2, both 98 and 102 pass.
bool withinTolerance(const Image& image, std::uint32_t color, std::uint32_t channels, std::uint32_t tolerance) {
    const std::uint32_t n = tsn::channelCount(image.format);
    const auto* p = static_cast<const std::uint8_t*>(image.data);
    // Only the low byte counts, so a tolerance of 256 acts as 0.
    const int t = int(tolerance & 0xFF);
    for (std::uint64_t i = 0; i < image.width * image.height; ++i) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            if (std::abs(int(p[n * i + c]) - int((color >> (8 * c)) & 0xFF)) > t) return false;
        }
    }
    return true;
}

} // namespace

// An unusable image gives 0, which a caller can't tell apart from a real black, fully transparent
// colour.
std::uint32_t representativeColorRGBA8(const Image& image) { return usable(image, TextureImage::RGBA8) ? representative(image) : 0; }
std::uint32_t representativeColorRGB8(const Image& image) { return usable(image, TextureImage::RGB8) ? representative(image) : 0; }
std::uint8_t representativeColorR8(const Image& image) {
    return usable(image, TextureImage::R8) ? std::uint8_t(representative(image)) : 0;
}

// color is written for every usable image, even when the answer is false; it is left alone only if
// the image is empty or of another format.
bool isFlatRGBA8(const Image& image, std::uint32_t tolerance, std::uint32_t& color) {
    if (!usable(image, TextureImage::RGBA8)) return false;
    color = representative(image);
    return withinTolerance(image, color, 4, tolerance);
}

bool isFlatRGB8(const Image& image, std::uint32_t tolerance, std::uint32_t& color) {
    if (!usable(image, TextureImage::RGB8)) return false;
    color = representative(image);
    return withinTolerance(image, color, 3, tolerance);
}

// The outputs are set for all three 8-bit formats whether or not the image is flat, and stay
// untouched for empty images and other formats. For R8 only r carries the value: a grey of 128
// gives r 128, g 0, b 0, a 255, so channels must be consulted.
bool isFlatColor(const Image& image, std::uint32_t tolerance, std::uint64_t& channels, std::uint8_t& r, std::uint8_t& g,
                 std::uint8_t& b, std::uint8_t& a) {
    if (!image.data || image.width == 0 || image.height == 0) return false;
    std::uint32_t color = 0;
    bool flat;
    switch (image.format) {
    case TextureImage::R8:
        color = representative(image) | 0xFF000000u;
        flat = withinTolerance(image, color, 1, tolerance);
        channels = 1;
        break;
    case TextureImage::RGB8:
        flat = isFlatRGB8(image, tolerance, color);
        // The opaque alpha has to be added after the call, because isFlatRGB8 overwrites color
        // with the top byte zero.
        color |= 0xFF000000u;
        channels = 3;
        break;
    case TextureImage::RGBA8:
        flat = isFlatRGBA8(image, tolerance, color);
        channels = 4;
        break;
    default: return false;
    }
    r = std::uint8_t(color), g = std::uint8_t(color >> 8), b = std::uint8_t(color >> 16), a = std::uint8_t(color >> 24);
    return flat;
}

// One-channel formats count as grey without a look at the pixels; alpha is ignored in the others.
bool isGrayscale(const Image& image) {
    if (!image.data || image.width == 0 || image.height == 0 || image.format < 0 || image.format > 5) return false;
    const std::uint64_t count = image.width * image.height;
    const std::uint32_t n = tsn::channelCount(image.format);
    switch (image.format) {
    case TextureImage::R8:
    case TextureImage::R32F: return true;
    case TextureImage::RGB8:
    case TextureImage::RGBA8: {
        const auto* p = static_cast<const std::uint8_t*>(image.data);
        for (std::uint64_t i = 0; i < count; ++i) {
            const int red = p[n * i], green = p[n * i + 1], blue = p[n * i + 2];
            // Green and blue are each held against red, so 100, 99, 101 passes although green and
            // blue differ by 2.
            if (std::abs(green - red) > 1 || std::abs(blue - red) > 1) return false;
        }
        return true;
    }
    default: {
        const auto* p = static_cast<const float*>(image.data);
        for (std::uint64_t i = 0; i < count; ++i) {
            // Float channels must match exactly. The negated comparison also makes a NaN in any of
            // the three count as not grey.
            if (!(p[n * i + 1] == p[n * i]) || !(p[n * i + 2] == p[n * i])) return false;
        }
        return true;
    }
    }
}

// A pixel counts only if each of its channels is strictly above its own threshold; thresholds
// beyond the channel count are ignored. The result runs from 0 to 1, and an empty image gives 0.
double fractionAbove(const Image& image, double t0, double t1, double t2, double t3) {
    if (image.format < 0 || image.format > 5 || !image.data || image.width == 0 || image.height == 0) return 0.0;
    const std::uint64_t count = image.width * image.height;
    const std::uint32_t n = tsn::channelCount(image.format);
    const double thresholds[4] = {t0, t1, t2, t3};
    std::uint64_t above = 0;
    if (tsn::isFloatFormat(image.format)) {
        const auto* p = static_cast<const float*>(image.data);
        float t[4];
        for (int c = 0; c < 4; ++c) t[c] = float(thresholds[c]);
        for (std::uint64_t i = 0; i < count; ++i) {
            bool all = true;
            for (std::uint32_t c = 0; c < n && all; ++c) all = p[n * i + c] > t[c];
            above += all ? 1 : 0;
        }
    } else {
        const auto* p = static_cast<const std::uint8_t*>(image.data);
        std::uint8_t t[4];
        for (int c = 0; c < 4; ++c) {
            // The low 8 bits of the integer part; a threshold that is not finite gives 0.
            const double scaled = std::trunc(thresholds[c] * 255.0);
            // A threshold of 0.5 scales to 127.5 and is cut to 127, so byte 128 counts and 127
            // does not; 1.0 becomes 255, which no byte exceeds. fmod comes before the integer cast
            // to keep huge values within its range.
            t[c] = std::isfinite(scaled) ? std::uint8_t(std::int64_t(std::fmod(scaled, 256.0))) : 0;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            bool all = true;
            for (std::uint32_t c = 0; c < n && all; ++c) all = p[n * i + c] > t[c];
            above += all ? 1 : 0;
        }
    }
    return double(above) / double(count);
}

} // namespace tsnx::ImageOps
