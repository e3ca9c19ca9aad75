// PNG encoding through LodePNG, with the palette variant for kinds
// configured "png8".
#include "texture/TextureEncoding.h"

#include "material/ExportTextures.h"
#include "settings/ColorQuantizer.h"
#include "settings/Logging.h"

#include <lodepng.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>

namespace tsnx::TextureIO {

namespace {

// Quantises a copy of the RGB working pixels and encodes the index image with
// the palette. Null (and nothing logged) when that does not work out; the
// caller then encodes a plain PNG.
unsigned char* encodePalettePng(const std::uint8_t* rgb, unsigned width, unsigned height, std::size_t& size) {
    // Widening width first keeps the product in std::size_t. 40000 x 40000 x 3 is 4,800,000,000
    // bytes, which a 32-bit unsigned could not hold.
    const std::size_t bytes = std::size_t(width) * height * 3;
    auto* copy = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (!copy) return nullptr;
    // The quantizer works on a copy because rgb may be the image's own pixels (toChannels8 hands
    // them out without copying), and the plain encoding reads them again when this function
    // returns null.
    std::memcpy(copy, rgb, bytes);
    ColorQuantizer quantizer;
    // Each pixel is stored as an 8-bit index, so more than 256 palette entries cannot be addressed
    // and count as a failure.
    const bool quantized = quantizer.quantize(copy, width, height, 3) && quantizer.indices &&
                           !quantizer.palette.empty() && quantizer.palette.size() <= 256;
    std::free(copy);
    if (!quantized) return nullptr;

    LodePNGState state;
    lodepng_state_init(&state);
    // info_raw describes the index image handed in and info_png the file to be written. Both are
    // 8-bit palette images, and both get the same colours in the same order below so that an index
    // means the same colour on either side.
    state.info_raw.colortype = LCT_PALETTE;
    state.info_raw.bitdepth = 8;
    state.info_png.color.colortype = LCT_PALETTE;
    state.info_png.color.bitdepth = 8;
    unsigned error = 0;
    for (std::uint64_t color : quantizer.palette) {
        // Red sits in the lowest byte: 0x332211 gives r = 0x11, g = 0x22, b = 0x33. Higher bits
        // are dropped, and every entry is added opaque.
        const auto r = static_cast<unsigned char>(color), g = static_cast<unsigned char>(color >> 8),
                   b = static_cast<unsigned char>(color >> 16);
        // The first error is kept and the remaining calls are skipped, so a failed entry also
        // prevents the encoding below.
        error = error ? error : lodepng_palette_add(&state.info_png.color, r, g, b, 255);
        error = error ? error : lodepng_palette_add(&state.info_raw, r, g, b, 255);
    }
    unsigned char* out = nullptr;
    if (!error) error = lodepng_encode(&out, &size, quantizer.indices.get(), width, height, &state);
    lodepng_state_cleanup(&state);
    if (error) {
        std::free(out);
        return nullptr;
    }
    return out;
}

} // namespace

std::shared_ptr<ICompressedImageBlob> encodePng(const TextureImage::Image& image, int kind, bool quiet) {
    const int n = int(TextureImage::formatChannels(image.format));
    if (n < 1 || n > 4) return {};
    // Image dimensions are 64-bit while LodePNG takes unsigned. Larger values are refused here, as
    // the casts below would silently cut them.
    const bool fits = image.width <= std::numeric_limits<unsigned>::max() &&
                      image.height <= std::numeric_limits<unsigned>::max();
    std::uint8_t* pixels = fits ? toChannels8(image, n) : nullptr;
    unsigned char* out = nullptr;
    std::size_t size = 0;
    // Starting as an error sends an image without a working copy down the same failure path as a
    // failed encoding.
    unsigned error = 1;
    if (pixels) {
        const auto width = unsigned(image.width), height = unsigned(image.height);
        // Only three-channel images are tried, since the quantizer is given RGB. A null result
        // leaves out empty, and the plain encoding below then overwrites both error and size.
        if (n == 3 && getExportFormat(kind) == "png8") {
            out = encodePalettePng(pixels, width, height, size);
            error = out ? 0 : 1;
        }
        if (!out) {
            // Indexed by channel count minus one: two channels pick LCT_GREY_ALPHA, four pick
            // LCT_RGBA.
            static constexpr LodePNGColorType kTypes[] = {LCT_GREY, LCT_GREY_ALPHA, LCT_RGB, LCT_RGBA};
            error = lodepng_encode_memory(&out, &size, pixels, width, height, kTypes[n - 1], 8);
        }
        releaseChannels8(image, pixels);
    }
    if (error || !out) {
        std::free(out);
        if (!quiet) logError(1) << "writing texture to memory failed!" << std::endl;
        return {};
    }
    // Ownership 0 makes the blob release the buffer with std::free, which matches LodePNG's
    // default malloc allocation.
    return std::make_shared<ICompressedImageBlob>(out, size, 0);
}

bool encodePngToBuffer(std::vector<std::uint8_t>& bytes, const TextureImage::Image& image, int kind, bool quiet) {
    const auto blob = encodePng(image, kind, quiet);
    if (!blob) return false;
    bytes.assign(blob->data, blob->data + blob->size);
    return true;
}

} // namespace tsnx::TextureIO
