#include "atlas/HoleFilling.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "atlas/ChartGeometry.h"

namespace tsn {
namespace {

struct LoopSummary {
    double centre[3] = {0.0, 0.0, 0.0};
    double length = 0.0;
};

// Calls visit(source, target) for every half-edge of the loop that starts at
// the given border half-edge. The walk stops after as many steps as there are
// half-edges, so a broken structure cannot make it run forever.
template <typename Visit>
void walkLoop(const HalfedgeMesh& mesh, std::uint32_t start, Visit visit) {
    std::uint32_t h = start;
    for (std::size_t step = 0; step < mesh.halfedges.size(); ++step) {
        visit(mesh.halfedges[h ^ 1u].vertex, mesh.halfedges[h].vertex);
        h = mesh.halfedges[h].next;
        if (h == start || h == kNoIndex) break;
    }
}

} // namespace

void fillChartHoles(Chart& chart, DoubleVector& positions, const HalfedgeMesh& mesh) {
    const std::size_t loopCount = mesh.boundaryLoops.size();
    if (loopCount < 2) return;
    std::vector<LoopSummary> loops(loopCount);
    for (std::size_t l = 0; l < loopCount; ++l) {
        LoopSummary& summary = loops[l];
        std::size_t count = 0;
        walkLoop(mesh, mesh.boundaryLoops[l], [&](std::uint32_t s, std::uint32_t t) {
            for (std::size_t j = 0; j < 3; ++j) summary.centre[j] += positions[3 * std::size_t{s} + j];
            ++count;
            summary.length += edgeLength3D(s, t, positions);
        });
        for (double& x : summary.centre) x /= static_cast<double>(count == 0 ? 1 : count);
    }
    std::size_t open = loopCount; // none stays open when every loop has length 0
    double longest = 0.0;
    for (std::size_t l = 0; l < loopCount; ++l) {
        if (loops[l].length > longest) {
            longest = loops[l].length;
            open = l;
        }
    }
    for (std::size_t l = 0; l < loopCount; ++l) {
        if (l == open) continue;
        const std::uint32_t c = static_cast<std::uint32_t>(chart.uvs.size() / 2);
        for (double x : loops[l].centre) positions.push_back(x);
        chart.uvs.push_back(0.0);
        chart.uvs.push_back(0.0);
        walkLoop(mesh, mesh.boundaryLoops[l], [&](std::uint32_t s, std::uint32_t t) {
            for (std::uint32_t v : {s, t, c}) {
                chart.vertexIndices.push_back(v);
                chart.uvIndices.push_back(v);
            }
        });
    }
}

} // namespace tsn
