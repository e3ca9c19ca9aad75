// JPEG encoding through libjpeg-turbo: 4:2:0 chroma sampling at every quality,
// default Huffman tables, and a fixed output capacity of max(4 x w x h, 2048)
// bytes that an encoding may not exceed.
#include "texture/TextureEncoding.h"

#include "material/ExportTextures.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <turbojpeg.h>

#include <algorithm>
#include <limits>
#include <ostream>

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

// Compresses into a buffer turbojpeg allocates; true with the file in bytes.
// Four-byte pixels are read as RGBX, so an RGBA image needs no working copy.
bool compress(const std::uint8_t* pixels, int width, int height, int pixelBytes, int quality,
              std::vector<std::uint8_t>& bytes) {
    tjhandle handle = tjInitCompress();
    if (!handle) return false;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int format = pixelBytes == 1 ? TJPF_GRAY : (pixelBytes == 3 ? TJPF_RGB : TJPF_RGBX);
    const int sampling = pixelBytes == 1 ? TJSAMP_GRAY : TJSAMP_420;
    const bool ok = tjCompress2(handle, pixels, width, 0, height, format, &out, &size, sampling, quality, 0) == 0;
    if (ok) bytes.assign(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return ok;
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
