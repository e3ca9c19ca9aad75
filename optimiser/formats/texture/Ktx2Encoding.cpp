/*
 * Encodes an image and its mip levels as a Basis Universal KTX2 file, either as ETC1S with BasisLZ
 * or as UASTC with Zstandard. createKtx2Texture copies each level to 8-bit pixels, reads the
 * settings, fills the container's general fields and passes the levels to one of the two encoders,
 * which add the level data and the supercompression scheme. encodeKtx2ToBuffer then serialises
 * that container. Both encoders work on 4 x 4 blocks, so levels of other sizes are padded by
 * repeating their edge texels. Speed affects both encoders, quality only ETC1S.
 */
#include "texture/Ktx2Encoding.h"

#include "material/ExportTextures.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"
#include "texture/Texture.h"
#include "texture/TextureEncoding.h"
#include "texture/ktx2/BasisLzEncoding.h"
#include "texture/ktx2/Etc1sEncoding.h"
#include "texture/ktx2/Ktx2DataFormat.h"
#include "texture/ktx2/ParallelFor.h"
#include "texture/ktx2/UastcEncoding.h"

#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <thread>

namespace tsnx::TextureIO {

namespace {

constexpr int kDefaultQuality = 128;
constexpr int kDefaultSpeed = 2;
// Endpoint and selector rate-distortion of ETC1S: a block takes a
// neighbour's index when its error grows by at most a quarter. Normal-map
// mode turns it off: shading shows direction errors more than colour shows
// colour errors.
constexpr float kEtc1sReuseTolerance = 0.25f;

int intSetting(int id, int fallback) {
    const IntSetting* setting = getIntSetting(id);
    return setting ? setting->value : fallback;
}

// export:ktxQuality with its clamping warning.
int qualitySetting() {
    int quality = intSetting(IntSettingId::ExportKtxQuality, kDefaultQuality);
    if (quality < 0 || quality > 255) {
        // A negative value takes the default and not the nearest bound, while 300 becomes 255. The
        // value is corrected before the warning so that the message names the one in use.
        quality = quality < 0 ? kDefaultQuality : 255;
        logWarning(1) << "Setting for KTX compression quality is invalid, reset to " << quality << "." << std::endl;
    }
    return quality;
}

// export:ktxCompressionSpeed with its clamping warning.
int speedSetting() {
    int speed = intSetting(IntSettingId::ExportKtxCompressionSpeed, kDefaultSpeed);
    if (speed < 0 || speed > 5) {
        speed = speed < 0 ? kDefaultSpeed : 5;
        logWarning(1) << "Setting for KTX compression speed is invalid, reset to " << speed << "." << std::endl;
    }
    return speed;
}

unsigned threadCount(bool singleThread) {
    if (singleThread) return 1;
    const unsigned hardware = std::thread::hardware_concurrency();
    // The standard library may report 0 when the number of hardware threads is unknown; one thread
    // is used then.
    return hardware ? hardware : 1;
}

// One level's pixels as 8-bit values with n channels per pixel.
struct LevelPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bytes;
};

// Fills a level with its own copy of the pixels, so it stays valid after the image is gone.
// createKtx2Texture relies on this, as each scaled image lives for one loop pass only.
bool workingCopy(const TextureImage::Image& image, int channels, LevelPixels& level) {
    std::uint8_t* copy = toChannels8(image, channels);
    if (!copy) return false;
    level.width = std::uint32_t(image.width);
    level.height = std::uint32_t(image.height);
    level.bytes.assign(copy, copy + std::size_t(image.width) * image.height * std::size_t(channels));
    releaseChannels8(image, copy);
    return true;
}

// The blocks of one slice: channels picked from the level (a channel index
// of -1 repeats the first picked channel), edge texels repeated into the
// blocks that reach past the image.
Ktx2::Etc1sSliceInput sliceBlocks(const LevelPixels& level, int channels, const int picks[3]) {
    Ktx2::Etc1sSliceInput slice;
    // Rounds up to whole blocks: a width of 10 gives 13 / 4 = 3 blocks.
    slice.blocksX = (level.width + 3) / 4;
    slice.blocksY = (level.height + 3) / 4;
    slice.blocks.resize(std::size_t(slice.blocksX) * slice.blocksY);
    for (std::uint32_t by = 0; by < slice.blocksY; ++by)
        for (std::uint32_t bx = 0; bx < slice.blocksX; ++bx) {
            Ktx2::Etc1sBlockPixels& block = slice.blocks[std::size_t(by) * slice.blocksX + bx];
            for (std::uint32_t t = 0; t < 16; ++t) {
                // t runs through the block row by row. At width 10, block 2 and t = 3 ask for
                // column 11 and get column 9, the last one. The level must be at least one texel
                // wide and high, since width - 1 would wrap around at 0.
                const std::uint32_t x = std::min(bx * 4 + t % 4, level.width - 1);
                const std::uint32_t y = std::min(by * 4 + t / 4, level.height - 1);
                const std::uint8_t* pixel = &level.bytes[(std::size_t(y) * level.width + x) * std::size_t(channels)];
                for (int c = 0; c < 3; ++c) block[t].c[c] = pixel[picks[c] < 0 ? picks[0] : picks[c]];
            }
        }
    return slice;
}

// ETC1S codebook sizes for a quality 0..255 and a texture of `blocks`
// colour blocks: both grow with the square of the quality; the endpoint
// codebook with blocks^0.3 and the selector codebook with blocks^0.52, so
// that large textures share more (quality 128: about 300 of each for 128 x
// 128 with its mips, about 1150 endpoints and 2850 selectors for 1024 x
// 1024). At least 1 entry, at most the block count and 16128.
struct CodebookSizes {
    std::uint32_t endpoints;
    std::uint32_t selectors;
};
// Quality 255 with 4096 blocks gives 150 x 4096^0.3, about 1819 endpoints, and 30.5 x 4096^0.52,
// about 2305 selectors. Quality 0 computes 0 and is raised to 1.
CodebookSizes codebookSizes(int quality, std::size_t blocks) {
    // Counting at least one block keeps the upper limit from falling below 1, which std::clamp
    // needs for its bounds to be in order.
    const double q = double(quality) / 255.0, n = double(std::max<std::size_t>(blocks, 1));
    const double limit = std::min<double>(n, Ktx2::kMaxEtc1sCodebookSize);
    auto size = [&](double scale, double exponent) {
        return std::uint32_t(std::clamp(std::round(scale * q * q * std::pow(n, exponent)), 1.0, limit));
    };
    return {size(150.0, 0.3), size(30.5, 0.52)};
}

// Encodes all levels in one call so that they share one pair of codebooks, stored once as the
// container's global data. Images with two or four channels give two slices per level, colour at
// 2l and alpha at 2l + 1; the block count and the assembly of the levels below depend on this
// order.
bool encodeEtc1sLevels(const std::vector<LevelPixels>& levels, int channels, int quality, int speed, unsigned threads,
                       bool normalMap, Ktx2::Container& container) {
    // Colour (or the first channel repeated), then alpha (or the second).
    static const int kRgb[3] = {0, 1, 2}, kFirst[3] = {0, -1, -1}, kSecond[3] = {1, -1, -1}, kAlpha[3] = {3, -1, -1};
    const bool twoSlices = channels == 2 || channels == 4;
    std::vector<Ktx2::Etc1sSliceInput> slices;
    for (const LevelPixels& level : levels) {
        slices.push_back(sliceBlocks(level, channels, channels >= 3 ? kRgb : kFirst));
        if (twoSlices) slices.push_back(sliceBlocks(level, channels, channels == 4 ? kAlpha : kSecond));
    }
    Ktx2::Etc1sParameters parameters;
    // The budget follows the colour blocks; alpha slices are mostly flat and
    // share the codebooks.
    std::size_t blocks = 0;
    // Steps over the alpha slices, which sit at the odd positions when there are two per level.
    for (std::size_t s = 0; s < slices.size(); s += twoSlices ? 2 : 1) blocks += slices[s].blocks.size();
    const CodebookSizes sizes = codebookSizes(quality, blocks);
    parameters.maxEndpoints = sizes.endpoints;
    parameters.maxSelectors = sizes.selectors;
    parameters.effort = speed;
    parameters.reuseTolerance = normalMap ? 0.0f : kEtc1sReuseTolerance;
    parameters.threads = threads;
    const Ktx2::Etc1sCoded coded = Ktx2::encodeEtc1s(slices, parameters);

    std::vector<Ktx2::BasisLzSlice> lzSlices;
    // Each entry points into coded.slices, so coded has to stay alive and unchanged until
    // encodeBasisLz has returned.
    for (std::size_t s = 0; s < slices.size(); ++s) lzSlices.push_back({slices[s].blocksX, slices[s].blocksY, &coded.slices[s]});
    const Ktx2::BasisLzStreams streams = Ktx2::encodeBasisLz(coded.endpoints, coded.selectors, lzSlices);

    std::vector<Ktx2::BasisLzImageDesc> images;
    container.levels.clear();
    for (std::size_t l = 0; l < levels.size(); ++l) {
        const std::size_t first = twoSlices ? 2 * l : l;
        Ktx2::Level level;
        Ktx2::BasisLzImageDesc desc;
        const std::vector<std::uint8_t>& rgb = streams.slices[first];
        desc.rgbSliceOffset = 0;
        desc.rgbSliceLength = std::uint32_t(rgb.size());
        level.data = rgb;
        if (twoSlices) {
            const std::vector<std::uint8_t>& alpha = streams.slices[first + 1];
            // Taken before the alpha bytes are appended, so the offset equals the colour length:
            // after 500 bytes of colour, alpha starts at 500. Offsets count from the start of the
            // level's own data.
            desc.alphaSliceOffset = std::uint32_t(level.data.size());
            desc.alphaSliceLength = std::uint32_t(alpha.size());
            level.data.insert(level.data.end(), alpha.begin(), alpha.end());
        }
        images.push_back(desc);
        container.levels.push_back(std::move(level));
    }
    // The codebook sizes asked for are at most 16128, which fits the 16-bit counts.
    container.globalData = Ktx2::basisLzGlobalData(streams, std::uint16_t(coded.endpoints.size()),
                                                   std::uint16_t(coded.selectors.size()), images);
    container.supercompressionScheme = Ktx2::BasisLZ;
    return true;
}

constexpr int kZstdLevel = 3;
constexpr float kRdoQualityScalar = 4.0f;
constexpr std::uint32_t kRdoDictionaryBytes = 32768;

// The RGBA texels of every block of a level: one channel as grey, two as
// grey and alpha, three opaque; edge texels repeated past the image.
std::vector<Ktx2::UastcTexels> uastcTexels(const LevelPixels& level, int channels) {
    const std::uint32_t blocksX = (level.width + 3) / 4, blocksY = (level.height + 3) / 4;
    std::vector<Ktx2::UastcTexels> texels(std::size_t(blocksX) * blocksY);
    for (std::uint32_t by = 0; by < blocksY; ++by)
        for (std::uint32_t bx = 0; bx < blocksX; ++bx)
            for (std::uint32_t t = 0; t < 16; ++t) {
                const std::uint32_t x = std::min(bx * 4 + t % 4, level.width - 1);
                const std::uint32_t y = std::min(by * 4 + t / 4, level.height - 1);
                const std::uint8_t* p = &level.bytes[(std::size_t(y) * level.width + x) * std::size_t(channels)];
                std::uint8_t* out = &texels[std::size_t(by) * blocksX + bx][t * 4];
                // Two channels (90, 200) become (90, 90, 90, 200), and three channels (10, 20, 30)
                // become (10, 20, 30, 255).
                const std::uint8_t rgba[4] = {p[0], channels >= 3 ? p[1] : p[0], channels >= 3 ? p[2] : p[0],
                                              channels == 4 ? p[3] : channels == 2 ? p[1] : std::uint8_t(255)};
                std::copy(rgba, rgba + 4, out);
            }
    return texels;
}

// Runs each level through block encoding, rate-distortion and Zstandard on its own. A compression
// error ends the encoding, and the container may then hold only the levels finished before it.
bool encodeUastcLevels(const std::vector<LevelPixels>& levels, int channels, int speed, unsigned threads,
                       Ktx2::Container& container) {
    container.levels.clear();
    for (const LevelPixels& level : levels) {
        const std::vector<Ktx2::UastcTexels> texels = uastcTexels(level, channels);
        std::vector<std::uint8_t> blocks(texels.size() * 16);
        // Each task writes only the 16 bytes of its own block, so the threads need no locking.
        Ktx2::parallelFor(texels.size(), threads,
                          [&](std::size_t b) { Ktx2::encodeUastcBlock(texels[b], speed, &blocks[b * 16]); });
        Ktx2::UastcRdoParameters rdo;
        rdo.qualityScalar = kRdoQualityScalar;
        rdo.dictionaryBytes = kRdoDictionaryBytes;
        // Works on the encoded blocks of the whole level, so it has to come after all of them are
        // written and before they are compressed.
        Ktx2::uastcRateDistortion(blocks, texels, rdo, threads);

        Ktx2::Level out;
        // Recorded from the blocks, because the data below ends up with the compressed size.
        out.uncompressedByteLength = blocks.size();
        // The bound is the largest size the compressed data can take, so the output cannot run out
        // of room; the buffer is trimmed to the real size afterwards.
        out.data.resize(ZSTD_compressBound(blocks.size()));
        const std::size_t size = ZSTD_compress(out.data.data(), out.data.size(), blocks.data(), blocks.size(), kZstdLevel);
        // ZSTD_compress returns its error codes through the same number as the size, so the result
        // must be tested before it is used as a length.
        if (ZSTD_isError(size)) return false;
        out.data.resize(size);
        container.levels.push_back(std::move(out));
    }
    container.supercompressionScheme = Ktx2::Zstandard;
    return true;
}

} // namespace

