// Arbitrary index buffers (every index below the vertex count) through the
// connectivity builders; a successful half-edge structure must be linked
// consistently.
#include "geometry/Halfedges.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint32_t vertices = 1 + data[0] % 64;
    tsn::UIntVector indices;
    for (std::size_t i = 1; i < size && indices.size() < 3 * 256; ++i) indices.push_back(data[i] % vertices);
    indices.resize(indices.size() - indices.size() % 3);
    std::vector<std::uint32_t> opposite;
    std::vector<tsn::MeshEdge> edges;
    tsn::computeOppositeHalfedges(indices, vertices, opposite, &edges);
    tsn::HalfedgeMesh mesh;
    if (tsn::buildHalfedgeMesh(indices, vertices, mesh).code() != 0) return 0;
    for (std::uint32_t h = 0; h < mesh.halfedges.size(); ++h) {
        const tsn::Halfedge& e = mesh.halfedges[h];
        if (e.next >= mesh.halfedges.size() || e.prev >= mesh.halfedges.size()) std::abort();
        if (mesh.halfedges[e.next].prev != h) std::abort();
    }
    return 0;
}
