// The area-average resampler and the sizing rules built on it.
#include "texture/ImageOps.h"

#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace tsnx::ImageOps {

namespace {

// Undoes the 2.2 power of linearTable, being 1 / 2.2.
constexpr float kInverseGamma = 0.45454544f;

// byte^2.2 for every byte value, in single precision.
const std::array<float, 256>& linearTable() {
    // Built on the first call and shared from then on. The values keep the byte scale instead of
    // running from 0 to 1, so gammaByte gets back to a byte with the inverse power alone.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int b = 0; b < 256; ++b) t[std::size_t(b)] = std::pow(float(b), 2.2f);
        return t;
    }();
    return table;
}

// Clamps to 0..255 and cuts off the fraction, which is why both callers round first.
std::uint8_t byteOf(float v) {
    if (!(v > 0.0f)) return 0; // NaN too
    return std::uint8_t(std::min(v, 255.0f));
}

// Takes a mean of linearTable values. An even mix of 0 and 255 comes out as 186, not 128, since
// 255 * 0.5^(1/2.2) is about 186.1.
std::uint8_t gammaByte(float linear) { return byteOf(std::round(std::pow(linear, kInverseGamma))); }

// Takes a value from 0 to 1, the scale used for alpha: 0.5 gives 127.5, rounded to 128.
std::uint8_t linearByte(float normalised) { return byteOf(std::round(normalised * 255.0f)); }

// The source span of one destination row or column: first and last source
// index and their weights (the ones between weigh 1).
struct Span {
    std::uint64_t first = 0, last = 0;
    float firstWeight = 1, lastWeight = 1;
};

// Splits the source axis into equal stretches, one per destination index. Going from 5 to 2 the
// step is 2.5: the first span covers 0 to 2 with weights 1, 1, 0.5 and the second 2 to 4 with 0.5,
// 1, 1, so pixel 2 is shared. When enlarging from 2 to 4, each span lies within one source pixel.
// sourceSize must not be 0, or maxIndex wraps around.
std::vector<Span> spans(std::uint64_t sourceSize, std::uint64_t destinationSize) {
    std::vector<Span> out(destinationSize);
    const float step = float(sourceSize) / float(destinationSize);
    float start = 0.0f;
    const std::uint64_t maxIndex = sourceSize - 1;
    for (std::uint64_t d = 0; d < destinationSize; ++d) {
        Span& s = out[d];
        const float end = start + step;
        s.first = std::min(std::uint64_t(std::max(start, 0.0f)), maxIndex);
        // An end that falls exactly on a pixel border must not pull in the next pixel: end 4 gives
        // last index 3, while end 2.5 gives 2.
        const float ceilEnd = std::ceil(end) - 1.0f;
        // The clamp to maxIndex keeps accumulated float error in start and end from producing an
        // index past the source.
        s.last = std::min(std::uint64_t(std::max(ceilEnd, 0.0f)), maxIndex);
        if (s.last < s.first) s.last = s.first;
        s.firstWeight = 1.0f - (start - float(s.first));
        // A span of one pixel has a single weight, so both fields hold the same value. Its size
        // doesn't matter, because the resamplers divide by the total weight or copy the pixel.
        s.lastWeight = s.last != s.first ? end - float(s.last) : s.firstWeight;
        start = end;
    }
    return out;
}

float weightOf(const Span& s, std::uint64_t i) {
    if (i == s.first) return s.firstWeight;
    if (i == s.last) return s.lastWeight;
    return 1.0f;
}

