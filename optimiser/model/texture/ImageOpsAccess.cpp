// Pixel access, sampling and channel composition.
#include "texture/ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace tsnx::ImageOps {

namespace {

bool isByteFormat(std::int32_t f) { return f == TextureImage::R8 || f == TextureImage::RGB8 || f == TextureImage::RGBA8; }

// Zero sizes are ruled out along with null data because storedIndex divides by the width and
// subtracts 1 from the height, which would wrap for an unsigned 0.
bool hasPixels(const Image& image) { return image.data && image.width > 0 && image.height > 0; }

// An 8-bit source whose pixels can be read; anything else counts as absent.
bool usableByteSource(const Image* image) { return image && hasPixels(*image) && isByteFormat(image->format); }

std::uint8_t* bytes(Image& image) { return static_cast<std::uint8_t*>(image.data); }
const std::uint8_t* bytes(const Image& image) { return static_cast<const std::uint8_t*>(image.data); }

// Turns an index in the accessors' row order into one in memory order. With directRows 0 the rows
// are mirrored: in a 4 x 3 image index 1 is x 1, y 0 and maps to 1 + 4 * 2 = 9. getPixel and
// setPixel share this mapping, so they agree on coordinates. The index must be below width *
// height, or height - 1 - y wraps.
std::uint64_t storedIndex(const Image& image, std::uint64_t index) {
    if (image.directRows != 0) return index;
    const std::uint64_t x = index % image.width, y = index / image.width;
    return x + image.width * (image.height - 1 - y);
}

// Clamped to 0..1 before the conversion; NaN stores 0.
std::uint8_t toByte(double value) {
    if (!(value > 0.0)) return 0;
    // The product is cut off, not rounded: 0.5 gives 127.5 and stores 127.
    return std::uint8_t(std::min(value, 1.0) * 255.0);
}

// First channel of source pixel (x, y) of the destination grid: copied when the
// sizes agree, else sampled at the destination pixel centre.
std::uint8_t sourceChannelAt(const Image& source, std::uint64_t channel, std::uint64_t x, std::uint64_t y,
                             const Image& destination) {
    // Both paths address rows as stored, whatever directRows says. The caller has to make sure
    // that the source is a byte image with pixels and has this channel, as the direct read checks
    // neither.
    if (source.width == destination.width && source.height == destination.height) {
        return bytes(source)[(x + source.width * y) * tsn::channelCount(source.format) + channel];
    }
    return sampleChannel(source, channel, (double(x) + 0.5) / double(destination.width),
                         (double(y) + 0.5) / double(destination.height));
}

// Multiplies one destination channel in place by a source channel taken as 0..1: 200 times 128/255
// stores 100, and inverted, 200 times 127/255 stores 99. An unusable image or a channel the format
// lacks leaves the destination as it was.
void multiplyChannel(const Image& source, std::uint64_t sourceChannel, Image& destination, std::uint64_t channel,
                     bool inverted) {
    if (!usableByteSource(&source) || !hasPixels(destination) || !isByteFormat(destination.format)) return;
    const std::uint32_t n = tsn::channelCount(destination.format);
    if (sourceChannel >= tsn::channelCount(source.format) || channel >= n) return;
    for (std::uint64_t y = 0; y < destination.height; ++y) {
        for (std::uint64_t x = 0; x < destination.width; ++x) {
            const double s = sampleChannel(source, sourceChannel, (double(x) + 0.5) / double(destination.width),
                                           (double(y) + 0.5) / double(destination.height)) / 255.0;
            std::uint8_t& d = bytes(destination)[(x + destination.width * y) * n + channel];
            d = std::uint8_t(double(d) / 255.0 * (inverted ? 1.0 - s : s) * 255.0);
        }
    }
}

} // namespace

