/*
 * Keeps an image's pixel record, its source and its load state in step. A file image moves from
 * NotLoaded to HeaderLoaded in loadHeader and on to Loaded or Failed in load, while the sized
 * constructors and deferPixels skip the file altogether. A deferred image is Loaded before it has
 * a buffer, so the methods that read pixels run producePixels before they use the data pointer.
 * The image owns its buffer and the destructor gives it to std::free, so a buffer handed in must
 * come from the C allocator.
 */
#include "texture/TextureImage.h"

#include "texture/TextureIO.h"

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <cstring>

namespace tsnx {

namespace {

constexpr std::uint64_t kMaxImageBytes = std::uint64_t(1) << 32;

TextureImage::Image createdRecord() {
    TextureImage::Image record;
    record.directRows = 0;
    return record;
}

} // namespace

// "a/b.PNG" gives "PNG". The empty test is needed because substr(1) on an empty string throws.
std::string imageFormatFromPath(const std::string& path) {
    const std::string extension = boost::filesystem::path(path).extension().string();
    return extension.empty() ? std::string() : extension.substr(1);
}

// --- ImageSource -------------------------------------------------------------

TextureImage::ImageSource::ImageSource(const std::string& filePath, std::int32_t mask)
    : kind(File), channelMask(mask), format(imageFormatFromPath(filePath)), path(filePath) {}

// Null or empty bytes leave kind at None and drop the format word, yet the mask is kept;
// isAvailable then answers true.
TextureImage::ImageSource::ImageSource(std::shared_ptr<std::vector<std::uint8_t>> bytes, const std::string& word,
                                       std::int32_t mask)
    : channelMask(mask) {
    if (bytes && !bytes->empty()) {
        kind = Memory;
        format = word;
        data = std::move(bytes);
    }
}

bool TextureImage::ImageSource::isAvailable() const {
    if (kind == None) return true;
    if (kind == Memory) return data && !format.empty();
    // The error_code overload reports a failed lookup through error instead of throwing.
    boost::system::error_code error;
    const auto status = boost::filesystem::status(path, error);
    return boost::filesystem::exists(status);
}

bool TextureImage::ImageSource::coversChannels(std::int32_t mask) const {
    // Leaves the wanted colour bits that the source lacks. With channelMask 1, mask 3 leaves 2 and
    // fails; with channelMask 7, mask 15 leaves 0 and passes, since 7 strips the alpha bit.
    return (mask & 7 & ~channelMask) == 0;
}

bool TextureImage::ImageSource::operator==(const ImageSource& other) const {
    return kind == other.kind && channelMask == other.channelMask && format == other.format && path == other.path &&
           data == other.data;
}

// --- Formats -------------------------------------------------------------------

std::int32_t TextureImage::formatMask(std::int32_t format) {
    // Indexed by format id. An id outside 0 to 5 counts as four channels with alpha, and
    // formatChannels and formatHasAlpha must keep to the same fallback.
    static constexpr std::int32_t masks[] = {1, 1, 7, 15, 7, 15};
    return format >= 0 && format <= 5 ? masks[format] : 15;
}

std::int32_t TextureImage::formatChannels(std::int32_t format) {
    return format >= 0 && format <= 5 ? std::int32_t(tsn::channelCount(format)) : 4;
}

std::uint32_t TextureImage::formatBytes(std::int32_t format) { return tsn::bytesPerTexel(format); }

bool TextureImage::formatHasAlpha(std::int32_t format) {
    return format == RGBA8 || format == RGBA32F || format < 0 || format > 5;
}

std::uint64_t TextureImage::checkedByteCount(std::uint64_t width, std::uint64_t height, std::int32_t format) {
    const std::uint64_t bytes = formatBytes(format);
    if (width == 0 || height == 0 || bytes == 0) return 0;
    // Both limits are tested by division before the multiplication, so no product can wrap. At 4
    // bytes per pixel, 32768 x 32768 is exactly 2^32 bytes and passes; 65536 x 65536 passes this
    // test but has 2^32 pixels against a limit of 2^30 in the next, and gives 0.
    if (width > kMaxImageBytes / height) return 0;
    const std::uint64_t pixels = width * height;
    if (pixels > kMaxImageBytes / bytes) return 0;
    return pixels * bytes;
}

bool TextureImage::sameRecord(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.format == b.format && a.directRows == b.directRows &&
           a.data == b.data && a.wrapS == b.wrapS && a.wrapT == b.wrapT && a.minFilter == b.minFilter &&
           a.magFilter == b.magFilter && a.uvMatrix[0] == b.uvMatrix[0] && a.uvMatrix[1] == b.uvMatrix[1] &&
           a.uvMatrix[2] == b.uvMatrix[2] && a.uvMatrix[3] == b.uvMatrix[3] && a.uvOffset[0] == b.uvOffset[0] &&
           a.uvOffset[1] == b.uvOffset[1];
}

void* TextureImage::allocatePixels(std::size_t bytes) { return std::malloc(bytes); }

void TextureImage::freePixels(Image& record) {
    std::free(record.data);
    // Nulling the pointer makes a second call harmless, as std::free accepts null.
    record.data = nullptr;
}

// --- Construction --------------------------------------------------------------

TextureImage::TextureImage() { record_.format = RGBA32F; }

TextureImage::TextureImage(std::string path, bool dropOpaqueAlpha) : removeOpaqueAlpha(dropOpaqueAlpha) {
    record_.format = RGBA32F;
    source = ImageSource(path, 15);
}

void TextureImage::allocateOrFail(std::uint64_t width, std::uint64_t height, std::int32_t format) {
    record_ = createdRecord();
    record_.format = format;
    const std::uint64_t bytes = checkedByteCount(width, height, format);
    const bool emptyBySize = width == 0 || height == 0;
    // checkedByteCount returns 0 for an empty size, a format without bytes and a size that is too
    // large. Ruling out the first two leaves the last, the one case that is a failure.
    if (bytes == 0 && !emptyBySize && formatBytes(format) != 0) {
        state = Failed; // overflow or more than 2^32 bytes
        return;
    }
    record_.width = width;
    record_.height = height;
    if (bytes == 0) {
        state = Loaded; // a 0-sized image or an unknown format holds no pixels
        return;
    }
    // calloc supplies the zero fill and matches the std::free in freePixels.
    record_.data = std::calloc(1, bytes);
    if (!record_.data) {
        record_.width = record_.height = 0;
        state = Failed;
        return;
    }
    state = Loaded;
}

TextureImage::TextureImage(std::uint64_t width, std::uint64_t height, std::int32_t pixelFormat, std::int32_t channelMask) {
    allocateOrFail(width, height, pixelFormat);
    // The mask is resolved here, so kFormatMask itself is never stored: RGB8 with kFormatMask
    // stores 7 in both fields.
    const std::int32_t mask = channelMask == kFormatMask ? formatMask(pixelFormat) : channelMask;
    usedChannels = mask;
    source.channelMask = mask;
}

TextureImage::TextureImage(const Image& record) {
    allocateOrFail(record.width, record.height, record.format);
    void* pixels = record_.data;
    const std::uint64_t width = record_.width, height = record_.height;
    // Brings over the wrap, filter and uv fields, but also the other record's data pointer. The
    // next lines put back this image's own buffer and size; otherwise two owners would free one
    // buffer.
    record_ = record;
    record_.data = pixels;
    record_.width = width;
    record_.height = height;
    if (pixels && record.data) std::memcpy(pixels, record.data, checkedByteCount(width, height, record.format));
    usedChannels = formatMask(record.format);
}

TextureImage::~TextureImage() { freePixels(record_); }

// --- Reading -------------------------------------------------------------------

bool TextureImage::loadHeader() {
    if (state == HeaderLoaded || state == Loaded) return true;
    // An image without a file path returns false here with its state unchanged.
    if (source.kind != ImageSource::File || source.path.empty()) return false;
    if (TextureIO::readImageHeader(source.path, record_)) {
        state = HeaderLoaded;
        return true;
    }
    state = Failed;
    return false;
}

void TextureImage::deferPixels(std::uint64_t width, std::uint64_t height, std::int32_t pixelFormat,
                               PixelProducer produce) {
    // The old buffer must go first, because the record is about to describe pixels that do not
    // exist yet.
    freePixels(record_);
    record_.width = width;
    record_.height = height;
    record_.format = pixelFormat;
    record_.directRows = 0;
    state = Loaded;
    usedChannels = formatMask(pixelFormat);
    producer_ = std::move(produce);
}

bool TextureImage::producePixels() {
    if (!producer_) return true;
    // Cleared before it runs: a producer that looks at this image's pixels
    // sees an empty record instead of recursing.
    const PixelProducer produce = std::move(producer_);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly;
    // pixelsDeferred relies on that.
    producer_ = nullptr;
    // The size is tested first, so the producer never runs for an empty or oversized record; such
    // a deferred image ends up Failed.
    if (checkedByteCount(record_.width, record_.height, record_.format) > 0 && produce(record_) && record_.data) return true;
    // Releases whatever a failing producer may have left in the record.
    freePixels(record_);
    record_.width = record_.height = 0;
    state = Failed;
    return false;
}

// These four getters may read the file header. When that gives nothing they answer 0 x 0, R8 and
// one channel, whatever the record holds.
std::uint64_t TextureImage::width() { return loadHeader() ? record_.width : 0; }
std::uint64_t TextureImage::height() { return loadHeader() ? record_.height : 0; }
std::int32_t TextureImage::pixelFormat() { return loadHeader() ? record_.format : R8; }
std::int32_t TextureImage::numChannels() { return loadHeader() ? formatChannels(record_.format) : 1; }

bool TextureImage::load(bool failureIsWarning) {
    // Has to precede the state test: a deferred image already says Loaded, and a failing producer
    // turns that into Failed.
    producePixels();
    if (state == Failed || state == Loaded) return state == Loaded;
    // Set before the attempt, so an image without a file path and a failed decode both end here
    // and later calls return at once.
    state = Failed;
    if (source.kind == ImageSource::File && !source.path.empty()) {
        usedChannels = 0;
        if (TextureIO::readImageFile(source.path, record_, removeOpaqueAlpha, failureIsWarning)) {
            state = Loaded;
            usedChannels = formatMask(record_.format);
            // Replaces the assumed mask 15 with what was decoded; an RGBA8 file whose opaque alpha
            // was dropped gets 7.
            source.channelMask = usedChannels;
        }
    }
    return state == Loaded;
}

TextureImage::Image& TextureImage::image() {
    load();
    return record_;
}

bool TextureImage::hasTransparency(bool decodeIfNeeded) {
    if (state == Failed) return false;
    if (state == NotLoaded) loadHeader();
    const std::int32_t f = record_.format;
    // Formats without alpha are answered from the header alone, which saves the decode.
    if (f == R8 || f == R32F || f == RGB8 || f == RGB32F) return false;
    if (decodeIfNeeded) load();
    // Without decodeIfNeeded, a file image that is not decoded yet gives false, whereas a deferred
    // one is Loaded and has its pixels produced here.
    return state == Loaded && producePixels() && hasTransparentPixels(record_);
}

void TextureImage::setSource(const std::string& path, std::int32_t channelMask) { source = ImageSource(path, channelMask); }

void TextureImage::setSource(std::shared_ptr<std::vector<std::uint8_t>> data, const std::string& format,
                             std::int32_t channelMask) {
    source = ImageSource(std::move(data), format, channelMask);
}

void TextureImage::setImage(Image record) {
    // A pending producer would otherwise run later and write into the new record.
    producer_ = nullptr;
    record_ = record;
}

void TextureImage::invert() {
    producePixels();
    const std::uint64_t pixels = record_.data ? record_.width * record_.height : 0;
    const std::int32_t f = record_.format;
    if (f < 0 || f > 5 || pixels == 0) return;
    // channels counts the values to complement, stride the values to step over. For RGBA8 they are
    // 3 and 4, so 10, 20, 30, 40 becomes 245, 235, 225, 40.
    const std::uint32_t channels = f == RGBA8 || f == RGBA32F ? 3 : tsn::channelCount(f);
    const std::uint32_t stride = tsn::channelCount(f);
    if (tsn::isFloatFormat(f)) {
        float* v = static_cast<float*>(record_.data);
        for (std::uint64_t p = 0; p < pixels; ++p) {
            for (std::uint32_t c = 0; c < channels; ++c) v[p * stride + c] = 1.0f - v[p * stride + c];
        }
    } else {
        std::uint8_t* b = static_cast<std::uint8_t*>(record_.data);
        for (std::uint64_t p = 0; p < pixels; ++p) {
            for (std::uint32_t c = 0; c < channels; ++c) b[p * stride + c] = std::uint8_t(255 - b[p * stride + c]);
        }
    }
}

void TextureImage::flipVertically() {
    producePixels();
    const std::uint64_t bytes = checkedByteCount(record_.width, record_.height, record_.format);
    if (!record_.data || bytes == 0) return;
    auto* flipped = static_cast<std::uint8_t*>(allocatePixels(bytes));
    // When no second buffer can be had, the image stays unflipped and nothing is reported.
    if (!flipped) return;
    // Divides exactly, as bytes is a multiple of the height: 4 x 3 RGBA8 has 48 bytes and rows of
    // 16, and output row 0 comes from input row 2.
    const std::uint64_t row = bytes / record_.height;
    const auto* from = static_cast<const std::uint8_t*>(record_.data);
    for (std::uint64_t y = 0; y < record_.height; ++y) {
        std::memcpy(flipped + y * row, from + (record_.height - 1 - y) * row, row);
    }
    freePixels(record_);
    record_.data = flipped;
}

bool hasTransparentPixels(const TextureImage::Image& record) {
    if (!record.data) return false;
    const std::uint64_t pixels = record.width * record.height;
    if (record.format == TextureImage::RGBA8) {
        const auto* b = static_cast<const std::uint8_t*>(record.data);
        for (std::uint64_t p = 0; p < pixels; ++p) {
            if (b[4 * p + 3] != 255) return true;
        }
    } else if (record.format == TextureImage::RGBA32F) {
        const auto* v = static_cast<const float*>(record.data);
        for (std::uint64_t p = 0; p < pixels; ++p) {
            if (!(v[4 * p + 3] == 1.0f)) return true;
        }
    }
    return false;
}

} // namespace tsnx