// Resamples interleaved 8-bit pixels: the first colourChannels in 2.2 light,
// a following alpha channel linearly.
void resampleBytes(const Image& source, Image& destination, std::uint32_t colourChannels, bool alpha) {
    if (!source.data || !destination.data || source.width == 0 || source.height == 0) return;
    const std::uint32_t n = colourChannels + (alpha ? 1 : 0);
    const auto rows = spans(source.height, destination.height);
    const auto columns = spans(source.width, destination.width);
    const auto& linear = linearTable();
    const auto* in = static_cast<const std::uint8_t*>(source.data);
    auto* out = static_cast<std::uint8_t*>(destination.data);
    for (std::uint64_t y = 0; y < destination.height; ++y) {
        const Span& row = rows[y];
        for (std::uint64_t x = 0; x < destination.width; ++x) {
            const Span& column = columns[x];
            std::uint8_t* target = out + n * (x + destination.width * y);
            // A destination pixel fed by one source pixel is copied as it is, which keeps its
            // bytes exact and saves the power calls. Enlarging by a whole factor therefore just
            // repeats pixels.
            if (row.first == row.last && column.first == column.last) {
                std::copy_n(in + n * (column.first + source.width * row.first), n, target);
                continue;
            }
            // The weights are summed first so that each can be normalised before use. For 5 to 2
            // on both axes the total is 2.5 * 2.5 = 6.25.
            float total = 0.0f;
            for (std::uint64_t sy = row.first; sy <= row.last; ++sy) {
                for (std::uint64_t sx = column.first; sx <= column.last; ++sx) total += weightOf(row, sy) * weightOf(column, sx);
            }
            float sums[4] = {0, 0, 0, 0};
            for (std::uint64_t sy = row.first; sy <= row.last; ++sy) {
                const float wy = weightOf(row, sy);
                const std::uint8_t* p = in + n * (column.first + source.width * sy);
                for (std::uint64_t sx = column.first; sx <= column.last; ++sx, p += n) {
                    const float w = total > 0.0f ? wy * weightOf(column, sx) / total : 0.0f;
                    for (std::uint32_t c = 0; c < colourChannels; ++c) sums[c] += w * linear[p[c]];
                    // Alpha is averaged apart from colour and doesn't weight it, so the colour of
                    // a fully transparent pixel counts as much as that of an opaque one.
                    if (alpha) sums[3] += w * (p[colourChannels] / 255.0f);
                }
            }
            for (std::uint32_t c = 0; c < colourChannels; ++c) target[c] = gammaByte(sums[c]);
            if (alpha) target[colourChannels] = linearByte(sums[3]);
        }
    }
}

// Float images: the same area weights, every channel linearly.
void resampleFloats(const Image& source, Image& destination) {
    if (!source.data || !destination.data || source.width == 0 || source.height == 0) return;
    const std::uint32_t n = tsn::channelCount(source.format);
    const auto rows = spans(source.height, destination.height);
    const auto columns = spans(source.width, destination.width);
    const auto* in = static_cast<const float*>(source.data);
    auto* out = static_cast<float*>(destination.data);
    for (std::uint64_t y = 0; y < destination.height; ++y) {
        for (std::uint64_t x = 0; x < destination.width; ++x) {
            float total = 0.0f, sums[4] = {0, 0, 0, 0};
            for (std::uint64_t sy = rows[y].first; sy <= rows[y].last; ++sy) {
                for (std::uint64_t sx = columns[x].first; sx <= columns[x].last; ++sx) {
                    const float w = weightOf(rows[y], sy) * weightOf(columns[x], sx);
                    total += w;
                    for (std::uint32_t c = 0; c < n; ++c) sums[c] += w * in[n * (sx + source.width * sy) + c];
                }
            }
            for (std::uint32_t c = 0; c < n; ++c) out[n * (x + destination.width * y) + c] = total > 0 ? sums[c] / total : 0.0f;
        }
    }
}

} // namespace

// The three byte versions don't check the format: both images must have the pixel layout that the
// channel arguments describe.
void resizeR8(const Image& source, Image& destination) { resampleBytes(source, destination, 1, false); }
void resizeRGB8(const Image& source, Image& destination) { resampleBytes(source, destination, 3, false); }
void resizeRGBA8(const Image& source, Image& destination) { resampleBytes(source, destination, 3, true); }

// The result has the source's format. Sides of 0 are raised to 1, which callers such as
// shrinkTextureToFit rely on when a computed side rounds down to nothing.
TexturePtr resize(const Image& image, std::uint64_t width, std::uint64_t height) {
    width = std::max<std::uint64_t>(width, 1);
    height = std::max<std::uint64_t>(height, 1);
    auto texture = std::make_shared<Texture>(width, height, image.format);
    Image& out = texture->image->imageNoLoad();
    switch (image.format) {
    case TextureImage::R8: resizeR8(image, out); break;
    case TextureImage::RGB8: resizeRGB8(image, out); break;
    case TextureImage::RGBA8: resizeRGBA8(image, out); break;
    case TextureImage::R32F:
    case TextureImage::RGB32F:
    case TextureImage::RGBA32F: resampleFloats(image, out); break;
    default: break;
    }
    return texture;
}

TexturePtr scale(const Image& image, double factor) {
    auto side = [factor](std::uint64_t n) {
        const double scaled = std::trunc(double(n) * factor);
        // Sides are cut, not rounded: 5 at factor 0.5 gives 2. Anything below 2, including
        // negative results, gives 1, and the isfinite test catches NaN and infinity before the
        // integer cast.
        return scaled < 2.0 || !std::isfinite(scaled) ? std::uint64_t(1) : std::uint64_t(scaled);
    };
    return resize(image, side(image.width), side(image.height));
}