// The defaults of Pixel carry the fallback: an index out of range, an image without pixels or a
// format not listed returns (0, 0, 0, 1), and a format with fewer channels leaves the remaining
// ones at their defaults.
Pixel getPixel(const Image& image, std::uint64_t index) {
    Pixel p;
    if (!hasPixels(image) || index >= image.width * image.height) return p;
    const std::uint64_t i = storedIndex(image, index);
    const std::uint8_t* b = bytes(image);
    const float* f = static_cast<const float*>(image.data);
    switch (image.format) {
    case TextureImage::R8: p.r = b[i] / 255.0; break;
    case TextureImage::R32F: p.r = f[i]; break;
    case TextureImage::RGB8: p.r = b[3 * i] / 255.0, p.g = b[3 * i + 1] / 255.0, p.b = b[3 * i + 2] / 255.0; break;
    case TextureImage::RGBA8:
        p.r = b[4 * i] / 255.0, p.g = b[4 * i + 1] / 255.0, p.b = b[4 * i + 2] / 255.0, p.a = b[4 * i + 3] / 255.0;
        break;
    case TextureImage::RGB32F: p.r = f[3 * i], p.g = f[3 * i + 1], p.b = f[3 * i + 2]; break;
    case TextureImage::RGBA32F: p.r = f[4 * i], p.g = f[4 * i + 1], p.b = f[4 * i + 2], p.a = f[4 * i + 3]; break;
    default: break;
    }
    return p;
}

// The combined index is checked, not x by itself: in an image 4 wide, x = 5, y = 0 reads x = 1 of
// row 1. Callers have to keep x below the width.
Pixel getPixel(const Image& image, std::uint64_t x, std::uint64_t y) { return getPixel(image, y * image.width + x); }

// Counterpart of getPixel; an index out of range is ignored and channels the format lacks are
// dropped. Float formats take the values unclamped, so numbers above 1 and NaN are stored there.
void setPixel(const Pixel& value, Image& image, std::uint64_t index) {
    if (!hasPixels(image) || index >= image.width * image.height) return;
    const std::uint64_t i = storedIndex(image, index);
    std::uint8_t* b = bytes(image);
    float* f = static_cast<float*>(image.data);
    switch (image.format) {
    case TextureImage::R8: b[i] = toByte(value.r); break;
    case TextureImage::R32F: f[i] = float(value.r); break;
    case TextureImage::RGB8: b[3 * i] = toByte(value.r), b[3 * i + 1] = toByte(value.g), b[3 * i + 2] = toByte(value.b); break;
    case TextureImage::RGBA8:
        b[4 * i] = toByte(value.r), b[4 * i + 1] = toByte(value.g), b[4 * i + 2] = toByte(value.b);
        b[4 * i + 3] = toByte(value.a);
        break;
    case TextureImage::RGB32F: f[3 * i] = float(value.r), f[3 * i + 1] = float(value.g), f[3 * i + 2] = float(value.b); break;
    case TextureImage::RGBA32F:
        f[4 * i] = float(value.r), f[4 * i + 1] = float(value.g), f[4 * i + 2] = float(value.b), f[4 * i + 3] = float(value.a);
        break;
    default: break;
    }
}

void setPixel(const Pixel& value, Image& image, std::uint64_t x, std::uint64_t y) {
    setPixel(value, image, y * image.width + x);
}

// The coordinate spans width - 1 steps: in an image 5 wide, u = 0.6 gives x = 2.4, which mixes
// columns 2 and 3 with weights 0.6 and 0.4. Reading through getPixel makes this work for byte and
// float formats and honours directRows.
Pixel sampleWrapped(const Image& image, double u, double v) {
    if (!hasPixels(image)) return Pixel{0, 0, 0, 1};
    // Repeats the image: 1.25 becomes 0.25, -0.25 becomes 0.75 and exactly 1.0 becomes 0. Infinity
    // and NaN are taken as 0, because the conversion to an index further down needs a finite
    // number.
    auto wrap = [](double c) {
        if (!std::isfinite(c)) return 0.0;
        c = std::fmod(c, 1.0);
        if (c < 0) c += 1.0;
        return std::clamp(c, 0.0, 1.0);
    };
    u = wrap(u);
    v = wrap(v);
    const double x = u * double(image.width - 1), y = v * double(image.height - 1);
    const std::uint64_t x0 = std::uint64_t(x), y0 = std::uint64_t(y);
    const double fx = x - double(x0), fy = y - double(y0);
    // A tiny negative coordinate can round to exactly 1.0 in wrap, which puts x0 on the last
    // column; the modulo then sends its neighbour to column 0 instead of past the edge. With a
    // single column both are 0.
    const std::uint64_t x1 = (x0 + 1) % image.width, y1 = (y0 + 1) % image.height;
    const Pixel p00 = getPixel(image, x0, y0), p10 = getPixel(image, x1, y0);
    const Pixel p01 = getPixel(image, x0, y1), p11 = getPixel(image, x1, y1);
    auto blend = [&](double a00, double a10, double a01, double a11) {
        return (a10 * fx + a00 * (1 - fx)) * (1 - fy) + (a11 * fx + a01 * (1 - fx)) * fy;
    };
    return {blend(p00.r, p10.r, p01.r, p11.r), blend(p00.g, p10.g, p01.g, p11.g), blend(p00.b, p10.b, p01.b, p11.b),
            blend(p00.a, p10.a, p01.a, p11.a)};
}

