// The seam gutters of a bake target with cube-projected charts: a level-3
// icosphere (1,280 triangles) whose triangles go to the cube face of their
// centroid's dominant axis, six charts in a 3 x 2 grid.
#include "bake/SeamGutters.h"
#include "geometry/Halfedges.h"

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
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<std::array<double, 3>> points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                                 {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                                 {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<std::uint32_t, 3>> faces = {
        {0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    auto normalise = [](std::array<double, 3> p) {
        const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        return std::array<double, 3>{p[0] / l, p[1] / l, p[2] / l};
    };
    for (auto& p : points) p = normalise(p);
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middle;
        auto mid = [&](std::uint32_t a, std::uint32_t b) {
            const auto key = std::minmax(a, b);
            auto [it, added] = middle.emplace(key, std::uint32_t(points.size()));
            if (added) {
                points.push_back(normalise({points[a][0] + points[b][0], points[a][1] + points[b][1],
                                            points[a][2] + points[b][2]}));
            }
            return it->second;
        };
        std::vector<std::array<std::uint32_t, 3>> finer;
        for (const auto& f : faces) {
            const std::uint32_t ab = mid(f[0], f[1]), bc = mid(f[1], f[2]), ca = mid(f[2], f[0]);
            finer.push_back({f[0], ab, ca});
            finer.push_back({f[1], bc, ab});
            finer.push_back({f[2], ca, bc});
            finer.push_back({ab, bc, ca});
        }
        faces = std::move(finer);
    }
    GutterTarget target;
    for (const auto& p : points)
        for (double c : p) target.positions.push_back(c);
    std::map<std::pair<std::uint32_t, int>, std::uint32_t> uvOf; // (vertex, chart)
    for (const auto& f : faces) {
        double centroid[3] = {0, 0, 0};
        for (std::uint32_t v : f)
            for (int i = 0; i < 3; ++i) centroid[i] += points[v][i];
        int axis = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(centroid[i]) > std::fabs(centroid[axis])) axis = i;
        const int chart = 2 * axis + (centroid[axis] < 0 ? 1 : 0);
        const double cellU = double(chart % 3) / 3.0, cellV = double(chart / 3) / 2.0;
        for (std::uint32_t v : f) {
            target.indices.push_back(v);
            auto [it, added] = uvOf.emplace(std::make_pair(v, chart), std::uint32_t(target.uvs.uvs.size() / 3));
            if (added) {
                const auto& p = points[v];
                const double a = p[(axis + 1) % 3] / std::fabs(p[axis]), b = p[(axis + 2) % 3] / std::fabs(p[axis]);
                target.uvs.uvs.push_back(cellU + (0.5 + 0.45 * std::clamp(a, -1.0, 1.0)) / 3.0);
                target.uvs.uvs.push_back(cellV + (0.5 + 0.45 * std::clamp(b, -1.0, 1.0)) / 2.0);
                target.uvs.uvs.push_back(0.0);
            }
            target.uvs.uvIndices.push_back(it->second);
        }
    }
    tsn::computeOppositeHalfedges(target.indices, points.size(), target.opposite, nullptr);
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