// Picks a format number from the channel count and the use of the texture: three channels give 29
// for base colour and 23 for a normal map. Counts outside 1 to 4 are clamped so that the table
// index stays valid.
std::uint32_t ktx2CreationFormat(int channels, int kind) {
    static constexpr std::uint32_t kSrgb[4] = {15, 22, 29, 43}, kUnorm[4] = {9, 16, 23, 37};
    const int n = std::clamp(channels, 1, 4);
    return kind == ExportBaseColor || kind == ExportEmissive ? kSrgb[n - 1] : kUnorm[n - 1];
}

std::uint32_t ktx2LevelCount(std::uint64_t width, std::uint64_t height) {
    // The setting acts as a switch: 1 or less gives a single level, and anything larger the full
    // chain whatever its value. Without the setting, mip levels are made.
    if (intSetting(IntSettingId::ExportMipmapCount, 2) <= 1) return 1;
    const auto log2Floor = [](std::uint64_t v) { return v ? std::uint32_t(std::log2(double(v))) : 0u; };
    // For 1000 x 300 the logarithms round down to 9 and 8, which gives 10 levels, from the base to
    // a single texel.
    return std::max(log2Floor(width), log2Floor(height)) + 1;
}

std::unique_ptr<Ktx2::Container> createKtx2Texture(const TextureImage::Image& image, int kind, bool uastc,
                                                   bool singleThread) {
    // Levels and container store sizes in 32 bits, so larger ones are refused here before the
    // casts. An empty image is refused as well, because the block padding needs at least one
    // texel.
    if (!image.data || image.width == 0 || image.height == 0 || image.width > 0xFFFFFFFFu || image.height > 0xFFFFFFFFu)
        return nullptr;
    const int channels = int(TextureImage::formatChannels(image.format));
    const std::uint32_t levelCount = ktx2LevelCount(image.width, image.height);

    std::vector<LevelPixels> levels(1);
    if (!workingCopy(image, channels, levels[0])) return nullptr;
    for (std::uint32_t l = 1; l < levelCount; ++l) {
        // Stops once a level has reached 1 x 1, so the chain can be shorter than the computed
        // count.
        if (levels.back().width == 1 && levels.back().height == 1) break;
        // Each level is scaled from the full image and not from the level before, level 3 by
        // 0.125, so resampling errors do not add up along the chain.
        const ImageOps::TexturePtr scaled = ImageOps::scale(image, std::pow(0.5, double(l)));
        if (!scaled || !scaled->image) return nullptr;
        LevelPixels level;
        if (!workingCopy(scaled->image->image(), channels, level)) return nullptr;
        levels.push_back(std::move(level));
    }

    // Both settings are read for either encoder, so a quality out of range is warned about even
    // when UASTC ignores it.
    const int quality = qualitySetting();
    const int speed = speedSetting();
    const unsigned threads = threadCount(singleThread);
    // The same rule as in ktx2CreationFormat; the two must agree on which kinds hold sRGB colour.
    const bool srgb = kind == ExportBaseColor || kind == ExportEmissive;

    auto container = std::make_unique<Ktx2::Container>();
    container->vkFormat = 0; // Basis Universal payloads have no Vulkan format of their own
    container->typeSize = 1;
    container->pixelWidth = std::uint32_t(image.width);
    container->pixelHeight = std::uint32_t(image.height);
    container->dataFormatDescriptor = Ktx2::basisDataFormat(uastc, channels, srgb);
    const std::string writer = "HVK Tessoran";
    // The extra byte keeps the terminating zero, which KTX2 expects at the end of this text value.
    container->keyValues.push_back({"KTXwriter", std::vector<std::uint8_t>(writer.c_str(), writer.c_str() + writer.size() + 1)});
    const bool encoded = uastc ? encodeUastcLevels(levels, channels, speed, threads, *container)
                               : encodeEtc1sLevels(levels, channels, quality, speed, threads, kind == ExportNormal, *container);
    if (!encoded) return nullptr;
    return container;
}

bool encodeKtx2ToBuffer(std::vector<std::uint8_t>& bytes, const TextureImage::Image& image, int kind, bool uastc,
                        bool singleThread) {
    const std::unique_ptr<Ktx2::Container> texture = createKtx2Texture(image, kind, uastc, singleThread);
    if (!texture) return false;
    // The file is built in a local buffer and moved out at the end, so bytes keeps its old content
    // when writing fails.
    std::vector<std::uint8_t> file;
    std::string error;
    if (!Ktx2::writeContainer(*texture, file, error) || file.empty()) return false;
    bytes = std::move(file);
    return true;
}

} // namespace tsnx::TextureIO