std::uint8_t sampleChannel(const Image& image, std::uint64_t channel, double u, double v) {
    if (!usableByteSource(&image)) return 0;
    const std::uint32_t n = tsn::channelCount(image.format);
    if (channel >= n) return 0;
    // Finds the neighbours a and b along one axis and the weight t of b, with samples at pixel
    // centres, unlike sampleWrapped. For size 4 and coordinate 0.5, f is 1.5, so a = 1, b = 2, t =
    // 0.5. At coordinate 0, f is -0.5 and both neighbours clamp to pixel 0, which repeats the edge
    // value.
    auto axis = [](double size, double coordinate, std::int64_t& a, std::int64_t& b, double& t) {
        const double f = size * coordinate - 0.5;
        const double f0 = std::floor(f);
        t = f - f0;
        const std::int64_t last = std::int64_t(size) - 1;
        const double clampedLow = std::clamp(f0, 0.0, double(last)), clampedHigh = std::clamp(f0 + 1, 0.0, double(last));
        a = std::int64_t(clampedLow);
        b = std::int64_t(clampedHigh);
    };
    std::int64_t xa, xb, ya, yb;
    double tx, ty;
    axis(double(image.width), u, xa, xb, tx);
    axis(double(image.height), v, ya, yb, ty);
    const std::uint8_t* p = bytes(image);
    auto at = [&](std::int64_t x, std::int64_t y) { return double(p[(std::uint64_t(x) + image.width * std::uint64_t(y)) * n + channel]); };
    const double value = (at(xb, yb) * tx + at(xa, yb) * (1 - tx)) * ty + (1 - ty) * (at(xb, ya) * tx + at(xa, ya) * (1 - tx));
    // An infinite coordinate makes t NaN, as infinity minus infinity; the NaN arrives here and
    // gives 0.
    if (!std::isfinite(value)) return 0;
    return std::uint8_t(std::int64_t(value));
}

// A plain power, not the piecewise sRGB curve: 0.5 becomes about 0.218. toGamma uses the
// reciprocal exponent and undoes it up to rounding. Finite negative input gives NaN, as the
// exponents are not whole numbers.
float toLinear(float value) { return std::pow(value, 2.2f); }
double toLinear(double value) { return std::pow(value, 2.2); }
float toGamma(float value) { return std::pow(value, 0.45454544f); }
double toGamma(double value) { return std::pow(value, 0.45454545454545453); }

void packChannels(const Image* red, const Image* green, const Image* blue, std::uint8_t k0, std::uint8_t k1,
                  std::uint8_t k2, Image& destination) {
    // The destination must arrive allocated as RGB8, otherwise nothing is written. Its size sets
    // the grid, so the three sources may differ in size, and images and constants can be mixed
    // between channels.
    if (!hasPixels(destination) || destination.format != TextureImage::RGB8) return;
    const Image* sources[3] = {red, green, blue};
    const std::uint8_t constants[3] = {k0, k1, k2};
    std::uint8_t* out = bytes(destination);
    for (std::size_t c = 0; c < 3; ++c) {
        const Image* s = sources[c];
        for (std::uint64_t y = 0; y < destination.height; ++y) {
            for (std::uint64_t x = 0; x < destination.width; ++x) {
                out[3 * (x + destination.width * y) + c] =
                    usableByteSource(s) ? sourceChannelAt(*s, 0, x, y, destination) : constants[c];
            }
        }
    }
}

