/*
 * Labels triangles by flooding across shared edges: the outer loop starts a new component at each
 * triangle still unlabelled, and a queue spreads that id through the opposite halfedges. Halfedge
 * h belongs to triangle h / 3, so an opposite halfedge 7 leads to triangle 2.
 */
#include "geometry/TriangleComponents.h"

#include "geometry/Halfedges.h"

#include <deque>
#include <vector>

namespace tsn {

Status labelTriangleComponents(Status& status, const UIntVector& indices, const DoubleVector& positions,
                               UIntVector& componentIds, std::uint32_t& componentCount) {
    const std::size_t triangles = indices.size() / 3;
    std::vector<std::uint32_t> opposite;
    computeOppositeHalfedges(indices.data(), 3 * triangles, coveredVertexCount(indices, positions.size() / 3),
                             opposite, nullptr);

    componentIds.assign(triangles, 0);
    componentCount = 0;
    std::vector<bool> visited(triangles, false);
    std::deque<std::uint32_t> queue;
    for (std::size_t first = 0; first < triangles; ++first) {
        if (visited[first]) continue;
        queue.push_back(std::uint32_t(first));
        while (!queue.empty()) {
            const std::uint32_t t = queue.front();
            queue.pop_front();
            // Several neighbours may queue a triangle before it is taken out, so later copies are
            // dropped here.
            if (visited[t]) continue;
            visited[t] = true;
            componentIds[t] = componentCount;
            for (std::uint32_t h = 3 * t; h < 3 * t + 3; ++h) {
                const std::uint32_t o = opposite[h];
                if (o != kNoIndex && !visited[o / 3]) queue.push_back(o / 3);
            }
        }
        ++componentCount;
    }
    status = Status();
    return status;
}

} // namespace tsn
