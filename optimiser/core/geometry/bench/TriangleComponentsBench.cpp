// Component labelling of 2,000,000 triangles in 1,000 separate grids against
// Boost Graph's connected components over the same triangle adjacency; the
// adjacency build is timed on both sides.
#include "geometry/Halfedges.h"
#include "geometry/TriangleComponents.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>

#include <vector>

namespace {

// Both benchmarks read one shared mesh, built on the first call to soup() and before either timed
// loop starts. Each iteration begins with empty outputs, so allocation is part of the measured
// time, and checks that the component count equals the number of grids.
constexpr std::uint32_t kPieces = 1000;
constexpr std::uint32_t kColumns = 25, kRows = 40; // 2000 triangles per piece

struct Soup {
    tsn::UIntVector indices;
    tsn::DoubleVector positions;
};

// All positions stay zero, so vertices of different grids coincide; the expected count holds only
// if grids are joined through shared indices, not coordinates. Each grid has 26 * 41 = 1066
// vertices of its own, so piece 1 starts at vertex 1066.
const Soup& soup() {
    static const Soup mesh = [] {
        Soup s;
        const std::uint32_t perPiece = (kColumns + 1) * (kRows + 1);
        s.positions.resize(3 * std::size_t(perPiece) * kPieces, 0.0);
        s.indices.reserve(6 * std::size_t(kColumns) * kRows * kPieces);
        for (std::uint32_t p = 0; p < kPieces; ++p) {
            const std::uint32_t base = p * perPiece;
            for (std::uint32_t y = 0; y < kRows; ++y) {
                for (std::uint32_t x = 0; x < kColumns; ++x) {
                    const std::uint32_t a = base + y * (kColumns + 1) + x, b = a + 1, c = a + kColumns + 1, d = c + 1;
                    // The first cell gives (0, 1, 27) and (0, 27, 26): the diagonal runs in
                    // opposite directions in its two triangles, which keeps the winding
                    // consistent.
                    for (std::uint32_t i : {a, b, d, a, d, c}) s.indices.push_back(i);
                }
            }
        }
        return s;
    }();
    return mesh;
}

void BM_LabelComponents(benchmark::State& state) {
    const Soup& mesh = soup();
    for (auto _ : state) {
        tsn::Status status;
        tsn::UIntVector ids;
        std::uint32_t count = 0;
        tsn::labelTriangleComponents(status, mesh.indices, mesh.positions, ids, count);
        if (count != kPieces) state.SkipWithError("wrong component count");
        benchmark::DoNotOptimize(ids.data());
    }
}
BENCHMARK(BM_LabelComponents)->Unit(benchmark::kMillisecond);

void BM_LabelComponents_Reference(benchmark::State& state) {
    const Soup& mesh = soup();
    const std::size_t triangles = mesh.indices.size() / 3;
    for (auto _ : state) {
        std::vector<std::uint32_t> opposite;
        tsn::computeOppositeHalfedges(mesh.indices, mesh.positions.size() / 3, opposite, nullptr);
        using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
        // Graph vertices are triangles, so one without neighbours would still count as a
        // component.
        Graph graph(triangles);
        for (std::size_t h = 0; h < opposite.size(); ++h) {
            // A shared edge is seen from both its half-edges; keeping only the lower one adds it
            // once. Dividing by 3 turns a half-edge into its triangle, so 5 belongs to triangle 1.
            if (opposite[h] != tsn::kNoIndex && opposite[h] > h) boost::add_edge(h / 3, opposite[h] / 3, graph);
        }
        std::vector<int> ids(triangles);
        const int count = boost::connected_components(graph, ids.data());
        if (count != int(kPieces)) state.SkipWithError("wrong component count");
        benchmark::DoNotOptimize(ids.data());
    }
}
BENCHMARK(BM_LabelComponents_Reference)->Unit(benchmark::kMillisecond);

} // namespace
