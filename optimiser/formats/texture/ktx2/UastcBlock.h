#pragma once
// UASTC 4 x 4 blocks: the layout of each of the 19 modes, decoding to RGBA8
// (as an ASTC decoder with unorm8 output would) and packing a block from its
// fields.
#include <cstdint>

namespace tsnx::Ktx2 {

constexpr int kUastcModeCount = 19; // 0..18; mode 19 is reserved

struct UastcModeLayout {
    std::uint8_t endpointBits;
    std::uint8_t weightBits;
    std::uint8_t subsets;
    bool dualPlane;
    std::uint8_t channels; // 3 RGB, 4 RGBA, 2 luminance and alpha
};

const UastcModeLayout& uastcLayout(int mode);

// The block's texels as RGBA8, texel x + 4 y. A reserved mode, an unknown
// mode code or a pattern outside its table gives (255, 0, 255, 255) for every
// texel and false.
bool decodeUastcBlock(const std::uint8_t block[16], std::uint8_t rgba[16][4]);

// Hints for transcoders to ETC1 and ETC2/EAC alpha. The BC1 hints stay 0,
// which asks a BC1 transcoder for a full encoding.
struct UastcEtcHints {
    std::uint8_t flip = 0;        // ETC1F
    std::uint8_t differential = 1; // ETC1D
    std::uint8_t table[2] = {};    // ETCI0, ETCI1
    std::uint8_t bias = 13;        // ETCBI; 13 moves no channel
    std::uint8_t alphaTable = 13;  // ETC2T
    std::uint8_t alphaMultiplier = 1; // ETC2M, never 0
};

// The ETC1 hints of a solid-colour block.
struct UastcSolidHints {
    std::uint8_t differential = 1;
    std::uint8_t table = 0;
    std::uint8_t selector = 0; // 0 -b, 1 -a, 2 +a, 3 +b
    std::uint8_t color[3] = {}; // 5 bits, or 4 bits for individual mode
};

// The fields of an interpolated block (every mode but 8) for packing;
// endpoint values are the stored quantised values (trit or quint above the
// plain bits).
struct UastcBlockFields {
    int mode = 0;
    int pattern = 0;
    int componentSelect = 0;
    std::uint8_t endpoints[24] = {}; // quantised, in stored order
    std::uint8_t weights[2][16] = {};
    UastcEtcHints hints;
};

// Packs an interpolated block. Anchor texels must have weights whose top bit
// is 0 (the encoder swaps endpoints to get there).
void packUastcBlock(const UastcBlockFields& fields, std::uint8_t block[16]);
// A solid-colour block (mode 8).
void packUastcSolidBlock(const std::uint8_t rgba[4], std::uint8_t block[16], const UastcSolidHints& hints = {});


// Anchor texel of each subset of a mode and pattern.
void uastcAnchors(int mode, int pattern, int anchors[3]);
// Subset of texel t.
int uastcSubset(int mode, int pattern, int texel);
// Number of patterns of a mode (1 for one-subset modes).
int uastcPatternCount(int mode);
// Unquantised 8-bit value of a stored endpoint value of a mode.
std::uint8_t uastcUnquantizeEndpoint(int mode, unsigned value);
// Number of stored endpoint levels of a mode (2^bits, times 3 or 5).
unsigned uastcEndpointLevels(int mode);
// 6-bit interpolation weight of a stored weight.
std::uint8_t uastcUnquantizeWeight(int bits, unsigned value);

} // namespace tsnx::Ktx2
