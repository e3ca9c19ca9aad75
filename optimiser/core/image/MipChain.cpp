#include "image/MipChain.h"

#include "image/TexelAccess.h"

#include <algorithm>

namespace tsn {
namespace {

std::uint64_t floorLog2(std::uint64_t n) {
    std::uint64_t log = 0;
    while (n > 1) {
        n >>= 1;
        ++log;
    }
    return log;
}

std::uint64_t levelBytes(const TextureView& view) {
    return view.width * view.height * bytesPerTexel(view.format);
}

// Every texel of target, row by row, the bilinear sample of source at its
// centre, stored with plain encoding.
void fillFrom(const TextureView& source, const TextureView& target) {
    const auto width = std::int64_t(target.width);
    const auto height = std::int64_t(target.height);
#pragma omp parallel for schedule(static)
    for (std::int64_t row = 0; row < height; ++row) {
        for (std::int64_t col = 0; col < width; ++col) {
            const Color c = sampleBilinear(source, (double(col) + 0.5) / double(width),
                                           (double(row) + 0.5) / double(height));
            storeTexel(c, std::uint64_t(col + row * width), target, false);
        }
    }
}

} // namespace

std::uint64_t nearestPowerOfTwo(std::uint64_t n) {
    if (n <= 1) return 1;
    constexpr std::uint64_t top = std::uint64_t(1) << 63;
    if (n >= top) return top;
    std::uint64_t upper = 1;
    while (upper < n) upper <<= 1;
    const std::uint64_t lower = upper >> 1;
    return n - lower < upper - n ? lower : upper;
}

bool isPowerOfTwo(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

TextureView resampleToPowerOfTwo(const TextureView& view, std::vector<std::uint8_t>& storage) {
    if (view.width == 0 || view.height == 0 || (isPowerOfTwo(view.width) && isPowerOfTwo(view.height))) {
        return view;
    }
    TextureView source = view;
    source.uvMatrix[0] = 1.0;
    source.uvMatrix[1] = 0.0;
    source.uvMatrix[2] = 0.0;
    source.uvMatrix[3] = 1.0;
    source.uvOffset[0] = 0.0;
    source.uvOffset[1] = 0.0;
    TextureView result = source;
    result.width = nearestPowerOfTwo(view.width);
    result.height = nearestPowerOfTwo(view.height);
    storage.assign(levelBytes(result), 0);
    result.data = storage.data();
    for (std::uint64_t row = 0; row < result.height; ++row) {
        for (std::uint64_t col = 0; col < result.width; ++col) {
            const Color c = sampleBilinear(source, (double(col) + 0.5) / double(result.width),
                                           (double(row) + 0.5) / double(result.height));
            storeTexel(c, col + row * result.width, result, false);
        }
    }
    return result;
}

void buildMipChain(const TextureView& view, MipChain& chain) {
    if (bytesPerTexel(view.format) == 0 || view.width == 0 || view.height == 0 || !view.data) return;
    const std::uint64_t levels = std::max(floorLog2(view.width), floorLog2(view.height));
    if (levels == 0) return;
    chain.resize(levels);

    TextureView plain = view;
    plain.uvMatrix[0] = 1.0;
    plain.uvMatrix[1] = 0.0;
    plain.uvMatrix[2] = 0.0;
    plain.uvMatrix[3] = 1.0;
    plain.uvOffset[0] = 0.0;
    plain.uvOffset[1] = 0.0;
    std::vector<std::uint8_t> resampled;
    TextureView source = resampleToPowerOfTwo(plain, resampled);
    for (std::uint64_t k = 1; k <= levels; ++k) {
        TextureView level = source;
        level.directRows = 1;
        level.width = std::max<std::uint64_t>(1, source.width >> 1);
        level.height = std::max<std::uint64_t>(1, source.height >> 1);
        std::vector<std::uint8_t>& buffer = chain[k - 1];
        buffer.assign(levelBytes(level), 0);
        level.data = buffer.data();
        fillFrom(source, level);
        source = level;
    }
}

} // namespace tsn
