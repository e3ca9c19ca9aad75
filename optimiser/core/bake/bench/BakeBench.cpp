// The seam gutters of a bake target with cube-projected charts: a level-3
// icosphere (1,280 triangles) whose triangles go to the cube face of their
// centroid's dominant axis, six charts in a 3 x 2 grid.
#include "bake/SeamGutters.h"
#include "geometry/Halfedges.h"
#include "../tests/Icosphere.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {

struct GutterTarget {
    tsn::UIntVector indices;
    tsn::DoubleVector positions;
    tsn::BakeUVs uvs;
    std::vector<std::uint32_t> opposite;
};

GutterTarget cubeChartedIcosphere(int levels) {
    const tsn::test::Icosphere sphere = tsn::test::makeIcosphere(levels);
    GutterTarget target;
    for (const auto& p : sphere.points)
        for (double c : p) target.positions.push_back(c);
    for (const auto& f : sphere.faces)
        for (std::uint32_t v : f) target.indices.push_back(v);
    std::vector<std::uint32_t> uvIndices;
    tsn::test::cubeProjectUVs(sphere, target.uvs.uvs, uvIndices);
    for (std::uint32_t i : uvIndices) target.uvs.uvIndices.push_back(i);
    tsn::computeOppositeHalfedges(target.indices, sphere.points.size(), target.opposite, nullptr);
    return target;
}

void BM_AddSeamGutters(benchmark::State& state) {
    const GutterTarget target = cubeChartedIcosphere(3);
    tsn::BakeUVs uvs;
    for (auto _ : state) {
        uvs = target.uvs;
        tsn::addSeamGutters(target.indices, target.positions, uvs, target.opposite);
        benchmark::DoNotOptimize(uvs.uvs.data());
    }
    std::size_t strips = 0;
    for (std::uint32_t source : uvs.gutterSource) strips += source == 0xFFFFFFFFu;
    state.counters["triangles"] = double(target.indices.size() / 3);
    state.counters["gutters"] = double(uvs.gutterSource.size() - strips);
    state.counters["strips"] = double(strips);
}
BENCHMARK(BM_AddSeamGutters)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
