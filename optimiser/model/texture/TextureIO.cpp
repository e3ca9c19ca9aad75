/*
 * Loads images through stb_image into TextureImage records, from files or from bytes in memory,
 * and finds which channels of its source an image holds. File contents come in through
 * appendFileContents, and bytes must pass stbCanDecode before stb_image reads a header or pixels
 * from them; decode adds a check that only matters for pixels. sourceChannelsOf decodes the source
 * a second time and compares it with the pixels the image has now.
 */
#include "texture/TextureIO.h"

#include "settings/FileHelpers.h"
#include "settings/Logging.h"
#include "texture/ImageOps.h"
#include "texture/StbInputChecks.h"
#include "texture/StbLinkage.h"

#include <stb/stb_image.h>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <ostream>

namespace tsnx::TextureIO {

namespace {

// The largest source file read to compare an image with its source.
constexpr std::uint64_t kMaxSourceFileBytes = std::uint64_t(1) << 30;

// The detail follows the closing quote directly, so a non-empty one brings its own ": ".
void logReadError(const std::string& path, const char* detail, bool warning) {
    (warning ? logWarning(1) : logError(1)) << "Cannot read image file \"" << path << "\"" << detail << std::endl;
}

// The file's bytes, when they can be read and are safe to hand to stb_image
// (it takes int lengths, trusts JPEG table counts, frame sizes and PNM
// header numbers).
bool readDecodableFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::uint64_t size = 0;
    // Cleared because appendFileContents appends: a second try with another path must not follow
    // the bytes of the first. When the checks refuse a file its bytes stay here, and readImageFile
    // derives the reason from them.
    bytes.clear();
    return appendFileContents(path, bytes, size) && stbCanDecode(bytes.data(), bytes.size());
}

// Needs bytes that passed stbCanDecode, which makes the int cast hold. The final 0 keeps the
// file's own channel count, and the caller owns the returned buffer.
stbi_uc* decode(const std::vector<std::uint8_t>& bytes, int& width, int& height, int& channels) {
    detail::keepStbLinked();
    // Tested here and not in readDecodableFile, so readImageHeader does not refuse a PNG for a
    // data chunk that runs past the end.
    if (!pngDataChunksFit(bytes.data(), bytes.size())) return nullptr;
    return stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 0);
}

} // namespace

bool readImageFile(const std::string& path, TextureImage::Image& image, bool dropOpaqueAlpha, bool failureIsWarning) {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> bytes;
    stbi_uc* pixels = readDecodableFile(path, bytes) ? decode(bytes, width, height, channels) : nullptr;
    // The path is tried as given first, since a backslash can be part of a file name on POSIX
    // systems. The second try also follows when the first file was read but not decoded.
    if (!pixels && path.find('\\') != std::string::npos) {
        std::string slashed = path;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        pixels = readDecodableFile(slashed, bytes) ? decode(bytes, width, height, channels) : nullptr;
    }
    // Must come before bytes is emptied. It describes the file tried last and is empty when that
    // file could not be read.
    const std::string refusal = pixels ? std::string() : pixelsRefusal(bytes.data(), bytes.size());
    bytes = {};
    if (!pixels) {
        // Only this failure empties the record; a zero dimension, failed expansion or unsupported
        // channel count returns with the old image still in place.
        TextureImage::freePixels(image);
        image.width = image.height = 0;
        // The joined string is a temporary that lives until the call ends, so its c_str() is valid
        // inside logReadError.
        logReadError(path, refusal.empty() ? "" : (": " + refusal).c_str(), failureIsWarning);
        return false;
    }
    if (width <= 0 || height <= 0) {
        stbi_image_free(pixels);
        logReadError(path, ": a dimension is 0", failureIsWarning);
        return false;
    }
    std::int32_t format;
    void* data = pixels;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    switch (channels) {
    case 1: format = TextureImage::R8; break;
    case 3: format = TextureImage::RGB8; break;
    case 4: format = TextureImage::RGBA8; break;
    // Grey with alpha is widened to RGBA8 by repeating the grey: (200, 128) becomes (200, 200,
    // 200, 128). In the other cases the record takes over the decoder's buffer without a copy.
    case 2: {
        auto* expanded = static_cast<std::uint8_t*>(TextureImage::allocatePixels(4 * count));
        if (!expanded) {
            stbi_image_free(pixels);
            logReadError(path, ": out of memory", failureIsWarning);
            return false;
        }
        for (std::size_t p = 0; p < count; ++p) {
            expanded[4 * p] = expanded[4 * p + 1] = expanded[4 * p + 2] = pixels[2 * p];
            expanded[4 * p + 3] = pixels[2 * p + 1];
        }
        stbi_image_free(pixels);
        data = expanded;
        format = TextureImage::RGBA8;
        break;
    }
    default:
        stbi_image_free(pixels);
        logReadError(path, ": number of channels is not supported", failureIsWarning);
        return false;
    }
    TextureImage::freePixels(image);
    image.width = std::uint64_t(width);
    image.height = std::uint64_t(height);
    image.format = format;
    image.directRows = 0;
    image.data = data;
    // Runs on the finished record, so an expanded grey and alpha image with no transparent pixels
    // loses its alpha too. If dropAlpha fails, the record already holds the new image, although
    // false is returned.
    if (dropOpaqueAlpha && format == TextureImage::RGBA8 && !hasTransparentPixels(image)) {
        if (!ImageOps::dropAlpha(image)) {
            (failureIsWarning ? logWarning(1) : logError(1))
                << "Error while processing image from file \"" << path << "\"." << std::endl;
            return false;
        }
    }
    return true;
}

