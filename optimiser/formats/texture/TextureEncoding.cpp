/*
 * Converts images into the tightly packed 8-bit pixels that encoders take, estimates encoded file
 * sizes and maps export slots to texture kinds and labels. toChannels8 either lends out the
 * image's own pixels or allocates a converted copy, so each successful call has to be paired with
 * releaseChannels8 on the same image, which tells the two cases apart by address. The size
 * estimate runs a real encoding in memory and keeps only the byte count, so it costs about as much
 * as the encoding itself.
 */
#include "texture/TextureEncoding.h"

#include <cmath>
#include <cstdlib>

namespace tsnx::TextureIO {

ICompressedImageBlob::~ICompressedImageBlob() {
    if (ownership == 0 || ownership == 1) std::free(data);
    data = nullptr;
    size = 0;
}

namespace {

std::uint8_t floatToByte(float value) {
    // NaN fails the first test and becomes 0.
    const float clamped = !(value > 0.0f) ? 0.0f : (value >= 1.0f ? 1.0f : value);
    // The cast truncates: 0.5 becomes 127.5 and then 127, and a value just below 1 gives 254.
    return static_cast<std::uint8_t>(clamped * 255.0f);
}

} // namespace

std::uint8_t* toChannels8(const TextureImage::Image& image, int channels) {
    if (!image.data || channels < 1 || channels > 4) return nullptr;
    const std::int32_t format = image.format;
    const int n = int(TextureImage::formatChannels(format));
    const bool bytes = format == TextureImage::R8 || format == TextureImage::RGB8 || format == TextureImage::RGBA8;
    const bool floats = format == TextureImage::R32F || format == TextureImage::RGB32F || format == TextureImage::RGBA32F;
    if (!bytes && !floats) return nullptr;
    // No copy is made here, so writing to the result would change the image itself.
    if (bytes && n == channels) return static_cast<std::uint8_t*>(image.data);

    // R8 takes one byte per pixel, so this byte count is also the pixel count.
    const std::uint64_t count = TextureImage::checkedByteCount(image.width, image.height, TextureImage::R8);
    if (count == 0) return nullptr;
    auto* out = static_cast<std::uint8_t*>(std::malloc(std::size_t(count) * std::size_t(channels)));
    if (!out) return nullptr;
    // Channels present on both sides are copied and the rest come from start. A grey pixel 200
    // widened to four channels becomes (200, 0, 0, 255); RGBA narrowed to three loses its alpha.
    const int kept = n < channels ? n : channels;
    const std::uint8_t start[4] = {0, 0, 0, 255};
    if (bytes) {
        const auto* in = static_cast<const std::uint8_t*>(image.data);
        for (std::uint64_t p = 0; p < count; ++p, in += n) {
            std::uint8_t* o = out + p * std::uint64_t(channels);
            for (int c = 0; c < channels; ++c) o[c] = c < kept ? in[c] : start[c];
        }
    } else {
        const auto* in = static_cast<const float*>(image.data);
        for (std::uint64_t p = 0; p < count; ++p, in += n) {
            std::uint8_t* o = out + p * std::uint64_t(channels);
            for (int c = 0; c < channels; ++c) o[c] = c < kept ? floatToByte(in[c]) : start[c];
        }
    }
    return out;
}

void releaseChannels8(const TextureImage::Image& image, std::uint8_t* copy) {
    if (copy != image.data) std::free(copy);
}

std::uint64_t estimateEncodedSize(const std::string& fileName, const TextureImage::Image& image, int kind) {
    if (!image.data) return 0;
    // Only the text after the last dot counts, compared case-sensitively: "a.b.png" is a PNG,
    // while "a.PNG" and a bare "png" give 0.
    const std::size_t dot = fileName.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    std::vector<std::uint8_t> bytes;
    if (extension == "ktx2") return encodeJpegToBuffer(bytes, image, kind, 10, true) ? bytes.size() : 0;
    if (extension == "jpg" || extension == "jpeg") return encodeJpegToBuffer(bytes, image, kind, -1, true) ? bytes.size() : 0;
    if (extension == "png") {
        const auto blob = encodePng(image, kind, true);
        return blob ? blob->size : 0;
    }
    return 0;
}

std::string normalizeFormatWord(const std::string& word) { return word == "jpeg" ? "jpg" : word; }

} // namespace tsnx::TextureIO

namespace tsnx {

int getExportTextureKind(int slot) {
    // Slots 4 and 5 share kind 4, so later slots are one ahead of their kind: slot 6 gives 5 and
    // slot 7 gives 6.
    static constexpr int kKinds[] = {0, 1, 2, 3, 4, 4, 5, 6};
    return slot >= 0 && slot < 8 ? kKinds[slot] : 14;
}

std::string getExportTextureKindLabel(int kind) {
    static const char* const kLabels[] = {
        "base color",         "metallic",   "roughness",
        "emissive",           "normal",     "occlusion",
        "unknown",            "normal displacement",
        "metallic+roughness", "metallic+roughness+occlusion",
        "diffuse",            "specular",   "glossiness",
        "specular+glossiness",
    };
    // The bound must match the length of kLabels. Kind 14, which getExportTextureKind returns for
    // an unknown slot, falls outside it and is labelled "unknown".
    return kind >= 0 && kind < 14 ? kLabels[kind] : "unknown";
}

} // namespace tsnx
