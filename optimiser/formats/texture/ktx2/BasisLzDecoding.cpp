/*
 * Turns BasisLZ global data and slice bytes into codebooks and per-block codebook indices.
 * parseBasisLzGlobalData has to run first: it checks the section lengths, then fills the two
 * codebooks, the four slice Huffman models and the selector history size. decodeEtc1sSlice reads
 * those without changing them and walks the blocks in raster order, taking an endpoint prediction
 * and a selector for each from one bit stream. State within a slice, such as runs, the previous
 * endpoint and the selector history, starts afresh on each call. The exception is a P-frame, which
 * also reads the indices of the frame before it.
 */
#include "texture/ktx2/BasisLzDecoding.h"

#include "texture/ktx2/Ktx2Bytes.h"
#include "texture/ktx2/Ktx2Error.h"
#include "texture/ktx2/SelectorHistory.h"

namespace tsnx::Ktx2 {

namespace {

// Two 16-bit counts and four 32-bit section lengths. An image description is five 32-bit fields,
// which also makes 20.
constexpr std::size_t kGlobalHeaderBytes = 20;
constexpr std::size_t kImageDescBytes = 20;

// Symbols 0 to 255 pack the 2-bit predictions of a 2 x 2 group of blocks. This one, just above
// them, repeats the last such symbol.
constexpr std::uint32_t kEndpointPredRepeatSymbol = 256;
constexpr std::uint32_t kEndpointPredMinRepeat = 3;
constexpr std::uint32_t kMaxSelectorHistory = 64;
constexpr std::uint32_t kSelectorRleThreshold = 3;
// Smaller run symbols give the run length directly, less the threshold. This one says that a
// variable-length number follows.
constexpr std::uint32_t kSelectorRleLongSymbol = 63;

// 4- or 7-bit groups with a continuation bit above them.
std::uint32_t decodeVlc(BitReader& reader, unsigned groupBits) {
    std::uint32_t value = 0;
    for (unsigned shift = 0; shift < 32; shift += groupBits) {
        const std::uint32_t group = reader.get(groupBits + 1);
        value |= (group & ((1u << groupBits) - 1)) << shift;
        if (!(group >> groupBits)) break;
    }
    return value;
}

// Each endpoint is stored as differences from the one before it, with wrap-around: modulo 8 for
// the intensity and modulo 32 for the colours. A previous colour of 30 and a delta of 5 give 35 &
// 31 = 3. The encoder's starting values must be the same, 16 for colours and 0 for the intensity.
bool readEndpoints(const std::uint8_t* data, std::size_t size, std::size_t count, std::vector<Etc1sEndpoint>& endpoints) {
    BitReader reader(data, size);
    HuffmanDecoder colorModels[3], intenModel;
    for (HuffmanDecoder& model : colorModels)
        if (!readHuffmanTable(reader, model)) return false;
    if (!readHuffmanTable(reader, intenModel)) return false;
    const bool grey = reader.get(1) != 0;
    endpoints.assign(count, {});
    int previous[3] = {16, 16, 16};
    int previousInten = 0;
    for (Etc1sEndpoint& endpoint : endpoints) {
        const int intenDelta = intenModel.decode(reader);
        if (intenDelta < 0) return false;
        endpoint.inten = std::uint8_t((previousInten + intenDelta) & 7);
        previousInten = endpoint.inten;
        for (int c = 0; c < (grey ? 1 : 3); ++c) {
            // The three models belong to ranges of the previous value (0 to 9, 10 to 21, 22 to
            // 31), not to the three colour channels.
            const HuffmanDecoder& model = colorModels[previous[c] <= 9 ? 0 : previous[c] <= 21 ? 1 : 2];
            const int delta = model.decode(reader);
            if (delta < 0) return false;
            previous[c] = (previous[c] + delta) & 31;
            endpoint.color[c] = std::uint8_t(previous[c]);
        }
        if (grey) endpoint.color[1] = endpoint.color[2] = endpoint.color[0];
        if (reader.overrun()) return false;
    }
    return true;
}

// A selector is four bytes, one for each row of the block, with row 0 in the lowest byte. The
// first selector is always stored plainly; later ones are XORed with the same row of the selector
// before, unless the whole codebook is raw.
bool readSelectors(const std::uint8_t* data, std::size_t size, std::size_t count, std::vector<Etc1sSelector>& selectors) {
    BitReader reader(data, size);
    if (reader.get(2) != 0) return false; // global and hybrid codebooks are not part of the format
    const bool raw = reader.get(1) != 0;
    HuffmanDecoder deltaModel;
    if (!raw && !readHuffmanTable(reader, deltaModel)) return false;
    selectors.assign(count, 0);
    std::uint8_t previous[4] = {};
    for (std::size_t i = 0; i < count; ++i) {
        Etc1sSelector selector = 0;
        for (unsigned row = 0; row < 4; ++row) {
            std::uint32_t byte;
            if (raw || i == 0) {
                byte = reader.get(8);
            } else {
                const int delta = deltaModel.decode(reader);
                // The delta is XORed into a single byte, so a larger symbol would spill into the
                // next row's bits.
                if (delta < 0 || delta > 255) return false;
                byte = std::uint32_t(delta) ^ previous[row];
            }
            previous[row] = std::uint8_t(byte);
            selector |= byte << (8 * row);
        }
        selectors[i] = selector;
        if (reader.overrun()) return false;
    }
    return true;
}

bool readSliceTables(const std::uint8_t* data, std::size_t size, BasisLzGlobalData& global) {
    BitReader reader(data, size);
    if (!readHuffmanTable(reader, global.endpointPredModel) || !readHuffmanTable(reader, global.endpointDeltaModel) ||
        !readHuffmanTable(reader, global.selectorModel) || !readHuffmanTable(reader, global.selectorHistoryRleModel))
        return false;
    // The 13-bit field can hold up to 8191, so the limit of 64 is checked separately.
    global.selectorHistorySize = reader.get(13);
    return !reader.overrun() && global.selectorHistorySize <= kMaxSelectorHistory;
}

} // namespace

bool parseBasisLzGlobalData(const std::vector<std::uint8_t>& data, std::size_t imageCount, BasisLzGlobalData& global,
                            std::string& error) {
    if (data.size() < kGlobalHeaderBytes) return fail(error, "BasisLZ global data too small");
    const std::uint8_t* p = data.data();
    const std::uint32_t endpointCount = readU16(p), selectorCount = readU16(p + 2);
    const std::uint64_t endpointsLength = readU32(p + 4), selectorsLength = readU32(p + 8);
    const std::uint64_t tablesLength = readU32(p + 12), extendedLength = readU32(p + 16);
    // Dividing the space left, rather than multiplying imageCount, cannot overflow. It also proves
    // that the descriptions read below lie inside the data.
    if (imageCount > (data.size() - kGlobalHeaderBytes) / kImageDescBytes)
        return fail(error, "BasisLZ global data too small for its images");
    const std::uint64_t expected =
        kGlobalHeaderBytes + kImageDescBytes * std::uint64_t(imageCount) + endpointsLength + selectorsLength + tablesLength +
        extendedLength;
    // The sum is taken in 64 bits, so large 32-bit lengths cannot wrap to a matching total. Since
    // it must equal the data size exactly, each section pointer below stays within the buffer.
    if (expected != data.size()) return fail(error, "BasisLZ global data lengths do not add up");
    if (endpointCount == 0 || selectorCount == 0) return fail(error, "BasisLZ codebook is empty");

    global.images.resize(imageCount);
    for (std::size_t i = 0; i < imageCount; ++i) {
        const std::uint8_t* d = p + kGlobalHeaderBytes + kImageDescBytes * i;
        global.images[i] = {readU32(d), readU32(d + 4), readU32(d + 8), readU32(d + 12), readU32(d + 16)};
    }
    // The sections follow one another without gaps: endpoints, selectors, tables, then the
    // extended data, which counts towards the total but is not read.
    const std::uint8_t* endpoints = p + kGlobalHeaderBytes + kImageDescBytes * imageCount;
    const std::uint8_t* selectors = endpoints + endpointsLength;
    const std::uint8_t* tables = selectors + selectorsLength;
    if (!readEndpoints(endpoints, endpointsLength, endpointCount, global.endpoints))
        return fail(error, "malformed ETC1S endpoint codebook");
    if (!readSelectors(selectors, selectorsLength, selectorCount, global.selectors))
        return fail(error, "malformed ETC1S selector codebook");
    if (!readSliceTables(tables, tablesLength, global)) return fail(error, "malformed ETC1S slice tables");
    return true;
}

bool decodeEtc1sSlice(const BasisLzGlobalData& global, const std::uint8_t* data, std::size_t size, std::uint32_t blocksX,
                      std::uint32_t blocksY, bool pFrame, const Etc1sSliceIndices* previous, Etc1sSliceIndices& indices,
                      std::string& error) {
    const std::size_t blockCount = std::size_t(blocksX) * blocksY;
    // Skipped blocks index the previous frame by block number, so that frame must have the same
    // number of blocks.
    if (pFrame && (!previous || previous->endpoints.size() != blockCount))
        return fail(error, "ETC1S P-frame without the frame before it");
    const std::uint32_t endpointCount = std::uint32_t(global.endpoints.size());
    const std::uint32_t selectorCount = std::uint32_t(global.selectors.size());
    const std::uint32_t historySize = global.selectorHistorySize;
    // The selector alphabet has three parts. With 100 selectors and a history of 64, symbols 0 to
    // 99 name a selector, 100 to 163 a history entry, and 164 starts a run.
    const std::uint32_t rleSymbol = selectorCount + historySize;

    indices.endpoints.assign(blockCount, 0);
    indices.selectors.assign(blockCount, 0);
    // Two rows used in turn: predictions[row] is being written while predictions[row ^ 1] still
    // holds the row above. Both begin as zeros, so an "above" prediction in the first row gives
    // endpoint 0.
    std::vector<std::uint16_t> predictions[2] = {std::vector<std::uint16_t>(blocksX, 0), std::vector<std::uint16_t>(blocksX, 0)};
    std::vector<std::uint8_t> oddRowBits((blocksX + 1) / 2, 0);
    SelectorHistory history(historySize);
    BitReader reader(data, size);

    std::uint32_t selectorRun = 0, predBits = 0, previousPredSymbol = 0, predRepeat = 0, previousEndpoint = 0;
    for (std::uint32_t y = 0; y < blocksY; ++y) {
        const unsigned row = y & 1;
        for (std::uint32_t x = 0; x < blocksX; ++x) {
            // One symbol serves a 2 x 2 group. Its low four bits cover the two blocks of the even
            // row, and the high four wait in oddRowBits for the row below. Symbol 228 (binary 11
            // 10 01 00) means 0 and 1 on top, 2 and 3 underneath.
            if ((x & 1) == 0) {
                if ((y & 1) == 0) {
                    if (predRepeat) {
                        --predRepeat;
                        predBits = previousPredSymbol;
                    } else {
                        const int symbol = global.endpointPredModel.decode(reader);
                        if (symbol < 0 || std::uint32_t(symbol) > kEndpointPredRepeatSymbol)
                            return fail(error, "bad ETC1S endpoint prediction");
                        if (std::uint32_t(symbol) == kEndpointPredRepeatSymbol) {
                            // The current group is the first of the run, hence the -1. A stored 2
                            // means five equal groups, with four still to come.
                            predRepeat = decodeVlc(reader, 4) + kEndpointPredMinRepeat - 1;
                            predBits = previousPredSymbol;
                        } else {
                            predBits = std::uint32_t(symbol);
                            previousPredSymbol = predBits;
                        }
                    }
                    oddRowBits[x >> 1] = std::uint8_t(predBits >> 4);
                } else {
                    predBits = oddRowBits[x >> 1];
                }
            }
            const std::uint32_t pred = predBits & 3;
            predBits >>= 2;
            const std::size_t block = std::size_t(y) * blocksX + x;

            std::uint32_t endpoint = 0, selector = 0;
            if (pred == 0) {
                // The previous block in raster order, so at x = 0 this is the last block of the
                // row above.
                endpoint = previousEndpoint;
            } else if (pred == 1) {
                endpoint = predictions[row ^ 1][x];
            } else if (pred == 2) {
                // In a P-frame, prediction 2 means a skipped block: both indices come from the
                // previous frame, and no selector symbol is read for it below.
                if (pFrame) {
                    endpoint = previous->endpoints[block];
                    selector = previous->selectors[block];
                } else {
                    if (x == 0 || y == 0) return fail(error, "ETC1S upper-left prediction outside the slice");
                    endpoint = predictions[row ^ 1][x - 1];
                }
            } else {
                const int delta = global.endpointDeltaModel.decode(reader);
                if (delta < 0 || std::uint32_t(delta) >= endpointCount) return fail(error, "bad ETC1S endpoint delta");
                endpoint = previousEndpoint + std::uint32_t(delta);
                // One subtraction is enough, since both terms are below endpointCount. With 10
                // endpoints, a previous index of 8 and a delta of 5 give 13 - 10 = 3.
                if (endpoint >= endpointCount) endpoint -= endpointCount;
            }
            predictions[row][x] = std::uint16_t(endpoint);
            previousEndpoint = endpoint;

            if (!pFrame || pred != 2) {
                std::uint32_t symbol;
                if (selectorRun > 0) {
                    --selectorRun;
                    // Blocks inside a run read no bits and act as a reference to history entry 0.
                    symbol = selectorCount;
                } else {
                    const int decoded = global.selectorModel.decode(reader);
                    if (decoded < 0 || std::uint32_t(decoded) > rleSymbol) return fail(error, "bad ETC1S selector");
                    symbol = std::uint32_t(decoded);
                    if (symbol == rleSymbol) {
                        const int run = global.selectorHistoryRleModel.decode(reader);
                        if (run < 0) return fail(error, "bad ETC1S selector run");
                        selectorRun = (std::uint32_t(run) == kSelectorRleLongSymbol ? decodeVlc(reader, 7) : std::uint32_t(run)) +
                                      kSelectorRleThreshold;
                        symbol = selectorCount;
                        // The run includes the current block. Run symbol 2 stands for 2 + 3 = 5
                        // blocks, of which 4 remain after this one.
                        --selectorRun;
                    }
                }
                if (symbol >= selectorCount) {
                    const std::uint32_t at = symbol - selectorCount;
                    if (at >= history.size()) return fail(error, "ETC1S selector history reference outside the history");
                    selector = history[at];
                    history.use(at);
                } else {
                    selector = symbol;
                    if (historySize) history.add(selector);
                }
            }
            // This also covers indices copied from a previous frame, which must fit the codebooks
            // in use now.
            if (endpoint >= endpointCount || selector >= selectorCount) return fail(error, "ETC1S codebook index out of range");
            indices.endpoints[block] = std::uint16_t(endpoint);
            indices.selectors[block] = std::uint16_t(selector);
        }
        // Checked once per row instead of at each read, so a truncated slice is decoded for at
        // most the rest of its current row.
        if (reader.overrun()) return fail(error, "ETC1S slice data ends early");
    }
    if (reader.overrun()) return fail(error, "ETC1S slice data ends early");
    return true;
}

} // namespace tsnx::Ktx2