TexturePtr resizeTexture(const TexturePtr& texture, std::uint64_t width, std::uint64_t height) {
    if (!texture || !texture->image) return nullptr;
    return resize(texture->image->image(), width, height);
}

TexturePtr scaleTexture(const TexturePtr& texture, double factor) {
    if (!texture || !texture->image) return nullptr;
    return scale(texture->image->image(), factor);
}

bool exceedsSize(std::uint64_t width, std::uint64_t height, std::uint64_t maxWidth, std::uint64_t maxHeight) {
    return maxWidth < width || maxHeight < height;
}

// Returns null when the image already fits, whereas shrinkTextureToFit hands back its input. Each
// side is limited on its own, so the aspect ratio can change: 4096x1024 limited to 2048x2048
// becomes 2048x1024.
TexturePtr shrinkToFit(const Image& image, std::uint64_t maxWidth, std::uint64_t maxHeight) {
    if (!exceedsSize(image.width, image.height, maxWidth, maxHeight)) return nullptr;
    return resize(image, std::min(image.width, maxWidth), std::min(image.height, maxHeight));
}

// Returns the very same pointer when nothing has to shrink; shrinkImageToFit compares pointers to
// detect that.
TexturePtr shrinkTextureToFit(const TexturePtr& texture, std::uint64_t maxWidth, std::uint64_t maxHeight) {
    if (!texture || !texture->image) return texture;
    const Image& stored = texture->image->imageHeader();
    // The header size is tested first, so image() is called only for textures that look too large.
    // The test is then repeated on the size image() reports, from which the target is computed.
    if (!exceedsSize(stored.width, stored.height, maxWidth, maxHeight)) return texture;
    const Image& decoded = texture->image->image();
    if (!exceedsSize(decoded.width, decoded.height, maxWidth, maxHeight)) return texture;
    return resize(decoded, std::min(decoded.width, maxWidth), std::min(decoded.height, maxHeight));
}

std::shared_ptr<TextureImage> shrinkImageToFit(const std::shared_ptr<TextureImage>& image, std::uint64_t maxWidth,
                                               std::uint64_t maxHeight) {
    if (!image) return image;
    // The wrapper with a default sampler exists only to reuse the texture version; just the image
    // is handed back.
    auto texture = std::make_shared<Texture>(image, TextureSampler{});
    auto result = shrinkTextureToFit(texture, maxWidth, maxHeight);
    return result == texture ? image : result->image;
}

// Sets the longer side to side and scales the other in proportion, rounding down: 4096x1024 with
// side 2048 gives 2048x512. It enlarges too, 256x128 with 1024 giving 1024x512, and a very thin
// image can get a shorter side of 0.
std::pair<std::uint64_t, std::uint64_t> fitIntoSquare(std::uint64_t width, std::uint64_t height, std::uint64_t side) {
    if (width == 0 || height == 0) return {width, height};
    if (height < width) return {side, height * side / width};
    return {width * side / height, side};
}

namespace {

// The longer-side target of an image, reading the header when the stored
// size is not known yet; false when the size stays unknown.
bool sideTarget(TextureImage& image, std::uint64_t maxSide, std::uint64_t& width, std::uint64_t& height) {
    const Image& stored = image.imageHeader();
    std::uint64_t w = stored.width, h = stored.height;
    if (w == 0 || h == 0) {
        w = image.width();
        h = image.height();
    }
    // A side of 0 or with all bits set counts as unknown. width and height are then left as they
    // were.
    if (w == 0 || h == 0 || w == ~std::uint64_t(0) || h == ~std::uint64_t(0)) return false;
    std::tie(width, height) = fitIntoSquare(w, h, maxSide);
    return true;
}

} // namespace

// The fitted size is used as a limit, not as a target. It keeps the proportions of an image that
// is too large, and a smaller image lies inside the enlarged box and comes back unchanged.
TexturePtr limitTextureSide(const TexturePtr& texture, std::uint64_t maxSide) {
    if (!texture || !texture->image) return texture;
    std::uint64_t width = 0, height = 0;
    if (!sideTarget(*texture->image, maxSide, width, height)) return texture;
    return shrinkTextureToFit(texture, width, height);
}

