// Arbitrary meshes of up to 256 triangles, positions taken as raw doubles (so
// NaN, infinities, huge values and coincident vertices occur), through the
// whole atlas chain. Every chart index must stay within its UV vertices and
// every UV must be finite unless the chart's flattening method failed.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "AtlasChain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t vertexCount = 1 + data[0] % 64;
    const tsn::UnwrapMethod methods[3] = {tsn::UnwrapMethod::FixedBoundary, tsn::UnwrapMethod::FastConformal,
                                          tsn::UnwrapMethod::ForwardBijective};
    const tsn::UnwrapMethod method = methods[data[1] % 3];
    std::size_t at = 2;
    tsn::DoubleVector positions(3 * vertexCount, 0.0);
    for (std::size_t i = 0; i < positions.size() && at + 8 <= size; ++i, at += 8) {
        std::memcpy(&positions[i], data + at, 8);
    }
    tsn::UIntVector indices;
    for (; at < size && indices.size() < 3 * 256; ++at) indices.push_back(static_cast<std::uint32_t>(data[at] % vertexCount));
    indices.resize(indices.size() - indices.size() % 3);

    std::size_t nonManifold = 0;
    auto charts = atlaschain::segmentAndCut(indices, positions, nullptr, nonManifold);
    auto results = atlaschain::flatten(std::move(charts), positions, method);
    for (atlaschain::ChartResult& r : results) {
        const tsn::Chart& chart = *r.chart;
        if (!tsn::indicesBelow(chart.uvIndices, chart.uvs.size() / 2)) std::abort();
        if (!tsn::indicesBelow(chart.vertexIndices, vertexCount)) std::abort();
        if (r.code == 0 && !tsn::allFinite(chart.uvs)) std::abort();
        // Charts at most an eighth of the unit square, about their size in a
        // packed atlas, keep one input's masks small.
        tsn::normalizeChartUVs(*r.chart);
        for (double& x : r.chart->uvs) x *= 0.125;
        std::vector<int> mask;
        int w = 0, h = 0, count = 0;
        std::vector<tsn::MaskPixel> edges;
        tsn::rasterizeChartMask(chart, 1, 2147483647, mask, w, h, 1024.0, 1024.0, count, 2, &edges);
        if (mask.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) std::abort();
    }
    return 0;
}