// Writes the colour first and the alpha after it. The destination must be RGBA8 with pixels, and a
// colour and an alpha argument must be given, else it stays unchanged. With multiply and a
// readable alpha image, the destination's alpha has to be filled beforehand, because it is one of
// the factors.
void composeColorAlpha(const Image* colorImage, const Image* alphaImage, const std::uint8_t* constantColor,
                       const std::uint8_t* constantAlpha, Image& destination, bool invert, bool multiply) {
    if (!hasPixels(destination) || destination.format != TextureImage::RGBA8) return;
    const bool colorUsable = colorImage && (colorImage->format == TextureImage::RGB8 || colorImage->format == TextureImage::RGBA8);
    if (!colorUsable && !constantColor) return;
    if (!alphaImage && !constantAlpha) return;
    std::uint8_t* out = bytes(destination);
    const std::uint64_t w = destination.width, h = destination.height;
    // The format alone made the image usable above; one without pixels falls back to the constant
    // here, or to 0 when there is none.
    const bool colorFromImage = colorUsable && hasPixels(*colorImage);
    for (std::uint64_t y = 0; y < h; ++y) {
        for (std::uint64_t x = 0; x < w; ++x) {
            std::uint8_t* px = &out[4 * (x + w * y)];
            for (std::uint64_t c = 0; c < 3; ++c) {
                px[c] = colorFromImage ? sourceChannelAt(*colorImage, c, x, y, destination)
                                       : (constantColor ? constantColor[c] : 0);
            }
        }
    }
    const bool alphaFromImage = usableByteSource(alphaImage);
    if (alphaFromImage) {
        const bool sameSize = alphaImage->width == w && alphaImage->height == h;
        // The colours are finished at this point, so the alpha step can be handed over whole;
        // multiplyChannel resamples the alpha image at the destination's pixel centres.
        if (multiply && !sameSize) {
            multiplyChannel(*alphaImage, 0, destination, 3, invert);
            return;
        }
        for (std::uint64_t y = 0; y < h; ++y) {
            for (std::uint64_t x = 0; x < w; ++x) {
                std::uint8_t& a = out[4 * (x + w * y) + 3];
                const double s = sourceChannelAt(*alphaImage, 0, x, y, destination);
                if (!multiply) {
                    a = invert ? std::uint8_t(255 - s) : std::uint8_t(s);
                } else {
                    a = std::uint8_t(double(a) / 255.0 * (invert ? 1.0 - s / 255.0 : s / 255.0) * 255.0);
                }
            }
        }
        return;
    }
    // Reached when the alpha image is absent or unreadable. invert and multiply have no effect on
    // the constant, and an unreadable image without a constant gives alpha 0.
    const std::uint8_t alpha = constantAlpha ? *constantAlpha : 0;
    for (std::uint64_t p = 0; p < w * h; ++p) out[4 * p + 3] = alpha;
}

void multiplyAlpha(const Image& source, std::uint64_t sourceChannel, Image& destination, std::uint64_t channel) {
    multiplyChannel(source, sourceChannel, destination, channel, false);
}

void multiplyAlphaInverted(const Image& source, std::uint64_t sourceChannel, Image& destination, std::uint64_t channel) {
    multiplyChannel(source, sourceChannel, destination, channel, true);
}

TexturePtr combineColorWithAlpha(const Image& colorImage, const Image& alphaImage) {
    auto texture = std::make_shared<Texture>(colorImage.width, colorImage.height, TextureImage::RGBA8);
    Image& out = texture->image->imageNoLoad();
    const double w = double(colorImage.width), h = double(colorImage.height);
    for (std::uint64_t y = 0; y < out.height; ++y) {
        for (std::uint64_t x = 0; x < out.width; ++x) {
            Pixel p = getPixel(colorImage, x, y);
            // Replaces whatever alpha the colour image had with the red of the alpha image, which
            // may have another size. An alpha image without pixels samples as red 0, so the result
            // is fully transparent.
            p.a = sampleWrapped(alphaImage, double(x) / w + 0.5 / w, double(y) / h + 0.5 / h).r;
            setPixel(p, out, x, y);
        }
    }
    return texture;
}

