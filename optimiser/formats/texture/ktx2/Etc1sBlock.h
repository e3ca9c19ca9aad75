#pragma once
// ETC1S blocks: one 5:5:5 base colour and one intensity table for the whole
// 4 x 4 block, and a 2-bit selector per texel (0 -b, 1 -a, 2 +a, 3 +b).
#include <cstdint>

namespace tsnx::Ktx2 {

struct Etc1sEndpoint {
    std::uint8_t color[3] = {}; // 5 bits each
    std::uint8_t inten = 0;     // intensity table 0..7
    bool operator==(const Etc1sEndpoint&) const = default;
};

// Sixteen 2-bit selectors, row y in bits 8y..8y+7, texel x of a row in bits
// 2x..2x+1 of its byte.
using Etc1sSelector = std::uint32_t;

inline unsigned selectorAt(Etc1sSelector selector, unsigned x, unsigned y) { return (selector >> (8 * y + 2 * x)) & 3; }

// Intensity modifiers by table and selector value.
extern const int kEtc1Modifiers[8][4];

// A 5-bit channel widened to 8 bits.
inline int expand5(unsigned value) { return int((value << 3) | (value >> 2)); }

// The four colours a block can take, RGB by selector value.
void etc1sPalette(const Etc1sEndpoint& endpoint, std::uint8_t palette[4][3]);

} // namespace tsnx::Ktx2
