#pragma once

#include <memory>
#include <span>

namespace ferrox::internal {

class CATRM_StgStorage;

// Reads the storage tree of a CATIA V5 container ("V5_CFV2" or "V5_CFV3")
// from the bytes of the whole file. Streams record where their bytes lie;
// nothing of them is copied here.
class CATRM_StgTreeReader
{
public:
    // The levels of storages below the root that a tree may have.
    static constexpr int MaxDepth = 256;

    // The root storage, or null when the root entry yields no storage.
    static std::unique_ptr<CATRM_StgStorage> Read(std::span<const unsigned char> file);

    // Whether the bytes start with a container's signature: "V5_CFV2" or
    // "V5_CFV3" and its terminating NUL.
    static bool HasSignature(std::span<const unsigned char> head);
};

} // namespace ferrox::internal
