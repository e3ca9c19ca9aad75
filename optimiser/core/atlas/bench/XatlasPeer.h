#pragma once
// xatlas (npm xatlasjs, WebAssembly in Node) as the reference of the atlas
// benchmarks (they use manual time: the atlas call alone).
#include "XatlasRun.h"
#include "atlas/ChartGeometry.h"
#include "base/HandleLists.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace tsn::bench {

// xatlas packing the given charts as they stand (their UVs already scaled to
// their chart areas): each chart's UV vertices become mesh vertices at (u, v, 0).
inline void packWithXatlas(benchmark::State& state, const std::vector<Chart*>& charts) {
    if (const std::string missing = xatlasMissing(); !missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    std::vector<double> positions, uvs;
    std::vector<std::uint32_t> indices;
    for (const Chart* chart : charts) {
        const std::uint32_t base = static_cast<std::uint32_t>(uvs.size() / 2);
        for (std::size_t i = 0; i + 1 < chart->uvs.size(); i += 2) {
            uvs.insert(uvs.end(), {chart->uvs[i], chart->uvs[i + 1]});
            positions.insert(positions.end(), {chart->uvs[i], chart->uvs[i + 1], 0.0});
        }
        for (std::uint32_t i : chart->uvIndices) indices.push_back(base + i);
    }
    if (positions.size() / 3 > 65535) {
        state.SkipWithError("more than 65,535 chart vertices for xatlas's 16-bit input");
        return;
    }
    XatlasResult result;
    for (auto _ : state) {
        if (!runXatlas("pack", positions, indices, &uvs, result)) {
            state.SkipWithError("the xatlas script failed");
            return;
        }
        state.SetIterationTime(result.milliseconds / 1e3);
    }
    state.counters["charts"] = static_cast<double>(charts.size());
    state.counters["coverage"] = uvCoverage(result.indices, result.uvs);
}

} // namespace tsn::bench
