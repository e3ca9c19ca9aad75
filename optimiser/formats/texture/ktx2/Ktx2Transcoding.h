#pragma once
// Transcoding of the Basis Universal payloads of a KTX2 file (ETC1S with
// BasisLZ, UASTC raw or with zstd) to RGBA 8-bit pixels, rows top first.
#include "texture/ktx2/Ktx2Container.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tsnx::Ktx2 {

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Images larger than this many pixels are refused before anything is
// allocated for them (a few bytes of BasisLZ runs can describe any size).
constexpr std::uint64_t kMaxTranscodedPixels = std::uint64_t(1) << 28;

// One image (level, layer, face; depth slice 0) as RGBA8. ETC1S colour comes
// from the first slice, alpha from the second (255 without one); one-channel
// data repeats its value in R, G and B. False with a reason for a file that
// is not Basis Universal coded or whose data is malformed.
bool transcodeImage(const Container& container, std::uint32_t level, std::uint32_t layer, std::uint32_t face,
                    DecodedImage& image, std::string& error, std::uint64_t maxPixels = kMaxTranscodedPixels);

} // namespace tsnx::Ktx2