namespace {

// The format a selection of channels from an image of count channels gets;
// false when the selection is the image itself or names a missing channel.
bool selectionFormat(std::int32_t count, const std::vector<std::int32_t>& channels, std::int32_t& format) {
    // Identity needs the same length and the same order: for 4 channels {0, 1, 2, 3} is the image
    // itself, while {0, 1, 2} and {2, 1, 0, 3} are not.
    bool identity = std::int32_t(channels.size()) == count;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (channels[i] < 0 || channels[i] >= count) return false;
        identity = identity && channels[i] == std::int32_t(i);
    }
    if (identity) return false;
    // The number of distinct channels decides, not the length of the list: {3} and {2, 2, 2} give
    // R8, {0, 1} and {0, 1, 2} give RGB8, {2, 1, 0, 3} gives RGBA8.
    const std::set<std::int32_t> distinct(channels.begin(), channels.end());
    format = distinct.size() == 1 ? TextureImage::R8 : (distinct.size() == 4 ? TextureImage::RGBA8 : TextureImage::RGB8);
    return true;
}

// Expects byte images of equal size and a list that passed selectionFormat, as nothing is checked
// here. The limit on positions keeps {2, 2, 2} into R8 to one byte per pixel; for {0, 1} into RGB8
// the third byte keeps what the buffer held.
void copyChannels(const Image& source, const std::vector<std::int32_t>& channels, Image& out) {
    const std::uint32_t inStep = tsn::channelCount(source.format), outStep = tsn::channelCount(out.format);
    const std::size_t positions = std::min<std::size_t>(channels.size(), outStep);
    for (std::uint64_t p = 0; p < source.width * source.height; ++p) {
        for (std::size_t i = 0; i < positions; ++i) bytes(out)[p * outStep + i] = bytes(source)[p * inStep + std::size_t(channels[i])];
    }
}

} // namespace

TexturePtr selectChannels(const TexturePtr& texture, const std::vector<std::int32_t>& channels) {
    if (!texture || !texture->image || channels.empty()) return texture;
    TextureImage& image = *texture->image;
    std::int32_t format = TextureImage::R8;
    // Comes before image() so that a selection which changes nothing or names a missing channel
    // returns without asking for the pixels.
    if (!selectionFormat(image.numChannels(), channels, format)) return texture;
    const Image& source = image.image();
    if (!usableByteSource(&source)) return texture;
    auto result = std::make_shared<Texture>(source.width, source.height, format);
    Image& out = result->image->imageNoLoad();
    if (!out.data) return result;
    copyChannels(source, channels, out);
    return result;
}

TexturePtr selectChannelsOnUse(const TexturePtr& texture, const std::vector<std::int32_t>& channels) {
    if (!texture || !texture->image || channels.empty()) return texture;
    std::shared_ptr<TextureImage> image = texture->image;
    // Only a file image whose header alone has been read, in a byte format,
    // is left undecoded; any other goes through the selection at once.
    if (image->state != TextureImage::HeaderLoaded || !isByteFormat(image->pixelFormat()))
        return selectChannels(texture, channels);
    std::int32_t format = TextureImage::R8;
    if (!selectionFormat(image->numChannels(), channels, format)) return texture;
    auto result = std::make_shared<Texture>();
    result->image = std::make_shared<TextureImage>();
    // The lambda holds its own shared_ptr to the source image and a copy of the channel list, so
    // both are still there when it runs after this function has returned. Decoding is left to the
    // image() call inside it.
    result->image->deferPixels(image->width(), image->height(), format, [image, channels](Image& record) {
        const Image& source = image->image();
        // The new image was set up with the size from the header. copyChannels walks over the
        // source's pixels, so a larger decoded image would run past the end of the record.
        if (!usableByteSource(&source) || source.width != record.width || source.height != record.height) return false;
        const std::uint64_t size = TextureImage::checkedByteCount(record.width, record.height, record.format);
        record.data = TextureImage::allocatePixels(size);
        if (!record.data) return false;
        // Two channels fill two of three positions; the third stays zero,
        // as in a blank image.
        if (std::min<std::size_t>(channels.size(), tsn::channelCount(record.format)) < tsn::channelCount(record.format))
            std::memset(record.data, 0, size);
        copyChannels(source, channels, record);
        return true;
    });
    result->image->source.channelMask = TextureImage::formatMask(format);
    return result;
}

