#pragma once
// One image of the asset model: pixels in memory and the place the encoded
// image came from (a file or encoded bytes in memory). A file image reads its
// size from the file header when asked and decodes its pixels the first time
// they are needed. An image may also be given its size and format together
// with a producer of its pixels (deferPixels): it then counts as decoded,
// and the producer runs the first time the pixels are looked at, so that an
// image whose encoded bytes are written back unchanged is never decoded.
// Images are shared through std::shared_ptr and never copied
// as objects; a deep copy is made with the constructor from a pixel record.
#include "base/TextureView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tsnx {

class TextureImage {
public:
    // The pixel record, the same record the geometry core samples.
    using Image = tsn::TextureView;

    enum PixelFormat : std::int32_t {
        R8 = tsn::R8,
        R32F = tsn::R32F,
        RGB8 = tsn::RGB8,
        RGBA8 = tsn::RGBA8,
        RGB32F = tsn::RGB32F,
        RGBA32F = tsn::RGBA32F,
    };

    enum LoadState : std::int32_t { NotLoaded = 0, Failed = 1, HeaderLoaded = 2, Loaded = 3 };

    // Channel mask bits: 1 red, 2 green, 4 blue, 8 alpha.
    static constexpr std::int32_t kFormatMask = 0xFFFF;

    // Where the encoded image is: 0 none, 1 file, 2 memory.
    struct ImageSource {
        enum Kind : std::int32_t { None = 0, File = 1, Memory = 2 };

        ImageSource() = default;
        ImageSource(const std::string& path, std::int32_t channelMask);
        ImageSource(std::shared_ptr<std::vector<std::uint8_t>> data, const std::string& format, std::int32_t channelMask);
        ImageSource(const ImageSource&) = default;
        ImageSource& operator=(const ImageSource&) = default;
        ImageSource(ImageSource&&) = default;
        ImageSource& operator=(ImageSource&&) = default;

        // None: true; memory: data and a format word; file: the path names an
        // existing file system entry.
        bool isAvailable() const;
        // Whether the red, green and blue bits of mask are all held; alpha is not compared.
        bool coversChannels(std::int32_t mask) const;
        // Equal kind, mask, format word and path, and the same byte vector.
        bool operator==(const ImageSource& other) const;

        std::int32_t kind = None;
        std::int32_t channelMask = 15;
        std::string format;
        std::string path;
        std::shared_ptr<std::vector<std::uint8_t>> data;
    };

    // --- Set-up ------------------------------------------------------------
    // Empty image: NotLoaded, 0 x 0, RGBA32F, direct rows, no pixels.
    TextureImage();
    // A file image, not read yet.
    TextureImage(std::string path, bool removeOpaqueAlpha);
    // A blank, zero-filled image, Loaded. channelMask kFormatMask stands for
    // the format's mask. A size whose byte count overflows or exceeds 2^32,
    // or an allocation that fails, gives an empty image in state Failed.
    TextureImage(std::uint64_t width, std::uint64_t height, std::int32_t pixelFormat, std::int32_t channelMask);
    // A deep copy of a pixel record (same size rules as the blank image).
    explicit TextureImage(const Image& record);
    TextureImage(const TextureImage&) = delete;
    TextureImage& operator=(const TextureImage&) = delete;
    ~TextureImage();

    // --- Size and format (read from the header when not known) -------------
    bool loadHeader();
    std::uint64_t width();
    std::uint64_t height();
    std::int32_t pixelFormat();
    std::int32_t numChannels();

    // --- Pixels made on first use ------------------------------------------
    // Fills the record's pixel buffer (allocated with allocatePixels) for an
    // image of the size and format already in the record; false when it
    // cannot.
    using PixelProducer = std::function<bool(Image& record)>;
    // Makes this an image of that size and format in state Loaded whose
    // pixels come from produce when first needed (image, imageNoLoad, load,
    // hasTransparency). A producer that fails leaves an empty image in state
    // Failed. Any pixels held before are freed.
    void deferPixels(std::uint64_t width, std::uint64_t height, std::int32_t pixelFormat, PixelProducer produce);
    // Whether the pixels are still to be produced; size and format are known.
    bool pixelsDeferred() const { return static_cast<bool>(producer_); }
    // Runs a pending producer now; true unless it failed.
    bool producePixels();

    // --- Pixels -------------------------------------------------------------
    // Decodes the pixels if needed; true when Loaded afterwards. A failed
    // image is not retried. failureIsWarning logs a file that cannot be read
    // as a warning, for a caller that goes on without the image.
    bool load(bool failureIsWarning = false);
    // The record after load (returned whether or not the load succeeded).
    Image& image();
    // The record without reading a file; pixels still to be produced are
    // produced first.
    Image& imageNoLoad() {
        producePixels();
        return record_;
    }
    const Image& imageNoLoad() const {
        const_cast<TextureImage*>(this)->producePixels();
        return record_;
    }
    // The record as it stands, for its size and format: no file is read and
    // no pending pixels are produced (pixels may be null).
    const Image& imageHeader() const { return record_; }
    bool hasTransparency(bool decodeIfNeeded);

    void setSource(const std::string& path, std::int32_t channelMask);
    void setSource(std::shared_ptr<std::vector<std::uint8_t>> data, const std::string& format, std::int32_t channelMask);
    // Replaces the whole pixel record and takes over its buffer. Ownership:
    // the buffer held before is NOT freed here; the caller (which edited a
    // copy of the record and already released or handed on the old buffer)
    // is responsible for it.
    void setImage(Image record);

    // Complements the colour channels of every pixel (255 - b for bytes,
    // 1 - v for floats); alpha is never touched.
    void invert();
    void flipVertically();

    // --- Pixel buffers: always from the C allocator ------------------------
    static void* allocatePixels(std::size_t bytes);
    static void freePixels(Image& record);
    // Channel mask, channel count and bytes per pixel of a format id.
    static std::int32_t formatMask(std::int32_t format);
    static std::int32_t formatChannels(std::int32_t format);
    static std::uint32_t formatBytes(std::int32_t format);
    static bool formatHasAlpha(std::int32_t format);
    // Record equality: every field exactly, pixels by address.
    static bool sameRecord(const Image& a, const Image& b);
    // Byte count of a record, or 0 when it overflows or exceeds 2^32.
    static std::uint64_t checkedByteCount(std::uint64_t width, std::uint64_t height, std::int32_t format);

    // --- Fields ---------------------------------------------------------------
    std::int32_t state = NotLoaded;
    bool removeOpaqueAlpha = false;
    ImageSource source;
    std::int32_t usedChannels = 0;

private:
    void allocateOrFail(std::uint64_t width, std::uint64_t height, std::int32_t format);
    Image record_;
    PixelProducer producer_;
};

// Transparent-pixel scan: an RGBA8 alpha byte other than 255, or an RGBA32F
// alpha other than exactly 1.0 (NaN included); false for other formats and
// for a record without pixels.
bool hasTransparentPixels(const TextureImage::Image& record);

// The format word of a path: its extension without the dot, in its own case.
std::string imageFormatFromPath(const std::string& path);

} // namespace tsnx
