#pragma once
// Encoding of texture images in memory: the 8-bit working copy every encoder
// makes, PNG (LodePNG, with the "png8" palette variant), JPEG (libjpeg-turbo)
// and the size estimate of a texture file.
#include "texture/TextureImage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsnx::TextureIO {

// An encoded image in memory. Ownership 0 or 1: data came from malloc and is
// freed with the blob; any other value: the blob does not free it.
class ICompressedImageBlob {
public:
    ICompressedImageBlob() = default;
    ICompressedImageBlob(std::uint8_t* bytes, std::uint64_t count, std::int32_t ownershipMode)
        : data(bytes), size(count), ownership(ownershipMode) {}
    ICompressedImageBlob(const ICompressedImageBlob&) = delete;
    ICompressedImageBlob& operator=(const ICompressedImageBlob&) = delete;
    virtual ~ICompressedImageBlob();

    std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::int32_t ownership = 0;
};

// The 8-bit working copy with `channels` bytes per pixel. Missing channels
// start as (0, 0, 0, 255); float values are clamped to 0..1 (NaN as 0) and
// scaled by 255 with truncation. An 8-bit image that already has that many
// channels answers its own pixels; otherwise a new malloc buffer the caller
// frees. Null for an image without pixels, a channel count outside 1..4 or a
// failed allocation.
std::uint8_t* toChannels8(const TextureImage::Image& image, int channels);

// Frees a working copy unless it is the image's own pixel data.
void releaseChannels8(const TextureImage::Image& image, std::uint8_t* copy);

// PNG of the image with its own channel count; a three-channel image whose
// kind is configured "png8" becomes a palette PNG. Empty on failure (logged
// unless quiet).
std::shared_ptr<ICompressedImageBlob> encodePng(const TextureImage::Image& image, int kind, bool quiet);
// encodePng into bytes; bytes unchanged on failure.
bool encodePngToBuffer(std::vector<std::uint8_t>& bytes, const TextureImage::Image& image, int kind, bool quiet);

// The output capacity of a JPEG: max(4 x width x height, 2048) bytes.
std::uint64_t jpegCapacity(std::uint64_t width, std::uint64_t height);
// JPEG with 4:2:0 chroma sampling (grey for one-channel images). quality
// 1..100, or negative for the kind's setting (export:jpgQualityNormals for
// normal maps, export:jpgQuality otherwise). An encoding larger than
// jpegCapacity fails. bytes hold the file, or nothing after a failure.
bool encodeJpegToBuffer(std::vector<std::uint8_t>& bytes, const TextureImage::Image& image, int kind, int quality,
                        bool quiet);

// Bytes a texture file of that name would have: "ktx2" as a quality-10 JPEG,
// "jpg"/"jpeg" and "png" as encoded; 0 for other names, images without pixels
// and failed encodings.
std::uint64_t estimateEncodedSize(const std::string& fileName, const TextureImage::Image& image, int kind);

// "jpeg" becomes "jpg"; every other word is returned unchanged.
std::string normalizeFormatWord(const std::string& word);

} // namespace tsnx::TextureIO

namespace tsnx {

// Export texture kind of an attribute slot; 14 (no texture kind) for slots
// outside 0..7.
int getExportTextureKind(int slot);
// Label of an export texture kind for the export metadata; "unknown" for
// kind 6 and kinds without a label.
std::string getExportTextureKindLabel(int kind);

} // namespace tsnx