// True also for formats other than RGBA8, which are left as they are.
bool dropAlpha(Image& image) {
    if (image.format != TextureImage::RGBA8) return true;
    const std::uint64_t pixels = image.data ? image.width * image.height : 0;
    if (pixels == 0) {
        image.format = TextureImage::RGB8;
        return true;
    }
    // The new buffer is obtained before the old one is given up, so on failure the image is still
    // complete RGBA8.
    auto* rgb = static_cast<std::uint8_t*>(TextureImage::allocatePixels(3 * pixels));
    if (!rgb) return false;
    const std::uint8_t* rgba = bytes(image);
    for (std::uint64_t p = 0; p < pixels; ++p) std::memcpy(rgb + 3 * p, rgba + 4 * p, 3);
    // Has to follow the copy, as rgba points into the buffer freed here, and to precede the
    // assignment to image.data, which would lose the old pointer.
    TextureImage::freePixels(image);
    image.data = rgb;
    image.format = TextureImage::RGB8;
    return true;
}

// Decodes bytes to -1..1, scales x and y, brings the vector back to length 1 and encodes it again.
// With factor 2, (191, 128, 255) becomes about (0.996, 0.008, 1), is divided by 1.411 and stored
// as (217, 128, 217). The result is RGB8 even for an RGBA8 source.
TexturePtr scaleNormalMap(const TexturePtr& texture, double factor) {
    if (factor == 1.0) return texture;
    if (!texture || !texture->image) return nullptr;
    const Image& source = texture->image->image();
    if (source.format != TextureImage::RGB8 && source.format != TextureImage::RGBA8) return nullptr;
    auto image = std::make_shared<TextureImage>(source.width, source.height, TextureImage::RGB8, TextureImage::kFormatMask);
    Image& out = image->imageNoLoad();
    if (out.data && source.data) {
        const std::uint32_t step = tsn::channelCount(source.format);
        const float k = float(factor);
        for (std::uint64_t p = 0; p < source.width * source.height; ++p) {
            const std::uint8_t* in = bytes(source) + p * step;
            const float x = (in[0] / 255.0f * 2 - 1) * k, y = (in[1] / 255.0f * 2 - 1) * k, z = in[2] / 255.0f * 2 - 1;
            const float s = 1.0f / std::sqrt(x * x + y * y + z * z);
            const float values[3] = {x * s, y * s, z * s};
            for (std::size_t c = 0; c < 3; ++c) {
                const float v = (values[c] + 1) * 0.5f * 255;
                // Converting NaN or an out-of-range float to a byte is undefined, so non-finite
                // results store 0 and the rest is clamped first.
                bytes(out)[3 * p + c] = std::isfinite(v) ? std::uint8_t(std::clamp(v, 0.0f, 255.0f)) : 0;
            }
        }
    }
    return std::make_shared<Texture>(image, TextureSampler{});
}

