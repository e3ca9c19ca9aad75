#pragma once
// BasisLZ coding of ETC1S codebooks and slices: the endpoint and selector
// codebook streams, the four slice Huffman tables with the selector history
// size, and each slice's prediction, delta, history and run symbols.
#include "texture/ktx2/BasisLzDecoding.h"

#include <cstdint>
#include <vector>

namespace tsnx::Ktx2 {

struct BasisLzStreams {
    std::vector<std::uint8_t> endpoints;
    std::vector<std::uint8_t> selectors;
    std::vector<std::uint8_t> tables;
    std::vector<std::vector<std::uint8_t>> slices; // in the order given
};

struct BasisLzSlice {
    std::uint32_t blocksX = 0;
    std::uint32_t blocksY = 0;
    const Etc1sSliceIndices* indices = nullptr;
};

BasisLzStreams encodeBasisLz(const std::vector<Etc1sEndpoint>& endpoints, const std::vector<Etc1sSelector>& selectors,
                             const std::vector<BasisLzSlice>& slices);

// The global data block: header, image descriptions, then the streams.
std::vector<std::uint8_t> basisLzGlobalData(const BasisLzStreams& streams, std::uint16_t endpointCount,
                                            std::uint16_t selectorCount, const std::vector<BasisLzImageDesc>& images);

} // namespace tsnx::Ktx2
