/*
 * Finds, through a half-edge table, triangle pairs that share an edge and a polygon id, and sorts
 * the triangles into pairs and singles. Both output lists are appended to and not cleared, so the
 * caller decides what they start with.
 */
#include "geometry/QuadPairing.h"
#include "geometry/Halfedges.h"

#include <vector>

namespace tsn {

Status pairQuadTriangles(Status& status, const UIntVector& indices, const DoubleVector& positions,
                         const UIntVector& polygonIds, UIntVector& singles, UIntVector& pairs) {
    std::vector<std::uint32_t> opposite;
    computeOppositeHalfedges(indices, coveredVertexCount(indices, positions.size() / 3), opposite, nullptr);
    const std::size_t triangles = indices.size() / 3;
    std::vector<bool> used(triangles, false);
    for (std::size_t t = 0; t < triangles; ++t) {
        if (used[t]) continue;
        // A triangle without a polygon id of its own stays single.
        if (t >= polygonIds.size()) {
            used[t] = true;
            singles.push_back(static_cast<std::uint32_t>(t));
            continue;
        }
        const std::uint32_t id = polygonIds[t];
        // The triangle count is one past the last valid number and stands for no partner found.
        std::size_t partner = triangles;
        for (std::size_t h = 3 * t; h < 3 * t + 3; ++h) {
            const std::uint32_t other = opposite[h];
            if (other == kNoIndex) continue;
            const std::size_t n = other / 3;
            // A used neighbour is skipped, so a polygon of three triangles yields one pair and one
            // single.
            if (n >= triangles || n >= polygonIds.size() || used[n] || polygonIds[n] != id) continue;
            partner = n;
            break;
        }
        used[t] = true;
        if (partner == triangles) {
            singles.push_back(static_cast<std::uint32_t>(t));
        } else {
            // Marking the partner keeps the outer loop from visiting it again, so no triangle is
            // listed twice.
            used[partner] = true;
            pairs.push_back(static_cast<std::uint32_t>(t));
            pairs.push_back(static_cast<std::uint32_t>(partner));
        }
    }
    status = Status();
    return status;
}

} // namespace tsn