// Like readImageFile but without logging, and the record is untouched on failure. On success it is
// reset without a call to freePixels, so callers pass one that holds no pixels, as
// sourceChannelsOf does.
bool decodeImageBytes(const std::vector<std::uint8_t>& bytes, TextureImage::Image& image) {
    if (!stbCanDecode(bytes.data(), bytes.size())) return false;
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = decode(bytes, width, height, channels);
    if (!pixels) return false;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    // Two channels map to RGBA8 because they are expanded below; counts outside 1 to 4 also land
    // there but are refused before the format is used.
    std::int32_t format = channels == 1 ? TextureImage::R8 : (channels == 3 ? TextureImage::RGB8 : TextureImage::RGBA8);
    void* data = pixels;
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4) {
        stbi_image_free(pixels);
        return false;
    }
    if (channels == 2) {
        auto* expanded = static_cast<std::uint8_t*>(TextureImage::allocatePixels(4 * count));
        if (expanded) {
            for (std::size_t p = 0; p < count; ++p) {
                expanded[4 * p] = expanded[4 * p + 1] = expanded[4 * p + 2] = pixels[2 * p];
                expanded[4 * p + 3] = pixels[2 * p + 1];
            }
        }
        stbi_image_free(pixels);
        if (!expanded) return false;
        data = expanded;
    }
    image = TextureImage::Image();
    image.width = std::uint64_t(width);
    image.height = std::uint64_t(height);
    image.format = format;
    image.directRows = 0;
    image.data = data;
    return true;
}

