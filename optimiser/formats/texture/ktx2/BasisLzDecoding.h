#pragma once
// BasisLZ/ETC1S decoding: the global data of a KTX2 file (image
// descriptions, endpoint and selector codebooks, slice Huffman tables) and
// the slices that index into the codebooks. Every length and count is
// checked against its buffer; malformed data gives false with a reason.
#include "texture/ktx2/Etc1sBlock.h"
#include "texture/ktx2/HuffmanDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tsnx::Ktx2 {

struct BasisLzImageDesc {
    std::uint32_t flags = 0;
    std::uint32_t rgbSliceOffset = 0;
    std::uint32_t rgbSliceLength = 0;
    std::uint32_t alphaSliceOffset = 0;
    std::uint32_t alphaSliceLength = 0;
};
constexpr std::uint32_t kBasisLzPFrame = 0x02;

struct BasisLzGlobalData {
    std::vector<BasisLzImageDesc> images;
    std::vector<Etc1sEndpoint> endpoints;
    std::vector<Etc1sSelector> selectors;
    HuffmanDecoder endpointPredModel;
    HuffmanDecoder endpointDeltaModel;
    HuffmanDecoder selectorModel;
    HuffmanDecoder selectorHistoryRleModel;
    std::uint32_t selectorHistorySize = 0;
};

// Parses the global data of a file with imageCount images.
bool parseBasisLzGlobalData(const std::vector<std::uint8_t>& data, std::size_t imageCount, BasisLzGlobalData& global,
                            std::string& error);

// Codebook indices of every block of a slice, in raster order.
struct Etc1sSliceIndices {
    std::vector<std::uint16_t> endpoints;
    std::vector<std::uint16_t> selectors;
};

// Decodes a slice of blocksX x blocksY blocks. A P-frame takes skipped
// blocks from previous, the indices of the frame before it.
bool decodeEtc1sSlice(const BasisLzGlobalData& global, const std::uint8_t* data, std::size_t size, std::uint32_t blocksX,
                      std::uint32_t blocksY, bool pFrame, const Etc1sSliceIndices* previous, Etc1sSliceIndices& indices,
                      std::string& error);

} // namespace tsnx::Ktx2
