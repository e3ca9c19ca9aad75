#pragma once

#include <cstdint>
#include <vector>

namespace ferrox::internal {

// Where one stream's bytes lie in the file: chunks in stream order, each an
// offset from the start of the file and a size. The stream is their
// concatenation in list order, whatever their order in the file.
struct CATRM_StgObjectDataInfo
{
    struct Chunk
    {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        bool operator==(const Chunk&) const = default;
    };
    std::vector<Chunk> chunks;

    // Sum of the chunk sizes, in 64 bits so that it cannot wrap.
    std::uint64_t TotalSize() const
    {
        std::uint64_t total = 0;
        for (const Chunk& chunk : chunks) {
            total += chunk.size;
        }
        return total;
    }
    bool operator==(const CATRM_StgObjectDataInfo&) const = default;
};

} // namespace ferrox::internal
