/*
 * Splits polygons into triangles by walking the face sizes and the flat corner list together.
 */
#include "usdkit/HdMesh.h"

namespace usdkit {

void HdMeshUtil::ComputeTriangleIndices(VtArray<GfVec3i>* indices, VtArray<int>* primitiveParams) const {
    indices->clear();
    if (primitiveParams) primitiveParams->clear();
    const auto& counts = topology_->GetFaceVertexCounts();
    const auto& corners = topology_->GetFaceVertexIndices();
    std::size_t offset = 0;
    for (std::size_t f = 0; f < counts.size(); ++f) {
        int n = counts[f];
        // Later faces start where this one ends, so a bad count ends the whole walk. The
        // subtraction can't wrap, as offset never passes the list size.
        if (n < 0 || static_cast<std::size_t>(n) > corners.size() - offset) break;
        // Five corners give (0,1,2), (0,2,3), (0,3,4).
        for (int k = 1; k + 1 < n; ++k) {
            indices->push_back(GfVec3i(corners[offset], corners[offset + static_cast<std::size_t>(k)],
                                       corners[offset + static_cast<std::size_t>(k) + 1]));
            if (primitiveParams) primitiveParams->push_back(static_cast<int>(f));
        }
        offset += static_cast<std::size_t>(n);
    }
}

} // namespace usdkit
