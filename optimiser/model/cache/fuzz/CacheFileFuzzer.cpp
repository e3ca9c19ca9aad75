// Bytes are read as a cache file from memory. The reading must end in
// success, the corruption status or the out-of-date status; a cache that
// loads must save again and load back.
#include "cache/AssetCache.h"
#include "archive/BoundedBinaryIArchive.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tsnx::MemoryInputBuffer in(data, size);
    tsnx::Asset asset;
    const tsn::Status status = tsnx::readAssetCache(in, size, asset);
    if (status.code() != 0 && status.code() != 1 && status.code() != 4) std::abort();
    if (status.code() != 0) return 0;

    std::stringbuf saved;
    tsnx::saveAssetArchive(asset, saved);
    const std::string bytes = saved.str();
    tsnx::MemoryInputBuffer again(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    tsnx::Asset reloaded;
    if (tsnx::readAssetCache(again, bytes.size(), reloaded).code() != 0) std::abort();
    return 0;
}