// In the result bit c stands for channel c of the source: 7 for an RGB8 image equal to the colour
// of an RGBA source, 4 for an R8 image equal to its blue. 0 means no match or nothing to compare.
std::int32_t sourceChannelsOf(const TextureImage& image) {
    const TextureImage::Image& own = image.imageHeader();
    const TextureImage::ImageSource& source = image.source;
    if (!own.data || own.width == 0 || own.height == 0) return 0;
    std::vector<std::uint8_t> fileBytes;
    const std::vector<std::uint8_t>* bytes = nullptr;
    if (source.kind == TextureImage::ImageSource::Memory && source.data) {
        bytes = source.data.get();
    } else if (source.kind == TextureImage::ImageSource::File && !source.path.empty()) {
        // Only a regular file of image size is read: the path comes from the
        // cache file, and a device or a pipe named there must not be opened.
        boost::system::error_code error;
        const bool regular = boost::filesystem::is_regular_file(source.path, error) && !error;
        const std::uint64_t length = regular ? boost::filesystem::file_size(source.path, error) : 0;
        std::uint64_t size = 0;
        // The length is tested before reading because appendFileContents sets no limit of its own.
        if (regular && !error && length <= kMaxSourceFileBytes && appendFileContents(source.path, fileBytes, size))
            bytes = &fileBytes;
    }
    TextureImage::Image decoded;
    if (!bytes || !decodeImageBytes(*bytes, decoded)) return 0;
    std::int32_t mask = 0;
    const std::uint64_t pixels = own.width * own.height;
    const std::uint32_t from = tsn::channelCount(decoded.format), to = tsn::channelCount(own.format);
    const auto* a = static_cast<const std::uint8_t*>(own.data);
    const auto* b = static_cast<const std::uint8_t*>(decoded.data);
    // decodeImageBytes yields 8-bit channels only, so images in other formats are not compared and
    // give 0.
    const bool eightBit = own.format == TextureImage::R8 || own.format == TextureImage::RGB8 || own.format == TextureImage::RGBA8;
    if (eightBit && decoded.width == own.width && decoded.height == own.height) {
        // Compares the first `count` channels of every pixel, the source's
        // channels starting at `first`.
        const auto same = [&](std::uint32_t first, std::uint32_t count) {
            // Each side steps by its own channel count: for pixel 2 of an R8 image against channel
            // 1 of an RGB source, a[2] meets b[7].
            for (std::uint64_t p = 0; p < pixels; ++p)
                for (std::uint32_t c = 0; c < count; ++c)
                    if (a[p * to + c] != b[p * from + first + c]) return false;
            return true;
        };
        if (own.format == decoded.format) {
            if (std::equal(a, a + pixels * to, b)) mask = TextureImage::formatMask(own.format);
        } else if (own.format == TextureImage::RGB8 && decoded.format == TextureImage::RGBA8) {
            if (same(0, 3)) mask = 7;
        } else if (own.format == TextureImage::R8) {
            // The lowest matching channel wins, so an R8 image from a grey RGB source gives 1.
            for (std::uint32_t c = 0; c < from && mask == 0; ++c)
                if (same(c, 1)) mask = 1 << c;
        }
    }
    TextureImage::freePixels(decoded);
    return mask;
}

bool readImageHeader(const std::string& path, TextureImage::Image& image) {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> bytes;
    if (!readDecodableFile(path, bytes) ||
        !stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels))
        return false;
    if (width <= 0 || height <= 0 || channels <= 0) {
        // An all-ones size marks a header that was read but has no usable dimensions; when the
        // file cannot be read at all, the record keeps its values.
        image.width = image.height = ~std::uint64_t(0);
        image.format = TextureImage::RGBA8;
        return false;
    }
    image.width = std::uint64_t(width);
    image.height = std::uint64_t(height);
    // Two channels are reported as RGBA8, the format the decoding functions expand them to.
    image.format = channels == 1 ? TextureImage::R8 : (channels == 3 ? TextureImage::RGB8 : TextureImage::RGBA8);
    return true;
}

// Appends to what bytes already holds, while size gets only the file's own length: 10 bytes plus a
// 5-byte file give 15 bytes and a size of 5. On failure bytes keeps its earlier contents and size
// is not written.
bool appendFileContents(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t& size) {
    // Only a regular file: an image path named by a model file may name a
    // FIFO or a device, which would block or never end.
    std::FILE* file = tsnio::utils::openRegularFile(path);
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = length >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        const std::size_t before = bytes.size();
        const auto count = static_cast<std::size_t>(length);
        try {
            bytes.resize(before + count);
        } catch (const std::exception&) { // a length no vector can hold (a folder reports one)
            std::fclose(file);
            return false;
        }
        // A short read counts as failure, and the resize is then undone. An empty file succeeds
        // with size 0.
        ok = std::fread(bytes.data() + before, 1, count, file) == count;
        if (ok) {
            size = std::uint64_t(count);
        } else {
            bytes.resize(before);
        }
    }
    std::fclose(file);
    return ok;
}

// Returns the extension without its dot and with its case kept: "a/b.PNG" gives "PNG", while "b"
// and "b." both give an empty string.
std::string pathExtension(const std::string& path) {
    const std::string extension = boost::filesystem::path(path).extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

} // namespace tsnx::TextureIO
