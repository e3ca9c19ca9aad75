#pragma once
// Fitting ETC1S endpoints and selectors to pixels, by squared RGB error.
#include "texture/ktx2/Etc1sBlock.h"

#include <cstddef>
#include <cstdint>

namespace tsnx::Ktx2 {

struct Rgb8 {
    std::uint8_t c[3];
};

// Squared RGB distance.
inline std::uint32_t colourError(const std::uint8_t* a, const std::uint8_t* b) {
    const int d0 = int(a[0]) - b[0], d1 = int(a[1]) - b[1], d2 = int(a[2]) - b[2];
    return std::uint32_t(d0 * d0 + d1 * d1 + d2 * d2);
}

// The nearest palette entry of every pixel; returns the summed error and, if
// selectors is not null, writes one selector per pixel.
std::uint64_t chooseSelectors(const Etc1sEndpoint& endpoint, const Rgb8* pixels, std::size_t count, std::uint8_t* selectors);

// The endpoint of least error for the pixels, each with its own best
// selectors. effort 0 tries the rounded mean per intensity table; higher
// efforts refine the base colour more and search its neighbours.
Etc1sEndpoint fitEndpoint(const Rgb8* pixels, std::size_t count, int effort, std::uint64_t* error = nullptr);

// The endpoint of least error when pixel i must use selectors[i].
Etc1sEndpoint fitEndpointToSelectors(const Rgb8* pixels, const std::uint8_t* selectors, std::size_t count,
                                     std::uint64_t* error = nullptr);

// A value 0..255 as the nearest 5-bit channel.
std::uint8_t quantize5(float value);

} // namespace tsnx::Ktx2
