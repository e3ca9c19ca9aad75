#pragma once
// Mesh views: a fixed layout of the buffer objects behind a mesh record, read
// directly by the ray-casting, baking and atlas code, and the triangle areas
// taken through a view. A view owns nothing; it stays valid while the
// record's buffers are neither replaced nor freed.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsn {

// Component j of corner c of triangle t is
// (*values)[(*indices)[3t + c] * components + j].
struct AttributeView {
    const UIntVector* indices = nullptr;
    const DoubleVector* values = nullptr;
    std::uint64_t components = 0;
};

// One data channel, addressed through the position indices.
struct ChannelView {
    const UIntVector* positionIndices = nullptr;
    const DoubleVector* values = nullptr;
    std::uint32_t components = 0;
    std::uint32_t kind = 0; // 1 marks a vertex colour set
};

struct MeshView {
    AttributeView positions;
    AttributeView normals;
    AttributeView tangents;
    AttributeView bitangents; // shares the tangents' index buffer
    // Indexed by UV slot; one longer than the highest slot present, slots the
    // record leaves empty are entries with null buffers and 0 components.
    std::vector<AttributeView> uvSets;
    // One entry per present data channel, in slot order, without gaps.
    std::vector<ChannelView> channels;
    const UIntVector* materialIndices = nullptr; // one material per triangle, or null
    std::int32_t defaultMaterial = -1;           // used when materialIndices is null

    // The empty view.
    MeshView() = default;
    explicit MeshView(const MeshRecord& record);
};

// Half the length of (p0 - p1) x (p0 - p2) over the triangle's positions.
double triangleArea(const MeshView& view, std::size_t triangle);
// Area of the triangle in a UV slot; 1.0 when the view has no UV set in
// that slot (the slot is past the end or left empty by the record).
double uvTriangleArea(const MeshView& view, std::size_t triangle, std::size_t uvSlot);

} // namespace tsn