void fillBackground(std::uint32_t width, std::uint32_t height, Image& image, std::int32_t background) {
    if (width == 0 || height == 0 || image.format != TextureImage::RGBA32F || !image.data) return;
    // Rows are laid out by the width argument, not by image.width, so the buffer merely has to
    // hold width * height pixels.
    if (image.width * image.height < std::uint64_t(width) * height) return;
    float* f = static_cast<float*>(image.data);
    for (std::uint32_t r = 0; r < height; ++r) {
        // Stays all zero for Transparent and for a value that matches no branch below.
        float pixel[4] = {0, 0, 0, 0};
        if (background == Black) {
            pixel[3] = 1;
        } else if (background == White) {
            pixel[0] = pixel[1] = pixel[2] = pixel[3] = 1;
        } else if (background == GradientGray) {
            // A single row has no gradient: it takes the top colour.
            const double g = height == 1 ? 0.9 : double(0.7f) + double(0.2f) * double(height - 1 - r) / double(height - 1);
            // The top row gets 0.9 and the last row 0.7; with three rows the middle one is 0.8.
            pixel[0] = pixel[1] = pixel[2] = float(g);
            pixel[3] = 1;
        }
        for (std::uint32_t x = 0; x < width; ++x) std::memcpy(&f[4 * (std::uint64_t(r) * width + x)], pixel, sizeof pixel);
    }
}

// Maps low to 0 and high to 1 without clamping: with bounds 2 and 6, the value 3 becomes 0.25 and
// 8 becomes 1.5. Alpha is rescaled like the other channels. The bounds must differ, since their
// difference is the divisor.
void normalizeRange(Image& image, float low, float high) {
    if (!tsn::isFloatFormat(image.format) || !image.data) return;
    float* f = static_cast<float*>(image.data);
    const std::uint64_t values = image.width * image.height * tsn::channelCount(image.format);
    for (std::uint64_t i = 0; i < values; ++i) f[i] = (f[i] - low) / (high - low);
}

void fillChannel(std::uint64_t channel, std::uint8_t value, Image& image) {
    if (!usableByteSource(&image)) return;
    const std::uint32_t n = tsn::channelCount(image.format);
    if (channel >= n) return;
    for (std::uint64_t p = 0; p < image.width * image.height; ++p) bytes(image)[p * n + channel] = value;
}

// Pads the mask by border on each side, then spreads the maxima by one pixel per pass: a single
// pixel of 255 with border 2 becomes a 5 x 5 mask of 255. The caller has to adopt the returned
// size, as the mask is now laid out by it.
std::pair<std::uint32_t, std::uint32_t> dilateMask(std::vector<std::uint8_t>& mask, std::uint32_t width,
                                                   std::uint32_t height, std::uint32_t border) {
    if (border == 0) return {width, height};
    // 64-bit sums keep twice the border from wrapping. A padded size beyond 32 bits, or a mask
    // shorter than width * height, returns the old size with the mask unchanged.
    const std::uint64_t w = std::uint64_t(width) + 2 * std::uint64_t(border), h = std::uint64_t(height) + 2 * std::uint64_t(border);
    if (w > 0xFFFFFFFFu || h > 0xFFFFFFFFu || mask.size() < std::uint64_t(width) * height) return {width, height};
    std::vector<std::uint8_t> current(w * h, 0);
    for (std::uint64_t y = 0; y < height; ++y) {
        std::memcpy(&current[(y + border) * w + border], &mask[y * width], width);
    }
    std::vector<std::uint8_t> next(w * h);
    for (std::uint32_t pass = 0; pass < border; ++pass) {
        std::fill(next.begin(), next.end(), 0);
        for (std::uint64_t y = 0; y < h; ++y) {
            for (std::uint64_t x = 0; x < w; ++x) {
                std::uint8_t m = 0;
                // The 3 x 3 neighbourhood is cut off at the edges; the test for 0 is needed
                // because y - 1 would wrap to a huge unsigned number.
                for (std::uint64_t yy = y == 0 ? 0 : y - 1; yy <= std::min(h - 1, y + 1); ++yy) {
                    for (std::uint64_t xx = x == 0 ? 0 : x - 1; xx <= std::min(w - 1, x + 1); ++xx) m = std::max(m, current[yy * w + xx]);
                }
                next[y * w + x] = m;
            }
        }
        // A pass reads current and writes next; done in place, a value would travel across several
        // pixels within one pass.
        current.swap(next);
    }
    mask.swap(current);
    return {std::uint32_t(w), std::uint32_t(h)};
}

} // namespace tsnx::ImageOps
