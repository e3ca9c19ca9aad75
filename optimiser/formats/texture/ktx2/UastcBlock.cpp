/*
 * Reads and writes 16-byte UASTC blocks and answers questions about their modes. A block is a bit
 * stream, lowest bit first: mode code, transcoder hints, pattern, component selection, packed
 * trits or quints, plain endpoint bits and weights. decodeUastcBlock and packUastcBlock walk these
 * fields in the same order and take their sizes from the same helpers, so a change to one side
 * needs the same change on the other. The small query functions share the tables with both, which
 * lets an encoder predict exactly what the decoder will produce. Nothing here keeps state between
 * calls.
 */
#include "texture/ktx2/UastcBlock.h"

#include "texture/ktx2/UastcTables.h"

namespace tsnx::Ktx2 {

namespace {

// Indexed by mode, in the field order of UastcModeLayout. Mode 6, for example, has 5 endpoint
// bits, 2 weight bits, one subset, two weight planes and RGB. Mode 8 has no weights, as it holds a
// single colour.
constexpr UastcModeLayout kLayouts[kUastcModeCount] = {
    {6, 4, 1, false, 3}, {8, 2, 1, false, 3}, {4, 3, 2, false, 3}, {2, 2, 3, false, 3}, {3, 2, 2, false, 3},
    {8, 3, 1, false, 3}, {5, 2, 1, true, 3},  {3, 2, 2, false, 3}, {8, 0, 1, false, 4}, {4, 2, 2, false, 4},
    {4, 4, 1, false, 4}, {4, 2, 1, true, 4},  {6, 3, 1, false, 4}, {8, 1, 1, true, 4},  {8, 2, 1, false, 4},
    {8, 4, 1, false, 2}, {8, 2, 2, false, 2}, {8, 2, 1, true, 2},  {5, 5, 1, false, 3},
};

// A mode code is the lowest length bits of the block's first byte.
struct ModeCode {
    std::uint8_t value, length, mode;
};
// No code is the low end of a longer one, so at most one entry fits a block and the order of the
// entries doesn't matter.
constexpr ModeCode kModeCodes[] = {
    {0x00, 2, 11}, {0x02, 3, 10}, {0x06, 3, 12}, {0x01, 4, 0},  {0x09, 4, 18}, {0x03, 5, 3},  {0x07, 5, 7},
    {0x0B, 5, 5},  {0x0D, 5, 14}, {0x0F, 5, 9},  {0x13, 5, 4},  {0x17, 5, 8},  {0x1B, 5, 6},  {0x1D, 5, 2},
    {0x1F, 5, 13}, {0x15, 6, 16}, {0x25, 6, 17}, {0x35, 6, 1},  {0x05, 7, 15}, {0x45, 7, 19},
};

// Weights run from 0 to 64, and each table is mirrored: entries i and last - i add up to 64.
// Swapping two endpoints and mirroring the stored weights therefore decodes to the same colours,
// which the encoder relies on.
constexpr std::uint8_t kWeights1[2] = {0, 64};
constexpr std::uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr std::uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr std::uint8_t kWeights4[16] = {0, 4, 8, 12, 17, 21, 25, 29, 35, 39, 43, 47, 52, 56, 60, 64};

// Reads fields of any width across byte borders, lowest bit first. Bits past the 128th read as 0.
class BlockBits {
public:
    explicit BlockBits(const std::uint8_t* block) : block_(block) {}
    unsigned get(unsigned bits) {
        unsigned value = 0;
        for (unsigned i = 0; i < bits; ++i, ++at_)
            if (at_ < 128) value |= unsigned((block_[at_ >> 3] >> (at_ & 7)) & 1) << i;
        return value;
    }

private:
    const std::uint8_t* block_;
    unsigned at_ = 0;
};

// The counterpart of BlockBits. The block is cleared first because put only sets bits; value bits
// above the given width are dropped.
class BlockWriter {
public:
    explicit BlockWriter(std::uint8_t* block) : block_(block) {
        for (int i = 0; i < 16; ++i) block_[i] = 0;
    }
    void put(unsigned value, unsigned bits) {
        for (unsigned i = 0; i < bits; ++i, ++at_)
            if (at_ < 128 && ((value >> i) & 1)) block_[at_ >> 3] |= std::uint8_t(1u << (at_ & 7));
    }

private:
    std::uint8_t* block_;
    unsigned at_ = 0;
};

// Modes using trits (3) or quints (5) above the endpoint bits; 1 otherwise.
unsigned tritQuintBase(int mode) {
    switch (mode) {
    case 0: case 3: case 10: case 11: case 12: return 3;
    case 4: case 6: case 7: return 5;
    default: return 1;
    }
}

// Bit sizes of the packed trit or quint fields of a mode.
int packedFieldBits(int mode, unsigned sizes[4]) {
    // Five trits fit in 8 bits (243 of 256 values) and three quints in 7 (125 of 128); the last
    // field holds the rest. Mode 3 has 18 endpoint values, so three fields of five trits and one
    // of three, which takes 5 bits (27 of 32).
    switch (mode) {
    case 0: sizes[0] = 8, sizes[1] = 2; return 2;
    case 3: sizes[0] = sizes[1] = sizes[2] = 8, sizes[3] = 5; return 4;
    case 10: case 11: case 12: sizes[0] = 8, sizes[1] = 5; return 2;
    case 4: case 7: sizes[0] = sizes[1] = sizes[2] = sizes[3] = 7; return 4;
    case 6: sizes[0] = sizes[1] = 7; return 2;
    default: return 0;
    }
}

// Each channel has a low and a high value; luminance with alpha stores four values per subset.
// Mode 3 needs the most, 3 * 2 * 3 = 18.
int endpointCount(const UastcModeLayout& layout) { return (layout.channels == 2 ? 4 : layout.channels * 2) * layout.subsets; }

// Tells which optional fields a mode has: the second BC1 hint bit, the ETC1 bias, the ETC2 alpha
// hints, the pattern and the component selection. Reader and packer both ask here, so they agree
// on where the later fields start.
bool configBits(int mode, bool& bc1h1, bool& etcbi, bool& etc2, int& patternBits, bool& csel) {
    bc1h1 = mode <= 7 || mode == 9 || mode >= 13;
    etcbi = mode <= 9 || mode >= 13;
    etc2 = mode >= 9 && mode <= 17;
    patternBits = mode == 3 ? 4 : (mode == 2 || mode == 4 || mode == 7 || mode == 9 || mode == 16) ? 5 : 0;
    csel = mode == 6 || mode == 11 || mode == 13;
    return true;
}

void errorBlock(std::uint8_t rgba[16][4]) {
    for (int t = 0; t < 16; ++t) rgba[t][0] = 255, rgba[t][1] = 0, rgba[t][2] = 255, rgba[t][3] = 255;
}

} // namespace

const UastcModeLayout& uastcLayout(int mode) { return kLayouts[mode]; }

int uastcPatternCount(int mode) {
    if (mode == 7) return 19;
    if (mode == 3) return 11;
    if (mode == 2 || mode == 4 || mode == 9 || mode == 16) return 30;
    return 1;
}

// The pattern must be below uastcPatternCount, since it indexes the tables unchecked.
int uastcSubset(int mode, int pattern, int texel) {
    if (mode == 7) return kPartitionsMode7[pattern][texel];
    if (mode == 3) return kPartitions3Subset[pattern][texel];
    if (kLayouts[mode].subsets == 2) return kPartitions2Subset[pattern][texel];
    return 0;
}

// Walking down from texel 15 leaves the lowest texel of each subset as its anchor. Unused entries
// are -1, which matches no texel.
void uastcAnchors(int mode, int pattern, int anchors[3]) {
    anchors[0] = anchors[1] = anchors[2] = -1;
    const int subsets = kLayouts[mode].subsets;
    for (int t = 15; t >= 0; --t) anchors[uastcSubset(mode, pattern, t)] = t;
    for (int s = subsets; s < 3; ++s) anchors[s] = -1;
}

// Mode 0 has 6 plain bits below a trit: 3 << 6 = 192 levels.
unsigned uastcEndpointLevels(int mode) { return tritQuintBase(mode) << kLayouts[mode].endpointBits; }

// The remainders equal the number of levels of each mode and keep the index inside its table.
std::uint8_t uastcUnquantizeEndpoint(int mode, unsigned value) {
    switch (mode) {
    case 0: case 12: return kUnquantMode0And12[value % 192];
    case 3: return kUnquantMode3[value % 12];
    case 4: case 7: return kUnquantMode4And7[value % 40];
    case 6: return kUnquantMode6[value % 160];
    case 10: case 11: return kUnquantMode10And11[value % 48];
    default: {
        // Plain bits, replicated from the top to fill 8 bits.
        const unsigned bits = kLayouts[mode].endpointBits;
        unsigned out = 0;
        // With 5 bits, 22 gives 22 << 3 = 176 and then 22 >> 2 = 5, together 181. The largest
        // value fills all 8 bits and gives 255.
        for (int shift = 8 - int(bits); shift > -int(bits); shift -= int(bits))
            out |= shift >= 0 ? value << shift : value >> -shift;
        return std::uint8_t(out & 0xFF);
    }
    }
}

std::uint8_t uastcUnquantizeWeight(int bits, unsigned value) {
    switch (bits) {
    case 1: return kWeights1[value & 1];
    case 2: return kWeights2[value & 3];
    case 3: return kWeights3[value & 7];
    case 4: return kWeights4[value & 15];
    default: {
        const unsigned v = value & 31;
        // The 5-bit weights skip 32: 15 gives 30 and 16 gives 34, so that 31 reaches 64.
        return std::uint8_t(v < 16 ? v * 2 : v * 2 + 2);
    }
    }
}

bool decodeUastcBlock(const std::uint8_t block[16], std::uint8_t rgba[16][4]) {
    // Seven bits are enough for the longest code.
    const unsigned code = block[0] & 0x7F;
    int mode = -1;
    unsigned codeLength = 0;
    for (const ModeCode& c : kModeCodes)
        if ((code & ((1u << c.length) - 1)) == c.value) {
            mode = c.mode;
            codeLength = c.length;
            break;
        }
    if (mode < 0 || mode >= kUastcModeCount) {
        errorBlock(rgba);
        return false;
    }
    BlockBits bits(block);
    bits.get(codeLength);
    if (mode == 8) {
        std::uint8_t colour[4];
        for (std::uint8_t& c : colour) c = std::uint8_t(bits.get(8));
        for (int t = 0; t < 16; ++t)
            for (int c = 0; c < 4; ++c) rgba[t][c] = colour[c];
        return true;
    }
    const UastcModeLayout& layout = kLayouts[mode];
    bool bc1h1, etcbi, etc2, csel;
    int patternBits;
    configBits(mode, bc1h1, etcbi, etc2, patternBits, csel);
    // The hints don't affect the texels and are skipped, but their width must be exact. Mode 0 has
    // 4 code bits, 15 hint bits, 10 bits of trits, 36 endpoint bits and 63 weight bits, which fill
    // the 128.
    bits.get(1 + (bc1h1 ? 1 : 0) + 1 + 1 + 3 + 3 + (etcbi ? 5 : 0) + (etc2 ? 8 : 0));
    const int pattern = int(bits.get(unsigned(patternBits)));
    const int componentSelect = csel ? int(bits.get(2)) : 3;
    // The field can name more patterns than exist, such as 31 where there are 30, so this check
    // must precede the table lookups.
    if (pattern >= uastcPatternCount(mode)) {
        errorBlock(rgba);
        return false;
    }

    unsigned packedSizes[4];
    const int packedCount = packedFieldBits(mode, packedSizes);
    unsigned packed[4] = {};
    for (int i = 0; i < packedCount; ++i) packed[i] = bits.get(packedSizes[i]);
    const unsigned base = tritQuintBase(mode);
    const int perField = base == 3 ? 5 : 3;
    const int count = endpointCount(layout);
    std::uint8_t values[24];
    for (int i = 0; i < count; ++i) {
        unsigned high = 0;
        if (base > 1) {
            // The first value is the lowest digit. A trit field of 14 = 2 + 1 * 3 + 1 * 9 gives
            // the digits 2, 1, 1, 0, 0.
            unsigned field = packed[i / perField];
            for (int d = 0; d < i % perField; ++d) field /= base;
            high = field % base;
        }
        const unsigned low = bits.get(layout.endpointBits);
        values[i] = uastcUnquantizeEndpoint(mode, (high << layout.endpointBits) | low);
    }

    // Endpoints per subset as RGBA low and high.
    std::uint8_t low[3][4], high[3][4];
    for (int s = 0; s < layout.subsets; ++s) {
        const std::uint8_t* v = values + s * (layout.channels == 2 ? 4 : layout.channels * 2);
        if (layout.channels == 2) {
            for (int c = 0; c < 3; ++c) low[s][c] = v[0], high[s][c] = v[1];
            low[s][3] = v[2], high[s][3] = v[3];
        } else {
            for (int c = 0; c < layout.channels; ++c) low[s][c] = v[2 * c], high[s][c] = v[2 * c + 1];
            if (layout.channels == 3) low[s][3] = high[s][3] = 255;
        }
    }

    int anchors[3];
    uastcAnchors(mode, pattern, anchors);
    const int planes = layout.dualPlane ? 2 : 1;
    std::uint8_t weights[2][16];
    for (int t = 0; t < 16; ++t) {
        // The top weight bit of an anchor is not stored and counts as 0, so its field is one bit
        // shorter in each plane.
        const bool anchor = t == anchors[0] || t == anchors[1] || t == anchors[2];
        for (int p = 0; p < planes; ++p)
            weights[p][t] = uastcUnquantizeWeight(layout.weightBits, bits.get(layout.weightBits - (anchor ? 1 : 0)));
    }
    // Mode 17 has two planes but no selection field; its second plane is alpha.
    const int secondPlaneChannel = mode == 17 ? 3 : componentSelect;
    for (int t = 0; t < 16; ++t) {
        const int s = uastcSubset(mode, pattern, t);
        for (int c = 0; c < 4; ++c) {
            const unsigned w = layout.dualPlane && c == secondPlaneChannel ? weights[1][t] : weights[0][t];
            // Repeating the byte widens it to 16 bits, so 255 becomes 65535. Between 0 and 255 a
            // weight of 43 gives 44031 after the rounded shift, and its top byte is 171.
            const unsigned l = unsigned(low[s][c]) << 8 | low[s][c], h = unsigned(high[s][c]) << 8 | high[s][c];
            rgba[t][c] = std::uint8_t(((l * (64 - w) + h * w + 32) >> 6) >> 8);
        }
    }
    return true;
}

// The code and the colour come first, as decodeUastcBlock expects; the hints follow and the
// remaining bits stay 0.
void packUastcSolidBlock(const std::uint8_t rgba[4], std::uint8_t block[16], const UastcSolidHints& hints) {
    BlockWriter writer(block);
    writer.put(0x17, 5);
    for (int c = 0; c < 4; ++c) writer.put(rgba[c], 8);
    writer.put(hints.differential, 1);
    writer.put(hints.table, 3);
    writer.put(hints.selector, 2);
    for (int c = 0; c < 3; ++c) writer.put(hints.color[c], 5);
}

void packUastcBlock(const UastcBlockFields& fields, std::uint8_t block[16]) {
    const int mode = fields.mode;
    const UastcModeLayout& layout = kLayouts[mode];
    BlockWriter writer(block);
    for (const ModeCode& c : kModeCodes)
        if (c.mode == mode) writer.put(c.value, c.length);
    bool bc1h1, etcbi, etc2, csel;
    int patternBits;
    configBits(mode, bc1h1, etcbi, etc2, patternBits, csel);
    const UastcEtcHints& hints = fields.hints;
    writer.put(0, bc1h1 ? 2 : 1); // BC1 hints
    writer.put(hints.flip, 1);
    writer.put(hints.differential, 1);
    writer.put(hints.table[0], 3);
    writer.put(hints.table[1], 3);
    if (etcbi) writer.put(hints.bias, 5);
    if (etc2) {
        writer.put(hints.alphaTable, 4);
        writer.put(hints.alphaMultiplier, 4);
    }
    writer.put(unsigned(fields.pattern), unsigned(patternBits));
    if (csel) writer.put(unsigned(fields.componentSelect), 2);

    unsigned packedSizes[4];
    const int packedCount = packedFieldBits(mode, packedSizes);
    const unsigned base = tritQuintBase(mode);
    const int perField = base == 3 ? 5 : 3;
    const int count = endpointCount(layout);
    unsigned packed[4] = {};
    // The reverse of the digit extraction in decodeUastcBlock: each value's trit or quint is
    // scaled by its place in the field and summed. The plain bits follow after all packed fields.
    for (int i = count - 1; i >= 0 && base > 1; --i) {
        const unsigned digit = fields.endpoints[i] >> layout.endpointBits;
        unsigned scale = 1;
        for (int d = 0; d < i % perField; ++d) scale *= base;
        packed[i / perField] += digit * scale;
    }
    for (int i = 0; i < packedCount; ++i) writer.put(packed[i], packedSizes[i]);
    for (int i = 0; i < count; ++i) writer.put(fields.endpoints[i] & ((1u << layout.endpointBits) - 1), layout.endpointBits);

    int anchors[3];
    uastcAnchors(mode, fields.pattern, anchors);
    const int planes = layout.dualPlane ? 2 : 1;
    for (int t = 0; t < 16; ++t) {
        const bool anchor = t == anchors[0] || t == anchors[1] || t == anchors[2];
        // An anchor weight with its top bit set would lose it here without notice: a 2-bit weight
        // of 3 would be read back as 1.
        for (int p = 0; p < planes; ++p) writer.put(fields.weights[p][t], layout.weightBits - (anchor ? 1 : 0));
    }
}

} // namespace tsnx::Ktx2
