/*
 * Fills a view with pointers to a mesh record's buffers and computes triangle areas through such a
 * view. The area functions read the buffers at call time, so changed values show up without
 * building a new view.
 */
#include "geometry/MeshView.h"

#include <cmath>

namespace tsn {

MeshView::MeshView(const MeshRecord& record)
    : positions{record.indices, record.positions, 3},
      normals{record.normalIndices, record.normals, 3},
      tangents{record.tangentIndices, record.tangents, 3},
      bitangents{record.tangentIndices, record.bitangents, 3},
      materialIndices(record.faceMaterials),
      defaultMaterial(record.materialIndex) {
    for (std::size_t slot = 0; slot < 8; ++slot) {
        const UVPair& pair = record.uvSets[slot];
        if (pair.indices == nullptr) continue;
        // The list grows only for slots that are present: with slots 0 and 2 filled it ends up
        // with 3 entries, and entry 1 keeps its null buffers.
        if (uvSets.size() < slot + 1) uvSets.resize(slot + 1);
        uvSets[slot] = AttributeView{pair.indices, pair.values, 2};
    }
    for (const AttributeChannel& channel : record.channels) {
        if (channel.values == nullptr) continue;
        channels.push_back(ChannelView{record.indices, channel.values,
                                       static_cast<std::uint32_t>(channel.componentCount),
                                       static_cast<std::uint32_t>(channel.kind)});
    }
}

double triangleArea(const MeshView& view, std::size_t triangle) {
    // The position buffers must be present. Unlike uvTriangleArea, this function has no fallback
    // for the empty view.
    const UIntVector& indices = *view.positions.indices;
    const DoubleVector& p = *view.positions.values;
    const std::size_t i0 = std::size_t{indices[3 * triangle]} * 3;
    const std::size_t i1 = std::size_t{indices[3 * triangle + 1]} * 3;
    const std::size_t i2 = std::size_t{indices[3 * triangle + 2]} * 3;
    const double a[3] = {p[i0] - p[i1], p[i0 + 1] - p[i1 + 1], p[i0 + 2] - p[i1 + 2]};
    const double b[3] = {p[i0] - p[i2], p[i0 + 1] - p[i2 + 1], p[i0 + 2] - p[i2 + 2]};
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    return 0.5 * std::sqrt(x * x + y * y + z * z);
}

double uvTriangleArea(const MeshView& view, std::size_t triangle, std::size_t uvSlot) {
    if (uvSlot >= view.uvSets.size()) return 1.0;
    const AttributeView& set = view.uvSets[uvSlot];
    if (set.indices == nullptr || set.values == nullptr) return 1.0;
    const UIntVector& indices = *set.indices;
    const DoubleVector& uv = *set.values;
    const std::size_t a = std::size_t{indices[3 * triangle]} * 2;
    const std::size_t b = std::size_t{indices[3 * triangle + 1]} * 2;
    const std::size_t c = std::size_t{indices[3 * triangle + 2]} * 2;
    // Shoelace formula. For (0,0), (1,0), (0,1) the terms are 0, 1 and 0, which gives 0.5.
    return 0.5 * std::fabs((uv[b + 1] - uv[c + 1]) * uv[a] + (uv[c + 1] - uv[a + 1]) * uv[b] +
                           (uv[a + 1] - uv[b + 1]) * uv[c]);
}

} // namespace tsn
