#pragma once

#include <span>
#include <vector>

namespace ferrox::internal {

// Finds the tessellation payload of a storage container: the version is
// the first 32-bit word of the "Describe" storage's "MainDataStream", the
// payload the "SceneGraph" storage's "MainDataStream". A container without
// them (or not a storage container at all) has no payload: the result is
// empty, and the version is set only when "Describe" was read. A
// "Describe" stream shorter than four bytes counts as no payload.
class CATRM_UVRExtractor
{
public:
    static std::vector<unsigned char> Extract(std::span<const unsigned char> file, unsigned& version);
};

} // namespace ferrox::internal