std::shared_ptr<TextureImage> limitImageSide(const std::shared_ptr<TextureImage>& image, std::uint64_t maxSide) {
    if (!image) return image;
    std::uint64_t width = 0, height = 0;
    if (!sideTarget(*image, maxSide, width, height)) return image;
    return shrinkImageToFit(image, width, height);
}

// The source itself is not part of the chain. Sizes are computed from the source, but pixels come
// from the previous level: 16x6 gives 8x3, then 4x1, where it stops because one side reached 1. An
// image with a side below 2 gives an empty chain, so callers must check before taking back().
std::vector<TexturePtr> buildMipChain(const Image& image) {
    std::vector<TexturePtr> chain;
    if (image.width < 2 || image.height < 2) return chain;
    for (int k = 1;; ++k) {
        const double factor = std::pow(0.5, k);
        const std::uint64_t w = std::max<std::uint64_t>(1, std::uint64_t(double(image.width) * factor));
        const std::uint64_t h = std::max<std::uint64_t>(1, std::uint64_t(double(image.height) * factor));
        const Image& previous = chain.empty() ? image : chain.back()->image->imageNoLoad();
        chain.push_back(resize(previous, w, h));
        if (w == 1 || h == 1) break;
    }
    return chain;
}

// The match is exact and case-sensitive; a missing setting or any other text means no rounding.
std::int32_t getPowerOfTwoMode() {
    const StringSetting* setting = getStringSetting(StringSettingId::CompactPowerOfTwoTextures);
    if (!setting) return PowerOfTwoNone;
    if (setting->value == "ceil") return PowerOfTwoCeil;
    if (setting->value == "floor") return PowerOfTwoFloor;
    if (setting->value == "round") return PowerOfTwoRound;
    return PowerOfTwoNone;
}

std::uint64_t roundToPowerOfTwo(std::uint64_t n, std::int32_t mode) {
    if (n <= 1 || mode == PowerOfTwoNone) return n;
    // The loop finds the largest power of two not above n: for 5 it goes 1, 2, 4 and stops.
    // Testing against n / 2 keeps low from overflowing for large n.
    std::uint64_t low = 1;
    while (low <= n / 2) low *= 2;
    const std::uint64_t high = 2 * low;
    switch (mode) {
    case PowerOfTwoCeil: return high;
    case PowerOfTwoFloor: return low;
    case PowerOfTwoRound: return tsn::nearestPowerOfTwo(n);
    default: return n;
    }
}

// Weights need not add up to 1, as each is divided by their total: pixels 0 and 255 with weights 1
// and 3 give 224. Both vectors should have the same length, since the total includes every weight
// while the sum stops at the shorter one.
std::uint8_t averageR8(const std::vector<std::uint8_t>& pixels, const std::vector<float>& weights) {
    float total = 0, sum = 0;
    for (float w : weights) total += w;
    for (std::size_t i = 0; i < pixels.size() && i < weights.size(); ++i) sum += weights[i] / total * linearTable()[pixels[i]];
    return gammaByte(sum);
}

namespace {

// The packed counterpart of averageR8, with red in the low byte as packedPixel lays it out. Empty
// input gives colour 0; if all weights are 0 the divisions yield NaN, which byteOf also turns into
// 0.
std::uint32_t averagePacked(const std::vector<std::uint32_t>& pixels, const std::vector<float>& weights, bool alpha) {
    float total = 0, sums[4] = {0, 0, 0, 0};
    for (float w : weights) total += w;
    for (std::size_t i = 0; i < pixels.size() && i < weights.size(); ++i) {
        const float w = weights[i] / total;
        for (std::uint32_t c = 0; c < 3; ++c) sums[c] += w * linearTable()[(pixels[i] >> (8 * c)) & 0xFF];
        sums[3] += w * (float((pixels[i] >> 24) & 0xFF) / 255.0f);
    }
    std::uint32_t packed = gammaByte(sums[0]) | (std::uint32_t(gammaByte(sums[1])) << 8) | (std::uint32_t(gammaByte(sums[2])) << 16);
    // Without alpha the top byte stays zero, and isFlatColor fills it in for RGB8.
    if (alpha) packed |= std::uint32_t(linearByte(sums[3])) << 24;
    return packed;
}

} // namespace

std::uint32_t averageRGB8(const std::vector<std::uint32_t>& pixels, const std::vector<float>& weights) {
    return averagePacked(pixels, weights, false);
}

std::uint32_t averageRGBA8(const std::vector<std::uint32_t>& pixels, const std::vector<float>& weights) {
    return averagePacked(pixels, weights, true);
}

} // namespace tsnx::ImageOps
