#pragma once
// The charts the flattening benchmarks and their peers run on (a noisy cap,
// the scanned bunny's charts), and the distortion counters every flattening
// reports.
#include "XatlasRun.h"
#include "../tests/AtlasFixtures.h"
#include "../tests/BunnyCharts.h"

#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>

namespace tsn::bench {

// A noisy spherical cap of 9,522 triangles (800 in a brief run), cap angle
// 1.9 rad.
inline test::MeshChart cap() { return test::sphereGrid(kw::benchSize(69, 20), 1.9, 0.002, 0.0, 11); }

inline void flattenCounters(benchmark::State& state, const test::MeshChart& mesh) {
    const test::Distortion d = test::measureDistortion(mesh.chart, mesh.positions);
    state.counters["triangles"] = static_cast<double>(mesh.chart.uvIndices.size() / 3);
    state.counters["meanAngleError"] = d.meanAngle;
    state.counters["maxAngleError"] = d.maxAngle;
    state.counters["meanLogArea"] = d.meanLogArea;
    state.counters["isometric"] = d.isometric;
    state.counters["flipped"] = static_cast<double>(d.flipped);
}

// The bunny's charts (npm bunny, found where xatlasjs is); none when the
// package is not installed.
inline const test::BunnyCharts& bunny() {
    static const test::BunnyCharts charts = test::bunnyCharts(xatlasModules());
    return charts;
}

// The counters of a set of charts over one set of positions: angle and area
// errors averaged over all corners and triangles, the largest of each, the
// isometric measure weighted by surface area (each chart scaled to its own
// surface) and the flipped triangles of all charts.
inline void flattenCounters(benchmark::State& state, const std::vector<Chart>& charts, const DoubleVector& positions) {
    double triangles = 0.0, meanAngle = 0.0, maxAngle = 0.0, meanLogArea = 0.0, maxLogArea = 0.0, flipped = 0.0;
    double isometric = 0.0, surface = 0.0;
    for (const Chart& chart : charts) {
        const test::Distortion d = test::measureDistortion(chart, positions);
        const double n = static_cast<double>(chart.uvIndices.size() / 3);
        triangles += n;
        isometric += d.surfaceArea * d.isometric;
        surface += d.surfaceArea;
        meanAngle += n * d.meanAngle;
        meanLogArea += n * d.meanLogArea;
        maxAngle = std::max(maxAngle, d.maxAngle);
        maxLogArea = std::max(maxLogArea, d.maxLogArea);
        flipped += static_cast<double>(d.flipped);
    }
    state.counters["charts"] = static_cast<double>(charts.size());
    state.counters["triangles"] = triangles;
    state.counters["meanAngleError"] = triangles > 0 ? meanAngle / triangles : 0.0;
    state.counters["maxAngleError"] = maxAngle;
    state.counters["meanLogArea"] = triangles > 0 ? meanLogArea / triangles : 0.0;
    state.counters["maxLogArea"] = maxLogArea;
    state.counters["isometric"] = surface > 0 ? isometric / surface : 0.0;
    state.counters["flipped"] = flipped;
}

} // namespace tsn::bench
