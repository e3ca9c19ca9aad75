/*
 * Writes ETC1S codebooks and slices of codebook indices as BasisLZ streams. encodeBasisLz first
 * codes the two codebooks, then turns each slice into a list of tokens; the symbol counts over all
 * slices give the Huffman models with which the tokens are finally written. basisLzGlobalData then
 * joins the codebooks, the tables and the image descriptions into one block, while the slices stay
 * separate in the streams. The order of symbols, the starting values and the history updates must
 * match decodeEtc1sSlice and the codebook readers step by step, because the decoder rebuilds the
 * same state from the bits alone.
 */
#include "texture/ktx2/BasisLzEncoding.h"

#include "texture/ktx2/HuffmanEncoding.h"
#include "texture/ktx2/Ktx2Bytes.h"
#include "texture/ktx2/SelectorHistory.h"

#include <algorithm>

namespace tsnx::Ktx2 {

namespace {

constexpr std::uint32_t kEndpointPredSymbols = 257;
constexpr std::uint32_t kEndpointPredRepeatSymbol = 256;
constexpr std::uint32_t kMinRepeat = 3;
// Written into the slice tables by encodeBasisLz. It also fixes where the run symbol lies in the
// selector alphabet, so sliceTokens and the table must use the same value. The decoder accepts no
// more than 64.
constexpr std::uint32_t kSelectorHistorySize = 64;
constexpr std::uint32_t kSelectorRleSymbols = 64;
constexpr std::uint32_t kSelectorRleThreshold = 3;

// Codes each endpoint as wrapped differences from the one before it. If every entry has equal
// colour channels, one channel is written and a flag tells the reader to copy it to the other two.
std::vector<std::uint8_t> encodeEndpoints(const std::vector<Etc1sEndpoint>& endpoints) {
    const bool grey = std::all_of(endpoints.begin(), endpoints.end(), [](const Etc1sEndpoint& e) {
        return e.color[0] == e.color[1] && e.color[1] == e.color[2];
    });
    const int channels = grey ? 1 : 3;
    // Symbol counts first, with the same walk as the writing below.
    std::vector<std::uint32_t> colourCounts[3] = {std::vector<std::uint32_t>(32, 0), std::vector<std::uint32_t>(32, 0),
                                                  std::vector<std::uint32_t>(32, 0)};
    std::vector<std::uint32_t> intenCounts(8, 0);
    // Chooses a model by the previous value of the channel. The limits 9 and 21 must be the ones
    // readEndpoints uses, or the reader would decode with the wrong table.
    auto model = [](int previous) { return previous <= 9 ? 0 : previous <= 21 ? 1 : 2; };
    {
        int previous[3] = {16, 16, 16}, previousInten = 0;
        for (const Etc1sEndpoint& e : endpoints) {
            ++intenCounts[(e.inten - previousInten) & 7];
            previousInten = e.inten;
            for (int c = 0; c < channels; ++c) {
                // The mask turns negative differences into 0 to 31. From 16 to 3 is -13, stored as
                // 19, and the reader gets (16 + 19) & 31 = 3.
                ++colourCounts[model(previous[c])][(e.color[c] - previous[c]) & 31];
                previous[c] = e.color[c];
            }
        }
    }
    const HuffmanEncoder colourModels[3] = {HuffmanEncoder(colourCounts[0]), HuffmanEncoder(colourCounts[1]),
                                            HuffmanEncoder(colourCounts[2])};
    const HuffmanEncoder intenModel(intenCounts);
    BitWriter writer;
    // All three tables are written even if a range of values never occurred, because the reader
    // expects three.
    for (const HuffmanEncoder& m : colourModels) m.writeTable(writer);
    intenModel.writeTable(writer);
    writer.put(grey ? 1 : 0, 1);
    int previous[3] = {16, 16, 16}, previousInten = 0;
    for (const Etc1sEndpoint& e : endpoints) {
        intenModel.put(writer, std::uint32_t((e.inten - previousInten) & 7));
        previousInten = e.inten;
        for (int c = 0; c < channels; ++c) {
            colourModels[model(previous[c])].put(writer, std::uint32_t((e.color[c] - previous[c]) & 31));
            previous[c] = e.color[c];
        }
    }
    return writer.take();
}

std::vector<std::uint8_t> encodeSelectors(const std::vector<Etc1sSelector>& selectors) {
    std::vector<std::uint32_t> counts(256, 0);
    // Starts at 1 because the first selector is written as plain bytes and has no delta to count.
    // A codebook with a single entry leaves all counts at zero.
    for (std::size_t i = 1; i < selectors.size(); ++i)
        for (unsigned row = 0; row < 4; ++row) ++counts[((selectors[i] ^ selectors[i - 1]) >> (8 * row)) & 0xFF];
    const HuffmanEncoder deltaModel(counts);
    BitWriter writer;
    // The reader rejects a codebook unless these two bits are zero.
    writer.put(0, 2);
    writer.put(0, 1); // coded, not raw
    deltaModel.writeTable(writer);
    for (std::size_t i = 0; i < selectors.size(); ++i)
        for (unsigned row = 0; row < 4; ++row) {
            if (i == 0)
                writer.put((selectors[0] >> (8 * row)) & 0xFF, 8);
            else
                deltaModel.put(writer, ((selectors[i] ^ selectors[i - 1]) >> (8 * row)) & 0xFF);
        }
    return writer.take();
}

// The symbols of a slice, in the order the decoder reads them.
enum class Stream : std::uint8_t { Pred, Delta, Selector, SelectorRun, Raw };
// Tokens let a slice be walked once, then counted and written from the same list. The order of
// Stream matters: Pred to SelectorRun serve as indices into the counts and models in
// encodeBasisLz, and Raw, which has no model, comes after them.
struct Token {
    Stream stream;
    std::uint32_t value;   // symbol, or raw bits for Raw
    std::uint8_t rawBits;  // Raw only
};

// The inverse of decodeVlc: lowest group first, with the top bit set while more follow. With 4-bit
// groups, 20 becomes 0x14 and 0x01, each of 5 bits. A value of 0 still gives one token, which the
// reader needs.
void pushVlcTokens(std::vector<Token>& tokens, std::uint32_t value, unsigned groupBits) {
    for (;;) {
        const std::uint32_t group = value & ((1u << groupBits) - 1);
        value >>= groupBits;
        tokens.push_back({Stream::Raw, group | (value ? 1u << groupBits : 0u), std::uint8_t(groupBits + 1)});
        if (!value) return;
    }
}

// Turns one slice into symbols. The index vectors must hold blocksX * blocksY entries and
// endpointCount must not be zero, as it is used as a modulus. Prediction 2 means the upper-left
// block here, whereas a P-frame reads it as a skipped block, so these slices are meant for
// decoding with pFrame false.
std::vector<Token> sliceTokens(const BasisLzSlice& slice, std::uint32_t endpointCount, std::uint32_t selectorCount) {
    const std::uint32_t bx = slice.blocksX, by = slice.blocksY;
    const std::vector<std::uint16_t>& endpoints = slice.indices->endpoints;
    const std::vector<std::uint16_t>& selectors = slice.indices->selectors;
    auto at = [&](std::uint32_t x, std::uint32_t y) { return endpoints[std::size_t(y) * bx + x]; };

    // Prediction of every block: the left block, the one above, the one
    // above-left, or a delta from the previous block.
    std::vector<std::uint8_t> pred(std::size_t(bx) * by, 3);
    for (std::uint32_t y = 0; y < by; ++y)
        for (std::uint32_t x = 0; x < bx; ++x) {
            const std::uint16_t e = at(x, y);
            std::uint8_t& p = pred[std::size_t(y) * bx + x];
            // The first match wins, and 3 stays where none fits. The tests on x and y keep the
            // lookups inside the slice; the first block therefore always gets a delta.
            if (x > 0 && at(x - 1, y) == e)
                p = 0;
            else if (y > 0 && at(x, y - 1) == e)
                p = 1;
            else if (x > 0 && y > 0 && at(x - 1, y - 1) == e)
                p = 2;
        }
    auto predAt = [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        // Positions beyond an odd width or height count as 0. They only fill up the group's
        // symbol, as the decoder has no block there to apply them to.
        return x < bx && y < by ? pred[std::size_t(y) * bx + x] : 0;
    };
    std::vector<std::uint32_t> groups; // one per 2 x 2 group, even rows in order
    // Top-left goes in the lowest two bits, then top-right, bottom-left and bottom-right.
    // Predictions 0, 1, 2 and 3 pack to 0 + 4 + 32 + 192 = 228.
    for (std::uint32_t y = 0; y < by; y += 2)
        for (std::uint32_t x = 0; x < bx; x += 2)
            groups.push_back(predAt(x, y) | predAt(x + 1, y) << 2 | predAt(x, y + 1) << 4 | predAt(x + 1, y + 1) << 6);

    std::vector<Token> tokens;
    const std::uint32_t rleSymbol = selectorCount + kSelectorHistorySize;
    SelectorHistory history(kSelectorHistorySize);
    std::size_t group = 0;
    // repeatLeft counts 2 x 2 groups, while selectorRunLeft counts single blocks.
    std::uint32_t repeatLeft = 0, previousGroupSymbol = 0, previousEndpoint = 0, selectorRunLeft = 0;
    for (std::uint32_t y = 0; y < by; ++y)
        for (std::uint32_t x = 0; x < bx; ++x) {
            if ((x & 1) == 0 && (y & 1) == 0) {
                if (repeatLeft) {
                    --repeatLeft;
                } else {
                    std::size_t run = 0;
                    while (group + run < groups.size() && groups[group + run] == previousGroupSymbol) ++run;
                    // The run includes the current group. Five equal groups are written as the
                    // repeat symbol and 5 - 3 = 2, which leaves four to pass over. Runs of one or
                    // two are written as ordinary symbols.
                    if (run >= kMinRepeat) {
                        tokens.push_back({Stream::Pred, kEndpointPredRepeatSymbol, 0});
                        pushVlcTokens(tokens, std::uint32_t(run - kMinRepeat), 4);
                        repeatLeft = std::uint32_t(run - 1);
                    } else {
                        tokens.push_back({Stream::Pred, groups[group], 0});
                        previousGroupSymbol = groups[group];
                    }
                }
                ++group;
            }
            const std::size_t block = std::size_t(y) * bx + x;
            const std::uint32_t e = endpoints[block];
            // The distance going up from the previous endpoint, wrapped at the codebook size. With
            // 10 endpoints, going from 8 to 3 gives (3 + 10 - 8) % 10 = 5.
            if (pred[block] == 3) tokens.push_back({Stream::Delta, (e + endpointCount - previousEndpoint) % endpointCount, 0});
            // Updated for every block, predicted or not, as the decoder does the same.
            previousEndpoint = e;

            // A selector run silences only the selector symbols; the prediction and delta of these
            // blocks have already been issued above.
            if (selectorRunLeft) {
                --selectorRunLeft;
                continue;
            }
            const std::uint32_t s = selectors[block];
            // Only the selector at the front of the history can start a run, because the decoder
            // replays a run as history entry 0. Runs follow raster order and may continue into the
            // next row.
            if (history[0] == s) {
                std::size_t run = 1;
                while (block + run < selectors.size() && selectors[block + run] == s) ++run;
                if (run >= kSelectorRleThreshold) {
                    tokens.push_back({Stream::Selector, rleSymbol, 0});
                    const std::uint32_t extra = std::uint32_t(run - kSelectorRleThreshold);
                    // Runs of 3 to 65 blocks fit in the symbol itself as 0 to 62. A run of 70 has
                    // an extra of 67, so symbol 63 is written and then 67 in 7-bit groups.
                    if (extra < kSelectorRleSymbols - 1) {
                        tokens.push_back({Stream::SelectorRun, extra, 0});
                    } else {
                        tokens.push_back({Stream::SelectorRun, kSelectorRleSymbols - 1, 0});
                        pushVlcTokens(tokens, extra, 7);
                    }
                    selectorRunLeft = std::uint32_t(run - 1);
                    continue;
                }
            }
            // A hit is coded as a history reference and a miss as the selector's own index. The
            // use and add calls mirror the decoder's, so that later references mean the same entry
            // on both sides.
            const int found = history.find(s);
            if (found >= 0) {
                tokens.push_back({Stream::Selector, selectorCount + std::uint32_t(found), 0});
                history.use(std::uint32_t(found));
            } else {
                tokens.push_back({Stream::Selector, s, 0});
                history.add(s);
            }
        }
    return tokens;
}

} // namespace

BasisLzStreams encodeBasisLz(const std::vector<Etc1sEndpoint>& endpoints, const std::vector<Etc1sSelector>& selectors,
                             const std::vector<BasisLzSlice>& slices) {
    BasisLzStreams streams;
    streams.endpoints = encodeEndpoints(endpoints);
    streams.selectors = encodeSelectors(selectors);

    const std::uint32_t endpointCount = std::uint32_t(endpoints.size());
    const std::uint32_t selectorCount = std::uint32_t(selectors.size());
    std::vector<std::vector<Token>> tokens;
    // One count list for each coded stream, sized to its alphabet. The selector list has one place
    // more than codebook and history together, for the run symbol at its end.
    std::vector<std::uint32_t> counts[4] = {std::vector<std::uint32_t>(kEndpointPredSymbols, 0),
                                            std::vector<std::uint32_t>(endpointCount, 0),
                                            std::vector<std::uint32_t>(selectorCount + kSelectorHistorySize + 1, 0),
                                            std::vector<std::uint32_t>(kSelectorRleSymbols, 0)};
    // All slices share one set of tables, so each slice has to be turned into tokens and counted
    // before the first one can be written.
    for (const BasisLzSlice& slice : slices) {
        tokens.push_back(sliceTokens(slice, endpointCount, selectorCount));
        for (const Token& t : tokens.back())
            if (t.stream != Stream::Raw) ++counts[int(t.stream)][t.value];
    }
    const HuffmanEncoder models[4] = {HuffmanEncoder(counts[0]), HuffmanEncoder(counts[1]), HuffmanEncoder(counts[2]),
                                      HuffmanEncoder(counts[3])};
    BitWriter tables;
    // Prediction, delta, selector and run tables, then the 13-bit history size: the order in which
    // readSliceTables reads them.
    for (const HuffmanEncoder& m : models) m.writeTable(tables);
    tables.put(kSelectorHistorySize, 13);
    streams.tables = tables.take();

    for (const std::vector<Token>& sliceTokens : tokens) {
        BitWriter writer;
        for (const Token& t : sliceTokens) {
            if (t.stream == Stream::Raw)
                writer.put(t.value, t.rawBits);
            else
                models[int(t.stream)].put(writer, t.value);
        }
        std::vector<std::uint8_t> bytes = writer.take();
        if (bytes.empty()) bytes.push_back(0); // a slice is never empty
        streams.slices.push_back(std::move(bytes));
    }
    return streams;
}

// Lays out the block that parseBasisLzGlobalData reads: counts, section lengths, image
// descriptions, then the sections. The counts must be those of the codebooks passed to
// encodeBasisLz, and being 16-bit they limit each codebook to 65535 entries.
std::vector<std::uint8_t> basisLzGlobalData(const BasisLzStreams& streams, std::uint16_t endpointCount,
                                            std::uint16_t selectorCount, const std::vector<BasisLzImageDesc>& images) {
    std::vector<std::uint8_t> out;
    appendU16(out, endpointCount);
    appendU16(out, selectorCount);
    appendU32(out, std::uint32_t(streams.endpoints.size()));
    appendU32(out, std::uint32_t(streams.selectors.size()));
    appendU32(out, std::uint32_t(streams.tables.size()));
    // The length of the extended data, of which none is written. The reader adds it to its size
    // check, so the field has to be there.
    appendU32(out, 0);
    for (const BasisLzImageDesc& image : images) {
        appendU32(out, image.flags);
        appendU32(out, image.rgbSliceOffset);
        appendU32(out, image.rgbSliceLength);
        appendU32(out, image.alphaSliceOffset);
        appendU32(out, image.alphaSliceLength);
    }
    out.insert(out.end(), streams.endpoints.begin(), streams.endpoints.end());
    out.insert(out.end(), streams.selectors.begin(), streams.selectors.end());
    out.insert(out.end(), streams.tables.begin(), streams.tables.end());
    return out;
}

} // namespace tsnx::Ktx2
