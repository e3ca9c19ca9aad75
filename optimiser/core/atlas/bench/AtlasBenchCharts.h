#pragma once
// The chart both flattening benchmarks and their peers run on, and the
// distortion counters every flattening reports.
#include "../tests/AtlasFixtures.h"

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
    state.counters["flipped"] = static_cast<double>(d.flipped);
}

} // namespace tsn::bench
