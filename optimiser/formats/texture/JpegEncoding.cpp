// JPEG encoding through libjpeg-turbo: 4:2:0 chroma sampling at every quality,
// default Huffman tables but on small images, and a fixed output capacity of
// max(4 x w x h, 2048) bytes that an encoding may not exceed.
#include "texture/TextureEncoding.h"

#include "material/ExportTextures.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>

#include <jpeglib.h>

namespace tsnx::TextureIO {

std::uint64_t jpegCapacity(std::uint64_t width, std::uint64_t height) {
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 4;
    const std::uint64_t pixels = height != 0 && width > limit / height ? limit : width * height;
    return std::max<std::uint64_t>(4 * pixels, 2048);
}

namespace {

int qualityFromSettings(int kind) {
    const int id = kind == ExportNormal ? IntSettingId::ExportJpgQualityNormals : IntSettingId::ExportJpgQuality;
    const IntSetting* setting = getIntSetting(id);
    return setting ? setting->value : 90;
}

// A compressor handle and output buffer kept per thread between encodings:
// a fresh output buffer starts small and grows by reallocation, which costs
// as much as a tenth of a large encoding in copies and page faults. The
// buffer comes from turbojpeg and turbojpeg may still grow it (no
// TJFLAG_NOREALLOC), so any size of image fits.
class JpegWorkspace {
public:
    ~JpegWorkspace() {
        tjFree(buffer_);
        if (handle_) tjDestroy(handle_);
    }

    tjhandle handle() {
        if (!handle_) handle_ = tjInitCompress();
        return handle_;
    }

    // Compresses and copies the file into bytes; the buffer is kept for the
    // next encoding unless it has grown beyond kKeptBytes.
    bool compress(const std::uint8_t* pixels, int width, int height, int format, int sampling, int quality,
                  std::vector<std::uint8_t>& bytes) {
        tjhandle h = handle();
        if (!h) return false;
        unsigned char* out = buffer_;
        unsigned long size = capacity_;
        const bool ok = tjCompress2(h, pixels, width, 0, height, format, &out, &size, sampling, quality, 0) == 0;
        if (out != buffer_) {
            // Grown: turbojpeg has freed the buffer handed in, and the new
            // one holds at least the bytes written.
            buffer_ = out;
            capacity_ = size;
        }
        if (ok) bytes.assign(out, out + size);
        if (capacity_ > kKeptBytes || !ok) {
            tjFree(buffer_);
            buffer_ = nullptr;
            capacity_ = 0;
        }
        return ok;
    }

private:
    static constexpr unsigned long kKeptBytes = 16ul << 20;
    tjhandle handle_ = nullptr;
    unsigned char* buffer_ = nullptr;
    unsigned long capacity_ = 0;
};

// Up to this many pixels the Huffman tables are fitted to the image, in a
// second pass over its coefficients: the standard tables take 420 bytes of
// every file, as much as the coded data of a 32 x 32 map, while on larger
// images fitted tables save a few percent and the second pass more than
// doubles the time of an encoding. The coefficients, and so the decoded
// pixels, are the same either way.
constexpr std::uint64_t kFittedTablesMaxPixels = 256 * 256;

// libjpeg reports errors through a callback that must not return: it jumps
// back to the encoding, which then fails.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void jumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1); }

void noMessage(j_common_ptr) {}

// The encoding turbojpeg makes (its fast integer DCT, 4:2:0 for colour,
// JFIF header) with Huffman tables fitted to the image.
bool compressWithFittedTables(const std::uint8_t* pixels, int width, int height, int pixelBytes, int quality,
                              std::vector<std::uint8_t>& bytes) {
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &jumpBack;
    errors.manager.output_message = &noMessage;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Nothing with a destructor lives between here and the jump back.
    if (setjmp(errors.back)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = pixelBytes;
    info.in_color_space = pixelBytes == 1 ? JCS_GRAYSCALE : (pixelBytes == 3 ? JCS_EXT_RGB : JCS_EXT_RGBX);
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.dct_method = JDCT_IFAST;
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(width) * std::size_t(pixelBytes);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + std::size_t(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    bytes.assign(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return true;
}

// Compresses into a buffer turbojpeg allocates; true with the file in bytes.
// Four-byte pixels are read as RGBX, so an RGBA image needs no working copy.
bool compress(const std::uint8_t* pixels, int width, int height, int pixelBytes, int quality,
              std::vector<std::uint8_t>& bytes) {
    if (std::uint64_t(width) * std::uint64_t(height) <= kFittedTablesMaxPixels)
        return compressWithFittedTables(pixels, width, height, pixelBytes, quality, bytes);
    thread_local JpegWorkspace workspace;
    const int format = pixelBytes == 1 ? TJPF_GRAY : (pixelBytes == 3 ? TJPF_RGB : TJPF_RGBX);
    const int sampling = pixelBytes == 1 ? TJSAMP_GRAY : TJSAMP_420;
    return workspace.compress(pixels, width, height, format, sampling, quality, bytes);
}

} // namespace

bool encodeJpegToBuffer(std::vector<std::uint8_t>& bytes, const TextureImage::Image& image, int kind, int quality,
                        bool quiet) {
    const std::int32_t format = image.format;
    const int channels = format == TextureImage::R8 || format == TextureImage::R32F ? 1 : 3;
    if (!quiet && (format == TextureImage::RGBA8 || format == TextureImage::RGBA32F) && hasTransparentPixels(image))
        logWarning(1) << "Saving RGBA file to JPEG, alpha component will be ignored." << std::endl;
    const std::uint64_t capacity = jpegCapacity(image.width, image.height);
    if (quality < 0) quality = qualityFromSettings(kind);

    bytes.clear();
    bool ok = quality >= 1 && quality <= 100 && image.width > 0 && image.height > 0 &&
              image.width <= std::uint64_t(std::numeric_limits<int>::max()) / 4 &&
              image.height <= std::uint64_t(std::numeric_limits<int>::max());
    // 8-bit pixels are read in place; float images get a working copy.
    const bool inPlace = format == TextureImage::R8 || format == TextureImage::RGB8 || format == TextureImage::RGBA8;
    const int pixelBytes = inPlace ? int(TextureImage::formatChannels(format)) : channels;
    std::uint8_t* pixels = !ok ? nullptr : inPlace ? static_cast<std::uint8_t*>(image.data) : toChannels8(image, channels);
    ok = pixels && compress(pixels, int(image.width), int(image.height), pixelBytes, quality, bytes);
    if (pixels) releaseChannels8(image, pixels);
    if (ok && bytes.size() > capacity) ok = false;
    if (!ok) {
        bytes.clear();
        if (!quiet) logError(1) << "Compressing texture to JPG image in memory failed" << std::endl;
    }
    return ok;
}

} // namespace tsnx::TextureIO
