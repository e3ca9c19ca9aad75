/*
 * Walks the half-edges pointing at each vertex one fan at a time and redirects the corners of
 * every fan but the vertex's last to an appended copy. The half-edge mesh is built once from the
 * entry indices and not updated, so its vertex numbers stay the original ones while indices and
 * coordinates change.
 */
#include "atlas/FanSplit.h"

#include "geometry/Halfedges.h"

#include <vector>

namespace tsn {

Status splitNonManifoldVertices(UIntVector& indices, DoubleVector& coordinates, std::size_t dimension,
                                std::uint64_t& added) {
    added = 0;
    if (dimension == 0) return Status(Status::Failure, "Vertex dimension 0.");
    const std::size_t vertexCount = coordinates.size() / dimension;
    HalfedgeMesh mesh;
    Status built = buildHalfedgeMesh(indices, vertexCount, mesh);
    if (!built.ok()) return built;

    const std::vector<Halfedge>& halfedges = mesh.halfedges;
    const std::size_t count = halfedges.size();
    std::vector<std::uint32_t> pending(vertexCount, 0);
    // pending[v] counts the unvisited half-edges pointing at v, border ones included; zero after a
    // fan means no other fan is left there.
    for (const Halfedge& h : halfedges) ++pending[h.vertex];
    std::vector<bool> visited(count, false);
    std::vector<std::uint32_t> fan;

    for (std::size_t start = 0; start < count; ++start) {
        if (visited[start]) continue;
        const std::uint32_t v = halfedges[start].vertex;
        fan.clear();
        auto visit = [&](std::uint32_t h) {
            visited[h] = true;
            --pending[v];
            fan.push_back(h);
        };
        visit(static_cast<std::uint32_t>(start));

        // Forward round the vertex until the fan closes or a border is met.
        bool open = false;
        std::uint32_t h = static_cast<std::uint32_t>(start);
        while (true) {
            if (halfedges[h].corner == kNoIndex) {
                open = true;
                break;
            }
            // next leaves v; flipping the lowest bit gives its twin, which points back at v.
            h = halfedges[h].next ^ 1u;
            if (visited[h]) break;
            visit(h);
        }
        // An open fan continues backward from the start up to its other border.
        if (open) {
            std::uint32_t e = static_cast<std::uint32_t>(start) ^ 1u;
            while (halfedges[e].corner != kNoIndex) {
                e = halfedges[halfedges[e].next].next;
                visit(e);
                e ^= 1u;
            }
        }

        // Two triangles sharing only v have four half-edges pointing at it: the first fan visits
        // two, leaves pending at 2 and is copied; the second leaves 0 and keeps v.
        if (pending[v] > 0) {
            for (std::size_t d = 0; d < dimension; ++d) coordinates.push_back(coordinates[v * dimension + d]);
            const std::uint32_t copy = static_cast<std::uint32_t>(coordinates.size() / dimension - 1);
            for (std::uint32_t member : fan) {
                if (halfedges[member].corner != kNoIndex) indices[halfedges[member].corner] = copy;
            }
            ++added;
        }
    }
    return Status();
}

} // namespace tsn
