#pragma once
// One texture atlas of a compaction: the meshes that get new UVs for it, the
// meshes whose appearance is baked into it, its texture size per material
// slot and the UV set that holds its UVs on each mesh.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tsnx {

struct AtlasGroup {
    // 0 common atlas, 1 alpha atlas (translucent materials), 2 normal and
    // occlusion group.
    std::int32_t kind = 0;
    std::vector<std::uint64_t> unwrapMeshes;
    // The new UVs overwrite UV set 0; otherwise they are appended as a new set.
    bool useFirstUVSet = true;
    std::vector<std::uint64_t> bakeMeshes;
    // Material slot to (width, height); empty until the resolutions are set.
    std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> resolutions;
    // Mesh position to the UV set of this atlas; an absent mesh reads set 0.
    std::map<std::int32_t, std::int32_t> uvSets;
    // The material name for groups made per material; empty otherwise.
    std::string name;
};

} // namespace tsnx
