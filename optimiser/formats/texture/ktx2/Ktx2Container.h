#pragma once
// The KTX 2.0 container: header, level index, data format descriptor,
// key/value data, supercompression global data and the mip level array.
// The reader checks every offset and length against the file; the writer
// stores levels smallest first with the alignment the scheme requires.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tsnx::Ktx2 {

enum SupercompressionScheme : std::uint32_t { NoSupercompression = 0, BasisLZ = 1, Zstandard = 2, ZLib = 3 };

struct KeyValue {
    std::string key;
    std::vector<std::uint8_t> value; // stored as given (a text value carries its own NUL)
};

struct Level {
    std::vector<std::uint8_t> data;
    std::uint64_t uncompressedByteLength = 0;
};

struct Container {
    std::uint32_t vkFormat = 0;
    std::uint32_t typeSize = 1;
    std::uint32_t pixelWidth = 0;
    std::uint32_t pixelHeight = 0;
    std::uint32_t pixelDepth = 0;
    std::uint32_t layerCount = 0;
    std::uint32_t faceCount = 1;
    std::uint32_t supercompressionScheme = NoSupercompression;
    std::vector<std::uint8_t> dataFormatDescriptor; // the whole descriptor, dfdTotalSize first
    std::vector<KeyValue> keyValues;                // written sorted by key
    std::vector<std::uint8_t> globalData;
    std::vector<Level> levels; // level 0 (the largest) first
};

// The twelve identifier bytes every KTX 2.0 file starts with.
extern const std::uint8_t kIdentifier[12];

// Alignment of each level's data: 1 for supercompressed data, otherwise
// lcm(texel block bytes, 4) with the block bytes from the descriptor's
// bytesPlane0 (1 when it is 0).
std::uint32_t levelAlignment(const Container& container);

// The complete file. False with a reason for a container that cannot be
// written (no levels, no descriptor, sizes above 32 bits where the format
// stores 32).
bool writeContainer(const Container& container, std::vector<std::uint8_t>& file, std::string& error);

// Parses a file. False with a reason when an identifier, offset, length or
// count does not fit the file or the format.
bool readContainer(const std::uint8_t* data, std::size_t size, Container& container, std::string& error);

// The value of a key, or null.
const KeyValue* findKeyValue(const Container& container, const std::string& key);

} // namespace tsnx::Ktx2
